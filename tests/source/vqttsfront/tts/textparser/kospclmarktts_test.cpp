// The normaliser's token window and run, over a scripted parser and a
// recording synthesizer, with a rule program that sends every token it
// reads as Chinese text (so each segment shows one token).
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include "normaliserrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Letter runs still come out as segment type 4 and control marks as type 1 in the expected lists
// below; other tokens read in Chinese come out as type 3.
const std::vector<u8> kEcho = {
    0x02, 0x00, 0x00, 0x00, 0x01,
    0x10, 0x02, 0x00, 0x01, 0x0B, 0x00,  // t0 any, score 1, list @0B
    0x01, 0x00,                          // chinese t0
};

using Segments = std::vector<RigSegment>;

const std::string kStop = "\xA1\xA3";   // 。
// The scripted parser turns an ASCII '.' (0x2E) into these bytes by setting the high bit, 0x2E |
// 0x80 = 0xAE, so "1.2" and a text with kPoint give the same symbol token.
const std::string kPoint = "\xA3\xAE";  // ．

struct RunCase {
    // Becomes the test name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    Segments segments;
};

// The parameterised cases register as Window/NormaliserRun, apart from the plain
// TEST(NormaliserRun, ...) cases below, so the two kinds can share the name.
class NormaliserRun : public testing::TestWithParam<RunCase> {};

TEST_P(NormaliserRun, SendsTheTokens)
{
    NormaliserRig r(kEcho);
    // A failed creation leaves no normaliser to run, so the test stops here.
    ASSERT_EQ(r.nCreate, 0u);
    EXPECT_EQ(r.Run(GetParam().text), GetParam().segments);
    // Begin and end come once per run even when the text yields no segment, as in EmptyText.
    EXPECT_EQ(r.synth.nBegins, 1);
    EXPECT_EQ(r.synth.nEnds, 1);
    // The rig's synthesizer ends with 0x5A5A, so this holds only if the run hands back the
    // synthesizer's end result.
    EXPECT_EQ(r.nRunResult, r.synth.nEndResult);
    // The rig sets the new text without rewinding the parser; the run's own reset does that.
    EXPECT_EQ(r.parser.nResets, 1);
}

// Two equal symbols are read, three or more vanish together, and differing neighbours count
// separately. Digits, point, digits join into one decimal, but a second point keeps all parts
// separate. Several letter cases end in a Chinese character because a window of letters without
// one would be read in English, changing the types of symbols and digits. Literals such as
// "\xA3\xDB" "C3" are split because a hex escape would otherwise swallow the following hex digits.
INSTANTIATE_TEST_SUITE_P(
    Window, NormaliserRun,
    testing::Values(
        RunCase{"EmptyText", "", {}},
        RunCase{"RunsMerge", "ab12\xD6\xD0\xCE\xC4", {{4, "ab"}, {3, "12"}, {3, "\xD6\xD0\xCE\xC4"}}},
        RunCase{"SymbolsStayApart", ",,", {{3, "\xA3\xAC"}, {3, "\xA3\xAC"}}},
        RunCase{"TwoStopsAreRead", kStop + kStop, {{3, kStop}, {3, kStop}}},
        RunCase{"ThreeStopsDropped", kStop + kStop + kStop, {}},
        RunCase{"FiveStopsDroppedWhole", kStop + kStop + kStop + kStop + kStop + "1", {{3, "1"}}},
        RunCase{"ThreeDifferentSymbolsRead", kStop + kStop + "," , {{3, kStop}, {3, kStop}, {3, "\xA3\xAC"}}},
        RunCase{"Decimal", "3.14", {{3, "3.14"}}},
        RunCase{"DecimalFullWidthPoint", "3" + kPoint + "14\xD6\xD0", {{3, "3.14"}, {3, "\xD6\xD0"}}},
        RunCase{"DecimalAtTheEnd", "\xD6\xD0x3.14", {{3, "\xD6\xD0"}, {4, "x"}, {3, "3.14"}}},
        RunCase{"VersionStaysApart", "1.2.3", {{3, "1"}, {3, kPoint}, {3, "2"}, {3, kPoint}, {3, "3"}}},
        RunCase{"FourPartsStayApart", "1.2.3.4",
                {{3, "1"}, {3, kPoint}, {3, "2"}, {3, kPoint}, {3, "3"}, {3, kPoint}, {3, "4"}}},
        RunCase{"Dont", "don't", {{4, "don't"}}},
        RunCase{"Its", "it's", {{4, "it's"}}},
        RunCase{"Weve", "we've", {{4, "we've"}}},
        RunCase{"Ill", "I'll", {{4, "I'll"}}},
        RunCase{"OClock", "o'clock", {{4, "o'clock"}}},
        RunCase{"XAfterApostrophe", "a'x\xD6\xD0", {{4, "a"}, {3, "\xA3\xA7"}, {4, "x"}, {3, "\xD6\xD0"}}},
        RunCase{"ClockNeedsO", "to'clock\xD6\xD0", {{4, "to"}, {3, "\xA3\xA7"}, {4, "clock"}, {3, "\xD6\xD0"}}},
        RunCase{"ControlMark", "[n1]\xD6\xD0", {{1, "\xA3\xDBn1\xA3\xDD"}, {3, "\xD6\xD0"}}},
        RunCase{"BareMark", "[d]", {{1, "\xA3\xDB" "d\xA3\xDD"}}},
        RunCase{"DoubleLetterMark", "[ll]", {{1, "\xA3\xDBll\xA3\xDD"}}},
        RunCase{"EmptyMark", "[]", {{1, "\xA3\xDB\xA3\xDD"}}},
        RunCase{"InlineReading", "[=zhong4]", {{1, "\xA3\xDB\xA3\xBDzhong4\xA3\xDD"}}},
        RunCase{"KIsNoMark", "[k1]\xD6\xD0", {{3, "\xA3\xDB"}, {4, "k"}, {3, "1"}, {3, "\xA3\xDD"}, {3, "\xD6\xD0"}}},
        RunCase{"CapitalCIsAMark", "[C3]", {{1, "\xA3\xDB" "C3\xA3\xDD"}}},
        RunCase{"OpenWithoutClose", "[n1\xD6\xD0", {{3, "\xA3\xDB"}, {4, "n"}, {3, "1"}, {3, "\xD6\xD0"}}},
        RunCase{"SpaceAfterLettersIsNotRead", "ab \xD6\xD0", {{4, "ab"}, {3, "\xD6\xD0"}}},
        RunCase{"OnlySpaces", "   ", {}},
        RunCase{"TwoSpaces", "  ", {{3, "\xA1\xA1"}, {3, "\xA1\xA1"}}}),
    [](const testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

TEST(NormaliserRun, CodePageMarkSwitchesTheParserAndSendsNothing)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // The mark leaves the window, so the letters around it become one token.
    EXPECT_EQ(r.Run("a[c3]b"), (Segments{{4, "ab"}}));
    // The rig clears the segments between runs but not this list, so the later check still sees
    // 1200 first; the two marks of the second run add just one entry, 950.
    EXPECT_EQ(r.parser.codePages, std::vector<u16>{1200});
    EXPECT_EQ(r.Run("[c1][c4]"), Segments{});
    EXPECT_EQ(r.parser.codePages, (std::vector<u16>{1200, 950}));
}

TEST(NormaliserRun, TextMarkOffKeepsMarksApart)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // The rig's constructor switched marks on; with 0 the brackets are ordinary symbols and the
    // text inside splits by class.
    r.Broadcast(kTtsNameTextMark, 0);
    const Segments mark = {{3, "\xA3\xDB"}, {4, "n"}, {3, "1"}, {3, "\xA3\xDD"}, {3, "\xD6\xD0"}};
    EXPECT_EQ(r.Run("[n1]\xD6\xD0"), mark);
    EXPECT_EQ(r.Run("[c3]\xD6\xD0"), (Segments{{3, "\xA3\xDB"}, {4, "c"}, {3, "3"}, {3, "\xA3\xDD"}, {3, "\xD6\xD0"}}));
    // With marks off, "[c3]" must be read out and must not reach the parser as a code page change.
    EXPECT_TRUE(r.parser.codePages.empty());
}

// A text read in Chinese whose window holds English letters and no Chinese
// character or control mark is read in English: by the English module, and
// by the synthesizer (told the English reading during the run, its own
// after it). The host's language is left alone.
struct TextLanguageCase {
    const char* name;
    std::string text;
    Segments segments;
    int nSynthReading;  // reading language the synthesizer had while segments came, -1 none
};

class NormaliserTextLanguage : public testing::TestWithParam<TextLanguageCase> {};

TEST_P(NormaliserTextLanguage, EnglishTextsReadInEnglish)
{
    const TextLanguageCase& c = GetParam();
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    const LanguageDescriptor* pChinese = r.pNorm->pLanguage;
    // The rig starts the synthesizer with a null language, which it would record as -1. Sharing
    // the host's descriptor gives the Chinese cases a 0 to show and the checks after the run a
    // pointer to compare.
    r.synth.tSynth.pLanguage = pChinese;
    EXPECT_EQ(r.Run(c.text), c.segments);
    // The reading is captured as each segment arrives, since after the run the switch has already
    // been undone.
    for (int n : r.synth.readings) EXPECT_EQ(n, c.nSynthReading);
    EXPECT_EQ(r.synth.tSynth.pLanguage, pChinese);
    EXPECT_EQ(r.pNorm->pLanguage, pChinese);
    EXPECT_EQ(SpecialMarkNormaliser_ReadLanguage(r.pNorm), 0);
}

// In English the same rule gives other output: "x3.14" becomes x, three, point, one, four, all
// type 4, and a lone symbol is sent as type 2 instead of 3. A single Chinese character or control
// mark, or the lack of letters, keeps digits whole as type 3.
INSTANTIATE_TEST_SUITE_P(
    Table, NormaliserTextLanguage,
    testing::Values(
        TextLanguageCase{"LettersAndDigits", "call 911", {{4, "call"}, {4, "nine"}, {4, "one"}, {4, "one"}}, 1},
        TextLanguageCase{"LettersAndDecimal", "x3.14", {{4, "x"}, {4, "three"}, {4, "point"}, {4, "one"}, {4, "four"}}, 1},
        TextLanguageCase{"LettersAndSymbol", "a'x", {{4, "a"}, {2, "\xA3\xA7"}, {4, "x"}}, 1},
        TextLanguageCase{"ChineseCharacterKeepsChinese", "call 911\xD6\xD0",
                         {{4, "call"}, {3, "911"}, {3, "\xD6\xD0"}}, 0},
        TextLanguageCase{"NoLettersKeepChinese", "3.14", {{3, "3.14"}}, 0},
        TextLanguageCase{"ControlMarkKeepsChinese", "[n1]ab3", {{1, "\xA3\xDBn1\xA3\xDD"}, {4, "ab"}, {3, "3"}}, 0}),
    [](const testing::TestParamInfo<TextLanguageCase>& i) { return std::string(i.param.name); });

TEST(NormaliserRun, LongRunsAreCutWhereTheBufferEnds)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // 400 letters: the first token stops growing when less than 2 bytes of
    // room are left; the rest forms the next tokens; nothing is lost.
    Segments s = r.Run(std::string(400, 'a'));
    // Joining the pieces checks that no letter is lost while leaving the exact cut position open.
    std::string joined;
    for (const RigSegment& seg : s) {
        EXPECT_EQ(seg.nType, 4);
        EXPECT_LE(seg.text.size(), kTokenBufferBytes);
        joined += seg.text;
    }
    EXPECT_EQ(joined, std::string(400, 'a'));
    EXPECT_GE(s.size(), 2u);
    // 70 digits come out whole in order too.
    std::string digits;
    // The repeating 0 to 9 pattern makes a dropped or swapped piece show up, which equal digits
    // would hide in part.
    for (int i = 0; i < 70; i++) digits += char('0' + i % 10);
    joined.clear();
    for (const RigSegment& seg : r.Run(digits)) joined += seg.text;
    EXPECT_EQ(joined, digits);
}

TEST(NormaliserRun, ManySymbolsMoveTheWindowAlong)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // 128 different-neighbour symbols: every one is read, in order, across
    // many compactions of the buffer and the slots.
    std::string text;
    Segments expected;
    // Alternating two symbols means no neighbours are equal, so the rule that drops three or more
    // never applies.
    for (int i = 0; i < 128; i++) {
        std::string sym = i % 2 ? "\xA3\xAC" : "\xA1\xA3";
        text += sym;
        expected.push_back({3, sym});
    }
    EXPECT_EQ(r.Run(text), expected);
    // 128 equal symbols are dropped whole.
    std::string same;
    for (int i = 0; i < 128; i++) same += kStop;
    EXPECT_EQ(r.Run(same), Segments{});
}

TEST(NormaliserRun, TokenWithoutAMatchingRuleIsConsumedUnread)
{
    // Only a digit rule: everything else matches nothing and must not hang.
    const std::vector<u8> program = {
        0x02, 0x00, 0x00, 0x00, 0x01,
        0x11, 0x02, 0x00, 0x05, 0x0B, 0x00,  // t0 digits, score 5, list @0B
        0x01, 0x50,                          // number t0
    };
    NormaliserRig r(program);
    ASSERT_EQ(r.nCreate, 0u);
    // The two digit runs arrive as type 6; the Chinese characters and the comma between them are
    // passed over without stopping the run.
    EXPECT_EQ(r.Run("\xD6\xD0" "12," "\xCE\xC4" "3"), (Segments{{6, "12"}, {6, "3"}}));
}

TEST(NormaliserRun, PositionsFollowTheTokens)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    r.parser.text = "ab3.14\xD6\xD0";
    // Resetting and filling by hand leaves the tokens in the window for inspection, before any
    // rule consumes them. The checks index slots from 0, where a fresh window starts.
    TokenManager_Reset(r.pNorm);
    TokenManager_Fill(r.pHolder, r.pNorm);
    const TokenManager& t = r.pNorm->tTokens;
    ASSERT_EQ(t.nCount, 4);  // ab, 3.14, 中, end
    EXPECT_EQ(t.aClass[1], kTokenDecimal);
    // Positions are byte offsets in the source text with an exclusive end: "ab" covers 0 to 2,
    // "3.14" covers 2 to 6 and the two-byte character 6 to 8.
    EXPECT_EQ(t.aStartPos[1], 2u);
    EXPECT_EQ(t.aEndPos[1], 6u);
    EXPECT_EQ(t.aStartPos[2], 6u);
    EXPECT_EQ(t.aEndPos[2], 8u);
    EXPECT_EQ(t.aClass[3], kTokenEnd);
    EXPECT_EQ(t.aLength[3], 0u);
    EXPECT_EQ(t.bEnded, kEndOfText);
}

TEST(NormaliserLifecycle, ObserverKeepsTheParameters)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    r.Broadcast(kTtsNameNumberStrategy, 2);
    r.Broadcast(kTtsNameTextRange, 0x10001);
    r.Broadcast(kTtsNameState, 0);
    r.Broadcast(kTtsNameVolume, 77);  // not observed
    EXPECT_EQ(r.pNorm->nNumberStrategy, 2);
    EXPECT_EQ(r.pNorm->nTextRange, 0x10001u);
    EXPECT_EQ(r.pNorm->nRunState, 0u);
    // The mark switch and the language were broadcast by the rig's constructor, and the later
    // broadcasts must leave them as they were.
    EXPECT_EQ(r.pNorm->nTextMark, 1);
    EXPECT_EQ(r.pNorm->pLanguage, &r.language);
    EXPECT_EQ(r.pNorm->nRuleCount, 1);
}

TEST(NormaliserLifecycle, DestroyGivesEverythingBack)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    u32 nFree = TtsHeap_FreeSize(r.pHolder->pHeap);
    SpecialMarkNormaliser_Destroy(r.pHolder, r.pNorm);
    // The rig's destructor destroys pNorm too; clearing it avoids a second release of the same
    // object.
    r.pNorm = nullptr;
    // An entry left in the list would let a later broadcast reach freed memory.
    EXPECT_EQ(r.pObservers, nullptr);
    EXPECT_GT(TtsHeap_FreeSize(r.pHolder->pHeap), nFree);
    SpecialMarkNormaliser_Destroy(r.pHolder, nullptr);
}

TEST(NormaliserLifecycle, NullArgumentsAreRefused)
{
    NormaliserRig r(kEcho);
    // A non-null start value, never dereferenced, proves that the failing call itself writes null
    // to the output.
    SpecialMarkNormaliser* p = reinterpret_cast<SpecialMarkNormaliser*>(1);
    EXPECT_EQ(SpecialMarkNormaliser_Create(r.pHolder, r.pGroup, nullptr, &r.synth.tSynth, &r.pObservers,
                                           &r.outputDirect, &p),
              vqErr_InvArg);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(SpecialMarkNormaliser_Create(r.pHolder, r.pGroup, &r.parser.tParser, &r.synth.tSynth, &r.pObservers,
                                           &r.outputDirect, nullptr),
              vqErr_InvArg);
    EXPECT_EQ(SpecialMarkNormaliser_Run(r.pHolder, nullptr), vqErr_InvArg);
    // The refused run must return before it opens the synthesizer.
    EXPECT_EQ(r.synth.nBegins, 0);
}

TEST(NormaliserLifecycle, HeapTooSmallFailsCleanly)
{
    NormaliserRig r(kEcho);
    ASSERT_EQ(r.nCreate, 0u);
    // Take nearly everything that is left, then ask for a second normaliser.
    u32 nLeft = TtsHeap_FreeSize(r.pHolder->pHeap);
    // Leaves 64 bytes by the heap's own count, too few for a second normaliser. The subtraction is
    // unsigned, so it needs more than 64 bytes free.
    u32 nTake = nLeft - 64;
    void* pBlock = TtsHeap_Alloc(r.pHolder->pHeap, nTake);
    ASSERT_NE(pBlock, nullptr);
    // A separate list keeps the rig's own registration out of the check that a failed creation
    // registers no observer.
    vqParamObserver* pList = nullptr;
    SpecialMarkNormaliser* p = nullptr;
    EXPECT_EQ(SpecialMarkNormaliser_Create(r.pHolder, r.pGroup, &r.parser.tParser, &r.synth.tSynth, &pList,
                                           &r.outputDirect, &p),
              vqErr_BufferFull);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pList, nullptr);
    // The block goes back with the size it was taken with, before the rig's destructor tears down
    // the heap and expects result 0.
    TtsHeap_Free(r.pHolder->pHeap, pBlock, nTake);
}

} // namespace
