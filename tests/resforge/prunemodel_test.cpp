// Model pruning by the grammars: the states the grammars use, renumbered in
// first-seen order, copied into a new model image that is worked out here
// from the layout; the two state logs; refusals that leave everything as it was.

#include "resforge/prunemodel.h"

#include "consolecapture.h"
#include "grammarfixture.h"
#include "platform/codepage.h"
#include "support/checksum16ref.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One 34-byte pool record; mixture g of the fixture holds the bytes g * 7 + b,
// so every copied record shows where it came from.
void putGauss(ByteBuilder* b, int g)
{
    for (int k = 0; k < 34; k++) b->U8(static_cast<u8>(g * 7 + k));
}

struct ImageDesc {
    std::vector<std::vector<int>> states;   // per ordinary state its mixtures (fixture indexes)
    std::vector<int> sil, filler;           // silence and "~~Newfiller" mixtures
    std::vector<int> tags;                  // one mixture per tag filler; empty: no tag fillers
    u32 nMix;                               // mixtures per ordinary state
};

// A FixModelImage laid out by hand: header, pool, silence, "~~Newfiller", tag
// fillers, with the checksum over bytes 8 onwards.
std::vector<u8> makeImage(const ImageDesc& d)
{
    const u32 nSilAt = 116 + 34 * d.nMix * static_cast<u32>(d.states.size());
    const u32 nFillerAt = nSilAt + 34 * static_cast<u32>(d.sil.size());
    const u32 nTagAt = nFillerAt + 34 * static_cast<u32>(d.filler.size());
    ByteBuilder b;
    b.U32Le(0).U32Le(0);                      // 0 sum, 4 count: below
    b.U32Le(0x20110107);                      // 8 magic
    b.U32Le(116);                             // 12 pool
    b.U32Le(nSilAt);                          // 16 silence
    b.U32Le(nFillerAt);                       // 20 ~~Newfiller
    b.U32Le(d.tags.empty() ? 0 : nTagAt);     // 24 tag fillers
    b.U32Le(static_cast<u32>(d.tags.size())); // 28 tag count
    b.U32Le(1);                               // 32 mixtures per tag filler
    b.U32Le(static_cast<u32>(d.sil.size()));  // 36 silence mixtures
    b.U32Le(static_cast<u32>(d.filler.size())); // 40 ~~Newfiller mixtures
    b.U32Le(d.nMix);                          // 44 mixtures per state
    b.U32Le(static_cast<u32>(d.states.size() + 2 + d.tags.size())); // 48 states
    for (int i = 0; i < 64; i++) b.U8(static_cast<u8>(0xA0 + i)); // 52 scales and shifts
    for (const std::vector<int>& s : d.states)
        for (int g : s) putGauss(&b, g);
    for (int g : d.sil) putGauss(&b, g);
    for (int g : d.filler) putGauss(&b, g);
    for (int g : d.tags) putGauss(&b, g);
    std::vector<u8> image = b.Data();
    Checksum16Ref sum;
    sum.Add(image, 8, image.size());
    for (int k = 0; k < 4; k++) {
        image[k] = static_cast<u8>(sum.nSum >> (8 * k));
        image[4 + k] = static_cast<u8>(sum.nCount >> (8 * k));
    }
    return image;
}

// The full model of the tests: 41 ordinary states of two mixtures (state s
// holds mixtures 2s and 2s + 1), silence of three (82-84, state 41),
// "~~Newfiller" (85) and two tag fillers (86, 87): 45 states.
ImageDesc fullDesc(bool bTags = true)
{
    ImageDesc d;
    for (int s = 0; s < 41; s++) d.states.push_back({2 * s, 2 * s + 1});
    d.sil = {82, 83, 84};
    d.filler = {85};
    if (bTags) d.tags = {86, 87};
    d.nMix = 2;
    return d;
}

// The pruned model of a state list, laid out from the same description.
std::vector<u8> prunedImage(const std::vector<int>& list, bool bTags = true)
{
    const ImageDesc full = fullDesc(bTags);
    ImageDesc d = full;
    d.states.clear();
    for (int s : list) d.states.push_back(s < 41 ? full.states[s] : std::vector<int>{82, 83});
    return makeImage(d);
}

std::vector<u8> stateFields(const std::vector<u8>& block)
{
    std::vector<u8> states;
    const unsigned n = block[0] | (block[1] << 8);
    for (unsigned i = 0; i < n; i++) states.push_back(block[20 + 8 * i + 6]);
    return states;
}

// A lexicon block whose nodes carry the given states.
std::vector<u8> blockOfStates(const std::vector<u16>& states)
{
    std::vector<FixtureNode> nodes;
    for (size_t i = 0; i < states.size(); i++) nodes.push_back({static_cast<u16>(i + 1), 0, 0, states[i]});
    return LexiconBlock(nodes, 0, static_cast<u32>(states.size()));
}

class Prune : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::MakeDir(m_dir.Join("LOG"));
        snprintf(m_build.szLogDir, sizeof m_build.szLogDir, "%s", m_dir.Join("LOG").c_str());
        for (int i = 0; i < 45; i++) m_names.push_back("st" + std::to_string(i));
        for (std::string& name : m_names) m_namePtrs.push_back(name.data());
        m_build.ppModelStateName = m_namePtrs.data();
        m_build.nModelStateNum = 45;
        UseImage(makeImage(fullDesc()));
    }
    void TearDown() override { free(m_pNew); }
    void UseImage(const std::vector<u8>& image)
    {
        free(m_build.pFixModel);
        m_build.pFixModel = static_cast<u8*>(malloc(image.size()));
        memcpy(m_build.pFixModel, image.data(), image.size());
        m_build.nFixModelSize = static_cast<u32>(image.size());
    }
    i32 Run(GrammarSet& g)
    {
        return PruneModelByGrammar(&m_pNew, &m_nNew, &m_build, g.Get(), g.Size());
    }
    std::vector<u8> NewModel() const { return std::vector<u8>(m_pNew, m_pNew + m_nNew); }
    std::string Log(const char* name) const
    {
        return platform::Utf16ToUtf8(platform::AnsiToUtf16(m_dir.ReadFile(std::string("LOG/") + name)));
    }

    ScratchDir m_dir;
    BuildRecord m_build; // the LOG directory, the state names and the full image of the tests
    std::vector<std::string> m_names;
    std::vector<char*> m_namePtrs;
    u8* m_pNew = nullptr;
    u32 m_nNew = 0;
};

TEST_F(Prune, KeepsTheUsedStatesInFirstSeenOrder)
{
    GrammarSet g;
    g.Add(0, blockOfStates({40, 12, 40}), 3);
    g.Add(7, blockOfStates({7, 12}), 2);
    ASSERT_EQ(Run(g), -1);
    EXPECT_EQ(stateFields(g.Block(0)), (std::vector<u8>{0, 1, 0}));
    EXPECT_EQ(stateFields(g.Block(1)), (std::vector<u8>{2, 1}));
    // 116 + 3 states x 68 + silence 102 + filler 34 + tags 68 = 524 bytes, 3 + 2 + 2 states.
    const std::vector<u8> expected = prunedImage({40, 12, 7});
    ASSERT_EQ(expected.size(), 524u);
    EXPECT_EQ(NewModel(), expected);
    EXPECT_EQ(m_build.pFixModel, nullptr);
    EXPECT_EQ(m_build.nFixModelSize, 0u);

    std::string all = "/* TessraMini5.0模型的状态信息 */\r\n/* nStateAll=45 */\r\n";
    for (int i = 0; i < 45; i++) all += std::to_string(i) + ": st" + std::to_string(i) + "\r\n";
    EXPECT_EQ(Log("~ESRStateInfo.log"), all);
    EXPECT_EQ(Log("~PruneStateInfo.log"),
              "/* 网络裁剪模型后的状态信息 */\r\n/* nStateAll=3, nNetNode=5 */\r\n0: st40\r\n1: st12\r\n2: st7\r\n");
}

TEST_F(Prune, ImageShapes)
{
    struct Case {
        const char* name;
        std::vector<u16> states;
        bool bTags;
        std::vector<int> list;
    };
    std::vector<u16> all;
    std::vector<int> allList;
    for (u16 s = 0; s <= 41; s++) {
        all.push_back(s);
        allList.push_back(s);
    }
    const Case cases[] = {
        // The silence state (41) becomes new state 0, a copy of the first two
        // silence mixtures, while the silence block keeps its own place.
        {"only the silence state", {41}, true, {41}},
        // Every ordinary state and the silence state: the new image (3,176
        // bytes) is larger than the full one (3,108).
        {"every state", all, true, allList},
        {"no tag fillers: the tag offset stays 0", {3, 1}, false, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseImage(makeImage(fullDesc(c.bTags)));
        GrammarSet g;
        g.Add(1, blockOfStates(c.states), static_cast<u16>(c.states.size()));
        ASSERT_EQ(Run(g), -1);
        EXPECT_EQ(NewModel(), prunedImage(c.list, c.bTags));
        free(m_pNew);
        m_pNew = nullptr;
    }
}

TEST_F(Prune, RefusalsLeaveEverythingAsItWas)
{
    struct Case {
        const char* name;
        std::vector<u8> block;
        std::vector<u8> image;   // empty: the full image
        const char* message;
    };
    std::vector<u8> badMagic = blockOfStates({1});
    badMagic[4] = 0;
    std::vector<u8> tooShort = blockOfStates({1, 2});
    tooShort.resize(20 + 8);
    std::vector<u8> hugeSilence = makeImage(fullDesc());
    hugeSilence[36] = 200;   // 200 silence mixtures reach beyond the image
    const Case cases[] = {
        // State 44 (a tag filler) is counted, but its two-mixture block would
        // end past the image; 45 is beyond the count.
        {"a state whose block lies outside the image", blockOfStates({3, 44}), {},
         "Error:the grammars use state 44, which the model does not hold!\r\n"},
        {"a state beyond the count", blockOfStates({45}), {},
         "Error:the grammars use state 45, which the model does not hold!\r\n"},
        {"a block without the magic", badMagic, {}, "Error:grammar 9 has no valid lexicon block!\r\n"},
        {"nodes beyond the block", tooShort, {}, "Error:grammar 9 has no valid lexicon block!\r\n"},
        {"a damaged image", blockOfStates({1}), hugeSilence, "Error:the model image is damaged!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseImage(c.image.empty() ? makeImage(fullDesc()) : c.image);
        GrammarSet g;
        g.Add(9, c.block, 1);
        ConsoleCapture con;
        EXPECT_EQ(Run(g), 0);
        EXPECT_EQ(con.utf8(), c.message);
        EXPECT_EQ(g.Block(0), c.block);
        EXPECT_NE(m_build.pFixModel, nullptr);
        EXPECT_EQ(m_pNew, nullptr);
    }
}

TEST_F(Prune, LogThatCannotBeWrittenStops)
{
    snprintf(m_build.szLogDir, sizeof m_build.szLogDir, "%s", m_dir.Join("LOG/none").c_str());
    GrammarSet g;
    g.Add(0, blockOfStates({4}), 1);
    ConsoleCapture con;
    EXPECT_EQ(Run(g), 0);
    EXPECT_EQ(con.text(), "Can't build ~ESRStateInfo.log!");
    EXPECT_EQ(stateFields(g.Block(0)), (std::vector<u8>{4}));
    EXPECT_NE(m_build.pFixModel, nullptr);
}

} // namespace
