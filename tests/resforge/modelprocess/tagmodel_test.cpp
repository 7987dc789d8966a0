// Voice tags end to end: the model stage with -bVoiceTagEnable on the tiny
// and the full generated model, vqTagModel.vrf against bytes worked out by
// hand, the cluster-count checks, and the driver's run of the tiny example.
#include "resforge/modelprocess/tagmodel.h"

#include "../argv.h"
#include "../consolecapture.h"
#include "data/builtindata.h"
#include "platform/atomicfile.h"
#include "platform/builtinres.h"
#include "resforge/builddriver.h"
#include "resforge/console.h"
#include "resforge/kernelparam.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/lbgcluster.h"
#include "resforge/modelprocess/statedist.h"
#include "resforge/stages.h"
#include "support/bytebuilder.h"
#include "support/checksum16ref.h"
#include "support/modeltestenv.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTinyDir = std::string(VQ_SOURCE_DIR) + "/examples/tiny";
const std::string kTagKp = kTinyDir + "/kp_tag2.txt";

// Kernel parameters of kp_tag2.txt: the defaults with value 4 (the cluster
// count) 2; value 5 = (3200 + 640) / 64 + 32 = 92, value 6 = 3200 / 64 = 50.
const i16 kTagKernelParams[32] = {3200, 150, 64, 640, 2, 92, 50,
                                  249, -1475, -18, -1138, -235, -118, -138, 7349,
                                  395, -677, 869, -736, 724, 125, 460, 8311,
                                  -357, -1860, -314, -1606, -421, -1062, -452, 7147,
                                  2};

// One pool record: the GConst term, the word of every dimension but 7
// (scale 0.125) and the word of dimension 7 (scale 0.1); a word is
// Q6 mean * 32 + variance index, as in the model stage's tests.
struct Rec {
    int nGConst, nWord, nWord7;
};

// The tiny model in two clusters (lbgcluster_test: centres Cn_a_s2_1 and
// Cn_a_s3_3), then the special states.
const Rec kTinyTagPool[] = {
    {-5120, 8 * 32 + 14, 6 * 32 + 15},       // Cn_a_s2_1: mean 1.0 -> 8 (dim 7: 6.4 -> 6), variance 0.5 -> 14 (15)
    {-5120, 2 * 32 + 14, 2 * 32 + 15},       // Cn_a_s3_3: mean 0.25 -> 2 (dim 7: 1.6 -> 2)
    {-8035, 0 * 32 + 14, 0 * 32 + 15},       // ~sil mixture 1: weight 0.5, GConst 30 -> -8035, mean 0
    {-8035, -16 * 32 + 14, -13 * 32 + 15},   // ~sil mixture 2: mean -2.0 -> -16 (dim 7: -12.8 -> -13)
    {-5120, 6 * 32 + 14, 5 * 32 + 15},       // ~~Newfiller: mean 0.75 -> 6 (dim 7: 4.8 -> 5)
    {-5120, 12 * 32 + 14, 10 * 32 + 15},     // ~~~Cn_Adult_filler: mean 1.5 -> 12 (dim 7: 9.6 -> 10)
    {-5120, -12 * 32 + 14, -10 * 32 + 15},   // ~~~En_Child_filler: mean -1.5
};

std::vector<u8> tinyTagModelBytes()
{
    ByteBuilder pool;
    for (const Rec& r : kTinyTagPool) {
        pool.U16Le(static_cast<u16>(r.nGConst));
        for (int d = 0; d < 16; d++) pool.U16Le(static_cast<u16>(d == 7 ? r.nWord7 : r.nWord));
    }
    EXPECT_EQ(pool.Size(), 238u);   // 7 records of 34 bytes

    ByteBuilder f;
    f.U32Le(116);         // 0 header size
    f.U32Le(1016);        // 4 version
    f.U32Le(0);           // 8 checksum sum: not computed
    f.U32Le(0);           // 12 checksum count
    f.U32Le(0x20131230);  // 16 magic
    f.U32Le(58);          // 20 model block at byte 116, in words
    f.U32Le(238);         // 24 model size: the pool alone
    for (i16 v : kTagKernelParams) f.U16Le(static_cast<u16>(v));   // 28 KernelParams
    f.U32Le(1);           // 92 one grammar entry
    f.U32Le(0);           // 96 ID
    f.U32Le(400);         // 100 4000 ms / 10
    f.U32Le(60);          // 104 200 ms / 10 + 40
    f.U32Le(58);          // 108 grammar offset in words
    f.U32Le(0);           // 112 grammar size
    EXPECT_EQ(f.Size(), 116u);
    // FixModelHdr at 116; offsets in words from its start.
    f.U32Le(0);           // 116 checksum sum, patched below
    f.U32Le(0);           // 120 checksum count, patched below
    f.U32Le(0x20130503);  // 124 magic of the voice-tag model
    f.U32Le(58);          // 128 pool: 116 / 2
    f.U32Le(92);          // 132 silence: (116 + 34 * 1 mixture * 2 clusters) / 2 = 184 / 2
    f.U32Le(126);         // 136 ~~Newfiller: (184 + 34 * 2 silence mixtures) / 2 = 252 / 2
    f.U32Le(143);         // 140 tag fillers: (252 + 34) / 2
    f.U32Le(2);           // 144 tag fillers
    f.U32Le(1);           // 148 mixtures per tag filler
    f.U32Le(2);           // 152 silence mixtures
    f.U32Le(1);           // 156 ~~Newfiller mixtures
    f.U32Le(1);           // 160 mixtures per state
    f.U32Le(6);           // 164 states: 2 clusters + silence + ~~Newfiller + 2 tag fillers
    for (int d = 0; d < 16; d++) f.U16Le(d < 7 ? 32768 : 26214);   // 168 scales: 0.125 * 2^18, 0.1 * 2^18, 0.0125 * 2^21
    for (int d = 0; d < 16; d++) f.U16Le(d < 8 ? 18 : 21);         // 200 shifts
    f.Bytes(pool.Data());
    EXPECT_EQ(f.Size(), 470u);
    Checksum16Ref sum;
    sum.Add(f.Data(), 124, 232);
    sum.Add(f.Data(), 232, 470);
    EXPECT_EQ(sum.nCount, 54u + 119u);
    f.PatchU32Le(116, sum.nSum);
    f.PatchU32Le(120, sum.nCount);
    return f.Data();
}

std::vector<u8> fileBytes(const std::string& path)
{
    std::string s = ModelTestEnv::ReadFile(path);
    return std::vector<u8>(s.begin(), s.end());
}

// The model stage leaves vqTagModel.vrf written whole but not in place: the
// resource writer puts it there with vqResource.vrf. Tests of the stage
// alone put it there themselves and read it.
std::vector<u8> committedTagModel(ModelTestEnv& env)
{
    EXPECT_FALSE(ModelTestEnv::Exists(env.Path("vqTagModel.vrf"))) << "in place before the resource";
    EXPECT_NE(env.build.pTagModelOut, nullptr);
    if (env.build.pTagModelOut) env.build.pTagModelOut->Commit();
    return fileBytes(env.Path("vqTagModel.vrf"));
}

// The model stage of one test, with the kernel parameters read from a file.
class TagStage : public ::testing::Test {
protected:
    i32 runTiny(const std::string& kp, i32 nClustersOverride = -1)
    {
        env.UseModelDir(kTinyDir);
        EXPECT_EQ(ReadKernelParamConfig(kp.c_str(), &env.build), -1);
        if (nClustersOverride >= 0) env.build.nTagClusters = nClustersOverride;
        return RunModelStage(&env.build, 1);
    }
    ModelTestEnv env;
};

// The tiny model's divergences: with one mixture, equal GConst and the same
// mean and variance value in every dimension, 8 * (D^2 * vb + vb / va - 1)
// (statedist_test), for means 1, 2, 0.5, -0.5, 0.25 and values 0.5, 0.66,
// 50, 0.5, 0.5.
const double kTinyDivergence[5][5] = {
    {0, 7.84, 892, 9, 2.25},
    {2.060606, 0, 1498.060606, 23.060606, 10.310606},
    {-6.92, 3.9856, 0, -3.92, -7.67},
    {9, 35.56, 1192, 0, 2.25},
    {2.25, 18.73, 817, 2.25, 0},
};

TEST_F(TagStage, TinyModelInTwoClusters)
{
    ASSERT_EQ(runTiny(kTagKp), -1) << env.Console();
    EXPECT_EQ(committedTagModel(env), tinyTagModelBytes());

    std::istringstream dist(ModelTestEnv::ReadFile(env.LogPath("StateDist.log")));
    std::string line;
    for (const char* head : {"<Cluster> 2\r", "<MinNumPerCluster> 1\r", "<InterationTimes> 7\r", "<InputMatrix> 5\r"}) {
        ASSERT_TRUE(std::getline(dist, line));
        EXPECT_EQ(line, head);
    }
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(std::getline(dist, line));
        std::istringstream row(line);
        for (int j = 0; j < 5; j++) {
            double v;
            char comma;
            ASSERT_TRUE(row >> v >> comma) << line;
            EXPECT_NEAR(v, kTinyDivergence[i][j], 1e-3) << i << " -> " << j;
        }
        EXPECT_EQ(line.substr(line.size() - 3), ", \r");
    }
    EXPECT_FALSE(std::getline(dist, line));

    EXPECT_EQ(ModelTestEnv::ReadFile(env.LogPath("StateCluster2.log")),
              AnsiFormat("/* nCluster=2, nInterationTimes=7, nMember=5, nMinNumPerCls=1 */\r\n"
                         "vqConst vqUInt16 g_pnClusterState[2] = {\r\n"
                         " 0, /* Cn_a_s2_1 */\r\n"
                         " 4, /* Cn_a_s3_3 */\r\n"
                         "/* 各个聚类中心的成员，第一个表示成员个数 */\r\n"
                         "类中心0:Cn_a_s2_1\r\n"
                         "类成员数=2, Cn_a_s2_1, Cn_a_s2_2, \r\n\r\n"
                         "类中心1:Cn_a_s3_3\r\n"
                         "类成员数=3, Cn_a_s3_1, Cn_a_s3_2, Cn_a_s3_3, \r\n\r\n"));
    const std::string console = env.Console();
    const size_t nCluster = console.find("\r\nStateCluster.....\r\n");
    const size_t nSuccess = console.find("Get Tag Model Resource Success! \r\n");
    EXPECT_NE(nCluster, std::string::npos) << console;
    EXPECT_NE(nSuccess, std::string::npos) << console;
    EXPECT_LT(nCluster, nSuccess);
    // The build's model image is the whole model, not the tag model.
    EXPECT_EQ(env.build.nFixModelSize, 490u);
}

TEST_F(TagStage, SameTagModelOnEveryRun)
{
    // The clustering starts from the generator's first state each time.
    ASSERT_EQ(runTiny(kTagKp), -1);
    ASSERT_EQ(RunModelStage(&env.build, 1), -1);
    EXPECT_EQ(committedTagModel(env), tinyTagModelBytes());
}

TEST_F(TagStage, WithoutVoiceTagsNothingIsWritten)
{
    env.UseModelDir(kTinyDir);
    ASSERT_EQ(ReadKernelParamConfig(kTagKp.c_str(), &env.build), -1);
    ASSERT_EQ(RunModelStage(&env.build, 0), -1);
    for (const char* name : {"LOG/StateDist.log", "LOG/StateCluster2.log", "vqTagModel.vrf"})
        EXPECT_FALSE(ModelTestEnv::Exists(env.Path(name))) << name;
    EXPECT_EQ(env.Console().find("Get Tag Model Resource Success!"), std::string::npos);
    EXPECT_EQ(env.Console().find("StateCluster....."), std::string::npos);
}

TEST_F(TagStage, CountsOutsideTwoToFiveAreRefused)
{
    struct Case {
        i32 nClusters;
        const char* message;
    };
    static const Case kCases[] = {
        {200, "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 200; the voice-tag clustering makes 2 to 5 clusters, 5 being "
              "the model's ordinary states (all but its garbage, silence and filler states).\r\n"},
        {6, "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 6; the voice-tag clustering makes 2 to 5 clusters"},
        {1, "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 1; the voice-tag clustering makes 2 to 5 clusters"},
        {0, "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 0; the voice-tag clustering makes 2 to 5 clusters"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nClusters);
        ModelTestEnv caseEnv;
        caseEnv.UseModelDir(kTinyDir);
        caseEnv.build.nTagClusters = c.nClusters;
        EXPECT_EQ(RunModelStage(&caseEnv.build, 1), 0);
        EXPECT_NE(caseEnv.Console().find(c.message), std::string::npos) << caseEnv.Console();
        for (const char* name : {"LOG/StateDist.log", "vqTagModel.vrf"})
            EXPECT_FALSE(ModelTestEnv::Exists(caseEnv.Path(name))) << name;
    }
}

// Five clusters of five states: Cn_a_s3_1 (variance value 50, read as a
// precision) diverges less from Cn_a_s3_3 (-7.67) than from itself (0), so
// it never keeps a cluster of its own; the run stops instead of looping.
TEST_F(TagStage, ACountThatCannotBeReachedFailsTheStage)
{
    EXPECT_EQ(runTiny(kTagKp, 5), 0);
    const std::string console = env.Console();
    EXPECT_NE(console.find("Error:the clustering cannot reach 5 clusters: 100 splits in a row"), std::string::npos)
        << console;
    EXPECT_NE(console.find("Cluster failed\r\n"), std::string::npos);
    EXPECT_EQ(console.find("Get Tag Model Resource Success!"), std::string::npos);
    EXPECT_FALSE(ModelTestEnv::Exists(env.Path("vqTagModel.vrf")));
    EXPECT_FALSE(ModelTestEnv::Exists(env.LogPath("StateCluster5.log")));
}

TEST_F(TagStage, FourClustersOfFive)
{
    // Reachable: Cn_a_s3_1 shares the cluster of Cn_a_s3_3.
    ASSERT_EQ(runTiny(kTagKp, 4), -1) << env.Console();
    const std::vector<u8> file = committedTagModel(env);
    // 4 clusters + silence + ~~Newfiller + 2 tag fillers; pool 34 * (4 + 2 + 1 + 2).
    ASSERT_EQ(file.size(), 232u + 306u);
    EXPECT_EQ(file[24] | (file[25] << 8), 306);
    EXPECT_EQ(file[116 + 48], 8);
    EXPECT_EQ(file[116 + 16] | (file[116 + 17] << 8), (116 + 34 * 4) / 2);
}

TEST_F(TagStage, UnwritableTagModelDoesNotStopTheStage)
{
    strcpy(env.build.szOutputDir, env.Path("missing").c_str());
    ASSERT_EQ(runTiny(kTagKp), -1);
    EXPECT_NE(env.Console().find("Can't build \"vqTagModel.vrf\"!\n"), std::string::npos);
    EXPECT_EQ(env.Console().find("Get Tag Model Resource Success!"), std::string::npos);
}

// Three states on a line (means 0, 1 and 3, variance values 1): divergences
// 8 * D^2, that is 8, 72 and 32 both ways. As many clusters as states:
// 41 % 3 = 2, centre 2, farthest 0, item 1 joins 0 (8 < 32); the next split
// of {0, 1}, 18467 % 2 = 1, gives centre 1 and the new cluster 0.
TEST(StateCluster, AsManyClustersAsStates)
{
    ModelTestEnv env;
    FloatHMMSet set;
    set.nDim = kFeaDim;
    const float kMeans[3] = {0, 1, 3};
    for (int s = 0; s < 3; s++) {
        FloatState& st = set.states.emplace_back();
        snprintf(st.szName, sizeof st.szName, "p%d_s2", s);
        st.nMixNum = 1;
        FloatGauss g{};
        g.fGConst = 20;
        for (u32 d = 0; d < kFeaDim; d++) {
            g.fMean[d] = kMeans[s];
            g.fVar[d] = 1;
        }
        st.gauss.push_back(g);
    }
    std::shared_ptr<StateClusterResult> pResult;
    ASSERT_EQ(StateCluster(&set, 3, env.build.szLogDir, &pResult), -1) << env.Console();
    ASSERT_TRUE(pResult);
    EXPECT_EQ(pResult->nCluster, 3);
    EXPECT_EQ(pResult->centres, (std::vector<i32>{2, 1, 0}));
    EXPECT_EQ(pResult->members, (std::vector<std::vector<i32>>{{2}, {1}, {0}}));
    EXPECT_EQ(pResult->dist, (std::vector<double>{0, 8, 72, 8, 0, 32, 72, 32, 0}));
    EXPECT_EQ(env.Console(), "\rCalDisBetweenState: 1/3\rCalDisBetweenState: 2/3\rCalDisBetweenState: 3/3\r\n"
                             "StateCluster.....\r\n"
                             "\rRead Dist file 1/3....\rRead Dist file 2/3....\rRead Dist file 3/3....\r\n"
                             "\rCluster 2/3\r\n");
    EXPECT_TRUE(ModelTestEnv::Exists(env.LogPath("StateCluster3.log")));
}

TEST(StateCluster, UnwritableMatrixFailsWithoutResult)
{
    // A LOG directory that does not exist: the matrix cannot be written and
    // no result is handed out, not even the one there before.
    ModelTestEnv env;
    strcat(env.build.szLogDir, "/missing");
    FloatHMMSet set;
    set.nDim = kFeaDim;
    for (int s = 0; s < 2; s++) {
        FloatState& st = set.states.emplace_back();
        snprintf(st.szName, sizeof st.szName, "p%d_s2", s);
        st.nMixNum = 1;
        FloatGauss g{};
        g.fGConst = 20;
        for (u32 d = 0; d < kFeaDim; d++) g.fMean[d] = g.fVar[d] = 1.0f + s;
        st.gauss.push_back(g);
    }
    std::shared_ptr<StateClusterResult> pResult = std::make_shared<StateClusterResult>();
    EXPECT_EQ(StateCluster(&set, 2, env.build.szLogDir, &pResult), 0);
    EXPECT_FALSE(pResult);
    EXPECT_NE(env.Console().find("Can't build " + env.LogPath("missing/StateDist.log") + "!\n"), std::string::npos);
}

// A fixed-point model made in code: nOrdinary states of nMix mixtures
// ("s000" ...), "~sil" and "~~Newfiller" of one mixture and the eight tag
// fillers of nMix mixtures, in sorted order. Every record's GConst term is
// its state's index and its first mean its mixture's, so that a record in
// the pool shows where it came from.
FixedHMMSet syntheticFixed(u32 nOrdinary, u32 nMix, bool bSilence = true)
{
    FixedHMMSet set;
    set.nDim = kFeaDim;
    auto add = [&](const std::string& name, u32 nMixNum) {
        FixedState& st = set.states.emplace_back();
        strcpy(st.szName, name.c_str());
        st.nMixNum = nMixNum;
        for (u32 m = 0; m < nMixNum; m++) {
            FixedGauss g{};
            g.nGConst = static_cast<i32>(set.states.size() - 1);
            g.nMean[0] = static_cast<i16>(m);
            st.gauss.push_back(g);
        }
        set.nMixTotal += nMixNum;
    };
    for (u32 s = 0; s < nOrdinary; s++) {
        char name[16];
        snprintf(name, sizeof name, "s%03u", s);
        add(name, nMix);
    }
    if (bSilence) add("~sil", 1);
    add("~~Newfiller", 1);
    for (const char* tag : {"~~~Cn_Adult_filler", "~~~Cn_Child_filler", "~~~En_Adult_filler", "~~~En_Child_filler",
                            "~~~F_Adult_filler", "~~~F_Child_filler", "~~~M_Adult_filler", "~~~M_Child_filler"})
        add(tag, nMix);
    return set;
}

u32 rd32(const std::vector<u8>& b, size_t at)
{
    return static_cast<u32>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) | (static_cast<u32>(b[at + 3]) << 24);
}
int rd16s(const std::vector<u8>& b, size_t at) { return static_cast<i16>(b[at] | (b[at + 1] << 8)); }

// 200 clusters, 4 mixtures per state, silence and ~~Newfiller of one
// mixture, 8 tag fillers of 4: 210 states, pool 34 * (200 * 4 + 1 + 1 + 32)
// = 28,356 bytes, silence at (116 + 34 * 4 * 200) / 2 = 13,658 words.
TEST(GetTagModelResource, TwoHundredClusters)
{
    ModelTestEnv env;
    FixedHMMSet fixed = syntheticFixed(250, 4);
    auto pResult = std::make_shared<StateClusterResult>();
    pResult->nItem = 250;
    pResult->nCluster = 200;
    for (i32 c = 0; c < 200; c++) pResult->centres.push_back(249 - c);   // cluster order, not state order
    fixed.pClusterResult = pResult;
    i16 kp[32];
    for (int i = 0; i < 32; i++) kp[i] = static_cast<i16>(0x0101 * i - 7);
    env.build.pKernelParams = kp;

    QuantShift quant;
    quant.nFeaScaleFix[3] = 0x1234;
    quant.nFeaShift[1] = 20;
    ASSERT_EQ(GetTagModelResource(&fixed, quant, env.build), -1) << env.Console();
    env.build.pKernelParams = nullptr;
    const std::vector<u8> b = committedTagModel(env);
    ASSERT_EQ(b.size(), 232u + 28356u);
    EXPECT_EQ(rd32(b, 0), 116u);
    EXPECT_EQ(rd32(b, 16), 0x20131230u);
    EXPECT_EQ(rd32(b, 20), 58u);
    EXPECT_EQ(rd32(b, 24), 28356u);
    for (int i = 0; i < 32; i++) EXPECT_EQ(rd16s(b, 28 + 2 * static_cast<size_t>(i)), 0x0101 * i - 7) << i;
    EXPECT_EQ(rd32(b, 92), 1u);
    const size_t h = 116;
    EXPECT_EQ(rd32(b, h + 8), 0x20130503u);
    EXPECT_EQ(rd32(b, h + 12), 58u);
    EXPECT_EQ(rd32(b, h + 16), 13658u);
    EXPECT_EQ(rd32(b, h + 20), 13658u + 17u);        // + 34 * 1 silence mixture / 2
    EXPECT_EQ(rd32(b, h + 24), 13658u + 34u);        // + 34 * 1 ~~Newfiller mixture / 2
    EXPECT_EQ(rd32(b, h + 28), 8u);
    EXPECT_EQ(rd32(b, h + 32), 4u);
    EXPECT_EQ(rd32(b, h + 36), 1u);
    EXPECT_EQ(rd32(b, h + 40), 1u);
    EXPECT_EQ(rd32(b, h + 44), 4u);
    EXPECT_EQ(rd32(b, h + 48), 210u);
    EXPECT_EQ(rd16s(b, h + 52 + 2 * 3), 0x1234);    // the scale of dimension 3
    EXPECT_EQ(rd16s(b, h + 84 + 2 * 8), 20);        // the shift of dimensions 8-14
    // Records: cluster c's four mixtures come from state 249 - c.
    auto record = [&](size_t r) { return 232 + 34 * r; };
    EXPECT_EQ(rd16s(b, record(0)), 249);
    EXPECT_EQ(rd16s(b, record(3) + 2), 3 * 32);       // mixture 3's mean 3
    EXPECT_EQ(rd16s(b, record(4 * 199)), 50);
    EXPECT_EQ(rd16s(b, record(800)), 250);           // ~sil
    EXPECT_EQ(rd16s(b, record(801)), 251);           // ~~Newfiller
    EXPECT_EQ(rd16s(b, record(802)), 252);           // the first tag filler
    EXPECT_EQ(rd16s(b, record(833)), 259);           // the last one's last mixture
    Checksum16Ref sum;
    sum.Add(b, h + 8, b.size());
    EXPECT_EQ(rd32(b, h), sum.nSum);
    EXPECT_EQ(rd32(b, h + 4), sum.nCount);
}

TEST(GetTagModelResource, NeedsClustersAndASilenceState)
{
    ModelTestEnv env;
    i16 kp[32] = {};
    env.build.pKernelParams = kp;
    FixedHMMSet fixed = syntheticFixed(3, 1, false);
    const QuantShift quant;
    EXPECT_EQ(GetTagModelResource(&fixed, quant, env.build), 0);   // no cluster result: nothing to do
    EXPECT_EQ(env.Console(), "");
    auto pResult = std::make_shared<StateClusterResult>();
    pResult->nCluster = 2;
    pResult->centres = {0, 1};
    fixed.pClusterResult = pResult;
    EXPECT_EQ(GetTagModelResource(&fixed, quant, env.build), 0);
    EXPECT_NE(env.Console().find("Error:the model has no silence state"), std::string::npos) << env.Console();
    EXPECT_FALSE(ModelTestEnv::Exists(env.Path("vqTagModel.vrf")));

    // A centre that is not an ordinary state.
    FixedHMMSet withSil = syntheticFixed(3, 1);
    pResult->centres = {0, 3};
    withSil.pClusterResult = pResult;
    EXPECT_EQ(GetTagModelResource(&withSil, quant, env.build), 0);
    EXPECT_NE(env.Console().find("Error:cluster centre 3 is not an ordinary state of the model"), std::string::npos);
    EXPECT_FALSE(ModelTestEnv::Exists(env.Path("vqTagModel.vrf")));
    env.build.pKernelParams = nullptr;
}

int runGenerator(const std::string& args)
{
    const std::string cmd = "python3 '" + std::string(VQ_SOURCE_DIR) + "/tools/genmodel.py' " + args;
    return std::system(cmd.c_str());
}

// The full generated model: 2 mixtures per state, silence and ~~Newfiller of
// 2, eight tag fillers of 1.
TEST(VoiceTagsFullModel, TwentyClusters)
{
    ModelTestEnv env;
    ASSERT_EQ(runGenerator("--full '" + env.Path("full") + "'"), 0);
    env.UseModelDir(env.Path("full"));
    ASSERT_EQ(ReadKernelParamConfig("", &env.build), -1);
    env.build.nTagClusters = 20;
    ASSERT_EQ(RunModelStage(&env.build, 1), -1) << env.Console().substr(0, 2000);

    const std::vector<u8> b = committedTagModel(env);
    // 20 * 2 + 2 + 2 + 8 * 1 mixtures of 34 bytes.
    ASSERT_EQ(b.size(), 232u + 34u * 52u);
    EXPECT_EQ(rd32(b, 24), 34u * 52u);
    EXPECT_EQ(rd32(b, 116 + 48), 30u);
    EXPECT_EQ(rd32(b, 116 + 16), (116u + 34u * 2u * 20u) / 2u);

    // The matrix in the log against the literal divergence of the same
    // states, every 97th pair.
    FloatHMMSet set;
    ASSERT_EQ(ReadHMMSetFromTxtFile(env.build.szModelFile, &set, 1.0), -1);
    SortModelNames(&set);
    u32 n = 0;
    ASSERT_TRUE(CountClusteredStates(&set, &n));
    const std::string log = ModelTestEnv::ReadFile(env.LogPath("StateCluster20.log"));
    EXPECT_EQ(log.substr(0, log.find('\n') + 1),
              "/* nCluster=20, nInterationTimes=7, nMember=" + std::to_string(n) + ", nMinNumPerCls=1 */\r\n");
    std::istringstream dist(ModelTestEnv::ReadFile(env.LogPath("StateDist.log")));
    std::string line;
    for (int i = 0; i < 4; i++) std::getline(dist, line);
    EXPECT_EQ(line, "<InputMatrix> " + std::to_string(n) + "\r");
    u32 nChecked = 0;
    for (u32 i = 0; i < n; i++) {
        ASSERT_TRUE(std::getline(dist, line));
        std::istringstream row(line);
        std::string token;
        for (u32 j = 0; j < n && std::getline(row, token, ','); j++) {
            if ((i * n + j) % 97 != 0) continue;
            double d;
            ASSERT_TRUE(CalStateDivergence(&set.states[i], &set.states[j], kFeaDim, &d));
            char expected[64];
            snprintf(expected, sizeof expected, " %.4f", d);
            EXPECT_EQ((j ? token : " " + token), expected) << i << " -> " << j;
            nChecked++;
        }
    }
    EXPECT_GT(nChecked, n * n / 100);
}

// resforge run on the tiny example with voice tags: the model stage writes
// the logs and the tag model, which goes in place with the resource file.
class TagDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::MakeDir("tiny");
        for (const char* name : {"MODELS.final", "TREE.final"})
            WriteBytes(std::string("tiny/") + name, ReadBytes(kTinyDir + "/" + name));
        for (const char* name : {"config.txt", "cmd_cn.txt", "cmd_en.txt", "dict.txt", "kp.txt"})
            WriteBytes(name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/" + name));
        WriteBytes("kp_tag2.txt", ReadBytes(kTagKp));
        // Commands the tiny model can say, with a dictionary in its phones.
        WriteBytes("tiny_dict.txt", Utf16Le("a Cn_a\r\naa Cn_a Cn_a\r\n"));
        WriteBytes("tiny_cmd.txt", "a\r\naa\r\n");
        WriteBytes("tiny_config.txt", "-file tiny_cmd.txt -ID 4\r\n");
        RegisterBuiltinData(); // the grammar stage reads the program's built-in data
    }
    void TearDown() override { platform::ClearBuiltinResources(); }
    // The examples' commands, whose phones the tiny model lacks: the build
    // stops at the grammar stage; bTiny: the tiny commands, which build.
    int run(const char* szKp, bool bTiny = false)
    {
        Argv argv({"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", bTiny ? "tiny_config.txt" : "config.txt",
                   "-Dictionary", bTiny ? "tiny_dict.txt" : "dict.txt", "-KernelParamConfig", szKp,
                   "-bVoiceTagEnable", "1"});
        ConsoleCapture con;
        int status = argv.Build();
        console = con.utf8();
        return status;
    }
    bool endsWith(const std::string& tail) const
    {
        return console.size() >= tail.size() && console.compare(console.size() - tail.size(), tail.size(), tail) == 0;
    }
    ScratchCwd dir;
    std::string console;
};

TEST_F(TagDriver, TinyExampleWritesTheTagModel)
{
    EXPECT_EQ(run("kp_tag2.txt", true), 0) << console;
    EXPECT_NE(console.find("Get Tag Model Resource Success! \r\n"), std::string::npos);
    const std::string bytes = ReadBytes("out/vqTagModel.vrf");
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.end()), tinyTagModelBytes());
    EXPECT_TRUE(FileExists("out/vqResource.vrf"));
    for (const char* log : {"StateDist.log", "StateCluster2.log", "KernelParam.log"})
        EXPECT_TRUE(FileExists(std::string("out/LOG/") + log)) << log;
}

// A build that fails after the model stage made the tag model leaves the
// tag model of the build before, beside the resource file it was made with,
// and no temporary file.
TEST_F(TagDriver, AFailedBuildKeepsTheOlderTagModel)
{
    platform::MakeDir("out");
    WriteBytes("out/vqTagModel.vrf", "older tag model");
    WriteBytes("out/vqResource.vrf", "older resource");
    EXPECT_EQ(run("kp_tag2.txt"), 1);
    EXPECT_TRUE(endsWith("Build Grammars Failed!\r\n")) << console;
    EXPECT_NE(console.find("Get Tag Model Resource Success! \r\n"), std::string::npos);
    EXPECT_EQ(console.find("Model Processed failed!"), std::string::npos);
    EXPECT_EQ(ReadBytes("out/vqTagModel.vrf"), "older tag model");
    EXPECT_EQ(ReadBytes("out/vqResource.vrf"), "older resource");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LOG", "vqResource.vrf", "vqTagModel.vrf"}));
    for (const char* log : {"StateDist.log", "StateCluster2.log", "KernelParam.log"})
        EXPECT_TRUE(FileExists(std::string("out/LOG/") + log)) << log;
}

TEST_F(TagDriver, DefaultCountIsRefusedWithExitOne)
{
    // examples/kp.txt keeps the count at 200; the tiny model has 5 ordinary states.
    EXPECT_EQ(run("kp.txt"), 1);
    EXPECT_TRUE(endsWith("Model Processed failed!")) << console;
    EXPECT_NE(console.find("Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 200; the voice-tag clustering makes 2 to 5 "
                           "clusters"),
              std::string::npos)
        << console;
    EXPECT_FALSE(FileExists("out/vqTagModel.vrf"));
}

} // namespace
