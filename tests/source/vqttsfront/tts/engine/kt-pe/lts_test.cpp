// Byte-coded C4.5 trees written by hand (every node kind, wide leaves,
// damaged trees) and the letter-to-sound converter over them.

#include "vqttsfront/tts/engine/kt-pe/lts.h"

#include "englishres.h"
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<u8> Header(u32 bWide, std::vector<u32> counts)
{
    std::vector<u8> b;
    auto u32le = [&](u32 v) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<u8>(v >> (8 * i)));
    };
    u32le(bWide);
    u32le(static_cast<u32>(counts.size()));
    for (u32 c : counts) u32le(c);
    return b;
}

std::vector<u8> With(std::vector<u8> head, std::vector<u8> nodes)
{
    head.insert(head.end(), nodes.begin(), nodes.end());
    return head;
}

// Three attributes: a0 of 4 values, a1 numeric, a2 of 2 values. Nodes
// from offset 20 (8 + 4 x 3).
std::vector<u8> KindsTree(u8 nJump = 0x20)
{
    return With(Header(0, {4, 0, 2}), {
        0x20, 0x02, 0xC3,              // @20 a0 == 2: leaf 3
        0x21, 0x05, 0x00, nJump,       // @23 a1 > 5: jump to @32
        0x40, 0x00, 0x01, 0xE4,        // @27 a0 in {0, 1}, else leaf 4
        0xE1,                          // @31 leaf 1
        0xA2, 0xE5,                    // @32 switch a2 (2 values): 0 leaf 5, 1 goes on
        0xC0, 0x02, 0x01, 0xC6, 0x0C, 0xC7,  // @34 multi-way a0: {0} leaf 6, {2, 3} leaf 7
        0x80, 0x02, 0xC2,              // @40 subset a0 {1}: leaf 2
        0xE0,                          // @43 leaf 0
    });
}

u32 Classify(const std::vector<u8>& bytes, std::vector<u8> features, u8* pSecond = nullptr)
{
    C45Tree tree;
    if (C45Tree_Attach(&tree, bytes.data(), static_cast<u32>(bytes.size())) != 0) return 999;
    u8 second;
    const u32 c = C45Tree_Classify(&tree, features.data(), static_cast<u32>(features.size()), &second);
    if (pSecond != nullptr) *pSecond = second;
    return c;
}

}  // namespace

TEST(C45Tree, EveryNodeKindClassifies)
{
    struct Case {
        const char* name;
        std::vector<u8> features;
        u32 nClass;
    };
    const Case cases[] = {
        {"value list leaf", {2, 9, 0}, 3},
        {"numeric equal to the threshold fails", {0, 5, 0}, 1},
        {"two-value list holds: next node", {1, 5, 1}, 1},
        {"leaf when the test fails", {3, 5, 0}, 4},
        {"jump, two-valued switch value 0", {0, 6, 0}, 5},
        {"switch value 1, multi-way first row", {0, 6, 1}, 6},
        {"multi-way second row", {3, 6, 1}, 7},
        {"subset", {1, 6, 1}, 2},
    };
    const auto tree = KindsTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Classify(tree, c.features), c.nClass);
    }
    // A switch over three values: 0 goes on, 1 a leaf, 2 a jump.
    const auto sw = With(Header(0, {3}), {0xA0, 0xC1, 0x00, 0x11, 0xE0, 0xE2});
    for (u8 v : {0, 1, 2}) EXPECT_EQ(Classify(sw, {v}), v);
    // Wide leaves carry a second byte, in a reference and in a leaf node.
    const auto wide = With(Header(1, {2}), {0x20, 0x01, 0xC3, 0x09, 0xE1, 0x07});
    u8 second = 0;
    EXPECT_EQ(Classify(wide, {1}, &second), 3u);
    EXPECT_EQ(second, 9u);
    EXPECT_EQ(Classify(wide, {0}, &second), 1u);
    EXPECT_EQ(second, 7u);
    EXPECT_EQ(Classify(tree, {2, 9, 0}, &second), 3u);
    EXPECT_EQ(second, kC45NoSecondByte);
}

TEST(C45Tree, DamagedTreesGiveNoClass)
{
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        std::vector<u8> features;
    };
    auto tree = KindsTree();
    auto cut = std::vector<u8>(tree.begin(), tree.begin() + 34);  // ends inside the walk to the multi-way node
    auto kind0 = tree;
    kind0[20] = 0x00;
    auto numericSubset = tree;
    numericSubset[40] = 0x81;
    auto shortList = tree;
    shortList[23] = 0x41;  // two values on a numeric attribute
    const Case cases[] = {
        {"jump backwards", KindsTree(0x14), {0, 6, 0}},
        {"jump past the end", KindsTree(0x90), {0, 6, 0}},
        {"attribute outside the features", tree, {0}},
        {"feature outside its values", tree, {4, 0, 0}},
        {"node kind 0", kind0, {0, 0, 0}},
        {"subset of a numeric attribute", numericSubset, {1, 6, 1}},
        {"several values on a numeric attribute", shortList, {0, 6, 0}},
        {"stream cut", cut, {1, 6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Classify(c.bytes, c.features), kC45NoClass);
    }
    C45Tree t;
    EXPECT_NE(C45Tree_Attach(&t, Header(0, std::vector<u32>(33, 2)).data(), 8 + 4 * 33 + 1), 0u);  // A above 32
    const auto noAttr = With(Header(0, {}), {0xE0});
    EXPECT_NE(C45Tree_Attach(&t, noAttr.data(), static_cast<u32>(noAttr.size())), 0u);
    const auto hugeCount = With(Header(0, {257}), {0xE0});
    EXPECT_NE(C45Tree_Attach(&t, hugeCount.data(), static_cast<u32>(hugeCount.size())), 0u);
}

TEST(Lts, FeaturesFollowTheLettersAndTheOutputHistory)
{
    const u8 cat[] = {2, 0, 19};
    const u8 out1[] = {8};
    u8 f[kLtsFeatureBytes];
    Lts_Features(cat, 3, 1, out1, 1, f);
    EXPECT_EQ(std::vector<u8>(f, f + 12), (std::vector<u8>{26, 26, 26, 2, 19, 26, 26, 26, 0, 0, 8, 0}));
    // Silent markers count in the last three; the byte before them is the
    // last one that is not silent.
    const u8 out5[] = {8, 48, 42, 18, 48};
    Lts_Features(cat, 3, 2, out5, 5, f);
    EXPECT_EQ(std::vector<u8>(f, f + 12), (std::vector<u8>{26, 26, 2, 0, 26, 26, 26, 26, 42, 18, 48, 8}));
}

TEST(Lts, ConvertWithTreesFromTheResourceGroup)
{
    // b: always silent (class 0); x: class 2 (g z); k: class by the next
    // letter: n after it makes k silent ("kn"), else k.
    const auto silent = With(Header(0, {27}), {0xE0});
    const auto xTree = With(Header(0, {27}), {0xE2});
    std::vector<u32> counts(12, 27);
    for (u32 i = 8; i < 12; i++) counts[i] = 49;
    const auto kTree = With(Header(0, counts), {0x24, 13, 0xC0, 0xE1});  // a4 (+1) == n: leaf 0, else leaf 1
    EnglishRes res({{LtsTreeGuids[1], silent, "b"}, {LtsTreeGuids[23], xTree, "x"}, {LtsTreeGuids[10], kTree, "k"}});
    LtsModel lts;
    ASSERT_EQ(Lts_Open(res.pHolder, &lts, res.pGroup), 0u);
    struct Case {
        const char* word;
        std::vector<u8> phones;
    };
    const Case cases[] = {
        {"j", {16}},                // one output, no tree
        {"V", {17}},
        {"x", {20, 15}},            // two phones from one output
        {"kn", {22}},               // k silent before n
        {"ka", {8, 42}},
        {"abba", {42, 42}},         // b silent
        {"b", {18}},                // all silent, nothing to collapse: first sounding output
        {"bbb", {18}},              // collapsed to b, still silent: first sounding output once
        {"a-b", {42}},              // conversion stops at a non-letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        u8 out[64];
        const u32 n = Lts_Convert(&lts, out, c.word, static_cast<u32>(std::string(c.word).size()));
        EXPECT_EQ(std::vector<u8>(out, out + n), c.phones);
    }
    Lts_Close(res.pHolder, &lts);
}

TEST(Lts, PredictStressFromAHandMadeTree)
{
    // 23 attributes: phones (48 values) and classes (4), counts numeric.
    std::vector<u32> counts(23, 48);
    counts[19] = counts[20] = 4;
    counts[21] = counts[22] = 0;
    // The first syllable (no class before it: [19] == 3) is stressed;
    // a syllable whose vowel is ax (39) is light; any other gets the
    // secondary stress.
    const auto tree = With(Header(0, counts), {
        0x33, 0x03, 0xC1,   // [19] == 3: class 1
        0x20, 39, 0xC0,     // [0] == 39: class 0
        0xE2,               // class 2
    });
    C45Tree t;
    ASSERT_EQ(C45Tree_Attach(&t, tree.data(), static_cast<u32>(tree.size())), 0u);
    // "banana": b ax n ae n ax; syllables from phones 0, 2, 4 (vowels ax, ae, ax).
    const u8 phones[] = {18, 39, 22, 35, 22, 39};
    EnglishSyllableEntry syl[3] = {};
    syl[0].nFirstPhone = 0, syl[1].nFirstPhone = 2, syl[2].nFirstPhone = 4;
    Lts_PredictStress(&t, phones, 6, syl, 3);
    EXPECT_EQ(syl[0].nStress, kEnglishStressStress);
    EXPECT_EQ(syl[1].nStress, kEnglishStressSecond);
    EXPECT_EQ(syl[2].nStress, kEnglishStressLight);
    // One syllable: OneSyl without asking the tree.
    EnglishSyllableEntry one[1] = {};
    Lts_PredictStress(&t, phones, 2, one, 1);
    EXPECT_EQ(one[0].nStress, kEnglishStressOneSyl);
}
