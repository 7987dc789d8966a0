// Code-page conversion: GBK bytes pinned by hand from the GBK table, and
// the "?" that stands for what a code page cannot hold.

#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, GbkBytes)
{
    // 必选 B1 D8 D1 A1; 最大语法网络 D7 EE B4 F3 D3 EF B7 A8 CD F8 C2 E7; ！ A3 A1
    EXPECT_EQ(platform::Utf8ToAnsi("必选"), "\xB1\xD8\xD1\xA1");
    EXPECT_EQ(platform::Utf8ToAnsi("最大语法网络ID"), "\xD7\xEE\xB4\xF3\xD3\xEF\xB7\xA8\xCD\xF8\xC2\xE7" "ID");
    EXPECT_EQ(platform::Utf8ToAnsi("！"), "\xA3\xA1");
    EXPECT_EQ(platform::AnsiToUtf16("\xBF\xAA" "a"), u"开a");
    EXPECT_EQ(platform::Utf16ToAnsi(u"开a"), "\xBF\xAA" "a");
}

TEST(CodePage, UnconvertibleBecomesQuestionMark)
{
    EXPECT_EQ(platform::Utf16ToAnsi(u"a\u20ACb"), "a\x80" "b"); // the euro sign is 80 in code page 936
    EXPECT_EQ(platform::Utf16ToAnsi(u"a\u0E01b"), "a?b");        // Thai has no GBK code
    EXPECT_EQ(platform::AnsiToUtf16("a\xFF" "b"), u"a?b");       // FF starts no GBK character
    EXPECT_EQ(platform::Utf8ToUtf16("a\xC3"), u"a?");            // cut UTF-8 sequence
    EXPECT_EQ(platform::AnsiToUtf16(""), u"");
}

TEST(CodePage, Utf8RoundTrip)
{
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16("turn on 开灯 \xF0\x9F\x98\x80")), "turn on 开灯 \xF0\x9F\x98\x80");
}

} // namespace
