#include "resforge/modelprocess/modelprocess.h"

#include "platform/codepage.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/fuzzyphone.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/stages.h"
#include "support/checksum16ref.h"
#include "support/dtreewalk.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

const std::string kTinyDir = std::string(VQ_SOURCE_DIR) + "/examples/tiny";
const std::string kGenerator = std::string(VQ_SOURCE_DIR) + "/tools/genmodel.py";

void put16(std::vector<u8>* p, int v)
{
    p->push_back(static_cast<u8>(v & 0xFF));
    p->push_back(static_cast<u8>((v >> 8) & 0xFF));
}

void put32(std::vector<u8>* p, u32 v)
{
    put16(p, static_cast<int>(v & 0xFFFF));
    put16(p, static_cast<int>(v >> 16));
}

// One pool record of the tiny model: every dimension but 7 holds one packed
// word, dimension 7 (scale 0.1 instead of 0.125) another.
struct TinyGauss {
    const char* state;
    int nGConst;
    int nWord;    // dimensions 0-6 and 8-15
    int nWord7;   // dimension 7
};

// Worked out from the tiny model's numbers (tools/genmodel.py, TINY):
// largest |mean| is 2.0 in every dimension, so the scale is 1 / (4 * 2) =
// 0.125 and for dimension 7 1 / (5 * 2) = 0.1. Q6 mean = mean * scale * 64,
// halves away from zero; the word is Q6 mean * 32 + variance index.
// Variance 0.5: x = 0.5 * 0.125^2 = 0.0078125, ln x * -2.854596 = 13.85 -> k 13,
//   levels 0.673 and 0.474 (unscaled): 0.474 is nearer -> index 14;
//   dimension 7: x = 0.005, 15.12 -> k 15, levels 0.522 and 0.368 -> index 15.
// Variance 0.66 -> index 13 (0.673 nearer); dimension 7: k 14, levels 0.741
//   and 0.522 -> index 14.
// Variance 50: x = 0.78, k 0, levels 64 and 45.09 -> index 1; dimension 7:
//   x = 0.5, k 1, levels 70.4 and 49.6 -> index 2.
// GConst term: (2 * ln w - GConst) * 256 - 0.5, truncated: weight 1, GConst 20
//   gives -5120; weight 0.5, GConst 30 gives (-1.386294 - 30) * 256 - 0.5 -> -8035.
const TinyGauss kTinyPool[] = {
    {"Cn_a_s2_1", -5120, 8 * 32 + 14, 6 * 32 + 15},        // mean 1.0: 8, dim 7: 6.4 -> 6
    {"Cn_a_s2_2", -5120, 16 * 32 + 13, 13 * 32 + 14},      // mean 2.0, var 0.66: 16, dim 7: 12.8 -> 13
    {"Cn_a_s3_1", -5120, 4 * 32 + 1, 3 * 32 + 2},          // mean 0.5, var 50: 4, dim 7: 3.2 -> 3
    {"Cn_a_s3_2", -5120, -4 * 32 + 14, -3 * 32 + 15},      // mean -0.5: -4, dim 7: -3.2 -> -3
    {"Cn_a_s3_3", -5120, 2 * 32 + 14, 2 * 32 + 15},        // mean 0.25: 2, dim 7: 1.6 -> 2
    {"~garbage_s2_1", -5120, -8 * 32 + 14, -6 * 32 + 15},  // mean -1.0
    {"~sil", -8035, 0 * 32 + 14, 0 * 32 + 15},             // mixture 1: mean 0.0
    {"~sil", -8035, -16 * 32 + 14, -13 * 32 + 15},         // mixture 2: mean -2.0, dim 7: -12.8 -> -13
    {"~~Newfiller", -5120, 6 * 32 + 14, 5 * 32 + 15},      // mean 0.75: 6, dim 7: 4.8 -> 5
    {"~~~Cn_Adult_filler", -5120, 12 * 32 + 14, 10 * 32 + 15}, // mean 1.5: 12, dim 7: 9.6 -> 10
    {"~~~En_Child_filler", -5120, -12 * 32 + 14, -10 * 32 + 15}, // mean -1.5
};

std::vector<u8> tinyPoolBytes()
{
    std::vector<u8> pool;
    for (const TinyGauss& g : kTinyPool) {
        put16(&pool, g.nGConst);
        for (int d = 0; d < 16; d++) put16(&pool, d == 7 ? g.nWord7 : g.nWord);
    }
    return pool;
}

std::vector<u8> tinyImageBytes()
{
    std::vector<u8> h;
    put32(&h, 0);            // 0 checksum sum, filled below
    put32(&h, 0);            // 4 checksum count, filled below
    put32(&h, 0x20110107);   // 8 magic
    put32(&h, 116);          // 12 pool
    put32(&h, 320);          // 16 silence: 116 + 34 * 1 mixture * 6 states before it
    put32(&h, 388);          // 20 ~~Newfiller: 320 + 34 * 2 silence mixtures
    put32(&h, 422);          // 24 tag fillers: 388 + 34 * 1
    put32(&h, 2);            // 28 tag fillers
    put32(&h, 1);            // 32 mixtures per tag filler
    put32(&h, 2);            // 36 silence mixtures
    put32(&h, 1);            // 40 ~~Newfiller mixtures
    put32(&h, 1);            // 44 mixtures per ordinary state
    put32(&h, 10);           // 48 states
    // 52 multipliers: 0.125 * 2^18 = 32768 (0x8000) for dimensions 0-6;
    // 0.1 * 2^18 = 26214.4 -> 26214 for dimension 7; 0.0125 * 2^21 = 26214.4 -> 26214 for 8-15.
    for (int d = 0; d < 16; d++) put16(&h, d < 7 ? 32768 : 26214);
    // 84 shifts: 2^19 * 0.125 is the first product above 32768 -> 18; group 1
    // (scale / 10 = 0.0125): 2^22 * 0.0125 -> 21; dimension 7 (0.1) also 18.
    for (int d = 0; d < 16; d++) put16(&h, d < 8 ? 18 : 21);
    EXPECT_EQ(h.size(), 116u);
    std::vector<u8> pool = tinyPoolBytes();
    h.insert(h.end(), pool.begin(), pool.end());
    Checksum16Ref sum;
    sum.Add(h, 8, h.size());
    EXPECT_EQ(sum.nCount, 54u + 187u);   // (116 - 8) / 2 header words, 374 / 2 pool words
    for (int i = 0; i < 4; i++) {
        h[i] = static_cast<u8>(sum.nSum >> (8 * i));
        h[4 + i] = static_cast<u8>(sum.nCount >> (8 * i));
    }
    return h;
}

std::vector<u8> tinyDTreeBytes()
{
    std::vector<u8> t;
    put32(&t, 0);
    put32(&t, 0);            // 0 unused
    put32(&t, 1056);         // 8 nodes
    put32(&t, 1056 + 6 * 4); // 12 bitmaps: 4 nodes
    put32(&t, 4);            // 16 nodes: 3 roots and node -1 of Cn_a[3]
    put32(&t, 6);            // 20 questions
    // 24 root starts, phones ~sil, Cn_a, garbage, ~zzfiller: garbage[2] is
    // tree 0, Cn_a[2] and Cn_a[3] are trees 1 and 2.
    const int roots[180] = {0, 1, 0, 0};
    for (int r : roots) put16(&t, r);
    const int counts[180] = {0, 2, 1, 0};   // 384 trees per phone
    for (int c : counts) put16(&t, c);
    // 744 map 1 of a Chinese-only model (Cn_a only): ids 0-80 as the mixed
    // model, 81-127 give 0, 128 gives 67.
    const int map1Chinese[81] = {
        0,  65, 13, 48, 37, 46, 64, 66, 14, 49, 47, 12, 45, 21, 15, 50, 22, 38, 23, 40, 41, 39, 7,  42, 59, 16, 24,
        51, 60, 8,  17, 56, 11, 44, 36, 29, 62, 20, 9,  26, 54, 61, 18, 33, 57, 63, 10, 27, 55, 19, 34, 43, 35, 58,
        30, 31, 25, 28, 52, 53, 16, 21, 21, 21, 36, 11, 7,  28, 28, 29, 36, 36, 42, 44, 51, 51, 51, 51, 60, 62, 25};
    for (int id = 0; id < 129; id++) t.push_back(static_cast<u8>(id <= 80 ? map1Chinese[id] : id == 128 ? 67 : 0));
    // 873 map 2: 7-11 -> 1, 16-20 -> 2, 24-36 -> 3, 42-44 -> 4, 51-59 -> 5, 60-63 -> 6.
    for (int p = 0; p < 180; p++)
        t.push_back(static_cast<u8>(p >= 7 && p <= 11    ? 1
                                    : p >= 16 && p <= 20 ? 2
                                    : p >= 24 && p <= 36 ? 3
                                    : p >= 42 && p <= 44 ? 4
                                    : p >= 51 && p <= 59 ? 5
                                    : p >= 60 && p <= 63 ? 6
                                                         : 0));
    t.insert(t.end(), 3, 0);   // 1053 padding
    EXPECT_EQ(t.size(), 1056u);
    // Nodes. Sorted states: 0 Cn_a_s2_1, 1 Cn_a_s2_2, 2 Cn_a_s3_1, 3 Cn_a_s3_2,
    // 4 Cn_a_s3_3, 5 ~garbage_s2_1. Questions: 0 L_sil, 1 R_sil, 2 L_Cn_a,
    // 3 R_Cn_a, 4 L_garbage, 5 R_garbage.
    put16(&t, 0), put16(&t, 5), put16(&t, 5);             // garbage[2]: a leaf, state 5 twice
    put16(&t, 2), put16(&t, 0), put16(&t, 1);             // Cn_a[2]: R_sil (1 + 1), no 0, yes 1
    put16(&t, 0x8003), put16(&t, 2), put16(&t, -3);       // Cn_a[3]: L_Cn_a (2 + 1, left), no 2, yes node 3
    put16(&t, 4), put16(&t, 3), put16(&t, 4);             // node -1 of Cn_a[3]: R_Cn_a, no 3, yes 4
    // Bitmaps: ~sil is phone 0 (bit 0), Cn_a 1 (bit 1), garbage 2 (bit 2).
    const u8 first[6] = {0x01, 0x01, 0x02, 0x02, 0x04, 0x04};
    for (u8 b : first) {
        t.push_back(b);
        t.insert(t.end(), 22, 0);
    }
    EXPECT_EQ(t.size(), 1218u);   // 1056 + 6 * 4 + 23 * 6
    return t;
}

std::vector<u8> fixModelBytes(const BuildRecord& b) { return std::vector<u8>(b.pFixModel, b.pFixModel + b.nFixModelSize); }
std::vector<u8> dtreeBytes(const BuildRecord& b) { return std::vector<u8>(b.pDTree, b.pDTree + b.nDTreeSize); }

TEST(ModelStage, TinyModelGivesHandWorkedImages)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();

    EXPECT_EQ(fixModelBytes(env.build), tinyImageBytes());
    EXPECT_EQ(env.build.nFixModelSize, 490u);   // 116 + 11 mixtures * 34
    EXPECT_EQ(dtreeBytes(env.build), tinyDTreeBytes());
    EXPECT_EQ(env.build.nSilStateId, 6);
    EXPECT_EQ(env.build.nModelType, 2);
    EXPECT_NE(env.Console().find("\r\n----当前模型为纯中文模型----!\r\n"), std::string::npos);
    EXPECT_NEAR(env.build.pModel->quant.fVarCoefbOrigin, -5.850914f, 1e-5f);   // 31 / ln(0.5 * 0.1^2)

    ASSERT_EQ(env.build.nModelStateNum, 10u);
    EXPECT_STREQ(env.build.ppModelStateName[0], "Cn_a_s2_1");
    EXPECT_STREQ(env.build.ppModelStateName[9], "~~~En_Child_filler");
    EXPECT_EQ(env.build.pModel->names.nStateNameNum, 10u);   // the last two states are tag fillers
    EXPECT_EQ(env.build.nGarbagePhoneId, 2u);

    for (const char* log : {"StateName.log", "MonoHMMName.log", "RootName.log", "QuesName.log", "GaussInfo.log",
                            "ModelInfo.Log", "MeanVarTab.log", "ESSearchConst.log"})
        EXPECT_TRUE(ModelTestEnv::Exists(env.LogPath(log))) << log;
}

TEST(ModelStage, TinyTreeWalks)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
    struct Case {
        const char* name;
        unsigned nPhone, nLeft, nRight;
        std::vector<int> states;
    };
    // Cn_a[2] asks R_sil: right ~sil -> Cn_a_s2_2 (1), else Cn_a_s2_1 (0).
    // Cn_a[3] asks L_Cn_a: left Cn_a -> node -1 asking R_Cn_a (Cn_a_s3_3 4 / Cn_a_s3_2 3), else Cn_a_s3_1 (2).
    static const Case kCases[] = {
        {"alone", 1, 0, 0, {1, 2}},
        {"after Cn_a before garbage", 1, 1, 2, {0, 3}},
        {"between Cn_a", 1, 1, 1, {0, 4}},
        {"garbage", 2, 0, 0, {5}},
        {"silence has no trees", 0, 1, 1, {}},
    };
    std::vector<u8> image = dtreeBytes(env.build);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> states;
        std::string error;
        ASSERT_TRUE(WalkDTree(image, c.nPhone, c.nLeft, c.nRight, &states, &error)) << error;
        EXPECT_EQ(states, c.states);
    }
}

TEST(ModelStage, DictionaryKeepsDefaultModelType)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    strcpy(env.build.szDictFile, "dict.txt");
    ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
    EXPECT_EQ(env.build.nModelType, 1);
    EXPECT_EQ(env.Console().find("当前模型"), std::string::npos);
}

// The default cluster count, 200, cannot be made of the tiny model's five
// ordinary states: the stage stops before the long distance matrix.
TEST(ModelStage, VoiceTagsWithTooManyClustersAreRefusedPlainly)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    EXPECT_EQ(RunModelStage(&env.build, 1), 0);
    EXPECT_NE(env.Console().find("Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 200;"), std::string::npos);
    EXPECT_EQ(env.Console().find("CalDisBetweenState"), std::string::npos);
    EXPECT_EQ(env.build.pFixModel, nullptr);
}

TEST(ModelStage, RunsTwiceInOneProcess)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    ASSERT_EQ(RunModelStage(&env.build, 0), -1);
    ASSERT_EQ(RunModelStage(&env.build, 0), -1);
    EXPECT_EQ(fixModelBytes(env.build), tinyImageBytes());
    EXPECT_EQ(dtreeBytes(env.build), tinyDTreeBytes());
}

int runGenerator(const std::string& args)
{
    const std::string cmd = "python3 '" + kGenerator + "' " + args;
    return std::system(cmd.c_str());
}

TEST(ModelGenerator, ReproducesTheTinyExample)
{
    ModelTestEnv env;
    ASSERT_EQ(runGenerator("--tiny '" + env.Path("tiny") + "'"), 0);
    for (const char* name : {"MODELS.final", "TREE.final"}) {
        SCOPED_TRACE(name);
        std::string generated = ModelTestEnv::ReadFile(env.Path("tiny/") + name);
        EXPECT_FALSE(generated.empty());
        EXPECT_EQ(generated, ModelTestEnv::ReadFile(kTinyDir + "/" + name));
    }
    // The same from the description the generator prints.
    ASSERT_EQ(runGenerator("--show tiny > '" + env.Path("tiny.json") + "'"), 0);
    ASSERT_EQ(runGenerator("--desc '" + env.Path("tiny.json") + "' '" + env.Path("desc") + "'"), 0);
    EXPECT_EQ(ModelTestEnv::ReadFile(env.Path("desc/MODELS.final")), ModelTestEnv::ReadFile(kTinyDir + "/MODELS.final"));
    EXPECT_EQ(ModelTestEnv::ReadFile(env.Path("desc/TREE.final")), ModelTestEnv::ReadFile(kTinyDir + "/TREE.final"));
}

TEST(ModelGenerator, RefusesABadDescription)
{
    ModelTestEnv env;
    env.WriteFile(env.Path("bad.json"), R"({"phones": ["Cn_a", "Cn_a"]})");
    EXPECT_NE(runGenerator("--desc '" + env.Path("bad.json") + "' '" + env.Path("out") + "' 2>/dev/null"), 0);
    EXPECT_FALSE(ModelTestEnv::Exists(env.Path("out/MODELS.final")));
}

// Splits UTF-8 text into the blank-separated tokens of each line.
std::vector<std::vector<std::string>> tokenLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        std::string w;
        while (words >> w) tokens.push_back(w);
        if (!tokens.empty()) lines.push_back(tokens);
    }
    return lines;
}

i32 phoneIndex(const BuildRecord& build, const std::string& name)
{
    for (u32 i = 0; i < build.nMonoHMMNum; i++)
        if (name == build.ppMonoHMMName[i]) return static_cast<i32>(i);
    return -1;
}

class FullModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(runGenerator("--full '" + env.Path("full") + "'"), 0);
        env.UseModelDir(env.Path("full"));
        ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
        image = dtreeBytes(env.build);
    }

    // Every state of every phone in the sequence, walked with its neighbours
    // (0, the silence phone, at the edges), must be an ordinary tied state.
    void expectStates(const std::vector<unsigned>& phones)
    {
        for (size_t k = 0; k < phones.size(); k++) {
            const unsigned nLeft = k > 0 ? phones[k - 1] : 0;
            const unsigned nRight = k + 1 < phones.size() ? phones[k + 1] : 0;
            std::vector<int> states;
            std::string error;
            ASSERT_TRUE(WalkDTree(image, phones[k], nLeft, nRight, &states, &error)) << error;
            EXPECT_EQ(states.size(), 3u) << env.build.ppMonoHMMName[phones[k]];
            for (int s : states) {
                EXPECT_GE(s, 0);
                EXPECT_LT(s, env.build.nSilStateId) << env.build.ppMonoHMMName[phones[k]];
            }
        }
    }

    ModelTestEnv env;
    std::vector<u8> image;
};

TEST_F(FullModel, PassesTheStageAsAMixedModel)
{
    EXPECT_EQ(env.build.nModelType, 1);
    EXPECT_NE(env.Console().find("中英文模型"), std::string::npos);
    EXPECT_EQ(env.build.nMonoHMMNum, 113u);
    EXPECT_EQ(env.build.nGarbagePhoneId, 111u);
    // The header's special blocks: 8 tag fillers of 1 mixture after silence
    // and ~~Newfiller of 2 mixtures each.
    const u32 nStates = static_cast<u32>(env.build.pFixModel[48] | (env.build.pFixModel[49] << 8));
    EXPECT_EQ(env.build.nSilStateId, nStates - 10);
}

TEST_F(FullModel, PhoneMapsPointAtTheRightPhones)
{
    struct Case {
        unsigned nFrontId;
        const char* phone;
    };
    // Front-end ids: 1 z, 2 c, 22 a, 48 uang, 81 English s, 127 uw, 128 garbage.
    static const Case kCases[] = {{0, "~sil"},    {1, "Cn_z"},    {2, "Cn_c"},    {22, "Cn_a"},
                                  {48, "Cn_uang"}, {81, "En_s"},  {127, "En_uw"}, {128, "garbage"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.phone);
        const unsigned p = DTreeMap1(image, c.nFrontId);
        ASSERT_LT(p, env.build.nMonoHMMNum);
        EXPECT_STREQ(env.build.ppMonoHMMName[p], c.phone);
    }
    // No-initial units in front of the a, e, i, o, u and v finals.
    EXPECT_STREQ(env.build.ppMonoHMMName[DTreeMap2(image, 7)], "Cn_A");     // before Cn_a
    EXPECT_STREQ(env.build.ppMonoHMMName[DTreeMap2(image, 63)], "Cn_V");    // before Cn_vn
}

TEST_F(FullModel, EveryFrontEndPhoneWalksToTiedStates)
{
    for (unsigned id = 1; id <= 128; id++) {
        SCOPED_TRACE(id);
        const unsigned p = DTreeMap1(image, id);
        ASSERT_LT(p, env.build.nMonoHMMNum);
        expectStates({p});
        expectStates({DTreeMap1(image, 22), p, DTreeMap1(image, 81)});
        if (const unsigned z = DTreeMap2(image, p)) expectStates({z, p});
    }
}

// The dictionary format of examples/: UTF-16LE with a byte-order mark, a word
// and its phone names a line. Both the fixture and the sample's dictionary
// name only phones of the full model, and every word walks to tied states.
TEST_F(FullModel, LoadsADictionaryOfItsPhoneNames)
{
    for (const char* szDict : {"/tests/data/modelprocess/fulldict.txt", "/examples/dict.txt"}) {
        SCOPED_TRACE(szDict);
        const std::string text = ModelTestEnv::ReadWideFile(std::string(VQ_SOURCE_DIR) + szDict);
        auto lines = tokenLines(text);
        ASSERT_GE(lines.size(), 9u);
        for (const auto& tokens : lines) {
            SCOPED_TRACE(tokens[0]);
            ASSERT_GE(tokens.size(), 2u);
            std::vector<unsigned> phones;
            for (size_t i = 1; i < tokens.size(); i++) {
                i32 p = phoneIndex(env.build, tokens[i]);
                ASSERT_GE(p, 1) << tokens[i];
                phones.push_back(static_cast<unsigned>(p));
            }
            expectStates(phones);
        }
    }
}

TEST_F(FullModel, FuzzyPhoneTableFindsEveryPartner)
{
    DTInfo info;
    ASSERT_EQ(BuildFuzzyPhoneTable(env.build.pModel->names, &info, env.build.szOutputDir), -1) << env.Console();
    ASSERT_EQ(info.fuzzyPhone.size(), env.build.nMonoHMMNum);
    for (const FuzzyPhonePair& pair : kFuzzyPhonePairs) {
        SCOPED_TRACE(pair.szName);
        const i32 p = phoneIndex(env.build, pair.szName);
        ASSERT_GE(p, 0);
        EXPECT_STREQ(env.build.ppMonoHMMName[info.fuzzyPhone[static_cast<size_t>(p)]], pair.szPartner);
    }
    EXPECT_EQ(info.fuzzyPhone[static_cast<size_t>(phoneIndex(env.build, "Cn_uo"))], 0);
    EXPECT_TRUE(ModelTestEnv::Exists(env.Path("EsMHTable.log")));
}

// Edits of the tiny example that each break one rule.
std::string tinyFile(const char* name) { return ModelTestEnv::ReadFile(kTinyDir + "/" + name); }

void replaceOnce(std::string* pText, const std::string& from, const std::string& to)
{
    size_t at = pText->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    pText->replace(at, from.size(), to);
}

// Removes from the line that starts with begin up to and including the line
// that contains end.
void eraseBlock(std::string* pText, const std::string& begin, const std::string& end)
{
    size_t a = pText->find(begin);
    ASSERT_NE(a, std::string::npos) << begin;
    size_t e = pText->find(end, a);
    ASSERT_NE(e, std::string::npos) << end;
    e = pText->find('\n', e);
    pText->erase(a, e + 1 - a);
}

std::string values16(const char* v)
{
    std::string line;
    for (int d = 0; d < 16; d++) line += std::string(" ") + v;
    return line + "\n";
}

struct BrokenCase {
    const char* name;
    std::function<void(std::string* pModel, std::string* pTree)> edit;
    const char* message;
};

const std::string kLongName = "Cn_a_s3_3" + std::string(31, 'x');   // 40 characters

static const BrokenCase kBroken[] = {
    {"missing stream line", [](std::string* m, std::string*) { replaceOnce(m, "<STREAMINFO> 1 16\n", ""); },
     "no \"<STREAMINFO> 1 16\" line before the first model definition"},
    {"39 dimensions", [](std::string* m, std::string*) { replaceOnce(m, "<STREAMINFO> 1 16", "<STREAMINFO> 1 39"); },
     "!!!Error:该打包工具只支持16维模型,不支持39维模型输入,请确认!!!.\r\n"},
    {"no filler", [](std::string* m, std::string*) { eraseBlock(m, "~h \"filler\"", "<ENDHMM>"); },
     "Error:浮点模型里缺少filler模型,请检查.\r\n"},
    {"no tag filler",
     [](std::string* m, std::string*) {
         eraseBlock(m, "~s \"En_Child_filler\"", "<GCONST>");
         eraseBlock(m, "~s \"cn_adult_filler\"", "<GCONST>");
     },
     "Error:浮点模型里缺少filler模型,请检查.\r\n"},
    {"no silence", [](std::string* m, std::string*) { eraseBlock(m, "~h \"sil\"", "<ENDHMM>"); },
     "Error:the model has no silence state"},
    {"mixed mixture counts",
     [](std::string* m, std::string*) {
         replaceOnce(m, "~s \"Cn_a_s3_3\"\n<MEAN> 16\n",
                     "~s \"Cn_a_s3_3\"\n<NUMMIXES> 2\n<MIXTURE> 1 5.000000e-01\n<MEAN> 16\n");
         replaceOnce(m, "<GCONST> 2.000000e+01\n~s \"En_Child_filler\"",
                     "<GCONST> 2.000000e+01\n<MIXTURE> 2 5.000000e-01\n<MEAN> 16\n" + values16("1.0") +
                         "<VARIANCE> 16\n" + values16("0.5") + "<GCONST> 2.000000e+01\n~s \"En_Child_filler\"");
     },
     "Error:state \"Cn_a_s3_3\" has 2 mixtures, but \"Cn_a_s2_1\" has 1; all ordinary states must have the same count."},
    {"state name of 40 characters",
     [](std::string* m, std::string* t) {
         replaceOnce(m, "\"Cn_a_s3_3\"", "\"" + kLongName + "\"");
         replaceOnce(t, "\"Cn_a_s3_3\"", "\"" + kLongName + "\"");
     },
     "has 40 characters; state names must be shorter than 40."},
    {"unknown question", [](std::string*, std::string* t) { replaceOnce(t, "'R_Cn_a'   \"Cn_a_s3_2\"", "'R_Cn_b'   \"Cn_a_s3_2\""); },
     "TREE.final line 19: unknown question \"R_Cn_b\".\r\n"},
    {"tree for an unknown phone", [](std::string*, std::string* t) { *t += "\nCn_b[2]\n   \"Cn_a_s2_1\"\n"; },
     "TREE.final line 22: the tree \"Cn_b[2]\" is for the unknown phone \"Cn_b\".\r\n"},
    {"unknown leaf state", [](std::string*, std::string* t) { replaceOnce(t, "\"Cn_a_s3_2\"", "\"Cn_a_s3_9\""); },
     "TREE.final line 19: unknown state \"Cn_a_s3_9\".\r\n"},
    {"unknown single-leaf state", [](std::string*, std::string* t) { replaceOnce(t, "\"garbage_s2_1\"", "\"garbage_s2_9\""); },
     "TREE.final line 9: unknown state \"~garbage_s2_9\".\r\n"},
    {"missing closing brace", [](std::string*, std::string* t) { t->erase(t->rfind('}')); },
     "the tree \"Cn_a[3]\" has no closing }"},
    {"node that does not exist", [](std::string*, std::string* t) { replaceOnce(t, "\"Cn_a_s3_1\"   -1", "\"Cn_a_s3_1\"   -2"); },
     "the tree \"Cn_a[3]\" refers to node -2, which it does not have"},
    {"trees of a phone apart",
     [](std::string*, std::string* t) {
         replaceOnce(t, "garbage[2]\n   \"garbage_s2_1\"\n\n", "");
         replaceOnce(t, "Cn_a[3]", "garbage[2]\n   \"garbage_s2_1\"\n\nCn_a[3]");
     },
     "the trees of phone \"Cn_a\" must follow each other in state order; \"Cn_a[3]\" does not"},
    {"variance above the scale", [](std::string* m, std::string*) { replaceOnce(m, " 5.000000e+01", " 5.000000e+03"); },
     "Error:the variance 5000 of state \"Cn_a_s3_1\", mixture 1, dimension 1 lies outside the variance scale"},
    {"variance below the scale",
     [](std::string* m, std::string*) {
         replaceOnce(m, "~s \"Cn_a_s3_2\"\n<MEAN> 16\n" + values16("-5.000000e-01") + "<VARIANCE> 16\n 5.000000e-01",
                     "~s \"Cn_a_s3_2\"\n<MEAN> 16\n" + values16("-5.000000e-01") + "<VARIANCE> 16\n 1.000000e-05");
     },
     "Error:the variance 1e-05 of state \"Cn_a_s3_2\", mixture 1, dimension 1 lies outside the variance scale (index 44"},
    {"no tree file", [](std::string*, std::string* t) { t->clear(); }, "TREE.final holds no decision tree.\r\n"},
    {"GConst not above 0", [](std::string* m, std::string*) { replaceOnce(m, "<GCONST> 2.000000e+01\n~s \"Cn_a_s2_1\"", "<GCONST> -1.0\n~s \"Cn_a_s2_1\""); },
     "Error:mixture 1 of state \"~garbage_s2_1\" has GConst -1; GConst must be above 0.\r\n"},
};

TEST(ModelStage, BrokenVariantsFailWithTheirOwnMessage)
{
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.name);
        std::string model = tinyFile("MODELS.final");
        std::string tree = tinyFile("TREE.final");
        c.edit(&model, &tree);
        ModelTestEnv env;
        env.UseModel(model, tree);
        EXPECT_EQ(RunModelStage(&env.build, 0), 0);
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
    }
}

TEST(ModelStage, MissingModelFile)
{
    ModelTestEnv env;
    env.UseModelDir(env.Path("nowhere"));
    EXPECT_EQ(RunModelStage(&env.build, 0), 0);
    EXPECT_EQ(env.Console(), "Open File " + env.Path("nowhere/MODELS.final") + " Fail!\nError occured!\n");
}

TEST(ModelStage, MissingTreeFile)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    strcpy(env.build.szTreeFile, env.Path("TREE.final").c_str());
    EXPECT_EQ(RunModelStage(&env.build, 0), 0);
    EXPECT_NE(env.Console().find("ERROR: Can not Open [" + env.Path("TREE.final") + "]!\n"), std::string::npos);
}

TEST(ModelStage, MeanVarTableLogIsRequired)
{
    ModelTestEnv env;
    env.UseModelDir(kTinyDir);
    // A directory in the way of the log file: it cannot be created.
    ASSERT_EQ(mkdir(env.LogPath("MeanVarTab.log").c_str(), 0777), 0);
    EXPECT_EQ(RunModelStage(&env.build, 0), 0);
    EXPECT_NE(env.Console().find("Error:open file MeanVarTab.log failed!\r\n"), std::string::npos);
}

struct LanguageCase {
    const char* name;
    std::vector<const char*> phones;
    i32 bOk;
    i32 nType;
    const char* message;
};

TEST(DetectModelLanguage, FollowsThePhoneNames)
{
    static const LanguageCase kCases[] = {
        {"mixed", {"~sil", "Cn_a", "En_b"}, -1, 1, "\r\n----当前模型为中英文模型----!\r\n"},
        {"Chinese, any case", {"~sil", "cN_a", "garbage"}, -1, 2, "\r\n----当前模型为纯中文模型----!\r\n"},
        {"English", {"~sil", "EN_aa"}, -1, 3, "\r\n----当前模型为纯英文模型----!\r\n"},
        {"neither", {"~sil", "a", "b"}, 0, 7, "Error:TTS目前只支持中文和英文，其他语种请输入大词典.\r\n"},
    };
    for (const LanguageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        FloatHMMSet set;
        for (const char* p : c.phones) strcpy(set.monoHMMs.emplace_back().szName, p);
        i32 nType = 7;
        EXPECT_EQ(DetectModelLanguage(&set, env.build, &nType), c.bOk);
        EXPECT_EQ(nType, c.nType);
        EXPECT_EQ(env.Console(), c.message);
    }
}

TEST(DetectModelLanguage, SkippedForWholeWordModels)
{
    ModelTestEnv env;
    env.build.bWordModel = 1;
    FloatHMMSet set;
    strcpy(set.monoHMMs.emplace_back().szName, "word");
    i32 nType = 1;
    EXPECT_EQ(DetectModelLanguage(&set, env.build, &nType), -1);
    EXPECT_EQ(nType, 1);
    EXPECT_EQ(env.Console(), "");
}

} // namespace
