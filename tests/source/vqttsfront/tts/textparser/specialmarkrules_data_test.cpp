// Our compiled rule program (data/specialmarkrules.txt), loaded through the
// engine's reader: every rule fires on the text the source names for it,
// and the readings of command texts come out as the segments that say them.
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include "../frontendhost.h"
#include "data/builtindata.h"
#include "normaliserrig.h"
#include "platform/builtinres.h"
#include "support/rulesfixture.h"
#include "vqesrkernel/esrphonename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<u8> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kDir = VQ_DATA_BUILD_DIR;

struct MapRule {
    std::string name;
    std::string example;  // GBK
    std::vector<u16> results;
};

std::vector<MapRule> ReadMap()
{
    std::ifstream in(kDir + "/specialmarkrules.map");
    std::vector<MapRule> rules;
    std::string line;
    while (std::getline(in, line)) {
        MapRule r;
        size_t a = line.find(' ');
        size_t b = line.find(' ', a + 1);
        r.name = line.substr(0, a);
        std::string hex = line.substr(a + 1, b - a - 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) r.example += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        std::stringstream offsets(line.substr(b + 1));
        std::string n;
        while (std::getline(offsets, n, ',')) r.results.push_back(static_cast<u16>(std::stoi(n)));
        rules.push_back(r);
    }
    return rules;
}

TEST(SpecialMarkRulesData, EveryRuleFiresOnItsText)
{
    NormaliserRig r(ReadBytes(kDir + "/specialmarkrules.bin"));
    ASSERT_EQ(r.nCreate, 0u);
    std::vector<MapRule> rules = ReadMap();
    ASSERT_GE(rules.size(), 10u);
    for (const MapRule& rule : rules) {
        // The catch-all names no text: it is for tokens no other rule reads,
        // such as phonetic letters.
        r.parser.bPhonetic = rule.example.empty();
        r.parser.text = rule.example.empty() ? "ab" : rule.example;
        r.parser.nPos = 0;
        TokenManager_Reset(r.pNorm);
        TokenManager_Fill(r.pHolder, r.pNorm);
        SpecialMarkRules_Match(r.pHolder, r.pNorm);
        bool bFired = false;
        for (u16 n : rule.results) bFired = bFired || n == r.pNorm->nActionOffset;
        EXPECT_TRUE(bFired) << rule.name << " did not fire; action list @" << r.pNorm->nActionOffset;
    }
}

using Segments = std::vector<RigSegment>;

struct ReadingCase {
    const char* name;
    std::string text;  // GBK
    Segments segments;
};

class SpecialMarkRulesReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(SpecialMarkRulesReading, ChineseReading)
{
    NormaliserRig r(ReadBytes(kDir + "/specialmarkrules.bin"));
    ASSERT_EQ(r.nCreate, 0u);
    EXPECT_EQ(r.Run(GetParam().text), GetParam().segments);
}

// The same table over an instance's own parser and code pages: a second
// normaliser over the instance's parser, sending to a recording synthesizer.
TEST_P(SpecialMarkRulesReading, ChineseReadingOverTheRealParser)
{
    std::vector<u8> program = ReadBytes(kDir + "/specialmarkrules.bin");
    FrontEndHost fe(std::vector<kores::Entry>{{RulesFixtureId(), program, "rules"}});
    ASSERT_EQ(fe.Create(), 0u);
    ASSERT_EQ(TtsSetParam(fe.p, TtsParam_CodePage, 936), 0u);
    const std::string& text = GetParam().text;
    ASSERT_EQ(TtsSetParam(fe.p, TtsParam_InputText, reinterpret_cast<uintptr_t>(text.data())), 0u);
    ASSERT_EQ(TtsSetParam(fe.p, TtsParam_InputTextLength, text.size()), 0u);
    RigSynth synth;
    synth.tSynth.pOps = &rig::kSynthOps;
    vqParamObserver* pList = nullptr;
    SpecialMarkNormaliser* pNorm = nullptr;
    ASSERT_EQ(SpecialMarkNormaliser_Create(fe.p->pHolder, fe.p->pResGroup, fe.p->pParser, &synth.tSynth, &pList,
                                           fe.p->pOutputDirect, &pNorm),
              0u);
    LanguageDescriptor language{0, 1, 1};
    TtsParam_Broadcast(fe.p->pHolder, &pList, kTtsNameLanguage, reinterpret_cast<uintptr_t>(&language));
    TtsParam_Broadcast(fe.p->pHolder, &pList, kTtsNameTextMark, 1);
    (void)SpecialMarkNormaliser_Run(fe.p->pHolder, pNorm);
    EXPECT_EQ(synth.segments, GetParam().segments);
    SpecialMarkNormaliser_Destroy(fe.p->pHolder, pNorm);
    EXPECT_EQ(pList, nullptr);
}

// GBK: 音量调到 D2F4 C1BF B5F7 B5BD, 百分之 B0D9 B7D6 D6AE, 温度 CEC2 B6C8,
// 度 B6C8, 倍速 B1B6 CBD9, 拨打 B2A6 B4F2, 定时 B6A8 CAB1, 点 B5E3, 分 B7D6,
// 秒 C3EB, 跑步 C5DC B2BD, 公里 B9AB C0EF, 分钟 B7D6 D6D3, 小时 D0A1 CAB1,
// 年 C4EA, 第 B5DA, 首 CAD7, 调到 B5F7 B5BD, ℃ A1E6.
INSTANTIATE_TEST_SUITE_P(
    Table, SpecialMarkRulesReading,
    testing::Values(
        ReadingCase{"Percent", "\xD2\xF4\xC1\xBF\xB5\xF7\xB5\xBD" "50%",
                    {{3, "\xD2\xF4\xC1\xBF\xB5\xF7\xB5\xBD"}, {3, "\xB0\xD9\xB7\xD6\xD6\xAE"}, {7, "50"}}},
        ReadingCase{"Decimals", "\xCE\xC2\xB6\xC8" "25.5\xB6\xC8, 0.5\xB1\xB6\xCB\xD9",
                    {{3, "\xCE\xC2\xB6\xC8"}, {7, "25.5"}, {3, "\xB6\xC8"}, {2, "\xA3\xAC"}, {2, "\xA1\xA1"},
                     {7, "0.5"}, {3, "\xB1\xB6\xCB\xD9"}}},
        ReadingCase{"Telephone", "\xB2\xA6\xB4\xF2" "13912345678", {{3, "\xB2\xA6\xB4\xF2"}, {5, "13912345678"}}},
        ReadingCase{"Times", "\xB6\xA8\xCA\xB1" "7:05,10:30,8:00",
                    {{3, "\xB6\xA8\xCA\xB1"}, {12, "7"}, {3, "\xB5\xE3"}, {12, "05"}, {3, "\xB7\xD6"},
                     {2, "\xA3\xAC"}, {12, "10"}, {3, "\xB5\xE3"}, {12, "30"}, {3, "\xB7\xD6"},
                     {2, "\xA3\xAC"}, {12, "8"}, {3, "\xB5\xE3"}}},
        ReadingCase{"Seconds", "10:30:15",
                    {{12, "10"}, {3, "\xB5\xE3"}, {12, "30"}, {3, "\xB7\xD6"}, {12, "15"}, {3, "\xC3\xEB"}}},
        ReadingCase{"Units", "\xC5\xDC\xB2\xBD" "5km,30min,1.5h",
                    {{3, "\xC5\xDC\xB2\xBD"}, {7, "5"}, {3, "\xB9\xAB\xC0\xEF"}, {2, "\xA3\xAC"}, {7, "30"},
                     {3, "\xB7\xD6\xD6\xD3"}, {2, "\xA3\xAC"}, {7, "1.5"}, {3, "\xD0\xA1\xCA\xB1"}}},
        ReadingCase{"Year", "2008\xC4\xEA,\xB5\xDA" "12\xCA\xD7",
                    {{6, "2008"}, {3, "\xC4\xEA"}, {2, "\xA3\xAC"}, {3, "\xB5\xDA"}, {12, "12"}, {3, "\xCA\xD7"}}},
        ReadingCase{"Celsius", "\xB5\xF7\xB5\xBD" "26\xA1\xE6", {{3, "\xB5\xF7\xB5\xBD"}, {12, "26"}, {2, "\xA1\xE6"}}},
        ReadingCase{"FiveDigitsAreADigitString", "12345", {{5, "12345"}}},
        ReadingCase{"LettersStayEnglish", "\xB4\xF2\xBF\xAA" "wifi", {{3, "\xB4\xF2\xBF\xAA"}, {4, "wifi"}}}),
    [](const testing::TestParamInfo<ReadingCase>& i) { return std::string(i.param.name); });

// Numbers read as a speaker says them, through the public front end over the
// built-in image: a text with digits gives the phone ids of the same words
// written out (word ends aside, as words are cut differently), in every
// combination of readings.
struct SaidAsCase {
    const char* name;
    u32 nLanguage;     // TtsParam_Language: 1 Chinese, 2 English
    const char* text;  // UTF-8
    const char* said;  // the words it reads, UTF-8
};

std::vector<u8> BuiltinImage()
{
    RegisterBuiltinData();
    const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
    return pImage != nullptr ? std::vector<u8>(pImage->pData, pImage->pData + pImage->nSize) : std::vector<u8>{};
}

const std::vector<u8>& SharedBuiltinImage()
{
    static const std::vector<u8> image = BuiltinImage();
    return image;
}

// A front-end instance over the built-in image, reading UTF-8 in the
// case's language (its nLanguage).
template <class Case>
class BuiltinFrontEnd : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(SharedBuiltinImage().empty());
        ASSERT_EQ(fe.Create(), 0u);
        ASSERT_EQ(TtsSetParam(fe.p, TtsParam_CodePage, 65001), 0u);
        ASSERT_EQ(TtsSetParam(fe.p, TtsParam_Language, this->GetParam().nLanguage), 0u);
    }

    FrontEndHost fe{SharedBuiltinImage(), true};
};

class NumbersReadAsSaid : public BuiltinFrontEnd<SaidAsCase> {};

// Every combination's phone ids without the word ends, "|" between them;
// empty when the text gave no words.
std::string PhoneIds(TtsInstance* p, const char* szText)
{
    if (TtsInputCommand(p, szText, -1, 0) != 0) return "input refused";
    std::string out;
    for (int i = 0; i < 64; i++) {
        u8 buf[1024];
        u32 n = sizeof buf;
        const u32 rc = TtsGetHmmIdResult(p, buf, &n);
        if (rc != TtsResult_More && rc != TtsResult_Last) break;
        if (i > 0) out += "|";
        for (u32 j = 0; j < n; j++)
            if (buf[j] != kTtsPhoneEndOfWord) out += std::to_string(buf[j]) + " ";
        if (rc == TtsResult_Last) break;
    }
    return out;
}

TEST_P(NumbersReadAsSaid, SameIdsAsTheWords)
{
    const SaidAsCase& c = GetParam();
    const std::string said = PhoneIds(fe.p, c.said);
    ASSERT_NE(said, "") << "the words themselves read as nothing";
    EXPECT_EQ(PhoneIds(fe.p, c.text), said);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumbersReadAsSaid,
    testing::Values(
        // Years digit by digit, 1 as 一.
        SaidAsCase{"Year2018", 1, "2018年", "二零一八年"},
        SaidAsCase{"Year1998", 1, "1998年", "一九九八年"},
        SaidAsCase{"Year2000", 1, "2000年", "二零零零年"},
        SaidAsCase{"YearRange", 1, "2018-2019年", "二零一八到二零一九年"},
        // Negative numbers, below zero for temperatures.
        SaidAsCase{"BelowZero", 1, "-5度", "零下五度"},
        SaidAsCase{"BelowZeroCelsius", 1, "气温-5℃", "气温零下五摄氏度"},
        SaidAsCase{"Negative", 1, "-3.5", "负三点五"},
        SaidAsCase{"NegativeInText", 1, "调到-2", "调到负二"},
        // A hyphen behind a number, a time or letters is no minus sign;
        // behind a quantity it joins a range.
        SaidAsCase{"Range", 1, "3-5", "三到五"},
        SaidAsCase{"RangeOfMinutes", 1, "3-5分钟", "三到五分钟"},
        SaidAsCase{"RangeOfDegrees", 1, "20-25度", "二十到二十五度"},
        SaidAsCase{"RangeOfDecimals", 1, "1.5-2.5米", "一点五到二点五米"},
        SaidAsCase{"RangeOfPercentages", 1, "10%-20%", "百分之十到百分之二十"},
        SaidAsCase{"TimeRange", 1, "9:00-10:30", "九点到十点三十分"},
        SaidAsCase{"TimeRangeMinutesFirst", 1, "10:30-11:00", "十点三十分到十一点"},
        SaidAsCase{"LettersHyphenNumber", 1, "房间A-1", "房间A-一"},
        SaidAsCase{"DigitStringHyphenStaysSilent", 1, "12345-6789", "幺二三四五六千七百八十九"},
        SaidAsCase{"HyphenatedCodeStaysSilent", 1, "12-34-56", "十二三十四五十六"},
        // Thousands separators.
        SaidAsCase{"Thousand", 1, "1,000元", "一千元"},
        SaidAsCase{"Millions", 1, "1,234,567", "一百二十三万四千五百六十七"},
        SaidAsCase{"ThousandsWithDecimals", 1, "1,234.5元", "一千二百三十四点五元"},
        // Telephone numbers in their hyphenated groups, 1 as 幺.
        SaidAsCase{"AreaCode010", 1, "010-12345678", "零幺零幺二三四五六七八"},
        SaidAsCase{"AreaCode0755", 1, "0755-1234567", "零七五五幺二三四五六七"},
        SaidAsCase{"ServiceGroups", 1, "400-820-8820", "四零零八二零八八二零"},
        // The same numbers after 拨打, 打, 呼叫 and 电话 read as they read alone.
        SaidAsCase{"DialAreaCode010", 1, "拨打010-12345678", "拨打零幺零幺二三四五六七八"},
        SaidAsCase{"CallServiceGroups", 1, "打400-820-8820", "打四零零八二零八八二零"},
        SaidAsCase{"CallMobileGroups", 1, "呼叫139-1234-5678", "呼叫幺三九幺二三四五六七八"},
        SaidAsCase{"PhoneAreaCode0755", 1, "电话0755-1234567", "电话零七五五幺二三四五六七"},
        // Short service numbers after 拨打, 打, 呼叫 and 电话.
        SaidAsCase{"Dial110", 1, "拨打110", "拨打幺幺零"},
        SaidAsCase{"Call119", 1, "打119", "打幺幺九"},
        SaidAsCase{"Call120", 1, "呼叫120", "呼叫幺二零"},
        SaidAsCase{"Phone10086", 1, "电话10086", "电话幺零零八六"},
        SaidAsCase{"Dial12345", 1, "拨打12345", "拨打幺二三四五"},
        SaidAsCase{"OneIsNoServiceNumber", 1, "打1个电话", "打一个电话"},
        // ISO and dotted dates.
        SaidAsCase{"IsoDate", 1, "2024-01-15", "二零二四年一月十五日"},
        SaidAsCase{"DottedDate", 1, "2024.03.05", "二零二四年三月五日"},
        // Amounts: the currency after the number.
        SaidAsCase{"Dollars", 1, "$5", "五美元"},
        SaidAsCase{"DollarsAlreadyAfter", 1, "5美元", "五美元"},
        SaidAsCase{"YuanLatin1Sign", 1, "¥100", "一百元"},
        SaidAsCase{"YuanFullWidthSign", 1, "￥100", "一百元"},
        SaidAsCase{"Euros", 1, "€20", "二十欧元"},
        SaidAsCase{"Pounds", 1, "£3", "三英镑"},
        SaidAsCase{"DollarsThousandsAndCents", 1, "$1,299.99", "一千二百九十九点九九美元"},
        SaidAsCase{"DollarsRange", 1, "$5-10", "五美元到十"},
        // English: minus, and am/pm only as whole words, said by the
        // letters' names (A is ey, a lone a would be the article).
        SaidAsCase{"EnglishMinus", 2, "-5", "minus five"},
        SaidAsCase{"EnglishRange", 2, "3-5", "three to five"},
        SaidAsCase{"EnglishTimeKeepsTheWordAfter", 2, "9:05 amazing", "nine five amazing"},
        SaidAsCase{"EnglishTimePmWord", 2, "9:05 pmx", "nine five pmx"},
        SaidAsCase{"EnglishTimeAm", 2, "9:05 am", "nine five A m"},
        SaidAsCase{"EnglishTimeAmHalfPast", 2, "6:30 am", "six thirty A m"},
        SaidAsCase{"EnglishTimePM", 2, "7:30 PM", "seven thirty P m"},
        SaidAsCase{"EnglishTimeAmWithStops", 2, "9:05 a.m. today", "nine five A m today"},
        SaidAsCase{"EnglishHourAm", 2, "7 am", "seven A m"},
        SaidAsCase{"EnglishHourPm", 2, "8 pm", "eight P m"},
        // English forms of the Chinese rows.
        SaidAsCase{"EnglishYear", 2, "in 1998", "in nineteen ninety eight"},
        SaidAsCase{"EnglishThousands", 2, "1,000", "one thousand"},
        SaidAsCase{"EnglishAreaCode", 2, "010-12345678", "O one O one two three four five six seven eight"},
        SaidAsCase{"EnglishServiceNumber", 2, "call 911", "call nine one one"},
        SaidAsCase{"EnglishOrdinals", 2, "2nd 3rd", "second third"},
        SaidAsCase{"EnglishDecimal", 2, "3.5", "three point five"},
        SaidAsCase{"EnglishPercent", 2, "50%", "fifty percent"},
        SaidAsCase{"EnglishDollars", 2, "$5", "five dollars"},
        SaidAsCase{"EnglishEuros", 2, "€20", "twenty euros"},
        // A command with letters and no Chinese character reads its numbers
        // in English in the build's Chinese reading; digits inside Chinese
        // text, and texts without letters, stay Chinese.
        SaidAsCase{"EnglishCommandServiceNumber", 1, "call 911", "call nine one one"},
        SaidAsCase{"EnglishCommandDegrees", 1, "25 degrees", "twenty five degrees"},
        SaidAsCase{"EnglishCommandPercent", 1, "volume 50%", "volume fifty percent"},
        SaidAsCase{"EnglishCommandTime", 1, "wake me at 7 am", "wake me at seven A m"},
        SaidAsCase{"EnglishCommandYear", 1, "hits since 1998", "hits since nineteen ninety eight"},
        SaidAsCase{"EnglishCommandOrdinal", 1, "2nd floor", "second floor"},
        SaidAsCase{"EnglishCommandMinus", 1, "set to -5", "set to minus five"},
        SaidAsCase{"DigitsInChineseTextStayChinese", 1, "打开mp3", "打开mp三"},
        SaidAsCase{"LettersInChineseTextKeepChineseNumbers", 1, "call 911 电话", "call 九百一十一电话"}),
    [](const testing::TestParamInfo<SaidAsCase>& i) { return std::string(i.param.name); });

// The half of the day after a time is said by the letters' names: the
// phones of the first reading, written by hand from the CMU dictionary
// (SEVEN S EH1 V AH0 N, EIGHT EY1 T, SIX S IH1 K S, THIRTY TH ER1 D IY2
// with ih for the last IY of a word spelt with y, the letters A EY1, P
// P IY1, M EH1 M) through data/en/phones.txt.
struct PhonesCase {
    const char* name;
    u32 nLanguage;       // TtsParam_Language
    const char* text;    // UTF-8
    const char* phones;  // English phone names of the first reading
};

class EnglishTimePhones : public BuiltinFrontEnd<PhonesCase> {};

TEST_P(EnglishTimePhones, LettersByTheirNames)
{
    const PhonesCase& c = GetParam();
    std::string expected;
    std::string names = c.phones;
    for (size_t at = 0; at < names.size();) {
        const size_t end = std::min(names.find(' ', at), names.size());
        expected += std::to_string(EsrPhoneIdOf("ESR_EnPhone_" + names.substr(at, end - at))) + " ";
        at = end + 1;
    }
    const std::string got = PhoneIds(fe.p, c.text);
    EXPECT_EQ(got.substr(0, got.find('|')), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnglishTimePhones,
    testing::Values(PhonesCase{"HourAm", 2, "7 am", "s eh v ax n ey eh m"},
                    PhonesCase{"HourPm", 2, "8 pm", "ey t p iy eh m"},
                    PhonesCase{"TimeAm", 2, "6:30 am", "s ih k s th er d ih ey eh m"},
                    PhonesCase{"EnglishCommandHourAm", 1, "7 am", "s eh v ax n ey eh m"}),
    [](const testing::TestParamInfo<PhonesCase>& i) { return std::string(i.param.name); });

// Bad input never crashes or hangs, and no text is read twice.
TEST(SpecialMarkRulesData, BadInputRunsToTheEnd)
{
    NormaliserRig r(ReadBytes(kDir + "/specialmarkrules.bin"));
    ASSERT_EQ(r.nCreate, 0u);
    std::string symbols;
    for (int i = 0; i < 128; i++) symbols += (i % 3) ? "\xA3\xAC" : "\xA1\xA3";
    const std::string texts[] = {std::string(400, 'a'), symbols, "[\xD6\xD0", std::string(70, '7'), "1.2.3.4", "",
                                 "    ", "[=" + std::string(20, 'z') + "1]", "::::", "5%%%"};
    for (const std::string& t : texts) {
        Segments s = r.Run(t);
        size_t nBytes = 0;
        for (const RigSegment& seg : s) nBytes += seg.text.size();
        EXPECT_LE(nBytes, 4 * t.size() + 8) << t;
        EXPECT_EQ(r.synth.nEnds, r.synth.nBegins);
    }
}

} // namespace
