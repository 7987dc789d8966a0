// Grammar structure conversion: the device network of the documented
// example byte for byte, the walk from every word end back to the first
// level on lexicons of many words, and the refusal of malformed blocks.

#include "resforge/grmconvert.h"

#include "consolecapture.h"
#include "grammarfixture.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Replaces lexicon blocks held in a GrammarSet with device networks and checks the resulting
// bytes. Input nodes carry a word number and a parent, both counted from 1 with 0 for none; output
// nodes are 6 bytes of link, state and path length. ConvertGrammarStructure returns -1 on success
// and 0 on a refusal. The tests go from networks worked out by hand to lexicons built with the
// GrmM0Lex functions, whose input words are the expected result, and end with blocks that must be
// left as they were.
class Convert : public ::testing::Test {
protected:
};

TEST_F(Convert, TwoWordsGiveTheDocumentedNetwork)
{
    // A = (5, 6) is word 0, B = (5, 7) word 1.
    GrammarSet g;
    // Both words share the node of state 5, so three nodes are enough. The two ends carry word
    // numbers 1 and 2, one more than the word index, and name parent 1, the first node.
    g.Add(3, LexiconBlock({{0x8000, 0, 0, 5}, {1, 1, 1, 6}, {2, 1, 1, 7}}, 1, 2), 2);
    ASSERT_EQ(ConvertGrammarStructure(g.Get(), g.Size()), -1);
    ByteBuilder b;
    b.U16Le(3).U16Le(1).U32Le(0x20080114).U32Le(2).U32Le(20); // the lexicon's header
    b.U32Le(38);                                             // CmdDesc at 20 + 3 x 6
    // Build order: state 5 at 0, A's end at 3 - 2 + 0 = 1, B's end at 2;
    // stored reversed. Link 1 names index 3 - 1 = 2.
    b.U16Le(1).U16Le(7).U16Le(2);   // 0: ends B (word 2 - 1 - 0), two states
    // Stored index 1 holds word 2 - 1 - 1 = 0. Its length 2 counts the states 5 and 6.
    b.U16Le(1).U16Le(6).U16Le(2);   // 1: ends A
    b.U16Le(0).U16Le(5).U16Le(0);   // 2: first level
    b.Bytes(FixtureCmdDesc(0)).Bytes(FixtureCmdDesc(1));
    EXPECT_EQ(b.Size(), 54u);
    EXPECT_EQ(g.Block(0), b.Data());
    EXPECT_EQ(g[0].nNodeNum, 3);
    EXPECT_EQ(g[0].nDataSize, 54u);
    EXPECT_EQ(reinterpret_cast<u8*>(g[0].pCmdDesc), g[0].pData + 38);
}

// A word end on the first level has no parent: its link is 0 and its length 1. The records start
// at 20 + 1 x 6 = 26.
TEST_F(Convert, OneWordOfOneState)
{
    GrammarSet g;
    g.Add(0, LexiconBlock({{1, 0, 0, 9}}, 0, 1), 1);
    ASSERT_EQ(ConvertGrammarStructure(g.Get(), g.Size()), -1);
    ByteBuilder b;
    b.U16Le(1).U16Le(0).U32Le(0x20080114).U32Le(1).U32Le(20).U32Le(26);
    b.U16Le(0).U16Le(9).U16Le(1);
    b.Bytes(FixtureCmdDesc(0));
    EXPECT_EQ(g.Block(0), b.Data());
}

// From each word end (stored index i < W, word W - 1 - i) the links lead to
// the first level in exactly the path length's nodes, along the word's states.
TEST_F(Convert, EveryWordEndLeadsBackAlongItsStates)
{
    // A fixed seed makes mt19937 give the same words on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int nTry = 0; nTry < 4; nTry++) {
        SCOPED_TRACE(nTry);
        const u32 nWords = 50 + 150 * nTry;
        std::vector<std::vector<u16>> words;
        std::vector<u8> area(kGrmM0LexAreaBytes);
        GrmM0Lex lex{};
        ASSERT_EQ(GrmM0LexInit(&lex, area.data(), kGrmM0LexAreaBytes, nullptr), 0u);
        for (u32 w = 0; w < nWords; w++) {
            std::vector<u16> s(1 + rng() % 12);
            // With five states to draw from, shared beginnings and repeated words are likely, yet
            // each word index still needs an end of its own.
            for (u16& x : s) x = static_cast<u16>(rng() % 5);
            words.push_back(s);
            ASSERT_EQ(GrmM0LexAddOne(&lex, s.data(), static_cast<u16>(s.size()), static_cast<u16>(w)), 0u);
        }
        u32 nSize = 0;
        ASSERT_EQ(GrmM0LexGetSize(&lex, &nSize), 0u);
        std::vector<u8> lexicon(nSize);
        ASSERT_EQ(GrmM0LexWrite(&lex, lexicon.data(), nSize), 0u);
        const u32 nNodes = lexicon[0] | (lexicon[1] << 8);

        GrammarSet g;
        g.Add(1, LexiconBlock(lexicon, nWords), static_cast<u16>(nWords));
        g.Add(2, LexiconBlock({{1, 0, 0, 9}}, 0, 1), 1);
        ASSERT_EQ(ConvertGrammarStructure(g.Get(), g.Size()), -1);
        ASSERT_EQ(g[0].nDataSize, 20 + 6 * nNodes + 8 * nWords);
        ASSERT_EQ(g[0].nNodeNum, nNodes);
        const u8* net = g[0].pData + 20;
        auto rd = [&](u32 i, u32 at) { return static_cast<u32>(net[6 * i + at] | (net[6 * i + at + 1] << 8)); };
        for (u32 i = 0; i < nNodes; i++) {
            // Word ends are built last and stored reversed, so they fill the indices below nWords;
            // the other nodes carry length 0.
            if (i >= nWords) {
                EXPECT_EQ(rd(i, 4), 0u) << i;
                continue;
            }
            std::vector<u16> path;
            u32 x = i;
            for (;;) {
                // The walk runs from the last state to the first, so each state goes in front.
                path.insert(path.begin(), static_cast<u16>(rd(x, 2)));
                const u32 nLink = rd(x, 0);
                if (nLink == 0) break;
                // A larger link would make the unsigned subtraction below wrap and read outside
                // the network.
                ASSERT_LE(nLink, nNodes);
                x = nNodes - nLink;
            }
            EXPECT_EQ(path, words[nWords - 1 - i]) << i;
            EXPECT_EQ(rd(i, 4), path.size()) << i;
        }
        for (u32 w = 0; w < nWords; w++) {
            const std::vector<u8> cmd = FixtureCmdDesc(w);
            EXPECT_EQ(std::vector<u8>(net + 6 * nNodes + 8 * w, net + 6 * nNodes + 8 * w + 8), cmd) << w;
        }
        // The second grammar shows that the conversion goes on past the first one.
        EXPECT_EQ(g[1].nNodeNum, 1);
    }
}

TEST_F(Convert, RefusesMalformedBlocks)
{
    struct Case {
        const char* name;
        std::vector<u8> block;
    };
    std::vector<u8> shortCmds = LexiconBlock({{1, 0, 0, 5}}, 0, 1);
    // A CmdDesc record takes 8 bytes, so half of the only one is left.
    shortCmds.resize(shortCmds.size() - 4);
    std::vector<u8> noMagic = LexiconBlock({{1, 0, 0, 5}}, 0, 1);
    // The magic 0x20080114 lies little-endian at bytes 4 to 7, so its top byte 0x20 is cleared.
    noMagic[7] = 0;
    // Word number 3 means index 2, too large for two words. In the parent cases, parent 2 names
    // the second node from the first, and parent 1 names the node itself.
    const Case cases[] = {
        {"a word index beyond the word count", LexiconBlock({{3, 0, 0, 5}, {1, 0, 0, 6}}, 0, 2)},
        {"two ends for one word", LexiconBlock({{1, 0, 0, 5}, {1, 0, 0, 6}}, 0, 2)},
        {"a word without end", LexiconBlock({{1, 0, 0, 5}, {0, 0, 0, 6}}, 0, 2)},
        {"a parent after its child", LexiconBlock({{0, 2, 1, 5}, {1, 0, 0, 6}}, 0, 1)},
        {"a node that is its own parent", LexiconBlock({{1, 1, 1, 5}}, 0, 1)},
        {"more words than nodes", LexiconBlock({{1, 0, 0, 5}}, 0, 2)},
        {"CmdDesc records beyond the block", shortCmds},
        {"no lexicon magic", noMagic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrammarSet g;
        g.Add(5, c.block, 1);
        ConsoleCapture con;
        EXPECT_EQ(ConvertGrammarStructure(g.Get(), g.Size()), 0);
        EXPECT_EQ(con.text(), "Error:grammar 5 has no valid lexicon block!\r\n");
        // A refused block must keep its bytes, with no part converted.
        EXPECT_EQ(g.Block(0), c.block);
    }
}

} // namespace
