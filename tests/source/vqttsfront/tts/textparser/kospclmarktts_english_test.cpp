// The English module: English reading of numbers, ordinals, times and
// abbreviations, and letters inside Chinese text.
#include "vqttsfront/tts/textparser/kospclmarktts_english.h"

#include "normaliserrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<u8> kEcho = {
    0x02, 0x00, 0x00, 0x00, 0x01,
    0x10, 0x02, 0x00, 0x01, 0x0B, 0x00,  // t0 any, score 1, list @0B
    0x01, 0x00,                          // chinese t0
};

// English words as they are, other segments as <type:text>, space-separated.
std::string Said(const std::vector<RigSegment>& segments)
{
    std::string out;
    for (const RigSegment& s : segments) {
        if (!out.empty()) out += " ";
        out += s.nType == 4 ? s.text : "<" + std::to_string(s.nType) + ":" + s.text + ">";
    }
    return out;
}

struct EnglishCase {
    const char* name;
    std::string text;
    std::string said;
    u8 nStrategy = 0;
    u32 nTextRange = 0;
};

class EnglishReading : public testing::TestWithParam<EnglishCase> {};

TEST_P(EnglishReading, Says)
{
    const EnglishCase& c = GetParam();
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetReading(1);
    r.Broadcast(kTtsNameNumberStrategy, c.nStrategy);
    r.Broadcast(kTtsNameTextRange, c.nTextRange);
    EXPECT_EQ(Said(r.Run(c.text)), c.said);
}

const std::string kPercent = "<2:\xA3\xA5>";
const std::string kStop = "<2:\xA3\xAE>";
const std::string kSpace = "<2:\xA1\xA1>";
const std::string kHyphen = "<2:\xA3\xAD>";

INSTANTIATE_TEST_SUITE_P(
    Table, EnglishReading,
    testing::Values(
        EnglishCase{"TimePm", "7:30 pm", "seven thirty p m"},
        EnglishCase{"OClock", "8:00", "eight o'clock"},
        EnglishCase{"TenOClock", "10:00", "ten o'clock"},
        EnglishCase{"Seconds", "9:05:07 pm", "nine five seven p m"},
        EnglishCase{"TimeThenWordStartingAm", "9:05 amazing", "nine five " + kSpace + " amazing"},
        EnglishCase{"TimeThenWordStartingPm", "9:05 PMs", "nine five " + kSpace + " PMs"},
        EnglishCase{"TimeAmWithStops", "9:05 a.m.", "nine five a m"},
        EnglishCase{"TimePmWithStopsUpperCase", "9:05 P.M.", "nine five P m"},
        EnglishCase{"TimeAmStopMissing", "9:05 a.m", "nine five " + kSpace + " a " + kStop + " m"},
        EnglishCase{"Minus", "-5", "minus five"},
        EnglishCase{"MinusDecimal", "-3.5", "minus three point five"},
        EnglishCase{"HyphenBehindANumberIsADash", "3-5", "three " + kHyphen + " five"},
        EnglishCase{"HyphenBehindAWordIsADash", "A-1", "A " + kHyphen + " one"},
        EnglishCase{"HyphenBeforeAnOrdinalIsNoMinus", "21st-22nd", "twenty first " + kHyphen + " twenty second"},
        EnglishCase{"Range", "9:00-10:30", "from nine o'clock to ten thirty"},
        EnglishCase{"RangeWithSpaces", "9:00 - 10:30", "from nine o'clock to ten thirty"},
        EnglishCase{"Percent", "50%", "fifty " + kPercent},
        EnglishCase{"Ordinal", "21st", "twenty first"},
        EnglishCase{"Eleventh", "11th", "eleventh"},
        EnglishCase{"Twelfth", "12th", "twelfth"},
        EnglishCase{"Thirteenth", "13th", "thirteenth"},
        EnglishCase{"NoOrdinal", "21th", "twenty one th"},
        EnglishCase{"TheNumber", "the 5", "the fifth"},
        EnglishCase{"TheOrdinal", "the 5th", "the " + kSpace + " fifth"},
        EnglishCase{"Nought", "0.5", "nought point five"},
        EnglishCase{"Telephone", "13912345678", "one three nine one two three four five six seven eight"},
        EnglishCase{"FiveDigitsAsNumber", "12345", "twelve thousand three hundred and forty five"},
        EnglishCase{"SixDigitsAsDigits", "123456", "one two three four five six"},
        EnglishCase{"Strategy1Digits", "25", "two five", 1},
        EnglishCase{"Strategy2Number", "123456", "one hundred and twenty three thousand four hundred and fifty six", 2},
        EnglishCase{"RangeForcesDigits", "25", "two five", 2, 0x10001},
        EnglishCase{"RangeForcesNumbers", "123456", "one hundred and twenty three thousand four hundred and fifty six", 1,
                    0x10002},
        EnglishCase{"Number", "No. 5", "number five"},
        EnglishCase{"CorporationLimited", "Co., Ltd.", "corporation limited"},
        EnglishCase{"Company", "Co.", "company"},
        EnglishCase{"Initialism", "U.S.", "U S"},
        EnglishCase{"SingleLetterStop", "A.", "A " + kStop},
        EnglishCase{"Mister", "Mr.", "mister"},
        EnglishCase{"Doctor", "Dr. No", "doctor " + kSpace + " No"},
        EnglishCase{"International", "Int'l", "international"},
        EnglishCase{"LetterRun", "hello world", "hello " + kSpace + " world"},
        EnglishCase{"HanziInEnglish", "\xD6\xD0", "<3:\xD6\xD0>"}),
    [](const testing::TestParamInfo<EnglishCase>& i) { return std::string(i.param.name); });

TEST(EnglishModule, LettersInsideChineseText)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    EXPECT_EQ(Said(r.Run("\xD6\xD0" "Dr.\xCE\xC4")), "<3:\xD6\xD0> doctor <3:\xCE\xC4>");
    // Digits stay with the rule program in Chinese reading.
    EXPECT_EQ(Said(r.Run("mp3")), "mp <3:3>");
}

TEST(EnglishModule, PhoneticLettersAreEnglishWordsInEnglishReading)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetReading(1);
    r.parser.bPhonetic = true;
    EXPECT_EQ(Said(r.Run("ab")), "ab");
}

TEST(EnglishModule, BlanksAreSkippedOnlyWithinTheWindow)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // "the" then only blanks: the search for a number stops at the last token.
    r.SetTokens({{5, "the"}, {2, "\xA1\xA1"}, {2, "\xA1\xA1"}, {2, "\xDC\x87"}});
    EXPECT_EQ(EnglishModule_ReadOrdinal(r.pHolder, r.pNorm), 0);
    r.SetTokens({{3, "7"}, {2, "\xA3\xBA"}, {3, "30"}, {2, "\xA1\xA1"}, {2, "\xA1\xA1"}});
    u8 h, m, s, ap;
    EXPECT_EQ(EnglishModule_FindTime(r.pNorm, 0, &h, &m, &s, &ap), 3u);
    EXPECT_EQ(ap, kEnglishNone);
    EXPECT_EQ(r.synth.segments.size(), 0u);
}

struct DateCase {
    const char* name;
    std::vector<std::pair<u8, std::string>> tokens;
    std::string said;
};

class EnglishDate : public testing::TestWithParam<DateCase> {};

// The date reader is never dispatched by the module; called directly here.
TEST_P(EnglishDate, ReadsMonthDayAndYear)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetTokens(GetParam().tokens);
    i32 bRead = EnglishModule_ReadDate(r.pHolder, r.pNorm);
    EXPECT_EQ(bRead != 0, !GetParam().said.empty());
    EXPECT_EQ(Said(r.synth.segments), GetParam().said);
}

const std::pair<u8, std::string> kSp = {2, "\xA1\xA1"};
const std::pair<u8, std::string> kComma = {2, "\xA3\xAC"};

INSTANTIATE_TEST_SUITE_P(
    Table, EnglishDate,
    testing::Values(
        DateCase{"MonthDayYear", {{5, "March"}, kSp, {3, "3"}, {5, "rd"}, kComma, kSp, {3, "1998"}},
                 "march the third <2:\xA3\xAC> nineteen ninety eight"},
        DateCase{"ShortMonthHundred", {{5, "Jan"}, kSp, {3, "1"}, kComma, kSp, {3, "1900"}},
                 "january the first <2:\xA3\xAC> nineteen hundred"},
        DateCase{"YearWithO", {{5, "Apr"}, kSp, {3, "12"}, kSp, {3, "1905"}},
                 "aprial the twelfth <2:\xA3\xAC> nineteen O five"},
        DateCase{"YearWhole", {{5, "May"}, kSp, {3, "9"}, kSp, {3, "2008"}},
                 "may the ninth <2:\xA3\xAC> two thousand eight"},
        DateCase{"NoYear", {{5, "december"}, kSp, {3, "25"}}, "december the twenty fifth"},
        DateCase{"NoMonth", {{5, "decembers"}, kSp, {3, "25"}}, ""},
        DateCase{"NoDay", {{5, "june"}, kSp, {5, "x"}}, ""}),
    [](const testing::TestParamInfo<DateCase>& i) { return std::string(i.param.name); });

} // namespace
