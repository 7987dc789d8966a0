#include "tools/smrules/smrulescompiler.h"

#include "vqttsfront/tts/textparser/kospclmarktts_matchrule.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using smrules::Compile;
using smrules::CompileError;

// Expected bytes worked out by hand from the program layout.
TEST(SmRulesCompiler, SmallestProgramIsHeaderNodeAndList)
{
    smrules::Program p = Compile("rule all \"x\"\n    t0 any => 1: chinese t0\n", "r.txt");
    std::vector<u8> expected = {
        0x02, 0x00, 0x00, 0x00, 0x01,        // version 2, unused, one rule
        0x10, 0x02, 0x00, 0x01, 0x0B, 0x00,  // t0 any; result: score 1, list @11
        0x01, 0x00,                          // list: one action, chinese t0
    };
    EXPECT_EQ(p.bytes, expected);
    ASSERT_EQ(p.rules.size(), 1u);
    EXPECT_EQ(p.rules[0].name, "all");
    EXPECT_EQ(p.rules[0].example, "x");
    EXPECT_EQ(p.rules[0].results, std::vector<u16>{11});
}

TEST(SmRulesCompiler, ChildrenOperandsAndListsAreLaidOutBreadthFirst)
{
    const char* src =
        "# percent, then the catch-all\n"
        "rule p \"50％\"\n"
        "    t0 numeric\n"
        "        t1 text is \"％\" => 30: say \"百分之\", join t0\n"
        "rule c \"\"\n"
        "    t0 any => 1: symbol t0\n";
    smrules::Program p = Compile(src, "r.txt");
    std::vector<u8> expected = {
        0x02, 0x00, 0x00, 0x00, 0x02,                    // header: two rules
        0x15, 0x08, 0x00, 0x01, 0x11, 0x00,              // @5  t0 numeric, 1 child @17
        0x10, 0x02, 0x00, 0x01, 0x19, 0x00,              // @11 t0 any, score 1, list @25
        0x28, 0x36, 0x00, 0x1B, 0x00, 0x1E, 0x1E, 0x00,  // @17 t1 text, mode 3, operand @27, score 30, list @30
        0x01, 0x80,                                      // @25 symbol t0
        0x02, 0xA3, 0xA5,                                // @27 "％"
        0x09, 0x13, 0xB0, 0xD9, 0xB7, 0xD6, 0xD6, 0xAE,  // @30 say 百分之
        0x71, 0x00,                                      //     join t0
    };
    EXPECT_EQ(p.bytes, expected);
    ASSERT_EQ(p.rules.size(), 2u);
    EXPECT_EQ(p.rules[0].example, "50\xA3\xA5");
    EXPECT_EQ(p.rules[0].results, std::vector<u16>{30});
    EXPECT_EQ(smrules::FormatMap(p), "p 3530A3A5 30\nc  25\n");
}

TEST(SmRulesCompiler, NumberTestsHeadOperandAndSharedTexts)
{
    const char* src =
        "rule y \"2008年\"\n"
        "    t0 value = 2008 => 5: cnumber t0\n"
        "    t0 head 2 any-of \"年`月\" => 5: cnumber t0\n"
        "    t0 any => 1: cnumber t0\n";
    smrules::Program p = Compile(src, "r.txt");
    // The value operand is the number itself; head's operand starts with
    // its byte count; equal action lists are stored once.
    std::vector<u8> expected = {
        0x02, 0x00, 0x00, 0x00, 0x03,
        0x1E, 0x66, 0x00, 0xD8, 0x07, 0x05, 0x1B, 0x00,  // @5  t0 value, mode 6, 2008, score 5, list @27
        0x1B, 0x76, 0x00, 0x1D, 0x00, 0x05, 0x1B, 0x00,  // @13 t0 head, mode 7, operand @29, list @27
        0x10, 0x02, 0x00, 0x01, 0x1B, 0x00,              // @21 t0 any, score 1, list @27
        0x01, 0xC0,                                      // @27 cnumber t0
        0x06, 0x02, 0xC4, 0xEA, 0x60, 0xD4, 0xC2,        // @29 k = 2, 年`月
    };
    EXPECT_EQ(p.bytes, expected);
}

std::string CatchAllRule() { return "rule c \"\"\n    t0 any => 1: chinese t0\n"; }

// The euro sign is written as the symbol the text parser delivers (A2E3),
// not as code page 936's single byte 0x80, in operands and examples alike.
TEST(SmRulesCompiler, EuroSignIsTheParsersSymbol)
{
    smrules::Program p = Compile("rule e \"€5\"\n    t0 text is \"€\" => 2: symbol t0\n" + CatchAllRule(), "r.txt");
    ASSERT_EQ(p.rules.size(), 2u);
    EXPECT_EQ(p.rules[0].example, "\xA2\xE3" "5");
    // The node's operand: length 2, then A2 E3 (not length 1, then 80).
    const std::vector<u8> operand = {0x02, 0xA2, 0xE3};
    EXPECT_NE(std::search(p.bytes.begin(), p.bytes.end(), operand.begin(), operand.end()), p.bytes.end());
}

// A rule whose nodes form one chain nLevels deep (its top node is level 1),
// each line one indentation step deeper than the line above.
std::string Chain(int nLevels)
{
    std::string s = "rule deep \"\"\n";
    for (int i = 0; i < nLevels; i++) s += std::string(4 + 2 * i, ' ') + "t0 digits\n";
    return s;
}

// The compiler accepts exactly the nesting the front end's load check
// accepts: what it compiles passes that check, and a rule nested deeper is
// refused at the line of its first node too deep.
struct DepthCase {
    int nLevels;
    bool bCompiles;
};

class SmRulesCompilerDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(SmRulesCompilerDepth, MatchesTheFrontEndsLoadCheck)
{
    const DepthCase& c = GetParam();
    const std::string source = "rule all \"\"\n    t0 any => 1: chinese t0\n" + Chain(c.nLevels);
    if (c.bCompiles) {
        const smrules::Program p = Compile(source, "deep.txt");
        std::vector<u8> visited((p.bytes.size() + 7) / 8);
        EXPECT_EQ(SpecialMarkRules_Check(p.bytes.data(), static_cast<u32>(p.bytes.size()), 1, visited.data()), 0u);
        return;
    }
    try {
        (void)Compile(source, "deep.txt");
        FAIL() << "compiled " << c.nLevels << " levels";
    } catch (const CompileError& e) {
        // Lines 1 and 2 are the catch-all, 3 the rule line, 4 its level 1.
        const std::string where = "deep.txt:" + std::to_string(4 + kRuleMaxDepth) + ": ";
        EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SmRulesCompilerDepth,
                         testing::Values(DepthCase{1, true}, DepthCase{2, true},
                                         DepthCase{static_cast<int>(kRuleMaxDepth) - 1, true},
                                         DepthCase{static_cast<int>(kRuleMaxDepth), true},
                                         DepthCase{static_cast<int>(kRuleMaxDepth) + 1, false},
                                         DepthCase{static_cast<int>(kRuleMaxDepth) + 8, false}),
                         [](const testing::TestParamInfo<DepthCase>& i) {
                             return std::to_string(i.param.nLevels) + (i.param.bCompiles ? "Compiles" : "Refused");
                         });

struct BadCase {
    const char* name;
    std::string source;
    std::string where;    // expected start of the message
    std::string message;  // expected part of the message
};

std::string Many(const std::string& line, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += line;
    return s;
}

std::string CatchAll() { return "rule all \"\"\n    t0 any => 1: chinese t0\n"; }

std::string BigOperandChildren(int nChildren, char fill)
{
    std::string s = "    t0 digits\n";
    for (int i = 0; i < nChildren; i++) {
        std::string text(240, fill);
        text += std::to_string(i + 1000);
        s += "        t1 text is \"" + text + "\" => 2: chinese t0\n";
    }
    return s;
}

class SmRulesCompilerRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(SmRulesCompilerRefuses, WithFileAndLine)
{
    const BadCase& c = GetParam();
    try {
        (void)Compile(c.source, "bad.txt");
        FAIL() << "compiled";
    } catch (const CompileError& e) {
        std::string what = e.what();
        EXPECT_EQ(what.rfind(c.where, 0), 0u) << what;
        EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmRulesCompilerRefuses,
    testing::Values(
        BadCase{"UnknownTest", CatchAll() + "rule r \"\"\n    t0 digit => 1: chinese t0\n", "bad.txt:4:", "unknown test"},
        BadCase{"UnknownMode", CatchAll() + "rule r \"\"\n    t0 text equals \"a\" => 1: chinese t0\n", "bad.txt:4:",
                "unknown text mode"},
        BadCase{"UnknownAction", CatchAll() + "rule r \"\"\n    t0 digits => 1: read t0\n", "bad.txt:4:",
                "unknown action"},
        BadCase{"TokenAbove14", CatchAll() + "rule r \"\"\n    t15 digits => 1: chinese t0\n", "bad.txt:4:",
                "token index 15 is above 14"},
        BadCase{"ActionPastDeepest", CatchAll() + "rule r \"\"\n    t0 digits\n        t1 symbol\n    t0 letters => 1: chinese t1\n",
                "bad.txt:6:", "past the deepest token"},
        BadCase{"ListOver30", CatchAll() + "rule r \"\"\n    t0 digits => 1: say \"一二三四五六七八九十一二三四五\"\n",
                "bad.txt:4:", "above 30"},
        BadCase{"NotGbk", CatchAll() + "rule r \"\"\n    t0 text is \"\xF0\x9F\x98\x80\" => 1: chinese t0\n", "bad.txt:4:",
                "cannot be written in GBK"},
        BadCase{"SayHalfCharacter", CatchAll() + "rule r \"\"\n    t0 digits => 1: say \"ab\"\n", "bad.txt:4:",
                "whole two-byte characters"},
        BadCase{"EmptyItem", CatchAll() + "rule r \"\"\n    t0 text any-of \"年``月\" => 1: chinese t0\n", "bad.txt:4:",
                "empty item"},
        BadCase{"EmptyLastItem", CatchAll() + "rule r \"\"\n    t0 text none-of \"年`\" => 1: chinese t0\n", "bad.txt:4:",
                "empty item"},
        BadCase{"OperandOver255", CatchAll() + "rule r \"\"\n    t0 text is \"" + std::string(256, 'a') + "\" => 1: chinese t0\n",
                "bad.txt:4:", "above 255"},
        BadCase{"UnitWithoutUnitTest", CatchAll() + "rule r \"\"\n    t0 digits => 1: unit\n", "bad.txt:4:",
                "unit test on its path"},
        BadCase{"BadIndentation", CatchAll() + "rule r \"\"\n    t0 digits\n        t1 symbol\n      t1 letters\n",
                "bad.txt:6:", "indentation"},
        BadCase{"NodeOutsideRule", "    t0 any => 1: chinese t0\n", "bad.txt:1:", "outside a rule"},
        BadCase{"Over255Children", CatchAll() + "rule r \"\"\n    t0 digits\n" + Many("        t1 symbol => 1: chinese t0\n", 256),
                "bad.txt:260:", "more than 255 children"},
        BadCase{"Over255Rules", CatchAll() + "rule r \"\"\n" + Many("    t0 digits => 1: chinese t0\n", 255), "bad.txt:",
                "more than 255 rules"},
        BadCase{"Over64KiB", CatchAll() + "rule r \"\"\n" + BigOperandChildren(200, 'a') + BigOperandChildren(200, 'b'),
                "bad.txt:", "above 64 KiB"},
        BadCase{"NoCatchAll", "rule r \"\"\n    t0 digits => 1: chinese t0\n    t1 any => 1: chinese t1\n", "bad.txt:",
                "no catch-all"},
        BadCase{"CatchAllWithScore0", "rule r \"\"\n    t0 any => 0: chinese t0\n", "bad.txt:", "no catch-all"}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// The source is read whole, from a regular file of at most 16 MiB: a device
// such as /dev/zero, or a larger file, is refused with its name before it
// is read.
TEST(SmRulesSource, ReadsRegularFilesOfBoundedSize)
{
    ScratchDir dir;
    dir.WriteFile("rules.txt", "rule r\n");
    EXPECT_EQ(smrules::ReadSource(dir.Join("rules.txt")), "rule r\n");
    dir.WriteFile("huge.txt", "");
    ASSERT_EQ(::truncate(dir.Join("huge.txt").c_str(), (off_t{16} << 20) + 1), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/dev/zero", "/dev/zero: it is not a regular file"},
        {dir.Join("huge.txt"),
         dir.Join("huge.txt") + ": it holds 16777217 bytes, more than the 16777216 bytes a rule source can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            (void)smrules::ReadSource(c.path);
            ADD_FAILURE() << "not refused";
        } catch (const CompileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
