/*
 * Runs the byte and word memory routines on small local buffers and compares the whole buffer
 * afterwards, so a stray write next to the target fails as surely as a wrong byte inside it. Copy,
 * zero and word tests prefill the destination with a guard pattern, while the move test computes
 * its expected buffer separately. Move and compare cases come from tables whose names are traced
 * on failure.
 */
#include "common/vqmemory.h"

#include "support/rescontainer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr u8 kGuard = 0xEE;

// Every length up to 40 between every pair of misalignments: the byte, the
// 16-bit and the 32-bit paths, with their leading and trailing bytes. The
// copy must be exact and leave every byte around the destination alone.
TEST(VqMemCopy, CopiesExactlyTheBytesForEveryLengthAndAlignment)
{
    const std::vector<u8> source = PatternBytes(64, 1);
    for (u32 nDstAt = 0; nDstAt < 4; nDstAt++) {
        for (u32 nSrcAt = 0; nSrcAt < 4; nSrcAt++) {
            for (u32 n = 0; n <= 40; n++) {
                SCOPED_TRACE(testing::Message() << "dst+" << nDstAt << " src+" << nSrcAt << " n " << n);
                // The 16-byte alignment makes nDstAt and nSrcAt the real misalignments, since the
                // added 8 keeps a multiple of four.
                alignas(16) std::array<u8, 64> dst;
                dst.fill(kGuard);
                alignas(16) std::array<u8, 64> src;
                for (u32 i = 0; i < 64; i++) src[i] = source[i];
                // Starting at 8 leaves guard bytes on both sides: the furthest write ends before 8
                // + 3 + 40 = 51 of 64.
                vqMemCopy(dst.data() + 8 + nDstAt, src.data() + nSrcAt, n);
                for (u32 i = 0; i < 64; i++) {
                    const bool bInside = i >= 8 + nDstAt && i < 8 + nDstAt + n;
                    ASSERT_EQ(dst[i], bInside ? src[i - 8 - nDstAt + nSrcAt] : kGuard) << "byte " << i;
                }
            }
        }
    }
}

struct MoveCase {
    const char* name;
    // Byte offsets and count; each offset plus n must stay within the test's 32-byte buffer.
    u32 nFrom, nTo, n;
};

static const MoveCase kMoves[] = {
    {"forward overlap: p to p + 3", 0, 3, 10},
    {"backward overlap: p + 3 to p", 3, 0, 10},
    {"disjoint", 0, 16, 8},
    {"onto itself", 4, 4, 10},
    {"nothing", 2, 5, 0},
};

TEST(VqMemMove, MovesOverlappingRanges)
{
    for (const MoveCase& c : kMoves) {
        SCOPED_TRACE(c.name);
        std::vector<u8> buffer = PatternBytes(32, 10);
        std::vector<u8> expected = buffer;
        // Reads from the untouched buffer into a separate one, so overlap cannot spoil the
        // expectation. Moving 0 to 3 in place, an ascending byte loop would reread byte 3 after
        // byte 0 had replaced it.
        for (u32 i = 0; i < c.n; i++) expected[c.nTo + i] = buffer[c.nFrom + i];
        vqMemMove(buffer.data() + c.nTo, buffer.data() + c.nFrom, c.n);
        EXPECT_EQ(buffer, expected);
    }
}

struct CmpCase {
    const char* name;
    std::vector<u8> a, b;
    u32 n;
    // Compared exactly, so the result must be -1, 0 or 1, not just carry the right sign.
    i32 nExpected;
};

static const CmpCase kCompares[] = {
    {"equal", {1, 2, 3}, {1, 2, 3}, 3, 0},
    {"zero bytes compare like any other", {0, 5}, {0, 6}, 2, -1},
    {"unsigned: 0x80 after 0x41", {0x80}, {0x41}, 1, 1},
    {"first difference decides", {1, 9, 0}, {1, 2, 200}, 3, 1},
    {"count stops before the difference", {1, 2, 3}, {1, 2, 4}, 2, 0},
    {"nothing compared", {1}, {2}, 0, 0},
};

TEST(VqMemCmp, OrdersUnsignedBytes)
{
    for (const CmpCase& c : kCompares) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqMemCmp(c.a.data(), c.b.data(), c.n), c.nExpected);
    }
}

TEST(VqMemZero, ClearsOnlyTheCount)
{
    std::array<u8, 12> buffer;
    buffer.fill(kGuard);
    vqMemZero(buffer.data() + 2, 7);
    const std::array<u8, 12> expected = {kGuard, kGuard, 0, 0, 0, 0, 0, 0, 0, kGuard, kGuard, kGuard};
    EXPECT_EQ(buffer, expected);
}

// An odd byte count covers whole units only: byte 4 of a 5-byte count
// begins the third unit, which stays as it was.
TEST(VqWords, OddByteCountStopsAtTheLastWholeUnit)
{
    std::array<u16, 4> zeroed;
    zeroed.fill(0xEEEE);
    vqZeroWords(zeroed.data(), 5);
    const std::array<u16, 4> zeroedExpected = {0, 0, 0xEEEE, 0xEEEE};
    EXPECT_EQ(zeroed, zeroedExpected);

    std::array<u16, 4> copied;
    copied.fill(0xEEEE);
    const std::array<u16, 4> source = {0x0201, 0x0403, 0x0605, 0x0807};
    // The count is in bytes: 7 / 2 gives three whole units, and the fourth keeps its fill.
    vqCopyWords(copied.data(), source.data(), 7);
    const std::array<u16, 4> copiedExpected = {0x0201, 0x0403, 0x0605, 0xEEEE};
    EXPECT_EQ(copied, copiedExpected);
}

} // namespace
