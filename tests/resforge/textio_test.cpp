// The tool's text input: the line reader's encodings and long lines, line
// trimming and the GBK-aware trimming of quotes and blanks.

#include "resforge/textio.h"

#include "platform/codepage.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr u64 kTestMaxBytes = u64{1} << 20; // the bound the tests read their files with

// GBK bytes of the test words, worked out from the GBK table:
// 开 BF AA, 灯 B5 C6, 关 B9 D8.
const std::string kGbkKaiDeng = "\xBF\xAA\xB5\xC6";
const std::string kGbkGuanDeng = "\xB9\xD8\xB5\xC6";

std::string toUtf8(const u16* p, size_t n)
{
    std::u16string w;
    for (size_t i = 0; i < n; i++) w.push_back(static_cast<char16_t>(p[i]));
    return platform::Utf16ToUtf8(w);
}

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
    EXPECT_EQ(0, memcmp(line, expected, sizeof expected));
    u16 blanks[] = {0xFEFF, ' ', '\t', 0};
    TrimLineW(blanks);
    EXPECT_EQ(blanks[0], 0);
    // A mark that is not first is text.
    u16 inner[] = {'a', 0xFEFF, 0};
    TrimLineW(inner);
    EXPECT_EQ(inner[1], 0xFEFF);
}

// A line longer than the reader's capacity goes on in the next read, cut by
// characters whatever the file's encoding: the same text gives the same
// pieces in GBK, UTF-8 and UTF-16LE, and no character is broken in two.
TEST(TextLineReader, LongLinesContinueByCharactersInEveryEncoding)
{
    ScratchCwd dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string pieces; // what capacity 5 (4 characters a piece) hands out
    } cases[] = {
        {"GBK", "a" + kGbkKaiDeng + kGbkGuanDeng + "\r\n", "a开灯关|灯\r\n|"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" "a开灯关\r\n", "\xEF\xBB\xBF" "a开灯|关\r\n|"},
        {"UTF-8 without a mark", "a开灯关\r\n", "a开灯关|\r\n|"},
        {"UTF-16LE", Utf16Le("a开灯关\r\n"), "\xEF\xBB\xBF" "a开灯|关\r\n|"},
        // A character beyond the BMP takes two units; a piece with room for
        // one leaves it whole for the next.
        {"UTF-8, a pair at the cut", "abc\xF0\x9F\x98\x80" "d\n", "abc|\xF0\x9F\x98\x80" "d\n|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("long.txt", c.bytes);
        TextLineReader reader;
        ASSERT_TRUE(reader.Open("long.txt", kTestMaxBytes, "a test file"));
        u16 buf[5];
        std::string pieces;
        while (reader.ReadLine(buf, 5) == 0) {
            size_t n = 0;
            while (buf[n] != 0) n++;
            pieces += toUtf8(buf, n) + "|";
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(TextLineReader, RefusesBadArguments)
{
    ScratchCwd dir;
    WriteBytes("x.txt", "abc\n");
    TextLineReader reader;
    u16 buf[4];
    EXPECT_NE(reader.ReadLine(buf, 4), 0); // no file open yet
    EXPECT_FALSE(reader.Open("missing.txt", kTestMaxBytes, "a test file"));
    EXPECT_NE(reader.ReadLine(buf, 4), 0);
    EXPECT_FALSE(reader.Open(".", kTestMaxBytes, "a test file")); // a directory is no text file
    ASSERT_TRUE(reader.Open("x.txt", kTestMaxBytes, "a test file"));
    EXPECT_NE(reader.ReadLine(buf, 0), 0);
    EXPECT_NE(reader.ReadLine(buf, 1), 0);
    EXPECT_NE(reader.ReadLine(nullptr, 4), 0);
    ASSERT_EQ(reader.ReadLine(buf, 4), 0);
    EXPECT_EQ(toUtf8(buf, 3), "abc");
}

TEST(TextLineReader, Utf16OddLastByteEndsTheFile)
{
    ScratchCwd dir;
    WriteBytes("odd.txt", std::string("\xFF\xFE" "a\0b\0c", 7));
    TextLineReader reader;
    ASSERT_TRUE(reader.Open("odd.txt", kTestMaxBytes, "a test file"));
    u16 buf[16];
    ASSERT_EQ(reader.ReadLine(buf, 16), 0);
    EXPECT_EQ(reader.Encoding(), TextLineReader::Utf16Le);
    EXPECT_EQ(toUtf8(buf, 3), "\xEF\xBB\xBF" "ab"); // the mark arrives with the first line
    EXPECT_EQ(buf[3], 0);
    EXPECT_NE(reader.ReadLine(buf, 16), 0);
}

// Rewind starts again at the first byte, mark included; the whole-line read
// tells a line cut by the buffer from one that ends the file.
TEST(TextLineReader, RewindAndWholeLines)
{
    ScratchCwd dir;
    WriteBytes("w.txt", "\xEF\xBB\xBF" "abcdef\nxy");
    TextLineReader reader;
    ASSERT_TRUE(reader.Open("w.txt", kTestMaxBytes, "a test file"));
    EXPECT_EQ(reader.Length(), 12u);
    u16 buf[4];
    EXPECT_EQ(reader.ReadWholeLine(buf, 4), TextLineReader::kLineTooLong);
    reader.Rewind();
    u16 big[16];
    ASSERT_EQ(reader.ReadWholeLine(big, 16), 0);
    EXPECT_EQ(toUtf8(big, 8), "\xEF\xBB\xBF" "abcdef\n");
    ASSERT_EQ(reader.ReadWholeLine(buf, 4), 0); // "xy" ends the file: not too long
    EXPECT_EQ(toUtf8(buf, 2), "xy");
    EXPECT_EQ(reader.ReadWholeLine(buf, 4), 1);
}

struct TrimCase {
    const char* name;
    const char* input;
    char c;
    bool gbk;
    const char* expected;
};

static const TrimCase kTrimCases[] = {
    {"outer quotes", "\"a b\"", '"', true, "a b"},
    {"control bytes go too", "\t\"x\"\r\n", '"', true, "x"},
    {"only removable", "\"\"\x01", '"', true, ""},
    {"full-width blank is removable in GBK", "\xA1\xA1" "a\xA1\xA1", '"', true, "a"},
    // 丂 is 81 40 in GBK: its trail byte is '@' but stays part of the character.
    {"trail byte equal to the character", "@\x81\x40@", '@', true, "\x81\x40"},
    {"byte rule without GBK", "@\x81\x40@", '@', false, "\x81"},
};

TEST(TrimCharGbk, Cases)
{
    for (const TrimCase& c : kTrimCases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        strcpy(buf, c.input);
        EXPECT_EQ(TrimCharGbk(buf, c.c, c.gbk), static_cast<int>(strlen(c.expected)));
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(TrimCharsGbk, EachCharacterOfTheSetInOrder)
{
    char buf[32] = "' \"a\" '";
    EXPECT_EQ(TrimCharsGbk(buf, "' \"", true), 1);
    EXPECT_STREQ(buf, "a");
    char blank[32] = "  b  ";
    EXPECT_EQ(TrimCharsGbk(blank, nullptr, true), 1);
    EXPECT_STREQ(blank, "b");
}

} // namespace
