// Phones to tied states: the phone maps of the default mode and the walk
// through a hand-made vqDTree with left and right questions, the state
// buffer's capacity and the refusals of broken trees.

#include "resforge/vqesrgrammar/grmm0statelst.h"

#include "../consolecapture.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/vqesrgrammar/grmm0phonename.h"
#include "support/dtreefixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Model phones of the fixture: 1 "A" (three states), 2 "B" (one), 3 with 100
// states, 4 whose tree loops, 5 asking a question that does not exist, 6
// whose tree lies beyond the nodes, 12 asking about both neighbours; 7 has
// no states. Questions: 0 = {B}, 1 = {A}, 2 = {7}.
std::vector<u8> fixtureTree()
{
    return DTreeFixture()
        .Phone(1, 0, 3).Phone(2, 4, 1).Phone(3, 0, 100).Phone(4, 5, 1).Phone(5, 6, 1).Phone(6, 50, 1)
        .Phone(12, 7, 1)
        .Question({2}).Question({1}).Question({7})
        .Leaf(10)                      // 0: A state 0
        .Ask(0, false, 20, 21)         // 1: A state 1: right is B?
        .Ask(1, true, 30, -3)          // 2: A state 2: left is A? then node 3
        .Ask(0, false, 31, 32)         // 3: right is B?
        .Leaf(40)                      // 4: B
        .Ask(0, false, -5, -5)         // 5: loops on itself
        .RawNode(6, 0, 0)              // 6: question index 5 of 3
        .Ask(2, true, 50, -8)          // 7: phone 12: left is 7? then node 8
        .Ask(2, false, 51, 52)         // 8: right is 7?
        // Front-end ids 11 and 22 are the model phones 12 and 7; a no-initial
        // id before 7 becomes phone 1.
        .Map1(11, 12).Map1(22, 7).Map2(7, 1)
        .Bytes();
}

constexpr u32 kDefaultMode = 1; // front-end phone ids, mapped into the model's
constexpr u32 kModelPhones = 0; // -Dictionary or -bWordModel: model phones as given
constexpr u32 kNoGarbage = 0;   // the garbage phone of a model without one

struct WalkCase {
    const char* name;
    std::vector<u8> ids;
    u16 nCapacity;
    GrmM0Result rc;
    std::vector<u16> states;
};

void runWalks(const std::vector<u8>& tree, const WalkCase* pCases, size_t nCases, u32 bDefaultMode, u32 bNoMap = 0)
{
    for (size_t i = 0; i < nCases; i++) {
        const WalkCase& c = pCases[i];
        SCOPED_TRACE(c.name);
        std::vector<u8> ids = c.ids;
        std::vector<u16> states(c.nCapacity, 0xEEEE);
        u16 n = c.nCapacity;
        u8 bZero = 9;
        EXPECT_EQ(GrmM0GetStateLst(tree.data(), ids.data(), static_cast<i32>(ids.size()), states.data(), &n, &bZero,
                                   bNoMap, bDefaultMode, kNoGarbage),
                  c.rc);
        if (c.rc == 0 || c.rc == 4) {
            states.resize(n);
            EXPECT_EQ(states, c.states);
        }
    }
}

TEST(StateLst, WalksTheTreeWithNeighbourContext)
{
    static const WalkCase kCases[] = {
        {"A alone: left and right are phone 0", {1}, 1275, 0, {10, 20, 30}},
        {"A before B", {1, 2}, 1275, 0, {10, 21, 30, 40}},
        {"A after A and before B", {1, 1, 2}, 1275, 0, {10, 20, 30, 10, 21, 32, 40}},
        {"a phone without states", {7}, 1275, 0, {}},
        // The buffer may never fill: capacity 4 holds three states, 3 does not.
        {"capacity 4", {1}, 4, 0, {10, 20, 30}},
        {"capacity 3", {1}, 3, 4, {}},
        {"capacity 2", {1}, 2, 4, {}},
    };
    runWalks(fixtureTree(), kCases, std::size(kCases), kModelPhones);
}

TEST(StateLst, RefusesBrokenTreesAndPhones)
{
    static const WalkCase kCases[] = {
        {"a tree that loops", {4}, 1275, 1, {}},
        {"a question that does not exist", {5}, 1275, 1, {}},
        {"a root beyond the nodes", {6}, 1275, 1, {}},
        {"a phone beyond the tables", {180}, 1275, 1, {}},
        {"a neighbour beyond the tables", {1, 200}, 1275, 1, {}},
    };
    runWalks(fixtureTree(), kCases, std::size(kCases), kModelPhones);
    const std::vector<u8> tree = fixtureTree();
    u8 ids[] = {1};
    u16 states[4];
    u16 n = 4;
    u8 bZero = 0;
    EXPECT_EQ(GrmM0GetStateLst(nullptr, ids, 1, states, &n, &bZero, 0, kModelPhones, kNoGarbage), 1u);
    EXPECT_EQ(GrmM0GetStateLst(tree.data(), ids, 1, nullptr, &n, &bZero, 0, kModelPhones, kNoGarbage), 1u);
}

TEST(StateLst, PhoneWithHundredStatesFails)
{
    const std::vector<u8> tree = fixtureTree();
    u8 ids[] = {3};
    u16 states[1275];
    u16 n = 1275;
    u8 bZero = 0;
    ConsoleCapture con;
    EXPECT_EQ(GrmM0GetStateLst(tree.data(), ids, 1, states, &n, &bZero, 0, kModelPhones, kNoGarbage), 10u);
    EXPECT_EQ(con.utf8(), "Error:解析决策树时有phone的状态数超过100,实际不应该出现该情况，请确认.\r\n");
}

TEST(StateLst, DefaultModeMapsFrontEndIds)
{
    // Ids 11, 22, 254, 11, 22 become phones 12, 7, 12, 7: the 254 goes after
    // mapping, so the second 12 has 7 on both sides (node 7 yes, node 8 yes).
    static const WalkCase kCases[] = {
        {"end of word dropped after mapping", {11, 22, 254, 11, 22}, 1275, 0, {50, 52}},
        {"no initial before a final: phones 1 (A) and 7", {0, 22}, 1275, 0, {10, 20, 30}},
    };
    runWalks(fixtureTree(), kCases, std::size(kCases), kDefaultMode);
    // With the no-map flag the ids are model phones already; 254 still goes.
    static const WalkCase kNoMap[] = {{"no map", {12, 254, 12}, 1275, 0, {50, 50}}};
    runWalks(fixtureTree(), kNoMap, std::size(kNoMap), kDefaultMode, 1);
}

TEST(StateLst, MapPhoneId)
{
    const std::vector<u8> tree = fixtureTree();
    struct Case {
        const char* name;
        std::vector<u8> ids;
        GrmM0Result rc;
        std::vector<u8> mapped;
    };
    const Case cases[] = {
        {"no initial takes map 2 of the next phone", {0, 22}, 0, {1, 7}},
        {"254 is kept", {11, 254, 22}, 0, {12, 254, 7}},
        {"an id the model lacks becomes 0", {81}, 0, {0}},
        {"the tool's garbage id goes through map 1", {128}, 0, {0}},
        {"129 and above are refused", {11, 129}, 1, {12, 129}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> ids = c.ids;
        EXPECT_EQ(GrmM0MapPhoneId(tree.data(), ids.data(), static_cast<i32>(ids.size()), kNoGarbage), c.rc);
        EXPECT_EQ(ids, c.mapped);
    }
    // A lone garbage phone is a model phone already.
    u8 garbage[] = {22};
    EXPECT_EQ(GrmM0MapPhoneId(tree.data(), garbage, 1, 22), 0u);
    EXPECT_EQ(garbage[0], 22);
    EXPECT_EQ(GrmM0MapPhoneId(nullptr, garbage, 1, 22), 1u);
    // Without that garbage phone, 22 is a front-end id and is mapped.
    EXPECT_EQ(GrmM0MapPhoneId(tree.data(), garbage, 1, kNoGarbage), 0u);
    EXPECT_NE(garbage[0], 22);
}

TEST(StateLst, ZeroPhoneFlagMarksPhonesTheModelLacks)
{
    const std::vector<u8> tree = fixtureTree();
    struct Case {
        const char* name;
        std::vector<u8> ids;
        u8 bZero;
    };
    const Case cases[] = {
        {"all phones known", {11, 22}, 0},
        {"an English phone in a model without it", {11, 81}, 1},
        {"a no initial without final after it", {22, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> ids = c.ids;
        u16 states[16];
        u16 n = 16;
        u8 bZero = 9;
        EXPECT_EQ(GrmM0GetStateLst(tree.data(), ids.data(), static_cast<i32>(ids.size()), states, &n, &bZero, 0, kDefaultMode, kNoGarbage), 0u);
        EXPECT_EQ(bZero, c.bZero);
    }
}

// The phone maps the model stage builds for the mixed (1) and Chinese (2)
// model types give the documented mappings.
TEST(StateLst, MapsOfTheModelTypes)
{
    DTInfo info;
    info.rootStart.assign(1, 0);
    info.stateCount.assign(1, 0);
    struct Case {
        const char* name;
        u32 nType;
        std::vector<u8> ids;
        std::vector<u8> mapped;
    };
    const Case cases[] = {
        {"zero initial and final a", 1, {0, 22}, {1, 7}},
        {"ids with an end of word", 1, {11, 22, 254, 11, 22}, {12, 7, 254, 12, 7}},
        {"English phone in a Chinese model", 2, {81}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8* pDTree = nullptr;
        u32 nDTreeSize = 0;
        ASSERT_NE(TransformDecisionTree(c.nType, &info, &pDTree, &nDTreeSize), 0);
        std::vector<u8> ids = c.ids;
        EXPECT_EQ(GrmM0MapPhoneId(pDTree, ids.data(), static_cast<i32>(ids.size()), kNoGarbage), 0u);
        EXPECT_EQ(ids, c.mapped);
        free(pDTree);
    }
}

TEST(EsrPhoneName, NamesEveryFrontEndId)
{
    struct Case {
        u32 nId;
        const char* szName;
    };
    static const Case kCases[] = {
        {0, "ESR_Phone_Null"},   {1, "ESR_CnPhone_z"},     {21, "ESR_CnPhone_l"},  {22, "ESR_CnPhone_a"},
        {80, "ESR_CnPhone_iai"}, {81, "ESR_EnPhone_s"},    {127, "ESR_EnPhone_uw"}, {128, "garbage"},
    };
    for (const Case& c : kCases) EXPECT_STREQ(g_szEsrPhoneName[c.nId].data(), c.szName) << c.nId;
}

} // namespace
