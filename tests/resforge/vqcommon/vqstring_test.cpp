/*
 * Checks the counted byte comparisons, with and without letter folding, and the number writer
 * against fixed expected results.
 */
#include "resforge/vqcommon/vqstring.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

struct Case {
    const char* name;
    // Held as std::string so that a length can be given and a zero byte kept inside.
    std::string a, b;
    i32 n;
    i32 nNCmp;   // vqcStrNCmp
    i32 nNICmp;  // vqcStrNICmp
};

// 0x40 and 0x60 differ by 0x20, just as upper and lower case letters do, so folding by that bit
// alone would wrongly match them. 0x80 ranks above 'A' only as unsigned 128.
static const Case kCases[] = {
    // The engine's vqStrNCmp would stop at the shared zero byte and report 0.
    {"zero byte does not end the comparison", std::string("ab\0x", 4), std::string("ab\0y", 4), 4, -1, -1},
    {"equal bytes", "abcd", "abcd", 4, 0, 0},
    {"letters fold only in the I form", "ABC", "abd", 3, -1, -1},
    {"letters fold: AB against ab", "ABC", "abd", 2, -1, 0},
    {"non-letters 0x40 and 0x60 differ", "@", "`", 1, -1, -1},
    {"unsigned bytes", "\x80", "A", 1, 1, 1},
    {"count 0", "a", "b", 0, 0, 0},
    {"negative count", "a", "b", -4, 0, 0},
};

TEST(VqcStrNCmp, ComparesExactlyNBytes)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqcStrNCmp(c.a.data(), c.b.data(), c.n), c.nNCmp);
        EXPECT_EQ(vqcStrNICmp(c.a.data(), c.b.data(), c.n), c.nNICmp);
    }
}

TEST(VqcIntToStr, WritesDigitsWithoutTerminator)
{
    std::array<char, 16> out;
    // The filler shows that the byte after the last digit stays untouched.
    out.fill('#');
    EXPECT_EQ(vqcIntToStr(0, out.data()), 1u);
    EXPECT_EQ(std::string(out.data(), 2), "0#");
    out.fill('#');
    EXPECT_EQ(vqcIntToStr(90210, out.data()), 5u);
    EXPECT_EQ(std::string(out.data(), 6), "90210#");
}

} // namespace
