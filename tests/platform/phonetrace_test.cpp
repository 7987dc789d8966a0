// Tests of the host side of the engine's phone trace: each word's block is
// appended to the file, its text in GBK cut to whole characters within 100
// bytes.

#include "platform/phonetrace.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PhoneTrace, BlocksAreAppendedWithTheTextInGbk)
{
    ScratchDir dir;
    const std::string path = dir.Join("TTSPhone.txt");
    // The text gets its own line ending, while the block is written exactly as given and so must
    // bring its own.
    ASSERT_TRUE(platform::AppendPhoneTrace(path, u"北京", "1\r\n ESR_CnPhone_b\r\n"));
    ASSERT_TRUE(platform::AppendPhoneTrace(path, u"ab", "0\r\n"));
    EXPECT_EQ(dir.ReadFile("TTSPhone.txt"), "\xB1\xB1\xBE\xA9\r\n1\r\n ESR_CnPhone_b\r\nab\r\n0\r\n");
}

TEST(PhoneTrace, TextIsCutToWholeCharactersWithin100Bytes)
{
    struct Case {
        const char* szWhy;
        std::u16string text;
        std::string expected;
    };
    const std::u16string sixty(60, u'\u5317');  // 北, two GBK bytes each
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "\xB1\xB1";
    // The limit counts GBK bytes without the line ending. Sixty characters would take 120 bytes,
    // so 50 stay. With "a" in front, 49 more make 99 bytes and the next would reach 101.
    // Ninety-nine "x" leave one byte free, yet the surrogate pair after them adds nothing, not
    // even a "?".
    const Case kCases[] = {
        {"50 two-byte characters fill 100 bytes", sixty, fifty},
        {"a character that would pass 100 bytes is left out", u"a" + sixty, std::string("a").append(fifty, 0, 98)},
        {"100 one-byte characters", std::u16string(120, u'x'), std::string(100, 'x')},
        {"an unmappable character becomes \"?\"", u"a\u0E01b", "a?b"},
        {"a pair is never cut in half", std::u16string(99, u'x') + u"\U0001F600", std::string(99, 'x')},
    };
    for (const Case& c : kCases) {
        // A new directory for each case, because the call appends and would otherwise add to the
        // text of the case before.
        ScratchDir dir;
        ASSERT_TRUE(platform::AppendPhoneTrace(dir.Join("t.txt"), c.text.c_str(), "")) << c.szWhy;
        EXPECT_EQ(dir.ReadFile("t.txt"), c.expected + "\r\n") << c.szWhy;
    }
}

TEST(PhoneTrace, AnUnopenableFileWritesNothing)
{
    ScratchDir dir;
    // The parent directory does not exist, and the call must fail without creating it.
    EXPECT_FALSE(platform::AppendPhoneTrace(dir.Join("missing/TTSPhone.txt"), u"x", "0\r\n"));
    EXPECT_FALSE(dir.Exists("missing"));
}

} // namespace
