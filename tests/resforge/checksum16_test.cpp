#include "resforge/checksum16.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 nSum;     // worked out by hand
    u32 nCount;
};

static const Case kCases[] = {
    // Words 1, 2: (1*1 << 0) + 1 = 2; then 2 + (2*2 << 1) + 2 = 12.
    {"two words", {0x01, 0x00, 0x02, 0x00}, 12, 2},
    // Word 0xFFFF is -1: (-1*1 << 0) + (-1) = -2.
    {"signed word", {0xFF, 0xFF}, 0xFFFFFFFEu, 1},
    // An odd last byte is not summed.
    {"odd byte", {0x01, 0x00, 0x7F}, 2, 1},
    // 17 words of 1: sum over c = 0..15 of ((c+1) << c) + 1 is (15 * 2^16 + 1) + 16 = 983057;
    // the 17th word shifts by 16 & 15 = 0: + 17 + 1 = 983075.
    {"shift wraps at 16",
     {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
     983075, 17},
    // Word 0x7FFF at count 0: 32767 + 32767.
    {"largest word", {0xFF, 0x7F}, 65534, 1},
};

TEST(CalcCheckSum16, SumsWeightedWords)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        u32 nSum = 0, nCount = 0;
        CalcCheckSum16(c.bytes.data(), static_cast<u32>(c.bytes.size()), &nSum, &nCount);
        EXPECT_EQ(nSum, c.nSum);
        EXPECT_EQ(nCount, c.nCount);
    }
}

TEST(CalcCheckSum16, CarriesAcrossCalls)
{
    const u8 first[] = {0x01, 0x00};
    const u8 second[] = {0x02, 0x00};
    u32 nSum = 0, nCount = 0;
    CalcCheckSum16(first, 2, &nSum, &nCount);
    CalcCheckSum16(second, 2, &nSum, &nCount);
    EXPECT_EQ(nSum, 12u);
    EXPECT_EQ(nCount, 2u);
}

} // namespace
