// Line trimming and the dictionary lookup.

#include "resforge/modelprocess/diclookup.h"
#include "resforge/modelprocess/linetrim.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TrimLine, Cases)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""}, {"   ", ""}, {"\tabc \r\n", "abc"}, {"a b", "a b"}, {" \t x\t", "x"}, {"\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char buf[32];
        // strcpy has no bound here, so an input added to the table may have at most 31 characters.
        strcpy(buf, c.input);
        TrimLine(buf);
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(TrimLineW, DropsTheByteOrderMark)
{
    u16 line[] = {0xFEFF, 'a', ' ', 'b', '\r', '\n', 0};
    TrimLineW(line);
    const u16 expected[] = {'a', ' ', 'b', 0};
    // The comparison takes in the terminator, so text left behind the shortened line fails it too.
    EXPECT_EQ(0, memcmp(line, expected, sizeof expected));
    u16 blanks[] = {0xFEFF, ' ', '\t', 0};
    TrimLineW(blanks);
    EXPECT_EQ(blanks[0], 0);
    // A mark that is not first is text.
    u16 inner[] = {'a', 0xFEFF, 0};
    TrimLineW(inner);
    EXPECT_EQ(inner[1], 0xFEFF);
}

TEST(LookupDictionary, LastMatchingLineWins)
{
    ScratchCwd dir;
    // The last line's word, 开, is only the beginning of the word looked up and must not match, or
    // Cn_x would replace Cn_k2.
    WriteBytes("dict.txt", Utf16Le("开灯 Cn_k Cn_ai\r\n关灯 Cn_g\r\nnoblank\r\n开灯 Cn_k2\r\n开 Cn_x\r\n"));
    FILE* f = fopen("dict.txt", "rb");
    ASSERT_NE(f, nullptr);
    const u16 word[] = {0x5F00, 0x706F, 0}; // 开灯
    u16 out[16] = {'u', 0};
    LookupDictionary(word, out, 16, f);
    // The result begins with the blank after the word and keeps the line end.
    const u16 expected[] = {' ', 'C', 'n', '_', 'k', '2', '\r', '\n', 0};
    EXPECT_EQ(0, memcmp(out, expected, sizeof expected));
    // No match leaves the buffer; a short buffer is never overrun.
    rewind(f);
    const u16 none[] = {'z', 0};
    LookupDictionary(none, out, 16, f);
    EXPECT_EQ(out[1], 'C');
    rewind(f);
    u16 small[4];
    LookupDictionary(word, small, 4, f);
    // The size counts u16 units: of the four, three take the blank, C and n, and the last the
    // terminator.
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(small[1], 'C');
    fclose(f);
}

} // namespace
