#include "resforge/modelprocess/statedist.h"

#include "resforge/console.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/lbgcluster.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Mix {
    float fLogWeight;
    float fMean;   // in every dimension
    float fVar;    // in every dimension
};

FloatState makeState(const char* szName, const std::vector<Mix>& mixes, float fGConst = 20.0f)
{
    FloatState s{};
    strcpy(s.szName, szName);
    s.nMixNum = static_cast<u32>(mixes.size());
    for (const Mix& m : mixes) {
        FloatGauss g{};
        g.fLogWeight = m.fLogWeight;
        g.fGConst = fGConst;
        for (u32 d = 0; d < kFeaDim; d++) {
            g.fMean[d] = m.fMean;
            g.fVar[d] = m.fVar;
        }
        s.gauss.push_back(g);
    }
    return s;
}

FloatState single(const char* szName, float fMean, float fVar) { return makeState(szName, {{0.0f, fMean, fVar}}); }

// Three single-mixture states whose every step is exact in single
// precision: the sigma offsets sqrt(16 / v) are 4, 2 and 8, and the sums
// are small multiples of 1/4. With equal GConst, one mixture and the same
// mean mu and value v in every dimension, the 32 points of state a give
// La - Lb = (Sb - 16) / 2, where Sb = 15 * D^2 * vb + (D +- s)^2 * vb,
// D = mu_a - mu_b, s = sqrt(16 / va); their mean is
//   8 * (D^2 * vb + vb / va - 1).
const std::vector<FloatState> kAsymmetric = {
    single("A_s2", 0.0f, 1.0f),    // s = 4
    single("B_s2", 1.0f, 4.0f),    // s = 2
    single("C_s2", 2.0f, 0.25f),   // s = 8
};
// A -> B: 8 * (1 * 4 + 4 / 1 - 1) = 56     A -> C: 8 * (4 * 0.25 + 0.25 - 1) = 2
// B -> A: 8 * (1 * 1 + 1 / 4 - 1) = 2      B -> C: 8 * (1 * 0.25 + 0.0625 - 1) = -5.5
// C -> A: 8 * (4 * 1 + 4 - 1) = 56         C -> B: 8 * (1 * 4 + 16 - 1) = 152
// Check of A -> B point by point: +k: Sb = 15 * 4 + 3^2 * 4 = 96, (96 - 16) / 2 = 40;
// -k: Sb = 60 + 5^2 * 4 = 160, 72; mean 56.
const double kAsymmetricMatrix[3][3] = {{0, 56, 2}, {2, 0, -5.5}, {56, 152, 0}};

TEST(SafeLogAndLogAdd, FollowTheirDefinitions)
{
    struct Case {
        const char* name;
        double a, b;
        double expected;
    };
    static const Case kLogAdd[] = {
        {"b far below a: a", 0, -30, 0},
        {"order does not matter", -30, 0, 0},
        {"both below -5e9: -1e10", -6e9, -7e9, -1e10},
        {"equal: a + ln 2", -3, -3, -3 + 0.69314718055994531},
        {"one apart: -2 + ln(1 + e^-1)", -2, -3, -2 + 0.31326168751822286},
        {"just inside the cut: a + ln(1 + e^-23)", -1, -24, -1 + 1.0261879630648827e-10},
        {"start value against a score", -1000000.0, -18, -18},
    };
    for (const Case& c : kLogAdd) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(LogAdd(c.a, c.b), c.expected, 1e-12 * (1 + std::fabs(c.expected)));
    }
    static const Case kSafeLog[] = {
        {"1", 1, 0, 0},
        {"e", 2.718281828459045, 0, 1},
        {"at the floor", 1e-5, 0, -11.512925464970229},
        {"below the floor", 9.99e-6, 0, -1000000.0},
        {"0", 0, 0, -1000000.0},
    };
    for (const Case& c : kSafeLog) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SafeLog(c.a), c.expected, 1e-12);
    }
}

TEST(CalStateDivergence, HandWorkedPairs)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            SCOPED_TRACE(std::string(kAsymmetric[i].szName) + " -> " + kAsymmetric[j].szName);
            double d = -1;
            ASSERT_TRUE(CalStateDivergence(&kAsymmetric[i], &kAsymmetric[j], kFeaDim, &d));
            EXPECT_EQ(d, kAsymmetricMatrix[i][j]);
        }
}

TEST(CalStateDivergence, WeightsTheMixtures)
{
    // Two mixtures of weight 1/2, ten apart, against two a step away. A
    // point near one mixture scores about 750 lower under the other, far
    // beyond the cut of LogAdd, so each score is its own mixture's term; the
    // ln 0.5 of both sides cancels up to single-precision rounding. Each
    // mixture gives 8 * (1 * 1 + 1 - 1) = 8 as above, and 0.5 * 8 + 0.5 * 8 = 8.
    const float fLnHalf = -0.6931472f;
    FloatState a = makeState("a", {{fLnHalf, 0.0f, 1.0f}, {fLnHalf, 10.0f, 1.0f}});
    FloatState b = makeState("b", {{fLnHalf, 1.0f, 1.0f}, {fLnHalf, 11.0f, 1.0f}});
    double d = 0;
    ASSERT_TRUE(CalStateDivergence(&a, &b, kFeaDim, &d));
    EXPECT_NEAR(d, 8.0, 1e-4);
    ASSERT_TRUE(CalStateDivergence(&a, &a, kFeaDim, &d));
    EXPECT_EQ(d, 0.0);
}

TEST(CalStateDivergence, RefusesDifferentMixtureCounts)
{
    ModelTestEnv env;
    FloatState two = makeState("two", {{-0.6931472f, 0, 1}, {-0.6931472f, 1, 1}});
    double d = 7;
    EXPECT_FALSE(CalStateDivergence(&two, &kAsymmetric[0], kFeaDim, &d));
    EXPECT_EQ(d, 7);
    EXPECT_EQ(env.Console(), "Calculate Distance input error\n");
}

TEST(CalStateDistance, BhattacharyyaOfDiagonalGaussians)
{
    ModelTestEnv env;
    FloatState a = single("a", 0, 1), b = single("b", 1, 1), c = single("c", 0, 4);
    // Means one apart, variances 1: 16 * 1 / 1 / 8 = 2, and ln(1 / sqrt(1 * 1)) = 0.
    EXPECT_NEAR(CalStateDistance(&a, &b), 2.0, 1e-12);
    // Same means, variances 1 and 4: s = 2.5; 0.5 * (16 ln 2.5 - 0.5 * (0 + 16 ln 4))
    //   = 0.5 * (14.660651709986481 - 11.090354888959125) = 1.785148410513678.
    EXPECT_NEAR(CalStateDistance(&a, &c), 1.785148410513678, 1e-12);
    FloatState two = makeState("two", {{-0.6931472f, 0, 1}, {-0.6931472f, 1, 1}});
    EXPECT_EQ(CalStateDistance(&a, &two), 0.0);
    EXPECT_EQ(env.Console(), "CalStateDistance failed. nMix not equal.\r\n");
}

// The A, B, C states followed by special states that are not clustered
// (with another mixture count, which the distances never see).
FloatHMMSet asymmetricSet()
{
    FloatHMMSet set;
    set.nDim = kFeaDim;
    set.states = kAsymmetric;
    set.states.push_back(makeState("~garbage_s2", {{0, 1, 1}}));
    set.states.push_back(makeState("~sil", {{-0.6931472f, 0, 1}, {-0.6931472f, 1, 1}}));
    set.states.push_back(single("~~Newfiller", 0.5f, 1));
    set.states.push_back(single("~~~En_Child_filler", -0.5f, 1));
    return set;
}

TEST(CountClusteredStates, StopsAtTheSpecialStates)
{
    ModelTestEnv env;
    FloatHMMSet set = asymmetricSet();
    u32 n = 0;
    ASSERT_TRUE(CountClusteredStates(&set, &n));
    EXPECT_EQ(n, 3u);
    // A name above "~" (here a GBK byte) sorts after the special states.
    set.states.push_back(single("\xb0\xa1_s2", 0, 1));
    EXPECT_FALSE(CountClusteredStates(&set, &n));
    EXPECT_NE(env.Console().find("the names of ordinary states must sort before \"~\""), std::string::npos);
}

TEST(CalDisBetweenState, WritesTheMatrixForTheClustering)
{
    ModelTestEnv env;
    FloatHMMSet set = asymmetricSet();
    ASSERT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", 2, kStateDistAllCores), -1) << env.Console();
    EXPECT_EQ(ModelTestEnv::ReadFile(env.LogPath("StateDist.log")),
              "<Cluster> 2\r\n"
              "<MinNumPerCluster> 1\r\n"
              "<InterationTimes> 7\r\n"
              "<InputMatrix> 3\r\n"
              "0.0000, 56.0000, 2.0000, \r\n"
              "2.0000, 0.0000, -5.5000, \r\n"
              "56.0000, 152.0000, 0.0000, \r\n");
    EXPECT_EQ(env.Console(), "\rCalDisBetweenState: 1/3\rCalDisBetweenState: 2/3\rCalDisBetweenState: 3/3\r\n");
    ASSERT_EQ(set.stateDist.size(), 9u);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(set.stateDist[static_cast<size_t>(3 * i + j)], kAsymmetricMatrix[i][j]);
}

TEST(CalDisBetweenState, ValuesAreWrittenWithFourDecimals)
{
    // A -> B with B's means moved by D = 0.001: 8 * (D^2 * 4 + 4 - 1) =
    // 24.000032, printed 24.0000; the reverse, 8 * (D^2 * 1 + 0.25 - 1) =
    // -5.999992, printed -6.0000.
    ModelTestEnv env;
    FloatHMMSet set;
    set.nDim = kFeaDim;
    set.states = {single("A_s2", 0.0f, 1.0f), single("B_s2", 0.001f, 4.0f)};
    ASSERT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", 2, kStateDistAllCores), -1) << env.Console();
    const std::string text = ModelTestEnv::ReadFile(env.LogPath("StateDist.log"));
    EXPECT_NE(text.find("\r\n0.0000, 24.0000, \r\n-6.0000, 0.0000, \r\n"), std::string::npos) << text;
    EXPECT_NEAR(set.stateDist[1], 24.000032, 1e-4);
}

TEST(CalDisBetweenState, RefusesWhatCannotBeClustered)
{
    struct Case {
        const char* name;
        u32 nClusters;
        bool bSecondMixture;   // give B a second mixture
        bool bOneState;        // keep A alone among the ordinary states
        const char* message;
    };
    static const Case kCases[] = {
        {"one cluster", 1, false, false,
         "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 1; the voice-tag clustering makes 2 to 3 clusters, 3 being the "
         "model's ordinary states (all but its garbage, silence and filler states).\r\n"},
        {"no cluster", 0, false, false, "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 0; the voice-tag clustering makes 2 to 3"},
        {"more clusters than states", 4, false, false,
         "Error:TAG_UBM_MODEL_CLUSTERS_NUMBERS is 4; the voice-tag clustering makes 2 to 3"},
        {"one ordinary state", 2, false, true,
         "Error:voice-tag clustering needs at least 2 ordinary states; the model has 1"},
        {"mixture counts differ", 2, true, false,
         "\rCalDisBetweenState: 1/3Calculate Distance input error\nCalDisBetweenState failed! Cluster failed!\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        FloatHMMSet set = asymmetricSet();
        if (c.bSecondMixture) set.states[1] = makeState("B_s2", {{-0.6931472f, 1, 4}, {-0.6931472f, 2, 4}});
        if (c.bOneState) set.states.erase(set.states.begin() + 1, set.states.begin() + 3);
        EXPECT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", c.nClusters, kStateDistAllCores), 0);
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
        EXPECT_FALSE(ModelTestEnv::Exists(env.LogPath("StateDist.log")));
    }
}

TEST(CalDisBetweenState, UnwritableLogFails)
{
    ModelTestEnv env;
    strcat(env.build.szLogDir, "/missing");
    FloatHMMSet set = asymmetricSet();
    EXPECT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", 3, kStateDistAllCores), 0);
    EXPECT_NE(env.Console().find("Can't build " + env.LogPath("missing/StateDist.log") + "!\n"), std::string::npos)
        << env.Console();
}

// A model of varied states, as a real one: means in -2..2, variance values
// in 0.3..4, M mixtures of unequal weights, GConst from the variances. The
// numbers come from a fixed linear congruential sequence.
FloatHMMSet variedSet(u32 nStates, u32 nMix)
{
    u32 nSeed = 12345;
    auto uniform = [&nSeed]() {
        nSeed = nSeed * 1103515245u + 12345u;
        return static_cast<float>((nSeed >> 8) & 0xFFFFFF) / 16777216.0f;
    };
    FloatHMMSet set;
    set.nDim = kFeaDim;
    for (u32 s = 0; s < nStates; s++) {
        FloatState st{};
        snprintf(st.szName, sizeof st.szName, "s%04u", s);
        st.nMixNum = nMix;
        std::vector<float> w(nMix);
        float fTotal = 0;
        for (float& x : w) fTotal += (x = 1.0f + uniform());
        for (u32 m = 0; m < nMix; m++) {
            FloatGauss g{};
            g.fLogWeight = std::log(w[m] / fTotal);
            g.fGConst = 16 * 1.837877f;
            for (u32 d = 0; d < kFeaDim; d++) {
                g.fMean[d] = 4.0f * uniform() - 2.0f;
                g.fVar[d] = 0.3f + 3.7f * uniform();
                g.fGConst += std::log(g.fVar[d]);
            }
            st.gauss.push_back(g);
        }
        set.states.push_back(st);
    }
    set.states.push_back(single("~sil", 0, 1));
    return set;
}

// The rows score each state's own sigma points once and share the terms of
// the Gaussian sums; every value must still equal the literal divergence.
TEST(CalDisBetweenState, MatrixEqualsTheLiteralDivergence)
{
    ModelTestEnv env;
    FloatHMMSet set = variedSet(40, 4);
    ASSERT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", 5, kStateDistAllCores), -1);
    const u32 n = 40;
    u32 nDiffer = 0;
    for (u32 i = 0; i < n; i++)
        for (u32 j = 0; j < n; j++) {
            double d = 0;
            ASSERT_TRUE(CalStateDivergence(&set.states[i], &set.states[j], kFeaDim, &d));
            if (std::memcmp(&d, &set.stateDist[i * n + j], sizeof d) != 0 && nDiffer++ < 5)
                ADD_FAILURE() << i << " -> " << j << ": literal " << d << ", matrix " << set.stateDist[i * n + j];
        }
    EXPECT_EQ(nDiffer, 0u);
}

TEST(CalDisBetweenState, SameLogWithOneThreadAndWithAllCores)
{
    std::string texts[2], consoles[2];
    std::vector<double> matrices[2];
    const u32 kThreads[2] = {1, kStateDistAllCores};
    for (int t = 0; t < 2; t++) {
        ModelTestEnv env;
        FloatHMMSet set = variedSet(120, 4);
        EXPECT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", 10, kThreads[t]), -1);
        texts[t] = ModelTestEnv::ReadFile(env.LogPath("StateDist.log"));
        consoles[t] = env.Console();
        matrices[t] = set.stateDist;
    }
    EXPECT_EQ(texts[0].size(), texts[1].size());
    EXPECT_TRUE(texts[0] == texts[1]);
    EXPECT_TRUE(matrices[0] == matrices[1]);
    EXPECT_EQ(consoles[0], consoles[1]);
    EXPECT_NE(consoles[0].find("\rCalDisBetweenState: 119/120\rCalDisBetweenState: 120/120\r\n"), std::string::npos);
}

TEST(StateDistMatrixRows, RowsAsInTheWholeMatrix)
{
    ModelTestEnv env;
    FloatHMMSet set = variedSet(30, 2);
    ASSERT_EQ(CalDisBetweenState(&set, env.build.szLogDir, "StateDist.log", 3, kStateDistAllCores), -1);
    std::vector<double> rows(5 * 30);
    ASSERT_TRUE(StateDistMatrixRows(&set, 30, 10, 15, 3, rows));
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), set.stateDist.begin() + 10 * 30));
    // Refused: rows beyond the states, a buffer too small, unequal mixtures.
    EXPECT_FALSE(StateDistMatrixRows(&set, 30, 28, 31, 1, rows));
    EXPECT_FALSE(StateDistMatrixRows(&set, 30, 0, 6, 1, rows));
    set.states[3] = makeState("s0003", {{0, 1, 1}});
    EXPECT_FALSE(StateDistMatrixRows(&set, 30, 0, 1, 1, rows));
}

TEST(WriteClusterLog, ListsCentresAndMembers)
{
    ModelTestEnv env;
    FloatHMMSet set = asymmetricSet();
    StateClusterResult r;
    r.nItem = 3;
    r.nCluster = 2;
    r.nMinNumPerCluster = 1;
    r.nInterationTimes = 7;
    r.centres = {2, 0};
    r.members = {{2}, {1, 0}};
    WriteClusterLog(env.build.szLogDir, &set, &r);
    EXPECT_EQ(ModelTestEnv::ReadFile(env.LogPath("StateCluster2.log")),
              AnsiFormat("/* nCluster=2, nInterationTimes=7, nMember=3, nMinNumPerCls=1 */\r\n"
                         "vqConst vqUInt16 g_pnClusterState[2] = {\r\n"
                         " 2, /* C_s2 */\r\n"
                         " 0, /* A_s2 */\r\n"
                         "/* 各个聚类中心的成员，第一个表示成员个数 */\r\n"
                         "类中心0:C_s2\r\n"
                         "类成员数=1, C_s2, \r\n\r\n"
                         "类中心1:A_s2\r\n"
                         "类成员数=2, B_s2, A_s2, \r\n\r\n"));
    // Without clusters nothing is written.
    r.nCluster = 0;
    strcat(env.build.szLogDir, "/missing");
    WriteClusterLog(env.build.szLogDir, &set, &r);
    EXPECT_EQ(env.Console(), "");
    r.nCluster = 2;
    WriteClusterLog(env.build.szLogDir, &set, &r);
    EXPECT_EQ(env.Console(), "Can't build " + env.LogPath("missing/StateCluster2.log") + "!\n");
}

} // namespace
