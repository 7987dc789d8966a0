// The rule matcher, its tests and modes, the unit table, the actions and
// the load check, over rule programs written out by hand.
#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

#include "normaliserrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<u8, std::string>>;

// Four rules: hanzi (10), digits (10), decimal or digits (8), any (1).
const std::vector<u8> kMinimal = {
    0x02, 0x00, 0x00, 0x00, 0x04,
    0x14, 0x02, 0x00, 0x0A, 0x1D, 0x00,  // @05 t0 chinese, score 10, list @1D
    0x11, 0x02, 0x00, 0x0A, 0x1F, 0x00,  // @0B t0 digits, score 10, list @1F
    0x15, 0x02, 0x00, 0x08, 0x21, 0x00,  // @11 t0 numeric, score 8, list @21
    0x10, 0x02, 0x00, 0x01, 0x24, 0x00,  // @17 t0 any, score 1, list @24
    0x01, 0x00,                          // @1D chinese t0
    0x01, 0x40,                          // @1F digits t0
    0x02, 0x71, 0x00,                    // @21 join t0
    0x01, 0x80,                          // @24 symbol t0
};

// The expected outcome of one match over kMinimal. nOffset is where the winner's action list
// starts, and it tells the rules apart where the score cannot: hanzi and digits both score 10, but
// their lists are at 0x1D and 0x1F.
struct MatchCase {
    const char* name;
    Tokens tokens;
    u8 nScore;
    u8 nConsumed;
    u16 nOffset;
};

class RuleMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RuleMatch, FirstHighestScoreWins)
{
    const MatchCase& c = GetParam();
    NormaliserRig r(kMinimal);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetTokens(c.tokens);
    // Match leaves its outcome in three fields of pNorm: the score, the number of tokens taken and
    // the offset of the list.
    SpecialMarkRules_Match(r.pHolder, r.pNorm);
    EXPECT_EQ(r.pNorm->nBestScore, c.nScore);
    EXPECT_EQ(r.pNorm->nConsumed, c.nConsumed);
    EXPECT_EQ(r.pNorm->nActionOffset, c.nOffset);
}

// In the Symbol row the hanzi behind the comma does not count, since these rules test token 0
// alone. An end token has no bytes but is still a token, so the catch-all takes it. With an empty
// window there is no token 0, even the catch-all fails, and the three fields are 0.
INSTANTIATE_TEST_SUITE_P(
    Minimal, RuleMatch,
    testing::Values(MatchCase{"Hanzi", {{6, "\xD6\xD0"}}, 10, 1, 0x1D},
                    // digits reach 10 twice (digits) and 8 (numeric): the first 10 wins
                    MatchCase{"Digits", {{3, "12"}}, 10, 1, 0x1F},
                    MatchCase{"Decimal", {{4, "2.5"}}, 8, 1, 0x21},
                    MatchCase{"Symbol", {{2, "\xA3\xAC"}, {6, "\xD6\xD0"}}, 1, 1, 0x24},
                    MatchCase{"EndToken", {{0, ""}}, 1, 1, 0x24},
                    MatchCase{"EmptyWindow", {}, 0, 0, 0}),
    [](const testing::TestParamInfo<MatchCase>& i) { return std::string(i.param.name); });

TEST(RuleMatch, EqualScoresKeepTheFirstInStoredOrder)
{
    // Both rules accept the token with score 5, so a later rule must score strictly higher to
    // replace the best one. With >= in place of > the result would be 0x13.
    const std::vector<u8> program = {
        0x02, 0x00, 0x00, 0x00, 0x02,
        0x10, 0x02, 0x00, 0x05, 0x11, 0x00,  // @05 any, score 5, list @11
        0x10, 0x02, 0x00, 0x05, 0x13, 0x00,  // @0B any, score 5, list @13
        0x01, 0x00, 0x01, 0x40,
    };
    NormaliserRig r(program);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetTokens({{3, "7"}});
    SpecialMarkRules_Match(r.pHolder, r.pNorm);
    EXPECT_EQ(r.pNorm->nActionOffset, 0x11);
}

// t0 digits > t1 symbol > t2 digits (score 20), whose list sends token 0 only.
const std::vector<u8> kDeep = {
    0x02, 0x00, 0x00, 0x00, 0x02,
    0x11, 0x08, 0x00, 0x01, 0x11, 0x00,  // @05 t0 digits, child @11
    0x10, 0x02, 0x00, 0x01, 0x1D, 0x00,  // @0B any, score 1, list @1D
    0x22, 0x08, 0x00, 0x01, 0x17, 0x00,  // @11 t1 symbol, child @17
    0x31, 0x02, 0x00, 0x14, 0x1F, 0x00,  // @17 t2 digits, score 20, list @1F
    0x01, 0x80,                          // @1D symbol t0
    0x01, 0x00,                          // @1F chinese t0
};

TEST(RuleMatch, DeepestTestedTokenSetsTheConsumedCount)
{
    // A node's first byte holds the token index plus one in its high half and the test in the low
    // half: 0x31 tests token 2 for digits. The two parent nodes carry a child but no list, so only
    // the leaf can win with 20 (0x14). In the Run below, the hanzi left over falls to the
    // catch-all, whose symbol action sends it as type 2.
    NormaliserRig r(kDeep);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetTokens({{3, "12"}, {2, "\xA3\xBA"}, {3, "30"}, {6, "\xD6\xD0"}});
    SpecialMarkRules_Match(r.pHolder, r.pNorm);
    EXPECT_EQ(r.pNorm->nBestScore, 20);
    // The consumed count is the deepest tested index plus one, 2 + 1, although the list sends
    // token 0 alone.
    EXPECT_EQ(r.pNorm->nConsumed, 3);
    EXPECT_EQ(r.pNorm->nActionOffset, 0x1F);
    // Run: token 0 is sent and all three tokens are gone.
    EXPECT_EQ(r.Run("12:30\xD6\xD0"), (std::vector<RigSegment>{{3, "12"}, {2, "\xD6\xD0"}}));
    // A window too short for t2: the node beyond it does not match.
    r.SetTokens({{3, "12"}, {2, "\xA3\xBA"}});
    // Tokens 0 and 1 still pass, but their nodes have no list of their own, so the broken chain
    // yields nothing and the catch-all wins with 1.
    SpecialMarkRules_Match(r.pHolder, r.pNorm);
    EXPECT_EQ(r.pNorm->nBestScore, 1);
}

// One root testing t0 with (test, mode, operand) and score 10 (list @x),
// then the catch-all; a text operand follows the nodes.
std::vector<u8> OneTest(u8 nTest, u8 nMode, std::vector<u8> operandText, u16 nNumber = 0)
{
    bool bText = !operandText.empty();
    // The text lies behind the 5-byte header, the tested node of 8 bytes (an operand adds two to
    // the usual 6) and the catch-all of 6, so at 19.
    u8 nOperandAt = 5 + 8 + 6;
    // The operand text brings its own length byte: {0x02, 'K', 'G'} at 19 puts the lists at 22.
    // Offsets are written here as single bytes, so the text has to stay short.
    u8 nListAt = static_cast<u8>(nOperandAt + operandText.size());
    // The same two bytes hold either the offset of a text or the number itself; an empty
    // operandText selects the number.
    u16 nOperand = bText ? nOperandAt : nNumber;
    // In a node's second byte the high half is the mode. The low half says what follows: 6 for an
    // operand and a list, 2 for a list without an operand.
    std::vector<u8> p = {0x02, 0x00, 0x00, 0x00, 0x02,
                         static_cast<u8>(0x10 | nTest), static_cast<u8>(nMode << 4 | 0x06), 0x00,
                         static_cast<u8>(nOperand), static_cast<u8>(nOperand >> 8), 0x0A, nListAt, 0x00,
                         0x10, 0x02, 0x00, 0x01, static_cast<u8>(nListAt + 2), 0x00};
    p.insert(p.end(), operandText.begin(), operandText.end());
    // Two lists of one action each, the tested rule's first; the catch-all's starts two bytes
    // later.
    p.insert(p.end(), {0x01, 0x00, 0x01, 0x80});
    return p;
}

struct TestCase {
    const char* name;
    std::vector<u8> program;
    Tokens tokens;
    bool bMatch;
};

class RuleTest : public testing::TestWithParam<TestCase> {};

TEST_P(RuleTest, MatchesOrNot)
{
    const TestCase& c = GetParam();
    NormaliserRig r(c.program);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetTokens(c.tokens);
    SpecialMarkRules_Match(r.pHolder, r.pNorm);
    // The catch-all accepts the token in either case, so 1 means that the test said no, not that
    // nothing could match.
    EXPECT_EQ(r.pNorm->nBestScore, c.bMatch ? 10 : 1);
}

// The first byte is the length of the text. In kDates the 8 counts the separators too: three hanzi
// of 2 bytes and two backquotes.
const std::vector<u8> kKg = {0x02, 'K', 'G'};
const std::vector<u8> kDates = {0x08, 0xC4, 0xEA, '`', 0xD4, 0xC2, '`', 0xC8, 0xD5};  // 年`月`日
// n bytes ending in "kg". n must be at least 2, as the unsigned n - 2 would wrap round.
std::string Letters(size_t n) { return std::string(n - 2, 'x') + "kg"; }

// Test 10 compares the token in upper case and handles up to 32 bytes, so the same "kg" is found
// at 32 and not at 33. Numbers are compared by their low 16 bits: 67544 is 65536 + 2008, and
// 4294969304 is 2^32 + 2008, so both equal 2008. For tests 11 and 12 the operand text starts with
// a count: {0x03, 0x02, 0xC4, 0xEA} compares the token's first or last 2 bytes with C4 EA. A count
// longer than the token, 5 against "abc", does not match.
INSTANTIATE_TEST_SUITE_P(
    Tests, RuleTest,
    testing::Values(
        TestCase{"UpperKgLower", OneTest(10, 3, kKg), {{5, "kg"}}, true},
        TestCase{"UpperKgMixed", OneTest(10, 3, kKg), {{5, "Kg"}}, true},
        TestCase{"UpperKgUpper", OneTest(10, 3, kKg), {{5, "KG"}}, true},
        TestCase{"UpperKgs", OneTest(10, 3, kKg), {{5, "kgs"}}, false},
        TestCase{"Upper32Bytes", OneTest(10, 2, kKg), {{5, Letters(32)}}, true},
        TestCase{"Upper33Bytes", OneTest(10, 2, kKg), {{5, Letters(33)}}, false},
        TestCase{"Value2008", OneTest(14, 6, {}, 2008), {{3, "2008"}}, true},
        TestCase{"Value67544", OneTest(14, 6, {}, 2008), {{3, "67544"}}, true},
        TestCase{"ValuePast32Bits", OneTest(14, 6, {}, 2008), {{3, "4294969304"}}, true},
        TestCase{"Value2009", OneTest(14, 6, {}, 2008), {{3, "2009"}}, false},
        TestCase{"ValueLess", OneTest(14, 4, {}, 100), {{3, "99"}}, true},
        TestCase{"ValueGreater", OneTest(14, 5, {}, 100), {{3, "100"}}, false},
        TestCase{"ValueMode7", OneTest(14, 7, {}, 5), {{3, "5"}}, false},
        TestCase{"LengthNotEqual", OneTest(13, 8, {}, 4), {{3, "12345"}}, true},
        TestCase{"AnyOfContainsMonth", OneTest(8, 7, kDates), {{6, "\xC8\xFD\xD4\xC2"}}, true},  // 三月
        TestCase{"AnyOfNone", OneTest(8, 7, kDates), {{6, "\xD0\xC7\xC6\xDA"}}, false},         // 星期
        TestCase{"NoneOf", OneTest(8, 15, kDates), {{6, "\xD0\xC7\xC6\xDA"}}, true},
        TestCase{"TokenInsideOperand", OneTest(8, 1, {0x03, 'a', 'b', 'c'}), {{5, "bc"}}, true},
        TestCase{"PrefixLongerThanToken", OneTest(9, 3, {0x03, 'a', 'b', 'c'}), {{5, "ab"}}, false},
        TestCase{"Prefix", OneTest(9, 3, {0x02, 'a', 'b'}), {{5, "abc"}}, true},
        TestCase{"HeadTwoBytes", OneTest(11, 3, {0x03, 0x02, 0xC4, 0xEA}), {{6, "\xC4\xEA\xB5\xD7"}}, true},  // 年底
        TestCase{"TailTwoBytes", OneTest(12, 3, {0x03, 0x02, 0xC4, 0xEA}), {{6, "\xC4\xEA\xB5\xD7"}}, false},
        TestCase{"HeadPastToken", OneTest(11, 2, {0x02, 0x05, 'a'}), {{5, "abc"}}, false},
        TestCase{"UnknownTextMode", OneTest(8, 5, {0x01, 'a'}), {{5, "a"}}, false},
        TestCase{"Test6Never", OneTest(6, 0, {}), {{3, "1"}}, false},
        TestCase{"Test15Never", OneTest(15, 0, {}), {{3, "1"}}, false},
        TestCase{"UnitKm", OneTest(7, 0, {}), {{5, "km"}}, true},
        TestCase{"UnitOnDigits", OneTest(7, 0, {}), {{3, "12"}}, false}),
    [](const testing::TestParamInfo<TestCase>& i) { return std::string(i.param.name); });

struct TextCase {
    const char* name;
    u8 nMode;
    std::string token;
    std::string operand;
    bool bTrue;
};

class CompareText : public testing::TestWithParam<TextCase> {};

TEST_P(CompareText, ByMode)
{
    const TextCase& c = GetParam();
    // The operand goes in without the length byte it has in a program; both lengths are passed
    // separately. Modes 1 and 2 are the two directions of "contains", 7 looks for one of several
    // items parted by backquotes, and 15 is its opposite.
    i32 r = SpecialMarkRules_CompareText(c.nMode, reinterpret_cast<const u8*>(c.token.data()),
                                         static_cast<u32>(c.token.size()),
                                         reinterpret_cast<const u8*>(c.operand.data()),
                                         static_cast<u32>(c.operand.size()));
    EXPECT_EQ(r != 0, c.bTrue);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CompareText,
    testing::Values(TextCase{"Equal", 3, "ab", "ab", true}, TextCase{"EqualPrefixOnly", 3, "ab", "abc", false},
                    TextCase{"NotEqual", 8, "ab", "abc", true}, TextCase{"Has", 2, "xaby", "ab", true},
                    TextCase{"In", 1, "ab", "xaby", true}, TextCase{"AnyOf", 7, "xb", "a`b", true},
                    // An empty item would be found in every text: it matches nothing.
                    TextCase{"EmptyItemsOnly", 7, "abc", "`", false},
                    TextCase{"EmptyItemBesideReal", 7, "abc", "x``c", true},
                    TextCase{"NoneOfEmptyItems", 15, "abc", "``", true},
                    TextCase{"NoneOfFound", 15, "abc", "x`b", false}, TextCase{"Mode4IsNoTextMode", 4, "a", "a", false}),
    [](const testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(CompareNumber, ModesOnUnsigned16BitValues)
{
    EXPECT_EQ(SpecialMarkRules_CompareNumber(4, 1, 2), 1);
    // Tells unsigned from signed: as a signed 16-bit value 65535 would be -1 and not greater than
    // 2.
    EXPECT_EQ(SpecialMarkRules_CompareNumber(5, 65535, 2), 1);
    EXPECT_EQ(SpecialMarkRules_CompareNumber(6, 7, 7), 1);
    EXPECT_EQ(SpecialMarkRules_CompareNumber(8, 7, 7), 0);
    // 7 and 3 are modes for text, so even equal numbers give 0.
    EXPECT_EQ(SpecialMarkRules_CompareNumber(7, 7, 7), 0);
    EXPECT_EQ(SpecialMarkRules_CompareNumber(3, 7, 7), 0);
}

struct UnitCase {
    std::string token;
    std::string reading;  // empty: no unit
};

TEST(UnitTable, FindsReadingsByExactOrUpperCaseRows)
{
    NormaliserRig r(kMinimal);
    ASSERT_EQ(r.nCreate, 0u);
    // Some rows are compared in upper case, so "km" and "KM" find the same reading. Others must
    // match exactly: "h" and "g" are units, "H" and "G" are not. "kmh" shows that a unit at the
    // start of a token is not enough.
    const UnitCase cases[] = {
        {"km", "\xB9\xAB\xC0\xEF"},   // 公里
        {"KM", "\xB9\xAB\xC0\xEF"},
        {"MIN", "\xB7\xD6\xD6\xD3"},  // 分钟
        {"h", "\xD0\xA1\xCA\xB1"},    // 小时
        {"H", ""},                     // h is matched exactly
        {"g", "\xBF\xCB"},            // 克
        {"G", ""},
        {"mmhg", "\xBA\xC1\xC3\xD7\xB9\xAF"},  // 毫米汞
        {"kmh", ""},
    };
    for (const UnitCase& c : cases) {
        r.SetTokens({{5, c.token}});
        // Cleared before each lookup, so a reading left by the previous token cannot be taken for
        // this one's.
        r.pNorm->pUnitReading = nullptr;
        i32 bFound = SpecialMarkRules_FindUnit(r.pNorm, 0);
        EXPECT_EQ(bFound != 0, !c.reading.empty()) << c.token;
        if (bFound != 0 && r.pNorm->pUnitReading != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.pNorm->pUnitReading), r.pNorm->nUnitReadingLength),
                      c.reading)
                << c.token;
        }
    }
    EXPECT_EQ(SpecialMarkRules_FindUnit(r.pNorm, 1), 0);  // no token 1
}

// --- Actions ---

struct ActionCase {
    const char* name;
    // Each action byte holds the action in its high half. The low half is a token index (0x22
    // sends token 2 as English) or a count: 0x12 is followed by two double-byte characters, 0x32
    // by two single bytes, 0x72 by two token indices. Action 11 takes a start byte after it, so
    // 0xB3 0x02 sends token 3 from byte 2 on.
    std::vector<u8> list;
    std::vector<RigSegment> segments;
};

class RuleActions : public testing::TestWithParam<ActionCase> {};

// Window: 12, ％, km, 中文, x.
const Tokens kActionWindow = {
    {3, "12"}, {2, "\xA3\xA5"}, {5, "km"}, {6, "\xD6\xD0\xCE\xC4"}, {5, "x"}};

TEST_P(RuleActions, SendTheirSegments)
{
    const ActionCase& c = GetParam();
    NormaliserRig r(kMinimal);
    ASSERT_EQ(r.nCreate, 0u);
    r.SetTokens(kActionWindow);
    // The unit reading comes from a unit test on token 2 (km).
    if (c.list.size() > 0 && (c.list[0] >> 4) == 10 && c.segments.size() > 0) {
        // Done only for the case that expects a segment. UnitWithoutReading runs the same list
        // 0xA0 with no lookup before it and must send nothing.
        ASSERT_NE(SpecialMarkRules_FindUnit(r.pNorm, 2), 0);
    }
    // A copy of the bytes in use. A list may name a token more than once, as JoinRepeated does, so
    // actions must leave the window as they found it.
    std::vector<u8> before(r.pNorm->tTokens.aBuffer, r.pNorm->tTokens.aBuffer + r.pNorm->tTokens.nLive);
    SpecialMarkRules_RunActions(r.pHolder, r.pNorm, c.list.data(), static_cast<u32>(c.list.size()));
    EXPECT_EQ(r.synth.segments, c.segments);
    // No action changes the window.
    EXPECT_EQ(std::vector<u8>(r.pNorm->tTokens.aBuffer, r.pNorm->tTokens.aBuffer + r.pNorm->tTokens.nLive), before);
}

// A token index outside the window is passed over and the rest goes on: 0x72 0x09 0x00 still joins
// "12", and a join with nothing left sends no empty segment. A symbol needs two bytes, so the
// one-byte "x" gives none. Token 3 has 4 bytes, so a tail from 4 or 9 is empty. Lists that break
// off keep what was already sent: 0x15 promises ten bytes where one is left, and the "12" before
// it stands.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleActions,
    testing::Values(
        ActionCase{"ChineseToken", {0x03}, {{3, "\xD6\xD0\xCE\xC4"}}},
        ActionCase{"InlineChinese", {0x12, 0xB0, 0xD9, 0xB7, 0xD6}, {{3, "\xB0\xD9\xB7\xD6"}}},
        ActionCase{"EnglishToken", {0x22}, {{4, "km"}}},
        ActionCase{"InlineEnglish", {0x32, 'a', 'b'}, {{4, "ab"}}},
        ActionCase{"DigitString", {0x40}, {{5, "12"}}},
        ActionCase{"Number5", {0x50}, {{6, "12"}}},
        ActionCase{"Number6", {0x60}, {{6, "12"}}},
        ActionCase{"JoinOutOfOrder", {0x72, 0x02, 0x00}, {{7, "km12"}}},
        ActionCase{"JoinRepeated", {0x73, 0x00, 0x00, 0x00}, {{7, "121212"}}},
        ActionCase{"JoinOutsideWindow", {0x72, 0x09, 0x00}, {{7, "12"}}},
        ActionCase{"JoinNothingInWindow", {0x71, 0x0E}, {}},
        ActionCase{"SymbolToken", {0x81}, {{2, "\xA3\xA5"}}},
        ActionCase{"SymbolOfOneByteToken", {0x84}, {}},
        ActionCase{"InlineSymbol", {0x91, 0xA3, 0xA5}, {{2, "\xA3\xA5"}}},
        ActionCase{"InlineSymbolFirstOfTwo", {0x92, 0xA3, 0xA5, 0xA1, 0xA3}, {{2, "\xA3\xA5"}}},
        ActionCase{"UnitReading", {0xA0}, {{3, "\xB9\xAB\xC0\xEF"}}},
        ActionCase{"UnitWithoutReading", {0xA0}, {}},
        ActionCase{"TailFromByte2", {0xB3, 0x02}, {{3, "\xCE\xC4"}}},
        ActionCase{"TailAtEnd", {0xB3, 0x04}, {}},
        ActionCase{"TailPastEnd", {0xB3, 0x09}, {}},
        ActionCase{"CeNumber", {0xC0}, {{12, "12"}}},
        ActionCase{"TokenOutsideWindow", {0x05, 0x45, 0xC9}, {}},
        ActionCase{"InOrder", {0x11, 0xB0, 0xD9, 0x50, 0x81}, {{3, "\xB0\xD9"}, {6, "12"}, {2, "\xA3\xA5"}}},
        // A list built elsewhere with an undefined action stops there.
        ActionCase{"UndefinedActionStops", {0x50, 0xD0, 0x50}, {{6, "12"}}},
        ActionCase{"InlineBytesPastList", {0x50, 0x15, 0xB0}, {{6, "12"}}}),
    [](const testing::TestParamInfo<ActionCase>& i) { return std::string(i.param.name); });

// --- Load check ---

struct LoadCase {
    const char* name;
    std::vector<u8> program;
};

class RuleLoadCheck : public testing::TestWithParam<LoadCase> {};

TEST_P(RuleLoadCheck, RefusesTheProgram)
{
    NormaliserRig r(GetParam().program);
    // A refused program fails the whole creation: the error comes back, there is no normaliser,
    // and no observer stays registered that a later broadcast could reach.
    EXPECT_EQ(r.nCreate, vqErr_InvResource);
    EXPECT_EQ(r.pNorm, nullptr);
    EXPECT_EQ(r.pObservers, nullptr);
}

// p is taken by value, so the shared program stays as it is; at must lie inside it.
std::vector<u8> With(std::vector<u8> p, size_t at, u8 v)
{
    p[at] = v;
    return p;
}

// A chain of n nested t0-any nodes, the last with a result.
std::vector<u8> Chain(u32 n)
{
    std::vector<u8> p = {0x02, 0x00, 0x00, 0x00, 0x01};
    for (u32 i = 0; i + 1 < n; i++) {
        // Child offsets count from the start of the program, and the child follows its parent
        // directly. Chain(2) has its first node at 05 pointing to 0B, and the last node's list is
        // at 11. The loop's i + 1 < n also avoids the wrap that n - 1 would have at 0.
        u32 next = static_cast<u32>(p.size()) + 6;
        p.insert(p.end(), {0x10, 0x08, 0x00, 0x01, static_cast<u8>(next), static_cast<u8>(next >> 8)});
    }
    u32 list = static_cast<u32>(p.size()) + 6;
    p.insert(p.end(), {0x10, 0x02, 0x00, 0x01, static_cast<u8>(list), static_cast<u8>(list >> 8), 0x01, 0x00});
    return p;
}

std::vector<u8> LongList(u8 n)
{
    // One catch-all rule whose list at 0B holds n actions of one byte, each sending token 0 as
    // Chinese.
    std::vector<u8> p = {0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02, 0x00, 0x01, 0x0B, 0x00, n};
    for (u8 i = 0; i < n; i++) p.push_back(0x00);
    return p;
}

TEST(RuleLoadCheck, AcceptsNestingAndListsAtTheirLimits)
{
    // The accepting side of both limits; the table of bad programs holds the refused side, one
    // level deeper and a list of 31.
    NormaliserRig a(Chain(kRuleMaxDepth));
    EXPECT_EQ(a.nCreate, 0u);
    NormaliserRig b(LongList(30));
    EXPECT_EQ(b.nCreate, 0u);
}

TEST(RuleLoadCheck, MissingProgram)
{
    // With false the rig is built without the rule program, so kMinimal is not used.
    NormaliserRig r(kMinimal, false);
    EXPECT_EQ(r.nCreate, vqErr_InvResource);
    EXPECT_EQ(r.pNorm, nullptr);
}

// Each row spoils one place. In kMinimal, 0x1C is the high byte of the catch-all's list offset,
// which becomes 0x3024; 0x24 is that list's length, now 5 with one byte left; 0x20 is the digits
// action, and 0x13 there needs six more bytes in a list of one. In kDeep, 0x15 is the child offset
// of the node at 0x11: set to 0x11 the node would be its own child, and set to 0x05 it would lead
// back to a root. Either would send the matcher round in a circle.
INSTANTIATE_TEST_SUITE_P(
    Bad, RuleLoadCheck,
    testing::Values(
        LoadCase{"Version3", With(kMinimal, 0, 0x03)},
        LoadCase{"ShorterThanHeader", {0x02, 0x00, 0x00}},
        LoadCase{"MoreRulesThanNodes", With(kMinimal, 4, 0x20)},
        LoadCase{"ListOffsetPastEnd", With(kMinimal, 0x1C, 0x30)},
        LoadCase{"ListRunsPastEnd", With(kMinimal, 0x24, 0x05)},
        LoadCase{"ChildPastEnd", With(kDeep, 0x0A, 0x01)},
        LoadCase{"ChildIsItsParent", With(kDeep, 0x15, 0x11)},
        LoadCase{"ChildIsARoot", With(kDeep, 0x15, 0x05)},
        LoadCase{"TextOperandPastEnd", With(OneTest(8, 3, {0x02, 'a', 'b'}), 19, 0x09)},
        LoadCase{"ListOver30", LongList(31)},
        LoadCase{"ActionBytesPastList", With(kMinimal, 0x20, 0x13)},
        LoadCase{"Action13", With(kMinimal, 0x20, 0xD0)},
        LoadCase{"Action15", With(kMinimal, 0x20, 0xF0)},
        LoadCase{"TooDeep", Chain(kRuleMaxDepth + 1)}),
    [](const testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

} // namespace
