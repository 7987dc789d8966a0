#include "common/vqchecksum.h"

#include "support/checksumref.h"
#include "support/rescontainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 nSumIn, nCountIn;
    u32 nSum, nCount;
};

static const Case kWorked[] = {
    // "abc": (97 + 97) + ((98*2 << 1) + 98) + ((99*3 << 2) + 99) = 194 + 490 + 1287 = 1971
    {"abc from zero", {0x61, 0x62, 0x63}, 0, 0, 1971, 3},
    {"nothing leaves the state", {}, 1234, 56, 1234, 56},
    // the running state carries over: 100 + ((2*2 << 1) + 2) = 110
    {"continues a running sum", {2}, 100, 1, 110, 2},
    // count 15: (1*16 << 15) + 1 = 524289
    {"sixteenth byte shifted by 15", {1}, 0, 15, 524289, 16},
    // count 16: the shift is 16 & 15 = 0, so (1*17 << 0) + 1 = 18
    {"seventeenth byte not shifted",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 18, 17},
    // count 15, byte 0xFF: (255*16 << 15) + 255 = 133693440 + 255 = 133693695
    {"large byte at the largest shift", {0xFF}, 0, 15, 133693695, 16},
    // count 0xFFFFFFFF: c + 1 wraps to 0, shift 15: 0 + 7 = 7; count wraps to 0
    {"count wraps", {7}, 0, 0xFFFFFFFFu, 7, 0},
};

TEST(CalcCheckSum, WorkedValues)
{
    for (const Case& c : kWorked) {
        SCOPED_TRACE(c.name);
        u32 nSum = c.nSumIn;
        u32 nCount = c.nCountIn;
        CalcCheckSum(c.bytes.data(), static_cast<u32>(c.bytes.size()), &nSum, &nCount);
        EXPECT_EQ(nSum, c.nSum);
        EXPECT_EQ(nCount, c.nCount);
    }
}

TEST(CalcCheckSum, ChunksGiveTheSameSumAsOneCall)
{
    const std::vector<u8> data = PatternBytes(10000, 7);
    u32 nWholeSum = 0, nWholeCount = 0;
    CalcCheckSum(data.data(), 10000, &nWholeSum, &nWholeCount);

    u32 nSum = 0, nCount = 0;
    CalcCheckSum(data.data(), 4096, &nSum, &nCount);
    CalcCheckSum(data.data() + 4096, 4096, &nSum, &nCount);
    CalcCheckSum(data.data() + 8192, 1808, &nSum, &nCount);
    EXPECT_EQ(nSum, nWholeSum);
    EXPECT_EQ(nCount, 10000u);
    EXPECT_EQ(nWholeCount, 10000u);
}

// The block-wise sum against the byte-by-byte definition, for every length
// up to a few blocks and for lengths around the 256-byte groups the sum
// gathers in, from start counts on and off the 16-byte pattern (including
// counts that wrap in the middle), over patterned bytes and over bytes that
// are all 0xFF (the largest lane sums).
TEST(CalcCheckSum, MatchesTheDefinitionForEveryLengthAndStart)
{
    std::vector<u32> lengths;
    for (u32 n = 0; n <= 80; n++) lengths.push_back(n);
    for (u32 n : {255u, 256u, 257u, 271u, 272u, 513u, 4095u, 4113u, 10000u}) lengths.push_back(n);
    static const u32 kStarts[] = {0, 1, 7, 15, 16, 17, 31, 0xFFFFFFF0u, 0xFFFFFFFBu, 0xFFFFFF00u};
    const std::vector<u8> patterned = PatternBytes(10000, 200);
    const std::vector<u8> saturated(10000, 0xFF);
    for (const std::vector<u8>* pData : {&patterned, &saturated}) {
        for (u32 nStart : kStarts) {
            for (u32 n : lengths) {
                SCOPED_TRACE(testing::Message() << "start " << nStart << " length " << n << " byte " << int((*pData)[0]));
                u32 nSum = 0x12345678, nCount = nStart;
                CalcCheckSum(pData->data(), n, &nSum, &nCount);
                u32 nRefSum = 0x12345678, nRefCount = nStart;
                CheckSumReference({pData->data(), n}, &nRefSum, &nRefCount);
                ASSERT_EQ(nSum, nRefSum);
                ASSERT_EQ(nCount, nRefCount);
            }
        }
    }
}

} // namespace
