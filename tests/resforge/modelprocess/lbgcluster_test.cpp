#include "resforge/modelprocess/lbgcluster.h"

#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Items on a line: D(i, j) = |i - j|.
std::vector<double> lineMatrix(int n)
{
    std::vector<double> m;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) m.push_back(std::abs(i - j));
    return m;
}

// "centre: members" per cluster, e.g. "2: 2 | 0: 0 1".
std::string dump(const StateClusterResult& r)
{
    std::string s;
    for (int c = 0; c < r.nCluster; c++) {
        if (c) s += " | ";
        s += std::to_string(r.centres[static_cast<size_t>(c)]) + ":";
        for (int m : r.members[static_cast<size_t>(c)]) s.append(" ").append(std::to_string(m));
    }
    return s;
}

std::string range(int first, int last)
{
    std::string s;
    for (int i = first; i <= last; i++) s.append(" ").append(std::to_string(i));
    return s;
}

// The divergences of the tiny example's five ordinary states as
// StateDist.log holds them: 8 * (D^2 * vb + vb / va - 1) for means 1, 2,
// 0.5, -0.5, 0.25 and variance values 0.5, 0.66, 50, 0.5, 0.5, to four
// decimals.
const std::vector<double> kTinyMatrix = {
    0.0,     7.84,   892.0,     9.0,     2.25,     //
    2.0606,  0.0,    1498.0606, 23.0606, 10.3106,  //
    -6.92,   3.9856, 0.0,       -3.92,   -7.67,    //
    9.0,     35.56,  1192.0,    0.0,     2.25,     //
    2.25,    18.73,  817.0,     2.25,    0.0,
};

TEST(LbgRand, IsTheRuntimeSequence)
{
    u32 nState = kLbgRandStart;
    // 1 * 214013 + 2531011 = 2745024, >> 16 = 41; and so on.
    for (int v : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}) EXPECT_EQ(LbgRand(&nState), v);
    nState = kLbgRandStart;
    EXPECT_EQ(LbgRand(&nState), 41);
}

struct Case {
    const char* name;
    std::vector<double> matrix;
    int nK, nN, nMin;
    const char* expected;
};

// Worked by hand from the procedure; the first rand() values are 41 and 18467.
TEST(LbgCluster, HandWorkedRuns)
{
    static const Case kCases[] = {
        // Split of {0..4}: 41 % 5 = 1, item 1 is the centre; farthest from it
        // (column 1) is item 3 (35.56). Assignment to centres 1 / 3: items 0, 1
        // (7.84 < 9, 0 < 23.06) and 2, 3, 4 (-3.92 < 3.99, 0, 2.25 < 18.73).
        // Medoids: {0, 1}: 0 + 2.0606 < 7.84 -> 0; {2, 3, 4}: 2009, -1.67,
        // -5.42 -> 4. Stable; sorted by size.
        {"tiny example, 2 clusters", kTinyMatrix, 2, 5, 1, "0: 0 1 | 4: 2 3 4"},
        // 41 % 3 = 2: centre 2, farthest 0. Item 1 is as near to 2 as to 0 and
        // joins the lower cluster: {1, 2} and {0}. The medoid of {1, 2} is a tie
        // (1 + 0 against 0 + 1): the first, 1. Sorted: {0} before {1, 2}.
        {"ties go to the lower index", lineMatrix(3), 2, 3, 1, "0: 0 | 1: 1 2"},
        // 41 % 4 = 1: centre 1; items 0 and 2 are equally far (5): the first, 0,
        // starts the new cluster. Item 2 is as near to 1 as to 0 and joins 1:
        // {1, 2, 3} (medoid 3: sums 6, 9, 5) and {0}; stable; sorted.
        {"the first of equally far members is split off",
         {0, 5, 5, 4, /**/ 5, 0, 5, 1, /**/ 5, 5, 0, 4, /**/ 4, 1, 4, 0}, 2, 4, 1, "0: 0 | 3: 1 2 3"},
        // 41 % 42 = 41: item 41 is the centre, item 0 the farthest. Halves at
        // 20.5, medians 31 and 10; equal sizes keep their order.
        {"42 items: the first split takes item 41", lineMatrix(42), 2, 42, 1,
         "31:"},   // members checked below
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        StateClusterResult r;
        ASSERT_EQ(LbgCluster(c.matrix, c.nK, c.nN, c.nMin, 7, &r), 1) << env.Console();
        const std::string expected = c.nN == 42 ? "31:" + range(21, 41) + " | 10:" + range(0, 20) : c.expected;
        EXPECT_EQ(dump(r), expected);
        EXPECT_EQ(r.nItem, c.nN);
        EXPECT_EQ(env.Console(), "\r\n");
    }
}

TEST(LbgCluster, SplitsTheLargestUntilTheCount)
{
    // Items 0, 1, 3 on a line (distances 1, 3, 2): 41 % 3 = 2, centre 3,
    // farthest 0; item 1 goes to 0: {3} and {0, 1} (medoid tie: 0). Next
    // split of {0, 1}: 18467 % 2 = 1, centre 1, farthest 0 -> three
    // clusters of one, in split order.
    const std::vector<double> m = {0, 1, 3, 1, 0, 2, 3, 2, 0};
    ModelTestEnv env;
    StateClusterResult r;
    ASSERT_EQ(LbgCluster(m, 3, 3, 1, 7, &r), 1);
    EXPECT_EQ(dump(r), "2: 2 | 1: 1 | 0: 0");
    EXPECT_EQ(env.Console(), "\rCluster 2/3\r\n");
}

TEST(LbgCluster, AsManyClustersAsItems)
{
    ModelTestEnv env;
    StateClusterResult r;
    ASSERT_EQ(LbgCluster(lineMatrix(8), 8, 8, 1, 7, &r), 1) << env.Console();
    ASSERT_EQ(r.nCluster, 8);
    std::set<int> centres;
    for (int c = 0; c < 8; c++) {
        SCOPED_TRACE(c);
        ASSERT_EQ(r.members[static_cast<size_t>(c)].size(), 1u);
        EXPECT_EQ(r.members[static_cast<size_t>(c)][0], r.centres[static_cast<size_t>(c)]);
        centres.insert(r.centres[static_cast<size_t>(c)]);
    }
    EXPECT_EQ(centres.size(), 8u);
}

TEST(LbgCluster, Refusals)
{
    struct Refusal {
        const char* name;
        std::vector<double> matrix;
        int nK, nN, nMin;
        const char* message;
    };
    static const Refusal kCases[] = {
        {"one cluster", lineMatrix(4), 1, 4, 1, "Error:1 clusters cannot be made of 4 states"},
        {"more clusters than items", lineMatrix(4), 5, 4, 1, "Error:5 clusters cannot be made of 4 states"},
        {"one item", lineMatrix(1), 2, 1, 1, "Error:2 clusters cannot be made of 1 states"},
        {"matrix of another size", lineMatrix(3), 2, 4, 1, "Error:the distance matrix holds 9 values instead of 4 x 4.\r\n"},
        // All distances 0: every new centre's items stay with the lower
        // cluster and the empty one is dissolved again, forever.
        {"items that cannot be told apart", std::vector<double>(16, 0.0), 4, 4, 1,
         "Error:the clustering cannot reach 4 clusters: 100 splits in a row made no cluster that kept its members"},
        // Every cluster is smaller than 5: all dissolve, none is left.
        {"minimum above the items", lineMatrix(3), 3, 3, 5,
         "\rCluster 0/3Error:可能因为您设定的类最少成员数问题，聚类失败!\r\n"},
    };
    for (const Refusal& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        StateClusterResult r;
        r.nCluster = 9;
        EXPECT_EQ(LbgCluster(c.matrix, c.nK, c.nN, c.nMin, 7, &r), 0);
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
        EXPECT_EQ(r.nCluster, 0);
        EXPECT_TRUE(r.centres.empty());
        EXPECT_TRUE(r.dist.empty());
    }
}

TEST(LbgCluster, DissolvesSmallClusters)
{
    // Six items in two groups of three on a line (0 1 2 and 10 11 12) with a
    // minimum of 3: asked for 3 clusters, every third cluster is dissolved
    // again, so the count is never reached.
    const int pos[6] = {0, 1, 2, 10, 11, 12};
    std::vector<double> m;
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++) m.push_back(std::abs(pos[i] - pos[j]));
    ModelTestEnv env;
    StateClusterResult r;
    EXPECT_EQ(LbgCluster(m, 3, 6, 3, 7, &r), 0);
    EXPECT_NE(env.Console().find("cannot reach 3 clusters"), std::string::npos);
    // With 2 the two groups are found: 41 % 6 = 5, centre 12, farthest 0.
    ASSERT_EQ(LbgCluster(m, 2, 6, 3, 7, &r), 1);
    EXPECT_EQ(dump(r), "4: 3 4 5 | 1: 0 1 2");
}

TEST(LbgRecluster, RunsAgainOnTheKeptMatrix)
{
    ModelTestEnv env;
    StateClusterResult r;
    ASSERT_EQ(LbgCluster(kTinyMatrix, 2, 5, 1, 7, &r), 1);
    ASSERT_EQ(LbgRecluster(&r), 1);
    EXPECT_EQ(dump(r), "0: 0 1 | 4: 2 3 4");
    EXPECT_EQ(r.dist, kTinyMatrix);
}

// StateDist.log as the distance step writes it.
std::string distFile(int nK, int nN, const std::vector<double>& m)
{
    std::string s = "<Cluster> " + std::to_string(nK) + "\r\n<MinNumPerCluster> 1\r\n<InterationTimes> 7\r\n<InputMatrix> " +
                    std::to_string(nN) + "\r\n";
    for (int i = 0; i < nN; i++) {
        for (int j = 0; j < nN; j++) {
            char buf[32];
            snprintf(buf, sizeof buf, "%.4f, ", m[static_cast<size_t>(i * nN + j)]);
            s += buf;
        }
        s += "\r\n";
    }
    return s;
}

TEST(LbgClusterFile, ReadsTheMatrixBack)
{
    ModelTestEnv env;
    const std::string path = env.LogPath("StateDist.log");
    ModelTestEnv::WriteFile(path, distFile(2, 5, kTinyMatrix));
    StateClusterResult r;
    ASSERT_EQ(LbgClusterFile(path.c_str(), &r), 1) << env.Console();
    EXPECT_EQ(dump(r), "0: 0 1 | 4: 2 3 4");
    EXPECT_EQ(r.dist, kTinyMatrix);
    EXPECT_EQ(r.nMinNumPerCluster, 1);
    EXPECT_EQ(r.nInterationTimes, 7);
    EXPECT_EQ(env.Console(), "\rRead Dist file 1/5....\rRead Dist file 2/5....\rRead Dist file 3/5...."
                             "\rRead Dist file 4/5....\rRead Dist file 5/5....\r\n\r\n");
}

TEST(LbgClusterFile, TakesTheLayoutLoosely)
{
    // Header keys in any order, blank and indented lines, LF ends, no
    // trailing comma, a plus sign: the same matrix.
    ModelTestEnv env;
    const std::string path = env.Path("dist.txt");
    ModelTestEnv::WriteFile(path, "  <MinNumPerCluster> 1\n\n<InterationTimes> 7\t\n<Cluster> 2\n<InputMatrix> 3\n"
                                  "0.0000, 1.0000, +2.0000\n\n\t1, 0, 1, \n2.0,1.0,0.0\n");
    StateClusterResult r;
    ASSERT_EQ(LbgClusterFile(path.c_str(), &r), 1) << env.Console();
    EXPECT_EQ(r.dist, lineMatrix(3));
    EXPECT_EQ(dump(r), "0: 0 | 1: 1 2");
}

TEST(LbgClusterFile, RefusesBadFiles)
{
    struct Bad {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string head3 = "<Cluster> 2\r\n<MinNumPerCluster> 1\r\n<InterationTimes> 7\r\n<InputMatrix> 3\r\n";
    const Bad kCases[] = {
        {"unknown header line", "<Cluster> 2\r\n<Clusters> 2\r\n<InputMatrix> 3\r\n", "File format error.\r\n"},
        {"no matrix line", "<Cluster> 2\r\n<MinNumPerCluster> 1\r\n", "has no \"<InputMatrix> \" line.\r\n"},
        {"a row too short", head3 + "0, 1, 2\r\n1, 0\r\n2, 1, 0\r\n",
         "line 6: 3 distances separated by commas are expected.\r\n"},
        {"a row too long", head3 + "0, 1, 2, 3\r\n1, 0, 1\r\n2, 1, 0\r\n", "line 5: 3 distances"},
        {"a value that is no number", head3 + "0, 1, 2\r\n1, x, 1\r\n2, 1, 0\r\n", "line 6: 3 distances"},
        {"missing rows", head3 + "0, 1, 2\r\n", "ends after 1 of the 3 matrix lines.\r\n"},
        {"more clusters than states", "<Cluster> 4\r\n<InputMatrix> 3\r\n0,1,2\r\n1,0,1\r\n2,1,0\r\n",
         "Error:4 clusters cannot be made of 3 states"},
        {"no cluster count", "<InputMatrix> 3\r\n0,1,2\r\n1,0,1\r\n2,1,0\r\n", "Error:0 clusters cannot be made of 3 states"},
        // The clustering's own failure fails the read.
        {"clustering fails", "<Cluster> 3\r\n<MinNumPerCluster> 5\r\n<InterationTimes> 7\r\n<InputMatrix> 3\r\n"
                             "0,1,2\r\n1,0,1\r\n2,1,0\r\n",
         "聚类失败"},
    };
    for (const Bad& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        const std::string path = env.Path("dist.txt");
        ModelTestEnv::WriteFile(path, c.text);
        StateClusterResult r;
        EXPECT_EQ(LbgClusterFile(path.c_str(), &r), 0);
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
        EXPECT_EQ(r.nCluster, 0);
    }
    ModelTestEnv env;
    StateClusterResult r;
    const std::string missing = env.Path("none.log");
    EXPECT_EQ(LbgClusterFile(missing.c_str(), &r), 0);
    EXPECT_EQ(env.Console(), "Open file [" + missing + "] failed!\r\n");
}

} // namespace
