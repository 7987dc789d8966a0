// The command-word lexicon tree: its exact bytes for the documented
// examples, its limits (area full point, node count, word count, the
// longest word), and a comparison with a slow reference builder on many
// word sets.

#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include "support/lexiconref.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A lexicon over an area of the size the builder gives it.
class Lexicon {
public:
    explicit Lexicon(u32 nAreaSize = kGrmM0LexAreaBytes) : m_area(nAreaSize)
    {
        EXPECT_EQ(GrmM0LexInit(&m_lex, m_area.data(), nAreaSize, nullptr), 0u);
    }
    GrmM0Result Add(const std::vector<u16>& states, u16 nIndex)
    {
        return GrmM0LexAddOne(&m_lex, states.data(), static_cast<u16>(states.size()), nIndex);
    }
    GrmM0Result Size(u32* pn) { return GrmM0LexGetSize(&m_lex, pn); }
    // Sizes and writes the lexicon as the builder's build pass does.
    std::vector<u8> Write(GrmM0Result* pRc = nullptr)
    {
        u32 n = 0;
        GrmM0Result rc = GrmM0LexGetSize(&m_lex, &n);
        std::vector<u8> out;
        if (rc == 0) {
            out.assign(n, 0);
            rc = GrmM0LexWrite(&m_lex, out.data(), n);
        }
        if (pRc) {
            *pRc = rc;
        } else {
            EXPECT_EQ(rc, 0u);
        }
        return rc == 0 ? out : std::vector<u8>{};
    }
    GrmM0Lex* Get() { return &m_lex; }

private:
    std::vector<u8> m_area;
    GrmM0Lex m_lex{};
};

// "node i: word w flag f parent p level l state s" lines of a lexicon.
std::string dump(const std::vector<u8>& lex)
{
    std::string s;
    char line[96];
    std::vector<RefNode> nodes = RefReadNodes(lex);
    for (size_t i = 0; i < nodes.size(); i++) {
        snprintf(line, sizeof line, "%zu: w%u%s p%u l%u s%u\n", i, nodes[i].nWord, nodes[i].bFlag ? " F" : "",
                 nodes[i].nParent, nodes[i].nLevel, nodes[i].nState);
        s += line;
    }
    return s;
}

unsigned flagCount(const std::vector<u8>& lex) { return lex[2] | (lex[3] << 8); }

TEST(GrmM0Lexicon, TwoWordsSharingTheirFirstStateGiveTheDocumentedBytes)
{
    Lexicon lex;
    ASSERT_EQ(lex.Add({5, 6}, 0), 0u);   // A
    ASSERT_EQ(lex.Add({5, 7}, 1), 0u);   // B
    const std::vector<u8> expected = {
        0x03, 0x00,             //  0 node count 3
        0x01, 0x00,             //  2 flagged: node 0 (depth 8: 3 > 2 x 1)
        0x14, 0x01, 0x08, 0x20, //  4 magic 0x20080114
        0x00, 0x00, 0x00, 0x00, //  8 word count, set later
        0x14, 0x00, 0x00, 0x00, // 12 nodes at 20
        0x00, 0x00, 0x00, 0x00, // 16 CmdDesc offset, set later
        0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, // node 0: flag, no parent, level 0, state 5
        0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x00, // node 1: word A (0 + 1), parent node 0, level 1, state 6
        0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0x00, // node 2: word B (1 + 1), parent node 0, level 1, state 7
    };
    u32 nSize = 0;
    ASSERT_EQ(lex.Size(&nSize), 0u);
    EXPECT_EQ(nSize, 44u);   // 20 + 3 x 8
    EXPECT_EQ(lex.Write(), expected);
}

TEST(GrmM0Lexicon, DocumentedTrees)
{
    struct Word {
        std::vector<u16> states;
        u16 nIndex;
    };
    struct Case {
        const char* name;
        std::vector<Word> words;   // in the order added
        const char* nodes;
        unsigned nFlagged;
    };
    static const Case kCases[] = {
        // The shorter word sorts first and takes its own node; the longer one
        // goes on under a second node of the same state.
        {"a word and its extension", {{{5}, 0}, {{5, 6}, 1}},
         "0: w1 p0 l0 s5\n"
         "1: w0 F p0 l0 s5\n"
         "2: w2 p2 l1 s6\n",
         1},
        {"equal words end on sibling leaves", {{{5, 6}, 0}, {{5, 6}, 1}},
         "0: w0 F p0 l0 s5\n"
         "1: w1 p1 l1 s6\n"
         "2: w2 p1 l1 s6\n",
         1},
        {"equal words keep the order they were added in", {{{5, 6}, 1}, {{5, 6}, 0}},
         "0: w0 F p0 l0 s5\n"
         "1: w2 p1 l1 s6\n"
         "2: w1 p1 l1 s6\n",
         1},
        // Depths 8 to 2 flag two of three nodes (3 is not more than 4); depth 1
        // flags one.
        {"one word of three states", {{{5, 6, 7}, 0}},
         "0: w0 F p0 l0 s5\n"
         "1: w0 p1 l1 s6\n"
         "2: w1 p2 l2 s7\n",
         1},
        {"one state", {{{9}, 0}}, "0: w1 p0 l0 s9\n", 0},
        // A level reserves all its nodes before the walk goes deeper: the
        // second level-0 node is 1, its children come after those of node 0.
        {"levels reserve their nodes first", {{{1, 2}, 0}, {{3, 4}, 1}, {{1, 5}, 2}},
         "0: w0 F p0 l0 s1\n"
         "1: w0 F p0 l0 s3\n"
         "2: w1 p1 l1 s2\n"
         "3: w3 p1 l1 s5\n"
         "4: w2 p2 l1 s4\n",
         2},
        // States compare as unsigned 16-bit values: 0x8000 sorts after 1.
        {"states are unsigned", {{{0x8000}, 0}, {{1}, 1}}, "0: w2 p0 l0 s1\n1: w1 p0 l0 s32768\n", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Lexicon lex;
        for (const Word& w : c.words) ASSERT_EQ(lex.Add(w.states, w.nIndex), 0u);
        const std::vector<u8> out = lex.Write();
        EXPECT_EQ(dump(out), c.nodes);
        EXPECT_EQ(flagCount(out), c.nFlagged);
    }
}

TEST(GrmM0Lexicon, NoWordsGiveAnEmptyLexicon)
{
    Lexicon lex;
    const std::vector<u8> out = lex.Write();
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0] | out[1], 0);
}

// A word of 300 states and the longest word the builder accepts (1,274
// states) are stored whole: one node per state, each the child of the last.
TEST(GrmM0Lexicon, LongWordsAreStoredWhole)
{
    for (u16 nLength : {u16{300}, u16{1274}}) {
        SCOPED_TRACE(nLength);
        std::vector<u16> states(nLength);
        for (u16 k = 0; k < nLength; k++) states[k] = static_cast<u16>(k * 7 % 1000);
        Lexicon lex;
        ASSERT_EQ(lex.Add(states, 0), 0u);
        std::vector<RefNode> nodes = RefReadNodes(lex.Write());
        ASSERT_EQ(nodes.size(), nLength);
        for (u16 k = 0; k < nLength; k++) {
            EXPECT_EQ(nodes[k].nState, states[k]);
            EXPECT_EQ(nodes[k].nParent, k);
            EXPECT_EQ(nodes[k].nLevel, k);
        }
        EXPECT_EQ(nodes.back().nWord, 1u);
    }
}

TEST(GrmM0Lexicon, Refusals)
{
    std::vector<u8> area(kGrmM0LexAreaBytes);
    GrmM0Lex lex{};
    EXPECT_EQ(GrmM0LexInit(nullptr, area.data(), kGrmM0LexAreaBytes, nullptr), 2u);
    EXPECT_EQ(GrmM0LexInit(&lex, nullptr, kGrmM0LexAreaBytes, nullptr), 2u);
    EXPECT_EQ(GrmM0LexInit(&lex, area.data(), kGrmM0LexWorkStackBytes, nullptr), 2u);
    ASSERT_EQ(GrmM0LexInit(&lex, area.data(), kGrmM0LexAreaBytes, nullptr), 0u);
    const u16 states[] = {1, 2};
    EXPECT_EQ(GrmM0LexAddOne(nullptr, states, 2, 0), 2u);
    EXPECT_EQ(GrmM0LexAddOne(&lex, nullptr, 2, 0), 2u);
    EXPECT_EQ(GrmM0LexAddOne(&lex, states, 0, 0), 2u);
    // A word index whose index + 1 would reach the node's flag bit.
    EXPECT_EQ(GrmM0LexAddOne(&lex, states, 2, 0x7FFF), 13u);
    EXPECT_EQ(GrmM0LexAddOne(&lex, states, 2, 0x7FFE), 0u);
    u32 nSize = 0;
    EXPECT_EQ(GrmM0LexGetSize(&lex, nullptr), 2u);
    EXPECT_EQ(GrmM0LexWrite(&lex, nullptr, 100), 2u);
    ASSERT_EQ(GrmM0LexGetSize(&lex, &nSize), 0u);
    std::vector<u8> out(nSize);
    EXPECT_EQ(GrmM0LexWrite(&lex, out.data(), nSize - 1), 4u);
    EXPECT_EQ(GrmM0LexWrite(&lex, out.data(), nSize), 0u);
}

// Each word of c states takes an 8-byte record from the bottom and 4 x c
// bytes from the top, which starts 8,000 bytes below the area's end; the
// area is full when the records would reach the states. Words of 300
// states take 1,208 bytes: 1,208 x 1,688 = 2,039,104 < 2,040,000 and
// 1,208 x 1,689 = 2,040,312, so the 1,689th word gives 13.
TEST(GrmM0Lexicon, AreaIsFullWhereTheRecordsMeetTheStates)
{
    Lexicon lex;
    std::vector<u16> states(300);   // 299 shared states, then the word's own
    for (u16 i = 0; i < 1688; i++) {
        states[299] = i;
        ASSERT_EQ(lex.Add(states, i), 0u) << i;
    }
    states[299] = 1688;
    EXPECT_EQ(lex.Add(states, 1688), 13u);
    // The refused word left the lexicon as it was: 299 shared nodes and 1,688 leaves.
    u32 nSize = 0;
    ASSERT_EQ(lex.Size(&nSize), 0u);
    EXPECT_EQ(nSize, 20u + 8u * (299u + 1688u));
}

TEST(GrmM0Lexicon, HoldsAtMost32767Words)
{
    Lexicon lex;
    for (u32 i = 0; i < kGrmM0LexMaxWords; i++)
        ASSERT_EQ(lex.Add({static_cast<u16>(i)}, static_cast<u16>(i)), 0u) << i;
    EXPECT_EQ(lex.Add({1}, 0), 13u);
    std::vector<u8> out = lex.Write();
    ASSERT_EQ(out.size(), 20u + 8u * 32767u);
    std::vector<RefNode> nodes = RefReadNodes(out);
    EXPECT_EQ(nodes.back().nWord, 32767u);   // word 32,766 + 1, below the flag bit
    EXPECT_FALSE(nodes.back().bFlag);
}

// Words with distinct first states share no node: 16,383 words of four
// states and one of three make 65,535 nodes, the most the 16-bit count
// holds; one more word makes 65,536.
TEST(GrmM0Lexicon, NodeCountLimit)
{
    for (bool bOneMore : {false, true}) {
        SCOPED_TRACE(bOneMore);
        Lexicon lex;
        u16 nIndex = 0;
        for (u16 i = 0; i < 16383; i++) ASSERT_EQ(lex.Add({i, 1, 2, 3}, nIndex++), 0u);
        ASSERT_EQ(lex.Add({16383, 1, 2}, nIndex++), 0u);   // 65,535 nodes so far
        if (bOneMore) {
            ASSERT_EQ(lex.Add({16384}, nIndex++), 0u);
        }
        u32 nSize = 0;
        const GrmM0Result rc = lex.Size(&nSize);
        if (!bOneMore) {
            EXPECT_EQ(rc, 0u);
            EXPECT_EQ(nSize, 20u + 8u * 65535u);
        } else {
            EXPECT_EQ(rc, 13u);
            std::vector<u8> out(20 + 8 * 65535);
            EXPECT_EQ(GrmM0LexWrite(lex.Get(), out.data(), static_cast<u32>(out.size())), 13u);
        }
    }
}

// The walk keeps one frame per level: a word longer than the longest the
// builder accepts is refused with 13 when the tree is sized or written, and
// nothing beyond the frames is touched (a sanitizer build would report it).
TEST(GrmM0Lexicon, WordLongerThanTheFrameStackGives13)
{
    Lexicon lex;
    std::vector<u16> states(kGrmM0LexMaxFrames + 1, 3);
    ASSERT_EQ(lex.Add(states, 0), 0u);
    u32 nSize = 0;
    EXPECT_EQ(lex.Size(&nSize), 13u);
    std::vector<u8> out(20 + 8 * states.size());
    EXPECT_EQ(GrmM0LexWrite(lex.Get(), out.data(), static_cast<u32>(out.size())), 13u);
}

// Word sets of many shapes against the reference builder, byte for byte:
// random sets with shared prefixes, prefixes and duplicates, and orders
// that make a quicksort's stack deep (sorted, reversed, all equal, organ
// pipe). Sizing and writing sort twice; so does the reference.
TEST(GrmM0Lexicon, MatchesTheReferenceBuilder)
{
    struct Shape {
        const char* name;
        int nWords;
        int nAlphabet;   // states drawn from 0..nAlphabet-1
        int nMaxLen;
        int nOrder;      // 0 random, 1 sorted, 2 reversed, 3 all equal, 4 organ pipe
    };
    static const Shape kShapes[] = {
        {"few short words", 5, 3, 3, 0},      {"some words", 40, 4, 5, 0},
        {"many duplicates", 300, 2, 3, 0},    {"wide", 2000, 400, 8, 0},
        {"sorted", 3000, 50, 6, 1},           {"reversed", 3000, 50, 6, 2},
        {"all equal", 2500, 1, 4, 3},         {"organ pipe", 3000, 60, 5, 4},
        {"long words", 200, 3, 60, 0},
    };
    std::mt19937 rng(20240305);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        std::vector<RefWord> words;
        for (int i = 0; i < s.nWords; i++) {
            RefWord w;
            const int nLen = s.nOrder == 3 ? s.nMaxLen : 1 + static_cast<int>(rng() % s.nMaxLen);
            for (int k = 0; k < nLen; k++)
                w.states.push_back(static_cast<u16>(s.nOrder == 3 ? 7 : rng() % s.nAlphabet));
            w.nIndex = static_cast<u16>(i);
            words.push_back(w);
        }
        if (s.nOrder == 1 || s.nOrder == 2 || s.nOrder == 4) {
            std::stable_sort(words.begin(), words.end(),
                             [](const RefWord& a, const RefWord& b) { return a.states < b.states; });
            if (s.nOrder == 2) std::reverse(words.begin(), words.end());
            if (s.nOrder == 4) std::reverse(words.begin() + s.nWords / 2, words.end());
        }
        Lexicon lex;
        for (const RefWord& w : words) ASSERT_EQ(lex.Add(w.states, w.nIndex), 0u);
        RefSortWords(&words);
        RefSortWords(&words);
        const std::vector<u8> expected = RefBuildLexicon(words);
        ASSERT_FALSE(expected.empty());
        const std::vector<u8> out = lex.Write();
        EXPECT_EQ(out == expected, true) << dump(out).substr(0, 400) << "---\n" << dump(expected).substr(0, 400);

        // Every word's end leads back to the first level along its states.
        std::vector<RefNode> nodes = RefReadNodes(out);
        std::vector<const RefWord*> byIndex(s.nWords);
        for (const RefWord& rw : words) byIndex[rw.nIndex] = &rw;
        std::vector<int> seen(s.nWords, 0);
        for (size_t i = 0; i < nodes.size(); i++) {
            if (nodes[i].nWord == 0) continue;
            std::vector<u16> path;
            for (size_t x = i + 1; x != 0; x = nodes[x - 1].nParent) {
                ASSERT_LT(nodes[x - 1].nParent, x);
                path.insert(path.begin(), static_cast<u16>(nodes[x - 1].nState));
            }
            const unsigned w = nodes[i].nWord - 1;
            seen[w]++;
            EXPECT_EQ(path, byIndex[w]->states);
        }
        for (int w = 0; w < s.nWords; w++) EXPECT_EQ(seen[w], 1) << "word " << w;
    }
}

} // namespace
