/*
 * Writes small decision-tree files, reads them with ReadDecisionTree and checks the flattened
 * nodes, question bitmaps and root tables it leaves in a DTInfo. The phone and state tables have
 * to be filled first, because leaves, patterns and tree names are looked up in them; setNames does
 * that in every test that reads a tree. Accepted files are compared through the text of dump or
 * through single tables, and must give -1. Refused files must give 0 and a message that names the
 * cause. The log files and FindStringIndex are checked on their own.
 */
#include "resforge/modelprocess/dtreereader.h"

#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Phones 0 ~sil, 1 a, 2 b, 3 garbage, 4 m, 5 n; states 0 a_s2_1, 1 a_s2_2,
// 2 a_s3, 3 b_s2, 4 m_s2, 5 n_s2, 6 ~garbage_s2, then ~sil and ~~Newfiller,
// which leaves may not name.
const std::vector<const char*> kPhones = {"~sil", "a", "b", "garbage", "m", "n"};
// The position in this list is the state number that the expected dumps show for a leaf, for
// example 2 for a_s3.
const std::vector<const char*> kStates = {"a_s2_1", "a_s2_2", "a_s3", "b_s2", "m_s2", "n_s2", "~garbage_s2", "~sil",
                                          "~~Newfiller"};

// Builds the phone and state tables of *pNames (Out) as the model logs do.
void setNames(ModelNames* pNames, const char* szLogDir, const std::vector<const char*>& phones,
              const std::vector<const char*>& states)
{
    // A set with nothing but names is enough here, since the two log writers fill the name tables
    // from it.
    FixedHMMSet set;
    for (const char* s : states) strcpy(set.states.emplace_back().szName, s);
    for (const char* p : phones) strcpy(set.monoHMMs.emplace_back().szName, p);
    // Both writers also leave a log file in szLogDir, so the directory must exist before this
    // call.
    WriteStateNameLog(szLogDir, "StateName.log", &set, pNames);
    WriteMonoHMMNameLog(szLogDir, "MonoHMMName.log", &set, pNames);
}

// Turns the tables into text, so that one comparison covers them all and a failure shows the whole
// structure.
std::string dump(const DTInfo& info)
{
    std::string s;
    char line[96];
    for (u32 n = 0; n < info.nNodeNum; n++) {
        const DTreeNode& node = info.nodes[n];
        // A question is its number counted from 1, with bit 15 set for the left neighbour, and 0
        // for a tree of a single leaf. A child of zero or more is a state number, a negative one
        // the negated node index. Node 0 is a root and never a child, so 0 can only mean state 0.
        snprintf(line, sizeof line, "node %u: q 0x%04x no %d yes %d\n", n, node.nQues, node.nNo, node.nYes);
        s += line;
    }
    for (u32 q = 0; q < info.nQuesNum; q++) {
        // Each question takes 23 bytes, with phone p at bit p % 8 of byte p / 8. Printing two
        // bytes covers 16 phones, more than the six used here: m (4) and n (5) give 0x10 + 0x20 =
        // 0x30.
        snprintf(line, sizeof line, "ques %s: %02x %02x\n", info.quesNames[q].data(), info.quesBitmap[23 * q],
                 info.quesBitmap[23 * q + 1]);
        s += line;
    }
    s += "roots:";
    for (size_t p = 0; p < info.rootStart.size(); p++) {
        // For each phone, the index of its first root and its number of trees. The count tells a
        // phone without trees, 0/0, from one whose trees start at root 0.
        s += ' ';
        s += std::to_string(info.rootStart[p]);
        s += '/';
        s += std::to_string(info.stateCount[p]);
    }
    return s + "\n";
}

const std::string kQuestions = "QS 'L_Nasal' { \"m-*\",\"n-*\" }\n"
                               "QS 'R_Sil' { \"*+sil\" }\n"
                               "QS 'CNR_b' { \"*+b\",\"*+zz\" }\n";

// A tree file that must be accepted, with the exact dump expected from it.
struct TreeCase {
    const char* name;
    std::string text;
    const char* expected;
};

TEST(ReadDecisionTree, ReadsQuestionsTreesAndTables)
{
    // Roots come first in file order, then the other nodes tree by tree. With R = 2 roots, node -1
    // of the first tree gets index 2 + 1 - 1 = 2 and is written as child -2. Phone a comes second
    // in that file, so its entry is 1/1 although its phone number is below that of b.
    static const TreeCase kCases[] = {
        {"single leaves",
         kQuestions + "\na[2]\n   \"a_s2_1\"\n\na[3]\n   \"a_s3\"\n\ngarbage[2]\n   \"garbage_s2\"\n",
         "node 0: q 0x0000 no 0 yes 0\n"
         "node 1: q 0x0000 no 2 yes 2\n"
         "node 2: q 0x0000 no 6 yes 6\n"        // garbage_s2 is looked up as ~garbage_s2
         "ques L_Nasal: 30 00\n"                // m (4) and n (5)
         "ques R_Sil: 01 00\n"                  // ~sil is phone 0
         "ques CNR_b: 04 00\n"                  // b (2); zz is not a phone
         "roots: 0/0 0/2 0/0 2/1 0/0 0/0\n"},
        {"nodes of two trees",
         // b[2] has 3 nodes besides its root: they take 2, 3, 4 (R = 2).
         kQuestions + "b[2]\n{\n 0 'L_Nasal' -1 -2\n-1 'R_Sil' \"b_s2\" -3\n-2 'CNR_b' \"m_s2\" \"n_s2\"\n"
                      "-3 'L_Nasal' \"a_s3\" \"b_s2\"\n}\n"
                      "a[2]\n{\n 0 'R_Sil' -1 \"a_s2_2\"\n  -1 'CNR_b' -2 \"a_s2_1\"\n  -2 'L_Nasal' \"m_s2\" \"n_s2\"\n}\n",
         "node 0: q 0x8001 no -2 yes -3\n"      // left question L_Nasal (0 + 1, bit 15)
         "node 1: q 0x0002 no -5 yes 1\n"       // a[2]: node -1 of the second tree is 5
         "node 2: q 0x0002 no 3 yes -4\n"
         "node 3: q 0x0003 no 4 yes 5\n"
         "node 4: q 0x8001 no 2 yes 3\n"
         "node 5: q 0x0003 no -6 yes 0\n"       // node -2 of the second tree: R + 3 + 2 - 1 = 6
         "node 6: q 0x8001 no 4 yes 5\n"
         "ques L_Nasal: 30 00\nques R_Sil: 01 00\nques CNR_b: 04 00\n"
         "roots: 0/0 1/1 0/1 0/0 0/0 0/0\n"},
    };
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own environment, so files and console text of the case before cannot
        // affect it.
        ModelTestEnv env;
        ModelNames names;
        setNames(&names, env.build.szLogDir, kPhones, kStates);
        env.WriteFile(env.Path("TREE.final"), c.text);
        DTInfo info;
        ASSERT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), -1) << env.Console();
        EXPECT_EQ(dump(info), c.expected);
        // The pattern for the unknown phone zz must pass without a message.
        EXPECT_EQ(env.Console(), "");
    }
}

TEST(ReadDecisionTree, WritesRootAndQuestionLogs)
{
    ModelTestEnv env;
    ModelNames names;
    setNames(&names, env.build.szLogDir, kPhones, kStates);
    // Trees of a single leaf ask no question, yet all three questions must still reach the log.
    env.WriteFile(env.Path("TREE.final"), kQuestions + "a[2]\n \"a_s2_1\"\nb[2]\n \"b_s2\"\n");
    DTInfo info;
    ASSERT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), -1);
    EXPECT_EQ(ModelTestEnv::ReadWideFile(env.LogPath("RootName.log")),
              "\r\n/* 该文件由DecisionTree生成 2024-3-5 25:42 */\r\n"
              "#define ROOT_NUM  2\r\n"
              "char g_rgRootName[ROOT_NUM][16] = { \r\n"
              "    \"a[2]\",\r\n"
              "    \"b[2]\"\r\n"
              "};\r\n");
    EXPECT_EQ(ModelTestEnv::ReadWideFile(env.LogPath("QuesName.log")),
              "char g_ppQuesName[3][50] = {\r\n"
              "    \"L_Nasal\",\r\n"
              "    \"R_Sil\",\r\n"
              "    \"CNR_b\"\r\n"
              "};\r\n");
    // The names must be kept in memory as well as in the logs, the roots in file order.
    EXPECT_EQ(names.nRootNum, 2u);
    EXPECT_STREQ(names.rgRootName[1], "b[2]");
    EXPECT_STREQ(names.ppQuesName[2], "CNR_b");
}

// Whole-word models have trees without questions.
TEST(ReadDecisionTree, BuildsWithoutQuestions)
{
    ModelTestEnv env;
    ModelNames names;
    setNames(&names, env.build.szLogDir, kPhones, kStates);
    env.WriteFile(env.Path("TREE.final"), "a[2]\n \"a_s2_1\"\n");
    DTInfo info;
    ASSERT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), -1);
    // Nothing to write is no failure: no message about it.
    EXPECT_EQ(env.Console(), "");
    // Without questions the log is left out altogether, not written with an empty array.
    EXPECT_FALSE(ModelTestEnv::Exists(env.LogPath("QuesName.log")));
    EXPECT_EQ(info.nQuesNum, 0u);
}

// A phone without trees that sorts before phones with trees keeps every
// phone's own entries.
TEST(BuildRootTables, PhonesWithoutTreesShiftNothing)
{
    ModelTestEnv env;
    ModelNames names;
    setNames(&names, env.build.szLogDir, {"~sil", "a", "b", "c", "d"}, {"b_s2", "b_s3", "d_s2"});
    // The trees of d stand before those of b, the reverse of the phone order, and a and c have
    // none. The roots are therefore d[2] = 0, b[2] = 1 and b[3] = 2.
    env.WriteFile(env.Path("TREE.final"), "d[2]\n \"d_s2\"\nb[2]\n \"b_s2\"\nb[3]\n \"b_s3\"\n");
    DTInfo info;
    ASSERT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), -1) << env.Console();
    // The entry of d is 0 because its tree is root 0; the entries of ~sil, a and c are 0 because
    // they have no tree. The counts below tell these apart.
    EXPECT_EQ(info.rootStart, (std::vector<u16>{0, 0, 1, 0, 0}));
    EXPECT_EQ(info.stateCount, (std::vector<u16>{0, 0, 2, 0, 1}));
}

// A tree file that must be refused. The first test below looks for the message within the console
// text; the second compares the whole text, so its messages carry the "Error:" themselves.
struct RejectCase {
    const char* name;
    std::string text;
    const char* message;   // after "Error:<path>"
};

TEST(ReadDecisionTree, RejectsTreesThatDoNotFitTheModel)
{
    static const RejectCase kCases[] = {
        // Questions.
        {"question of neither side", "QS 'X_Nasal' { \"m-*\" }\n",
         " line 1: the question \"X_Nasal\" asks about neither the left (L_, CEL_, CNL_, ENL_) nor the right (R_, CER_, "
         "CNR_, ENR_) neighbour.\r\n"},
        {"question defined twice", "QS 'L_m' { \"m-*\" }\nQS 'L_m' { \"n-*\" }\n",
         " line 2: the question \"L_m\" is defined twice.\r\n"},
        {"left pattern of the right form", "QS 'L_m' { \"*+m\" }\n",
         " line 1: the pattern \"*+m\" of question \"L_m\" is not of the form phone-*.\r\n"},
        {"question name of 50 characters", "QS 'L_" + std::string(48, 'q') + "' { \"m-*\" }\n",
         " line 1: the question name \"L_qqq"},
        {"question without braces", "QS 'L_m' \"m-*\"\n", " line 1: the question \"L_m\" needs its patterns between { and }.\r\n"},
        {"question without a name", "QS L_m { \"m-*\" }\n", " line 1: a question name in single quotes is expected.\r\n"},
        // Trees.
        {"unknown question", kQuestions + "a[2]\n{\n 0 'R_Nasal' \"a_s2_1\" \"a_s2_2\"\n}\n",
         " line 6: unknown question \"R_Nasal\".\r\n"},
        {"unknown leaf", "a[2]\n \"a_s2_9\"\n", " line 2: unknown state \"a_s2_9\".\r\n"},
        {"leaf naming the silence state", "a[2]\n \"~sil\"\n", " line 2: unknown state \"~sil\".\r\n"},
        {"unknown child", kQuestions + "a[2]\n{\n 0 'R_Sil' \"a_s2_1\" \"a_s2_x\"\n}\n",
         " line 6: unknown state \"a_s2_x\".\r\n"},
        {"tree for an unknown phone", "zz[2]\n \"a_s2_1\"\n", " line 1: the tree \"zz[2]\" is for the unknown phone \"zz\".\r\n"},
        {"tree name without a state", "a[x]\n \"a_s2_1\"\n", " line 1: the tree name \"a[x]\" is not of the form phone[state].\r\n"},
        {"no brace after the name", kQuestions + "a[2]\n 0 'R_Sil' \"a_s2_1\" \"a_s2_2\"\n",
         " line 5: \"{\" or a quoted state name is expected after the tree name \"a[2]\".\r\n"},
        {"no closing brace", kQuestions + "a[2]\n{\n 0 'R_Sil' \"a_s2_1\" \"a_s2_2\"\n",
         " line 6: the tree \"a[2]\" has no closing }.\r\n"},
        {"empty tree", "a[2]\n{\n}\n", " line 3: the tree \"a[2]\" has no node.\r\n"},
        {"nodes out of order", kQuestions + "a[2]\n{\n 0 'R_Sil' -1 \"a_s2_2\"\n-2 'R_Sil' \"a_s2_1\" \"a_s2_2\"\n}\n",
         " line 7: node -1 of tree \"a[2]\" is expected, \"-2\" found.\r\n"},
        {"node the tree does not have", kQuestions + "a[2]\n{\n 0 'R_Sil' -1 \"a_s2_2\"\n}\n",
         " line 7: the tree \"a[2]\" refers to node -1, which it does not have.\r\n"},
        {"node reached twice",
         kQuestions + "a[2]\n{\n 0 'R_Sil' -1 -1\n-1 'R_Sil' \"a_s2_1\" \"a_s2_2\"\n}\n",
         " line 8: node -1 of tree \"a[2]\" is reached twice; the nodes do not form a tree.\r\n"},
        {"nodes in a loop",
         kQuestions + "a[2]\n{\n 0 'R_Sil' \"a_s2_1\" \"a_s2_2\"\n-1 'R_Sil' -2 \"a_s2_2\"\n-2 'R_Sil' -1 \"a_s2_2\"\n}\n",
         " line 9: node -1 of tree \"a[2]\" is not reached from its root.\r\n"},
        {"child that is not a node", kQuestions + "a[2]\n{\n 0 'R_Sil' 3 \"a_s2_2\"\n}\n",
         " line 6: the child \"3\" is neither a quoted state name nor a node -1, -2, ....\r\n"},
        {"short node line", kQuestions + "a[2]\n{\n 0 'R_Sil' \"a_s2_2\"\n}\n",
         " line 6: a node line is \"number 'question' no yes\".\r\n"},
        {"token of 50 characters", kQuestions + "a[2]\n{\n 0 'R_Sil' \"a_s2_2\" \"" + std::string(48, 's') + "\"\n}\n",
         " line 6: \"\"sssssssssssssssssss...\" is longer than 49 characters.\r\n"},
        {"no tree", kQuestions, " holds no decision tree.\r\n"},
    };
    for (const RejectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        ModelNames names;
        setNames(&names, env.build.szLogDir, kPhones, kStates);
        env.WriteFile(env.Path("TREE.final"), c.text);
        DTInfo info;
        EXPECT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), 0);
        // The path before the message changes with the environment, so the text is searched, not
        // compared.
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
    }
}

// A phone's entry is a first root and a count, which can describe its trees only if they are
// neighbours in rising state order. Another phone's tree in between, a lower state after a higher
// one and a repeated state each break that.
TEST(BuildRootTables, TreesOfAPhoneFollowEachOtherInStateOrder)
{
    static const RejectCase kCases[] = {
        {"apart", kQuestions + "a[2]\n \"a_s2_1\"\nb[2]\n \"b_s2\"\na[3]\n \"a_s3\"\n",
         "Error:the trees of phone \"a\" must follow each other in state order; \"a[3]\" does not.\r\n"},
        {"out of order", kQuestions + "a[3]\n \"a_s3\"\na[2]\n \"a_s2_1\"\n",
         "Error:the trees of phone \"a\" must follow each other in state order; \"a[2]\" does not.\r\n"},
        {"twice", kQuestions + "a[2]\n \"a_s2_1\"\na[2]\n \"a_s2_1\"\n",
         "Error:the trees of phone \"a\" must follow each other in state order; \"a[2]\" does not.\r\n"},
    };
    for (const RejectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        ModelNames names;
        setNames(&names, env.build.szLogDir, kPhones, kStates);
        env.WriteFile(env.Path("TREE.final"), c.text);
        DTInfo info;
        EXPECT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), 0);
        // The whole console text is compared, so a second message would fail the case.
        EXPECT_EQ(env.Console(), c.message);
    }
}

TEST(ReadDecisionTree, MoreThan180PhonesAreRefused)
{
    ModelTestEnv env;
    std::vector<std::string> phoneNames;
    // 181 is one more than the limit. The names p1000 to p1180 have equal length and differ from
    // each other.
    for (int i = 0; i < 181; i++) phoneNames.push_back(std::to_string(1000 + i).insert(0, 1, 'p'));
    std::vector<const char*> phones;
    // The pointers lead into the strings of phoneNames, so they are taken after the vector has its
    // final size; growing it later could leave them dangling.
    for (const std::string& n : phoneNames) phones.push_back(n.c_str());
    ModelNames names;
    setNames(&names, env.build.szLogDir, phones, kStates);
    // The phone and the leaf both exist, so the number of phones is the sole reason for the
    // refusal.
    env.WriteFile(env.Path("TREE.final"), "p1000[2]\n \"a_s2_1\"\n");
    DTInfo info;
    EXPECT_EQ(ReadDecisionTree(env.Path("TREE.final").c_str(), &info, env.build.szLogDir, &names), 0);
    EXPECT_EQ(env.Console(), "Error:the model has 181 phones; the decision tree holds at most 180.\r\n");
}

TEST(ReadDecisionTree, MissingFile)
{
    ModelTestEnv env;
    ModelNames names;
    setNames(&names, env.build.szLogDir, kPhones, kStates);
    DTInfo info;
    EXPECT_EQ(ReadDecisionTree(env.Path("none").c_str(), &info, env.build.szLogDir, &names), 0);
    // The message for a file that cannot be opened has a form of its own, with the path in
    // brackets and a bare line feed at the end.
    EXPECT_EQ(env.Console(), "ERROR: Can not Open [" + env.Path("none") + "]!\n");
}

TEST(FindStringIndex, FirstEqualName)
{
    // The table holds char pointers, which string literals do not convert to, hence the arrays.
    // The name "a" is there twice, and the lower index must be returned.
    char a[] = "a", b[] = "b", c[] = "a";
    char* table[] = {a, b, c};
    EXPECT_EQ(FindStringIndex("a", table, 3), 0);
    EXPECT_EQ(FindStringIndex("b", table, 3), 1);
    // The count limits the search: with 1, the "b" at index 1 is not looked at.
    EXPECT_EQ(FindStringIndex("b", table, 1), -1);
    // The comparison is case-sensitive.
    EXPECT_EQ(FindStringIndex("A", table, 3), -1);
}

} // namespace
