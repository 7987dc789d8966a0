/*
 * Turns small decision trees built in memory into the flat little-endian image and checks it at
 * fixed byte offsets: header words, per-phone tables, node records, question bitmaps and two phone
 * maps. The same three-node tree serves throughout with only the question count varying, so the
 * bitmaps start at 1056 + 6 * 3 = 1074 in the tests that read them. The image comes back through
 * the build's pDTree and nDTreeSize, with -1 for success and 0 for refusal.
 */
#include "resforge/modelprocess/vqdtree.h"

#include "common/vqbyteorder.h"
#include "resforge/modelprocess/dtreereader.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three nodes over two phones and the given number of questions; question q's
// bitmap starts with the byte 0xA0 + q.
DTInfo smallInfo(u32 nQuestions)
{
    DTInfo info;
    // Each node is a question word, the no branch and the yes branch. The word's top bit marks a
    // left question; a negative branch is a node number negated (-2 is node 2), any other a state.
    // The middle node has question 0 and the same state on both branches, which makes it a leaf.
    info.nodes = {{0x8002, -2, 7}, {0, 3, 3}, {0x0001, 0x0102, -1}};
    info.nNodeNum = 3;
    info.nQuesNum = nQuestions;
    info.quesBitmap.assign(23 * nQuestions, 0);
    for (u32 q = 0; q < nQuestions; q++) info.quesBitmap[23 * q] = static_cast<u8>(0xA0 + q);
    // The first entries have two different bytes, so a swapped byte order would show in the image.
    info.rootStart = {0x0201, 1};
    info.stateCount = {0x0403, 2};
    return info;
}

TEST(TransformDecisionTree, LaysOutHeaderNodesAndBitmaps)
{
    ModelTestEnv env;
    DTInfo info = smallInfo(2);
    ASSERT_EQ(TransformDecisionTree(1, &info, &env.build.pDTree, &env.build.nDTreeSize), -1);
    ASSERT_EQ(env.build.nDTreeSize, 1120u);   // 1056 + 6 * 3 + 23 * 2
    const std::vector<u8> img(env.build.pDTree, env.build.pDTree + env.build.nDTreeSize);
    EXPECT_EQ(vqRdU32Le(&img[0]) | vqRdU32Le(&img[4]), 0u);
    EXPECT_EQ(vqRdU32Le(&img[8]), 1056u);
    EXPECT_EQ(vqRdU32Le(&img[12]), 1074u);
    EXPECT_EQ(vqRdU32Le(&img[16]), 3u);
    EXPECT_EQ(vqRdU32Le(&img[20]), 2u);
    const std::vector<u8> tables = {0x01, 0x02, 0x01, 0x00, 0x00, 0x00};   // root starts 0x0201, 1, then zeros
    // The root table runs from byte 24 to 384, 180 entries of two bytes; the state counts fill the
    // next 360 bytes, up to 744.
    EXPECT_EQ(std::vector<u8>(img.begin() + 24, img.begin() + 30), tables);
    EXPECT_EQ(vqRdU16Le(&img[384]), 0x0403u);
    EXPECT_EQ(vqRdU16Le(&img[386]), 2u);
    EXPECT_EQ(vqRdU16Le(&img[388]), 0u);      // beyond the phone count
    // Map 2 ends at 873 + 180 = 1053; three zero bytes bring the nodes to 1056.
    EXPECT_EQ(img[1053] | img[1054] | img[1055], 0);
    const std::vector<u8> nodes = {0x02, 0x80, 0xFE, 0xFF, 0x07, 0x00,   // left question 2, no node 2, yes state 7
                                   0x00, 0x00, 0x03, 0x00, 0x03, 0x00,   // leaf, state 3
                                   0x01, 0x00, 0x02, 0x01, 0xFF, 0xFF};  // right question 1, no state 0x102, yes node 1
    EXPECT_EQ(std::vector<u8>(img.begin() + 1056, img.begin() + 1074), nodes);
    EXPECT_EQ(img[1074], 0xA0);
    EXPECT_EQ(img[1074 + 23], 0xA1);
}

TEST(TransformDecisionTree, OddQuestionCountKeepsTheLastByte)
{
    ModelTestEnv env;
    DTInfo info = smallInfo(3);
    ASSERT_EQ(TransformDecisionTree(1, &info, &env.build.pDTree, &env.build.nDTreeSize), -1);
    // 1143 bytes in all, an odd size that rounding to 16-bit words would change.
    ASSERT_EQ(env.build.nDTreeSize, 1056u + 18u + 69u);
    EXPECT_EQ(env.build.pDTree[1074 + 46], 0xA2);
}

TEST(TransformDecisionTree, PhoneMapsFollowTheModelType)
{
    struct Case {
        u32 nType;
        u32 nId;      // front-end phone id, or 200 + model phone for map 2
        u8 nPhone;
    };
    static const Case kCases[] = {
        {1, 0, 0},   {1, 22, 7},   {1, 1, 65},   {1, 81, 99},  {1, 127, 105}, {1, 128, 111},   // mixed
        {2, 22, 7},  {2, 80, 25},  {2, 81, 0},   {2, 127, 0},  {2, 128, 67},                   // Chinese only
        {3, 1, 0},   {3, 80, 0},   {3, 81, 33},  {3, 127, 39}, {3, 128, 45},                   // English only: 99 - 66
        {1, 207, 1}, {1, 211, 1},  {1, 212, 0},  {3, 216, 2},  {2, 236, 3}, {1, 244, 4},       // map 2
        {1, 251, 5}, {1, 259, 5},  {1, 263, 6},  {1, 264, 0},  {1, 379, 0},
    };
    ModelTestEnv env;
    DTInfo info = smallInfo(1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.nType << " id " << c.nId);
        ASSERT_EQ(TransformDecisionTree(c.nType, &info, &env.build.pDTree, &env.build.nDTreeSize), -1);
        // Map 1 holds ids 0 to 128 at bytes 744 to 872 and map 2 follows at 873; id 244 reads byte
        // 873 + 44 = 917.
        const u8 nPhone = c.nId < 200 ? env.build.pDTree[744 + c.nId] : env.build.pDTree[873 + c.nId - 200];
        EXPECT_EQ(nPhone, c.nPhone);
    }
}

TEST(TransformDecisionTree, RefusesUnknownModelTypes)
{
    ModelTestEnv env;
    DTInfo info = smallInfo(1);
    EXPECT_EQ(TransformDecisionTree(4, &info, &env.build.pDTree, &env.build.nDTreeSize), 0);
    // A refused type leaves no image behind.
    EXPECT_EQ(env.build.pDTree, nullptr);
    EXPECT_EQ(env.Console(), "Error:unknown model type 4; the decision tree has phone maps for 1, 2 and 3.\r\n");
}

} // namespace
