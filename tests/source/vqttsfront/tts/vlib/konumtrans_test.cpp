/*
 * Checks the routines that turn digit strings into Chinese and English words and cut telephone
 * numbers into groups. Expected Chinese readings are written as UTF-8 literals and converted to
 * GBK, because the routines read and write GBK bytes. Small wrappers own the output buffers, pass
 * the room in and turn the results into strings, so most tests are tables of input and reading.
 * The yes-or-no results follow one convention: -1 means success or a match, 0 means refusal or no
 * match.
 */
#include "vqttsfront/tts/vlib/konumtrans.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// GBK bytes of a UTF-8 text, by glibc.
std::string Gbk(const std::string& utf8)
{
    // iconv takes the target encoding first, then the source.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* pIn = in.data();
    char* pOut = out.data();
    size_t nIn = in.size();
    // iconv counts nOut down as it writes, so the final size is the buffer size less what remains.
    // For "零" the buffer has 3 * 2 + 4 = 10 bytes, 2 are written, nOut ends at 8 and the text is
    // cut to 2.
    size_t nOut = out.size();
    (void)iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    out.resize(out.size() - nOut);
    return out;
}

// The pointer borrows the string's bytes, so it is valid only while that string lives; a temporary
// lasts until the end of the call it is passed to.
const u8* U(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

std::string ChineseNumber(const std::string& digits)
{
    std::vector<u8> out(4 * digits.size() + 4);
    // Goes in as the room in bytes, four for each input character, and comes back as the length
    // written.
    u32 n = static_cast<u32>(4 * digits.size());
    EXPECT_EQ(NumTrans_ChineseNumber(U(digits), static_cast<u32>(digits.size()), out.data(), &n), -1);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Each digit takes one two-byte GBK character. A nonzero bYao reads 1 as 幺 instead of 一.
std::string ChineseDigits(const std::string& digits, u32 bYao)
{
    std::vector<u8> out(2 * digits.size() + 2);
    u32 n = static_cast<u32>(2 * digits.size());
    EXPECT_EQ(NumTrans_ChineseDigits(U(digits), static_cast<u32>(digits.size()), out.data(), &n, bYao), -1);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Receives one word per call and puts a space before each but the first; the length is passed
// along, so the word needs no terminator.
void Collect(TtsHeapHolder*, void* pUser, const char* pWord, u32 nLength)
{
    std::string* s = static_cast<std::string*>(pUser);
    if (!s->empty()) *s += ' ';
    s->append(pWord, nLength);
}

using EnglishReading = void (*)(TtsHeapHolder*, const u8*, u32, NumTransWordCallback, void*);

std::string English(EnglishReading f, const std::string& digits)
{
    std::string s;
    f(nullptr, U(digits), static_cast<u32>(digits.size()), Collect, &s);
    return s;
}

// Spells ASCII digits as Chinese digit characters and returns the group sizes joined by spaces.
// Each numeral is three UTF-8 bytes, so '3' is cut from offset 9. The four 0xEE bytes behind the
// capacity reveal a write past the end.
std::string Groups(const std::string& asciiDigits, u32 nCapacity = kNumTransMaxPhoneGroups)
{
    std::string text;
    for (char c : asciiDigits) text += Gbk(std::string("零一二三四五六七八九").substr(3 * (c - '0'), 3));
    std::vector<u8> groups(nCapacity + 4, 0xEE);
    const u32 n = NumTrans_PhoneGroups(U(text), static_cast<u32>(text.size()), groups.data(), nCapacity);
    EXPECT_LE(n, nCapacity);
    for (u32 i = nCapacity; i < groups.size(); i++) EXPECT_EQ(groups[i], 0xEE) << "written past the capacity";
    std::string s;
    for (u32 i = 0; i < n; i++) s += std::to_string(groups[i]) + (i + 1 < n ? " " : "");
    return s;
}

}  // namespace

// The rows fix when 2 is 两: before 千, and before 百 when it opens the number (200) or follows 零
// (100200), but not after 千 (1200). A leading 一 is dropped before 十, and a trailing point is not
// read.
TEST(NumTrans, ChineseNumbers)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "零"},           {"000", "零"},         {"0.5", "零点五"},     {".5", "零点五"},
        {"12.", "十二"},       {".", "点"},           {"3.14", "三点一四"},  {"10", "十"},
        {"12", "十二"},        {"20", "二十"},        {"200", "两百"},       {"2000", "两千"},
        {"1200", "一千二百"},  {"1001", "一千零一"},  {"12345", "一万两千三百四十五"},
        {"100200", "十万零两百"}, {"120000", "十二万"}, {"100000000", "一亿"}, {"1000000000000", "一万亿"},
        {"15", "十五"},        {"0012", "十二"},      {"2", "二"},           {"102", "一百零二"},
    };
    for (const auto& [digits, reading] : cases) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(ChineseNumber(digits), Gbk(reading));
    }
}

TEST(NumTrans, ChineseDigitsAndTheirRoom)
{
    EXPECT_EQ(ChineseDigits("110", 1), Gbk("幺幺零"));
    EXPECT_EQ(ChineseDigits("110", 0), Gbk("一一零"));
    EXPECT_EQ(ChineseDigits("1.5", 0), Gbk("一点五"));
    // A byte with no reading is skipped, never looked up past the table.
    EXPECT_EQ(ChineseDigits("1a:2", 0), Gbk("一二"));
    u8 out[8] = {};
    u32 nRoom = 5;  // three digits need 6
    EXPECT_EQ(NumTrans_ChineseDigits(U("123"), 3, out, &nRoom, 0), 0);
    EXPECT_EQ(nRoom, 5u);
    // The room is judged by the worst case, not by the reading: 一百二十三 takes 10 bytes, yet 11 are
    // refused.
    u32 nLength = 11;  // three characters need 12
    EXPECT_EQ(NumTrans_ChineseNumber(U("123"), 3, out, &nLength), 0);
}

TEST(NumTrans, CharacterTests)
{
    const std::string digits = Gbk("零一二三四五六七八九幺两");
    // 幺 and 两 share the values of 一 and 二, given as ASCII characters.
    const std::string expected = "0123456789" "12";
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(NumTrans_DigitValue(U(digits) + 2 * i), static_cast<u8>(expected[i]));
        EXPECT_EQ(NumTrans_DigitChar(U(digits) + 2 * i), i == 10 ? 0 : -1);  // 幺 is no digit character
    }
    const std::string units = Gbk("十百千亿万点");
    // 点 counts as a unit character too, but only 亿 and 万, at 3 and 4, are group units.
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(NumTrans_UnitChar(U(units) + 2 * i), -1);
        EXPECT_EQ(NumTrans_GroupUnitChar(U(units) + 2 * i), i == 3 || i == 4 ? -1 : 0);
    }
    EXPECT_EQ(NumTrans_UnitChar(U(digits)), 0);
    // This is the number 0, not the character '0', which is the value of 零.
    EXPECT_EQ(NumTrans_DigitValue(U(units)), 0);
}

// In each row the groups add up to the number of digits. The last row needs 17 entries: 2 + 3 + 2
// + 14 * 4 = 63.
TEST(NumTrans, TelephoneGroups)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"13912345678", "3 4 4"},  {"01012345678", "3 4 4"},   {"075512345678", "4 4 4"},
        {"1234567", "3 4"},        {"12345678", "4 4"},        {"123456", "2 4"},
        {"123456789", "2 4 3"},    {"12345", "2 3"},           {"082812345678", "2 3 3 4"},
        {"0123", "4"},
        {std::string(63, '8'), "3 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4"},
        {"08281" + std::string(58, '2'), "2 3 2 4 4 4 4 4 4 4 4 4 4 4 4 4 4"},
    };
    for (const auto& [digits, groups] : cases) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(Groups(digits), groups);
    }
    // The groups never pass the array's capacity: those of the rest that
    // do not fit are left out.
    EXPECT_EQ(Groups("13912345678", 3), "3 4 4");
    // After the 3, the other eight digits need two entries and one is free, so the whole rest is
    // dropped instead of giving "3 4".
    EXPECT_EQ(Groups("13912345678", 2), "3");
    EXPECT_EQ(Groups("13912345678", 0), "");
}

TEST(NumTrans, PrefixComparisonStopsAtTheStringsEnd)
{
    const std::string gbk = Gbk("零");
    // "0755" against the one digit 0: a prefix longer than the string does
    // not match it.
    EXPECT_EQ(NumTrans_MatchPrefix(U(gbk), 1, "0755"), 0);
    // Prefixes are separated by semicolons, and a later one can match after an earlier one fails.
    // The length 1 counts characters, not their two bytes.
    EXPECT_EQ(NumTrans_MatchPrefix(U(gbk), 1, "0755;0"), -1);
    EXPECT_EQ(NumTrans_PhonePrefixGroup(U(gbk), 1), 0u);
}

TEST(NumTrans, SplitGroups)
{
    u8 g[8] = {};
    u32 n = 0;
    EXPECT_EQ(NumTrans_SplitGroups(5, g, 8, &n), 0);
    EXPECT_EQ(NumTrans_SplitGroups(9, g, 8, &n), -1);
    // Stops here on a wrong count, before the entries are compared. Nine splits as 3 4 2, while
    // the nine-digit telephone number above gives 2 4 3.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(g[0], 3);
    EXPECT_EQ(g[1], 4);
    EXPECT_EQ(g[2], 2);
    EXPECT_EQ(NumTrans_SplitGroups(14, g, 2, &n), 0);  // 4 4 4 2 does not fit 2 entries
}

// Zero is "zero" alone, "nought" before a point and "O" in a digit string. An ordinal changes just
// the last word, as in "twenty first".
TEST(NumTrans, EnglishReadings)
{
    struct Case {
        EnglishReading f;
        const char* digits;
        const char* words;
    };
    const std::vector<Case> cases = {
        {NumTrans_EnglishCardinal, "0", "zero"},
        {NumTrans_EnglishCardinal, "00", "zero"},
        {NumTrans_EnglishCardinal, "05", "five"},
        {NumTrans_EnglishCardinal, "0.5", "nought point five"},
        {NumTrans_EnglishCardinal, "3.14", "three point one four"},
        {NumTrans_EnglishCardinal, "1000000000", "one billion"},
        {NumTrans_EnglishCardinal, "21", "twenty one"},
        {NumTrans_EnglishCardinal, "101", "one hundred and one"},
        {NumTrans_EnglishCardinal, "1100", "one thousand one hundred"},
        {NumTrans_EnglishCardinal, "1000000", "one million"},
        {NumTrans_EnglishCardinal, "115", "one hundred and fifteen"},
        {NumTrans_EnglishCardinal, "2000001", "two million one"},
        {NumTrans_EnglishOrdinal, "12", "twelfth"},
        {NumTrans_EnglishOrdinal, "05", "fifth"},
        {NumTrans_EnglishOrdinal, "0", "zeroth"},
        {NumTrans_EnglishOrdinal, "21", "twenty first"},
        {NumTrans_EnglishOrdinal, "100", "one hundredth"},
        {NumTrans_EnglishOrdinal, "30", "thirtieth"},
        {NumTrans_EnglishDigits, "2008", "two O O eight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(English(c.f, c.digits), c.words);
    }
}
