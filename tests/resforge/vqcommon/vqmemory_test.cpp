/*
 * Checks memory helpers that take signed lengths: copy, byte search, sequence search and a compare
 * with a length for each side. Each test calls its helper directly on small buffers and shares no
 * state with the others. A length below zero has to act as empty in all four helpers.
 */
#include "resforge/vqcommon/vqmemory.h"

#include "support/rescontainer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The tool's copy takes a signed count: negative and zero copy nothing,
// positive counts copy exactly, on the byte, 16-bit and 32-bit paths.
TEST(VqcMemCopy, SignedCountCopiesExactly)
{
    const std::vector<u8> source = PatternBytes(48, 3);
    static const i32 kCounts[] = {-100, -1, 0, 1, 16, 17, 33, 40};
    for (i32 n : kCounts) {
        // The buffer is 16-byte aligned, so the four offsets cover every destination alignment
        // modulo 4.
        for (u32 nDstAt = 0; nDstAt < 4; nDstAt++) {
            SCOPED_TRACE(testing::Message() << "n " << n << " dst+" << nDstAt);
            alignas(16) std::array<u8, 64> dst;
            dst.fill(0xEE);
            vqcMemCopy(dst.data() + 4 + nDstAt, source.data(), n);
            for (u32 i = 0; i < 64; i++) {
                // Testing n > 0 first matters: cast to u32, -100 becomes huge and every byte from
                // the start on would count as inside.
                const bool bInside = n > 0 && i >= 4 + nDstAt && i < 4 + nDstAt + static_cast<u32>(n);
                ASSERT_EQ(dst[i], bInside ? source[i - 4 - nDstAt] : 0xEE) << "byte " << i;
            }
        }
    }
}

TEST(VqcMemRoutines, NegativeCountsFindAndMatchNothing)
{
    const std::string text = "abcab";
    const u8* p = reinterpret_cast<const u8*>(text.data());
    EXPECT_EQ(vqcMemChr(p, 5, 'c'), p + 2);
    EXPECT_EQ(vqcMemChr(p, -5, 'a'), nullptr);
    // "ab" occurs at 0 and 3; the first match wins.
    EXPECT_EQ(vqcMemSearch(p, 5, "ab", 2), p);
    EXPECT_EQ(vqcMemSearch(p, 5, "ca", 2), p + 2);
    EXPECT_EQ(vqcMemSearch(p, -5, "ab", 2), nullptr);
    EXPECT_EQ(vqcMemSearch(p, 5, "ab", -2), nullptr);
    // The match starts at p but needs a third byte, beyond the length of 2.
    EXPECT_EQ(vqcMemSearch(p, 2, "abc", 3), nullptr);
}

struct LenCase {
    const char* name;
    std::string a, b;
    i32 nA, nB;
    i32 nExpected;
};

static const LenCase kCmpLen[] = {
    {"2-byte text against its 3-byte extension", "ab", "abc", 2, 3, -1},
    {"longer after", "abc", "ab", 3, 2, 1},
    {"equal", "abc", "abc", 3, 3, 0},
    {"negative length counts as empty", "abc", "", -3, 0, 0},
    {"empty before anything", "", "a", 0, 1, -1},
};

TEST(VqcMemCmpLen, ShorterPrefixSortsFirst)
{
    for (const LenCase& c : kCmpLen) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqcMemCmpLen(c.a.data(), c.nA, c.b.data(), c.nB), c.nExpected);
    }
}

} // namespace
