// The English module: English reading of numbers, ordinals, times and
// abbreviations, and letters inside Chinese text.
#include "vqttsfront/tts/textparser/kospclmarktts_english.h"

#include "normaliserrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One rule that takes any token and sends it as Chinese text: the 5-byte header and one 6-byte
// node put its list at 0B. Whatever the English module leaves to the rule program therefore shows
// up as a type 3 segment, one for each token.
const std::vector<u8> kEcho = {
    0x02, 0x00, 0x00, 0x00, 0x01,
    0x10, 0x02, 0x00, 0x01, 0x0B, 0x00,  // t0 any, score 1, list @0B
    0x01, 0x00,                          // chinese t0
};

// English words as they are, other segments as <type:text>, space-separated.
std::string Said(const std::vector<RigSegment>& segments)
{
    // The tags keep a symbol or a Chinese segment from passing for an English word. No segments
    // give an empty string, which the date cases use for "nothing was sent".
    std::string out;
    for (const RigSegment& s : segments) {
        if (!out.empty()) out += " ";
        out += s.nType == 4 ? s.text : "<" + std::to_string(s.nType) + ":" + s.text + ">";
    }
    return out;
}

// One text and what English reading makes of it. The last two fields default to 0, so a row names
// them only when it tests a setting.
struct EnglishCase {
    const char* name;
    std::string text;
    std::string said;
    // 0 lets the length decide: 12345 is read as a number, 123456 digit by digit. 1 asks for
    // digits and 2 for a number.
    u8 nStrategy = 0;
    // Non-zero values override nStrategy: 0x10001 forces digits under strategy 2, 0x10002 forces a
    // number under strategy 1.
    u32 nTextRange = 0;
};

class EnglishReading : public testing::TestWithParam<EnglishCase> {};

TEST_P(EnglishReading, Says)
{
    const EnglishCase& c = GetParam();
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // Reading 1 is English; without this call the rig reads Chinese. The language and both
    // settings must be in place before Run, which reads the whole text in one go.
    r.SetReading(1);
    r.Broadcast(kTtsNameNumberStrategy, c.nStrategy);
    r.Broadcast(kTtsNameTextRange, c.nTextRange);
    EXPECT_EQ(Said(r.Run(c.text)), c.said);
}

// ASCII marks reach the module as two-byte full-width GBK codes, so a "%" in the text is expected
// as A3 A5 and a blank as A1 A1.
const std::string kPercent = "<2:\xA3\xA5>";
const std::string kStop = "<2:\xA3\xAE>";
const std::string kSpace = "<2:\xA1\xA1>";
const std::string kHyphen = "<2:\xA3\xAD>";

// Many rows stand in pairs around a rule. A kSpace in the expected text shows that the words were
// not taken as one pattern: "in 1998" is a year and loses its blank, while "in 2018" and "in 1024"
// are plain numbers and keep it. "call 911" and "call 2 friends" differ in the same way. A hyphen
// is a minus before a leading number, "to" between two numbers, and a dash behind a word or before
// an ordinal. "21st" is an ordinal, but "21th" falls apart into a number and letters.
INSTANTIATE_TEST_SUITE_P(
    Table, EnglishReading,
    testing::Values(
        EnglishCase{"TimePm", "7:30 pm", "seven thirty P m"},
        EnglishCase{"OClock", "8:00", "eight o'clock"},
        EnglishCase{"TenOClock", "10:00", "ten o'clock"},
        EnglishCase{"Seconds", "9:05:07 pm", "nine five seven P m"},
        EnglishCase{"TimeThenWordStartingAm", "9:05 amazing", "nine five " + kSpace + " amazing"},
        EnglishCase{"TimeThenWordStartingPm", "9:05 PMs", "nine five " + kSpace + " PMs"},
        EnglishCase{"TimeAmWithStops", "9:05 a.m.", "nine five A m"},
        // The half of the day by the letters' names: a capital A is the
        // letter (ey), a lone lower-case a the article (uh).
        EnglishCase{"TimeAm", "6:30 am", "six thirty A m"},
        EnglishCase{"HourAm", "7 am", "seven A m"},
        EnglishCase{"HourPmJoined", "8pm", "eight P m"},
        EnglishCase{"HourAmWithStops", "7 a.m.", "seven A m"},
        EnglishCase{"HourAboveTwelveIsNoTime", "13 am", "thirteen " + kSpace + " am"},
        EnglishCase{"HourRange", "9 am-5 pm", "from nine A m to five P m"},
        EnglishCase{"OClockAm", "10:00 am", "ten o'clock A m"},
        EnglishCase{"OClockWrittenOut", "seven o'clock", "seven " + kSpace + " o'clock"},
        EnglishCase{"TimePmWithStopsUpperCase", "9:05 P.M.", "nine five P m"},
        EnglishCase{"TimeAmStopMissing", "9:05 a.m", "nine five " + kSpace + " a " + kStop + " m"},
        EnglishCase{"Minus", "-5", "minus five"},
        EnglishCase{"MinusDecimal", "-3.5", "minus three point five"},
        EnglishCase{"HyphenBetweenNumbersIsARange", "3-5", "three to five"},
        EnglishCase{"HyphenBetweenDecimalsIsARange", "1.5-2", "one point five to two"},
        EnglishCase{"HyphenBehindANumberIsADash", "3-a", "three " + kHyphen + " a"},
        EnglishCase{"RangeOfDegrees", "20\xA1\xE6-25\xA1\xE6", "twenty <2:\xA1\xE6> to twenty five <2:\xA1\xE6>"},
        EnglishCase{"HyphenBehindAWordIsADash", "A-1", "A " + kHyphen + " one"},
        EnglishCase{"HyphenBeforeAnOrdinalIsNoMinus", "21st-22nd", "twenty first " + kHyphen + " twenty second"},
        EnglishCase{"Range", "9:00-10:30", "from nine o'clock to ten thirty"},
        EnglishCase{"RangeWithSpaces", "9:00 - 10:30", "from nine o'clock to ten thirty"},
        EnglishCase{"Percent", "50%", "fifty percent"},
        EnglishCase{"PercentDecimal", "12.5%", "twelve point five percent"},
        EnglishCase{"PercentRange", "10%-20%", "ten percent to twenty percent"},
        EnglishCase{"PercentSignAlone", "%", kPercent},
        // Years, thousands separators, telephone groups, service numbers.
        EnglishCase{"Year", "in 1998", "in nineteen ninety eight"},
        EnglishCase{"YearHundred", "since 1900", "since nineteen hundred"},
        EnglishCase{"YearWithO", "year 1905", "year nineteen O five"},
        EnglishCase{"YearWithStrategy1", "in 1998", "in " + kSpace + " one nine nine eight", 1},
        EnglishCase{"TwoThousandsAreNumbers", "in 2018", "in " + kSpace + " two thousand eighteen"},
        EnglishCase{"BelowElevenHundredIsANumber", "in 1024", "in " + kSpace + " one thousand twenty four"},
        EnglishCase{"QuantityIsNoYear", "1500", "one thousand five hundred"},
        EnglishCase{"Thousands", "1,000", "one thousand"},
        EnglishCase{"Millions", "1,234,567", "one million two hundred and thirty four thousand five hundred and sixty seven"},
        EnglishCase{"ThousandsWithDecimals", "1,234.5", "one thousand two hundred and thirty four point five"},
        EnglishCase{"CommaBeforeTwoDigitsIsNoSeparator", "1,23", "one <2:\xA3\xAC> twenty three"},
        EnglishCase{"AreaCode", "010-12345678", "O one O one two three four five six seven eight"},
        EnglishCase{"ThreeGroups", "400-820-8820", "four O O eight two O eight eight two O"},
        EnglishCase{"LongSecondGroup", "800-1234567", "eight O O one two three four five six seven"},
        EnglishCase{"ServiceNumber", "call 911", "call nine one one"},
        EnglishCase{"ServiceNumberGroups", "Dial 010-1234567", "Dial O one O one two three four five six seven"},
        EnglishCase{"FewIsNoServiceNumber", "call 2 friends", "call " + kSpace + " two " + kSpace + " friends"},
        // Amounts: the currency after the number.
        EnglishCase{"Dollars", "\xA1\xE7" "5", "five dollars"},
        EnglishCase{"OneDollar", "\xA1\xE7" "1", "one dollar"},
        EnglishCase{"Euros", "\xA2\xE3" "20", "twenty euros"},
        EnglishCase{"Yuan", "\xA3\xA4" "100", "one hundred yuan"},
        EnglishCase{"Pounds", "\xA1\xEA" "3", "three pounds"},
        EnglishCase{"DollarsThousandsAndCents", "\xA1\xE7" "1,299.99",
                    "one thousand two hundred and ninety nine point nine nine dollars"},
        EnglishCase{"DollarsRange", "\xA1\xE7" "5-10", "five dollars to ten"},
        EnglishCase{"DollarSignAlone", "\xA1\xE7" "a", "<2:\xA1\xE7> a"},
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
    // The rig stays in Chinese reading here, yet "Dr." is still expanded, its stop included. The
    // literals are split because a hex escape takes in as many hex digits as follow: joined, the D
    // of "Dr" would become part of \xD0.
    EXPECT_EQ(Said(r.Run("\xD6\xD0" "Dr.\xCE\xC4")), "<3:\xD6\xD0> doctor <3:\xCE\xC4>");
    // Digits stay with the rule program in Chinese reading, also behind
    // the words that lead a service number in English.
    EXPECT_EQ(Said(r.Run("\xD6\xD0" "mp3")), "<3:\xD6\xD0> mp <3:3>");
    EXPECT_EQ(Said(r.Run("\xD6\xD0" "call 911")), "<3:\xD6\xD0> call <3:911>");
}

TEST(EnglishModule, PhoneticLettersAreEnglishWordsInEnglishReading)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetReading(1);
    // The flag must make no difference in English reading: the letters still come out bare, which
    // means as type 4.
    r.parser.bPhonetic = true;
    EXPECT_EQ(Said(r.Run("ab")), "ab");
}

TEST(EnglishModule, BlanksAreSkippedOnlyWithinTheWindow)
{
    NormaliserRig r(kEcho);
    // SetTokens fills the window directly, without the parser, so the window ends exactly where
    // the list does. A skip over blanks that failed to check the token count would run past it.
    ASSERT_EQ(r.nCreate, 0u);
    // "the" then only blanks: the search for a number stops at the last token.
    r.SetTokens({{5, "the"}, {2, "\xA1\xA1"}, {2, "\xA1\xA1"}, {2, "\xDC\x87"}});
    EXPECT_EQ(EnglishModule_ReadOrdinal(r.pHolder, r.pNorm), 0);
    r.SetTokens({{3, "7"}, {2, "\xA3\xBA"}, {3, "30"}, {2, "\xA1\xA1"}, {2, "\xA1\xA1"}});
    u8 h, m, s, ap;
    // The time takes three tokens: 7, the colon and 30. The two blanks are passed over in the
    // search for am or pm, but since neither follows they are not counted, and ap says none.
    EXPECT_EQ(EnglishModule_FindTime(r.pNorm, 0, &h, &m, &s, &ap), 3u);
    EXPECT_EQ(ap, kEnglishNone);
    // Neither the refused ordinal nor the time search may send anything; FindTime hands its result
    // back through its return value and the pointers.
    EXPECT_EQ(r.synth.segments.size(), 0u);
}

// A date given as tokens, each with its type and bytes. An empty said means that the reader must
// refuse it.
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
    // ReadDate sends its segments itself, so they are taken from the synth and not from Run.
    i32 bRead = EnglishModule_ReadDate(r.pHolder, r.pNorm);
    // The return value and the output have to agree: a reader that spoke the month and then gave
    // up for want of a day would fail here.
    EXPECT_EQ(bRead != 0, !GetParam().said.empty());
    EXPECT_EQ(Said(r.synth.segments), GetParam().said);
}

// Blank and comma as they stand in the window: symbol tokens with full-width codes.
const std::pair<u8, std::string> kSp = {2, "\xA1\xA1"};
const std::pair<u8, std::string> kComma = {2, "\xA3\xAC"};

// The comma segment stands before the year even where the tokens hold just a blank, as in "Apr 12
// 1905". The day becomes an ordinal with or without its ending: both "3" with "rd" and a plain "1"
// work. 1905 is read in two halves, 2008 as a whole number. Month names match in either case and
// as short forms, but "decembers" shows that the whole word has to match.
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
