/*
 * Tests the reader that turns an HTK text model into a FloatHMMSet, along with the sorting and the
 * uniqueness check that follow. The helpers below return pieces of model text, which each case
 * joins into a file, lets ModelTestEnv store as MODELS.final and hands to the reader. Accepted
 * files are compared through dump or value by value; refused ones must return 0 and print the
 * expected message. Many messages quote a line number, so the number of lines in each piece is
 * part of what the tests rely on.
 */
#include "resforge/modelprocess/htkmodel.h"

#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Small pieces of model text in the dialect the reader takes.
std::string values(const char* v)
{
    // One line with the same value for all 16 dimensions. The reader wants exactly 16 numbers on a
    // line, so the reject cases write out lines of 15 and 17 by hand.
    std::string line;
    for (int d = 0; d < 16; d++) line += std::string(" ") + v;
    return line + "\n";
}

const std::string kHead = "~o\n<STREAMINFO> 1 16\n<VECSIZE> 16<NULLD><USER><DIAGC>\n";

// Five lines for one mixture. The values are passed as text, so that a test can also choose how a
// number is written.
std::string gauss(const char* mean = "1.0", const char* var = "0.5", const char* gconst = "20.0")
{
    return "<MEAN> 16\n" + values(mean) + "<VARIANCE> 16\n" + values(var) + "<GCONST> " + gconst + "\n";
}

std::string state(const char* name, const char* mean = "1.0", const char* gconst = "20.0")
{
    return std::string("~s \"") + name + "\"\n" + gauss(mean, "0.5", gconst);
}

// A macro with a 3 x 3 matrix of probabilities. row1 replaces the first row and must bring its own
// line end, or the matrix would lose a row.
std::string trans(const char* name, const char* row1 = " 0.0 1.0 0.0\n")
{
    return std::string("~t \"") + name + "\"\n<TRANSP> 3\n" + row1 + " 0.0 0.6 0.4\n 0.0 0.0 0.0\n";
}

// A model that carries its state data itself instead of naming a "~s" macro. In HTK the count of 3
// states includes the entry and exit states, which emit nothing, so state 2 is the only one with a
// Gaussian.
std::string single(const char* name, const std::string& body = gauss())
{
    return std::string("~h \"") + name + "\"\n<BEGINHMM>\n<NUMSTATES> 3\n<STATE> 2\n" + body +
           "<TRANSP> 3\n 0.0 1.0 0.0\n 0.0 0.6 0.4\n 0.0 0.0 0.0\n<ENDHMM>\n";
}

// "name/mixtures" per state and the phone names, after sorting.
std::string dump(const FloatHMMSet& set)
{
    std::string s = "states:";
    for (const FloatState& st : set.states) s += std::string(" ") + st.szName + "/" + std::to_string(st.nMixNum);
    s += "; phones:";
    for (const FloatMonoHMM& m : set.monoHMMs) s += std::string(" ") + m.szName;
    return s;
}

struct ReadCase {
    const char* name;
    std::string text;
    const char* expected;   // dump after sorting
};

// Shows how names in the file become names in the set. Special states get "~" prefixes that later
// decide their place: "garbage_s2_1" becomes "~garbage_s2_1", "sil_s2" becomes "~sil", "filler"
// and "cmfiller2" become "~~Newfiller", and "cn_adult_filler" becomes "~~~Cn_Adult_filler". Phones
// come from the transition macros and not from the models: "T_Cn_a_tri" gives Cn_a,
// "T_states_filler" gives "~zzfiller", and the sp macros give none.
TEST(ReadHMMSetFromTxtFile, ReadsTheDialect)
{
    static const ReadCase kCases[] = {
        {"special names",
         kHead + trans("T_Cn_a_tri") + trans("T_garbage") + state("Cn_a_s2_1") + state("garbage_s2_1") +
             state("sil_s2") + state("cn_adult_filler") + single("filler"),
         "states: Cn_a_s2_1/1 ~garbage_s2_1/1 ~sil/1 ~~Newfiller/1 ~~~Cn_Adult_filler/1; phones: Cn_a garbage"},
        {"transition names",
         kHead + trans("T_Cn_a_tri") + trans("T_states_filler") + trans("T_sil_mono") + trans("T_Sp_mono") +
             trans("T_Enmodel") + state("x_s2"),
         "states: x_s2/1; phones: ~sil Cn_a Enmodel ~zzfiller"},
        {"single-state models",
         kHead + trans("T_sil") + state("a_s2") + single("sil") + single("cmfiller2"),
         "states: a_s2/1 ~sil/1 ~~Newfiller/1; phones: ~sil"},
        {"silence model refers to its macro",
         kHead + trans("T_sil") + state("SIL_s2") + "~h \"sil\"\n<BEGINHMM>\n<NUMSTATES> 3\n<STATE> 2\n~s \"SIL_s2\"\n"
             "~t \"T_sil\"\n<ENDHMM>\n",
         "states: ~sil/1; phones: ~sil"},
        {"sp and its own states are skipped",
         kHead + trans("T_sil") + trans("T_sp_mono") + state("a_s2") + single("sp") + single("sil"),
         "states: a_s2/1 ~sil/1; phones: ~sil"},
        {"phone models that refer to macros",
         kHead + trans("T_Cn_a_tri") + state("Cn_a_s2_1") +
             "~h \"Cn_a\"\n<BEGINHMM>\n<NUMSTATES> 3\n<STATE> 2\n~s \"Cn_a_s2_1\"\n~t \"T_Cn_a_tri\"\n<ENDHMM>\n",
         "states: Cn_a_s2_1/1; phones: Cn_a"},
        {"variance floor and mixtures",
         kHead + "~v \"varFloor1\"\n<VARIANCE> 16\n" + values("0.01") + trans("T_Cn_a_tri") +
             "~s \"m\"\n<NUMMIXES> 2\n<MIXTURE> 1 0.25\n" + gauss() + "<MIXTURE> 2 0.75\n" + gauss() +
             "~s \"n\"\n<NUMMIXES> 1\n" + gauss(),
         "states: m/2 n/1; phones: Cn_a"},
        {"CR LF line ends", "~o\r\n<STREAMINFO> 1 16\r\n~t \"T_x_tri\"\r\n<TRANSP> 1\r\n 1.0\r\n~s \"a\"\r\n<MEAN> 16\r\n" +
                                values("1.0") + "<VARIANCE> 16\r\n" + values("0.5") + "<GCONST> 20\r\n",
         "states: a/1; phones: x"},
    };
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        env.UseModel(c.text, "");
        FloatHMMSet set;
        ASSERT_EQ(ReadHMMSetFromTxtFile(env.Path("MODELS.final").c_str(), &set, env.build.dGarbagePunishFactor), -1) << env.Console();
        // The reader keeps the order of the file; sorting gives every case one order to compare,
        // whatever the order of its pieces.
        SortModelNames(&set);
        EXPECT_EQ(dump(set), c.expected);
        // The size comes from the <STREAMINFO> line: the CR LF case has no <VECSIZE> and must
        // still give 16.
        EXPECT_EQ(set.nDim, 16u);
    }
}

TEST(ReadHMMSetFromTxtFile, StoresValues)
{
    ModelTestEnv env;
    // The factor multiplies the GConst of garbage states and of no others, which is why the file
    // holds one garbage state and one plain state.
    env.build.dGarbagePunishFactor = 1.1;
    env.UseModel(kHead + trans("T_Cn_a_tri", " 0 0.6 0.4\n") + state("garbage_s2_1", "1.0", "30.0") +
                     "~s \"m\"\n<NUMMIXES> 2\n<MIXTURE> 1 0.25\n" + gauss("-1.5", "2.0", "12.5") +
                     "<MIXTURE> 2 0.75\n" + gauss(),
                 "");
    FloatHMMSet set;
    ASSERT_EQ(ReadHMMSetFromTxtFile(env.Path("MODELS.final").c_str(), &set, env.build.dGarbagePunishFactor), -1) << env.Console();
    EXPECT_EQ(env.Console(), "Garbage penalty factor = 1.100\r\n");
    ASSERT_EQ(set.states.size(), 2u);
    // The garbage state comes first because the set has not been sorted; SortModelNames would put
    // "m" before "~garbage_s2_1".
    const FloatState& garbage = set.states[0];
    EXPECT_STREQ(garbage.szName, "~garbage_s2_1");
    EXPECT_FLOAT_EQ(garbage.gauss[0].fGConst, 33.0f);   // 30 * 1.1
    // Without a <NUMMIXES> line the state has a single mixture of weight 1, whose logarithm is 0.
    EXPECT_EQ(garbage.gauss[0].fLogWeight, 0.0f);
    const FloatState& m = set.states[1];
    EXPECT_FLOAT_EQ(m.gauss[0].fLogWeight, std::log(0.25f));
    EXPECT_FLOAT_EQ(m.gauss[1].fLogWeight, std::log(0.75f));
    EXPECT_FLOAT_EQ(m.gauss[0].fGConst, 12.5f);   // not a garbage state
    EXPECT_EQ(m.gauss[0].fMean[15], -1.5f);
    EXPECT_EQ(m.gauss[0].fVar[0], 2.0f);
    const FloatMonoHMM& mono = set.monoHMMs[0];
    ASSERT_EQ(mono.nN, 3u);
    // The logarithm of 0 is minus infinity, so the reader stores kLogZero in its place.
    EXPECT_EQ(mono.trans[0], kLogZero);                      // probability 0
    EXPECT_FLOAT_EQ(mono.trans[1], std::log(0.6f));
    EXPECT_FLOAT_EQ(mono.trans[2], std::log(0.4f));
    // The matrix is stored row by row: with nN = 3, index 4 is row 1, column 1, the 0.6 of the
    // second line.
    EXPECT_FLOAT_EQ(mono.trans[4], std::log(0.6f));
}

// A transition macro that names no phone is skipped with its matrix; its
// matrix must not land in the phone read before it.
TEST(ReadHMMSetFromTxtFile, UnknownTransitionKeepsOtherMatrices)
{
    ModelTestEnv env;
    env.UseModel(kHead + trans("T_Cn_a_tri") + trans("T_junk", " 0.5 0.5 0.0\n") + state("a"), "");
    FloatHMMSet set;
    ASSERT_EQ(ReadHMMSetFromTxtFile(env.Path("MODELS.final").c_str(), &set, env.build.dGarbagePunishFactor), -1);
    EXPECT_EQ(env.Console(), "Warning:" + env.Path("MODELS.final") +
                                 " line 9: the transition macro \"T_junk\" names no phone; it is skipped with its matrix.\r\n");
    ASSERT_EQ(set.monoHMMs.size(), 1u);
    // If the matrix of T_junk had been written here, this entry and the next would both be ln 0.5.
    EXPECT_EQ(set.monoHMMs[0].trans[0], kLogZero);   // row 0 of T_Cn_a_tri: 0.0 1.0 0.0
    EXPECT_EQ(set.monoHMMs[0].trans[1], 0.0f);
}

struct RejectCase {
    const char* name;
    std::string text;
    const char* message;   // the end of the message after "Error:<path>"
};

TEST(ReadHMMSetFromTxtFile, RejectsBadFiles)
{
    // The Chinese messages say, in order, that only models of 16 dimensions are supported and not
    // 39, that a silence model of several states is not supported, and that there are more states
    // to read than were allocated.
    static const RejectCase kCases[] = {
        // Feature dimension.
        {"39 dimensions", "~o\n<STREAMINFO> 1 39\n" + trans("T_a_tri") + state("a"),
         "!!!Error:该打包工具只支持16维模型,不支持39维模型输入,请确认!!!.\r\n"},
        {"no stream line", trans("T_a_tri") + state("a") + single("sil"),
         ": no \"<STREAMINFO> 1 16\" line before the first model definition (~h); the vector size is unknown.\r\n"},
        {"stream line after the first model", trans("T_a_tri") + single("sil") + "<STREAMINFO> 1 16\n",
         ": no \"<STREAMINFO> 1 16\" line"},
        // States.
        {"two silence macros", kHead + trans("T_a_tri") + state("sil_s2") + state("SIL_s3"),
         "Error:API [ReadHMMSetFromTxtFile] failed.mini不支持sil是多状态模型.\r\n"},
        {"more states than counted", kHead + trans("T_a_tri") + "<STATE> 2\n" + state("a"),
         "Error:API [ReadHMMSetFromTxtFile] failed. 需要读取的state[nLine=10]大于分配的个数0\r\n"},
        {"name of 250 characters", kHead + trans("T_a_tri") + state(std::string(250, 'n').c_str()),
         " line 9: the state name \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" is longer than 249 characters.\r\n"},
        {"no state", kHead + trans("T_a_tri"), ": the model holds no state.\r\n"},
        {"no phone", kHead + trans("T_junk") + state("a"), ": no transition macro names a phone.\r\n"},
        {"filler of two states",
         kHead + trans("T_a_tri") + "~h \"filler\"\n<BEGINHMM>\n<NUMSTATES> 4\n<STATE> 2\n" + gauss() + "<ENDHMM>\n",
         " line 12: the model \"filler\" must have one emitting state (<NUMSTATES> 3, then <STATE> 2).\r\n"},
        {"other model with its own data",
         kHead + trans("T_a_tri") + state("a") + "~h \"a\"\n<BEGINHMM>\n<NUMSTATES> 3\n<STATE> 2\n" + gauss(),
         " line 19: the model \"a\" holds state data of its own; only sil, filler, cmfiller2 and sp may.\r\n"},
        {"silence model with data beside a silence macro", kHead + trans("T_sil") + state("sil_s2") + single("sil"),
         " line 19: the model \"sil\" holds state data of its own"},
        // Mixtures.
        {"mixture beyond the count",
         kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 2\n<MIXTURE> 3 0.5\n" + gauss(),
         " line 11: <MIXTURE> 3 is outside 1..2 of state \"m\".\r\n"},
        {"mixture 0", kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 2\n<MIXTURE> 0 0.5\n",
         " line 11: <MIXTURE> 0 is outside 1..2 of state \"m\".\r\n"},
        {"zero weight",
         kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 2\n<MIXTURE> 1 0.0\n",
         " line 11: mixture 1 of state \"m\" has weight 0; weights must be above 0.\r\n"},
        {"no mixtures", kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 0\n",
         " line 10: <NUMMIXES> of state \"m\" must be a number in 1..256.\r\n"},
        {"too many mixtures", kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 300\n",
         " line 10: <NUMMIXES> of state \"m\" must be a number in 1..256.\r\n"},
        {"mixture without its line",
         kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 2\n<MIXTURE> 1 0.5\n" + gauss() + state("n"),
         " line 17: mixture 2 of state \"m\" has no <MIXTURE> line.\r\n"},
        {"mixture without GConst",
         kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n" + values("1") + "<VARIANCE> 16\n" + values("1") + state("n"),
         " line 14: mixture 1 of state \"m\" has no <GCONST> line.\r\n"},
        {"state without mean", kHead + trans("T_a_tri") + "~s \"m\"\n<VARIANCE> 16\n",
         " line 10: state \"m\": <NUMMIXES> or <MEAN> expected.\r\n"},
        {"mixture line not at the start", kHead + trans("T_a_tri") + "~s \"m\"\n<NUMMIXES> 2\n <MIXTURE> 1 0.5\n",
         " line 11: <MIXTURE> must begin its line.\r\n"},
        {"GConst outside a state", kHead + "<GCONST> 1.0\n", " line 4: <GCONST> outside a state.\r\n"},
        // Value lines.
        {"15 means", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
         " line 11: a line of 16 numbers is expected.\r\n"},
        {"17 means", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
         " line 11: a line of 16 numbers is expected.\r\n"},
        {"not a number", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 x\n",
         " line 11: a line of 16 numbers is expected.\r\n"},
        {"infinite mean", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n" + values("inf"),
         " line 11: a line of 16 numbers is expected.\r\n"},
        {"mean vector of 15", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 15\n",
         " line 10: <MEAN> must give the vector size 16.\r\n"},
        {"zero variance", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n" + values("1") + "<VARIANCE> 16\n" + values("0"),
         " line 13: variance 1 is 0; variances must be above 0.\r\n"},
        {"means at the end of the file", kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n",
         ": the file ends before the means.\r\n"},
        // Transition macros.
        {"matrix without a macro", kHead + "<TRANSP> 3\n", " line 4: <TRANSP> follows no transition macro.\r\n"},
        {"macro without a matrix", kHead + "~t \"T_a_tri\"\n" + state("a"),
         " line 5: a transition macro must be followed by a \"<TRANSP> N\" line.\r\n"},
        {"matrix of size 0", kHead + "~t \"T_a_tri\"\n<TRANSP> 0\n", " line 5: the <TRANSP> size must be a number in 1..64.\r\n"},
        {"matrix of size 65", kHead + "~t \"T_a_tri\"\n<TRANSP> 65\n", " line 5: the <TRANSP> size must be a number in 1..64.\r\n"},
        {"short matrix row", kHead + "~t \"T_a_tri\"\n<TRANSP> 2\n 0.5\n 0.5 0.5\n",
         " line 6: a transition row of 2 numbers is expected.\r\n"},
        {"macro without quotes", kHead + "~t T_a_tri\n", " line 4: a transition macro name in double quotes is expected.\r\n"},
    };
    for (const RejectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        env.UseModel(c.text, "");
        FloatHMMSet set;
        // EXPECT and not ASSERT, so that one failing case does not hide the ones after it;
        // SCOPED_TRACE adds the name of the case to the report.
        EXPECT_EQ(ReadHMMSetFromTxtFile(env.Path("MODELS.final").c_str(), &set, env.build.dGarbagePunishFactor), 0);
        // Only a part of the text is compared, because the full message includes the path of the
        // test's own directory, and some cases give just the start of a long message.
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
    }
}

// A file that cannot be opened has its own message, without the "Error:" prefix and with bare LF
// line ends, so it is compared in full.
TEST(ReadHMMSetFromTxtFile, MissingFile)
{
    ModelTestEnv env;
    FloatHMMSet set;
    EXPECT_EQ(ReadHMMSetFromTxtFile(env.Path("none").c_str(), &set, env.build.dGarbagePunishFactor), 0);
    EXPECT_EQ(env.Console(), "Open File " + env.Path("none") + " Fail!\nError occured!\n");
}

TEST(ReadHMMSetFromTxtFile, LongLinesAreReadWhole)
{
    // Value lines of more than 1023 characters: 16 numbers with long mantissas.
    std::string longValues;
    // Each number takes 84 characters, which makes a line of 1344. A reader that took at most 1023
    // characters at a time would see fewer than 16 numbers and refuse the line.
    for (int d = 0; d < 16; d++) longValues += " 1.0" + std::string(80, '0');
    ModelTestEnv env;
    env.UseModel(kHead + trans("T_a_tri") + "~s \"m\"\n<MEAN> 16\n" + longValues + "\n<VARIANCE> 16\n" + values("0.5") +
                     "<GCONST> 20\n",
                 "");
    FloatHMMSet set;
    ASSERT_EQ(ReadHMMSetFromTxtFile(env.Path("MODELS.final").c_str(), &set, env.build.dGarbagePunishFactor), -1) << env.Console();
    // The last dimension is checked because its number stands at the far end of the long line.
    EXPECT_EQ(set.states[0].gauss[0].fMean[15], 1.0f);
}

struct SortCase {
    const char* name;
    std::string text;
    const char* message;
};

// Names must be unique: two of one name would leave the order, and with it
// the pool layout, undefined.
TEST(ReadFloatModel, RejectsDuplicateNames)
{
    // Names are compared after renaming, so files without a repeated name can clash as well:
    // "filler" and "cmfiller2" both become "~~Newfiller", and "T_sil" and "T_sil_mono" both name
    // the phone "~sil".
    static const SortCase kCases[] = {
        {"two states", kHead + trans("T_a_tri") + state("a") + state("a"), ": two states are named \"a\".\r\n"},
        {"two fillers", kHead + trans("T_a_tri") + state("a") + single("filler") + single("cmfiller2"),
         ": two states are named \"~~Newfiller\".\r\n"},
        {"two silence phones", kHead + trans("T_sil") + trans("T_sil_mono") + state("a"),
         ": two phones are named \"~sil\".\r\n"},
        {"two phones", kHead + trans("T_a_tri") + trans("T_amodel") + trans("T_a_tri") + state("a"),
         ": two phones are named \"a\".\r\n"},
    };
    for (const SortCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        env.UseModel(c.text, "");
        FloatHMMSet set;
        FixedHMMSet fixed;
        QuantShift quant;
        ModelNames names;
        // Goes through ReadFloatModel and not the bare reader, since the check belongs to the
        // wider sequence of reading, sorting and converting.
        EXPECT_EQ(ReadFloatModel(env.Path("MODELS.final").c_str(), &set, &fixed, &quant, &names, 0, env.build), 0);
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
    }
}

// States sort by byte value: capitals before small letters, and "~" after both, so each further
// "~" moves a name closer to the end. That gives the order BuildGaussPool demands: ordinary,
// silence, "~~Newfiller", tag fillers. Phones follow the same rule with one exception: "~sil" goes
// first and gets index 0, while "~zzfiller" stays last.
TEST(SortModelNames, SilenceFirstSpecialStatesLast)
{
    FloatHMMSet set;
    // Only names are set, so dump prints 0 for every mixture count.
    for (const char* s : {"~~~M_Child_filler", "~sil", "b_s2", "~~Newfiller", "~garbage_1", "A_s2", "~~~Cn_Adult_filler"})
        strcpy(set.states.emplace_back().szName, s);
    for (const char* m : {"garbage", "~zzfiller", "Cn_a", "~sil", "Cn_A", "En_aa"}) strcpy(set.monoHMMs.emplace_back().szName, m);
    SortModelNames(&set);
    EXPECT_EQ(dump(set), "states: A_s2/0 b_s2/0 ~garbage_1/0 ~sil/0 ~~Newfiller/0 ~~~Cn_Adult_filler/0 ~~~M_Child_filler/0; "
                         "phones: ~sil Cn_A Cn_a En_aa garbage ~zzfiller");
}

} // namespace
