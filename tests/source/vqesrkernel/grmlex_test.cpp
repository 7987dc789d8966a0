/*
 * Drives a GrmLex builder from GrmLexInit through GrmLexAddOne and GrmLexBuild to GrmLexUninit on
 * a test host, and compares bytes, saved files, log lines and error codes with expected ones.
 * Small lexicons are checked against bytes and tree dumps worked out by hand, random ones against
 * BuildRefLexicon. A lexicon with an empty name comes back as a memory block the caller frees; a
 * named one is saved with a ".rsl" text record and leaves the returned pointer null. File and
 * allocation calls are made to fail in turn, and the host's count of outstanding blocks shows what
 * GrmLexUninit gave back.
 */
#include "vqesrkernel/grmlex.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/grmlexref.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "expected bytes below are little-endian");

namespace {

// The log lines of a host, each without the "\r" that ends most engine lines.
std::vector<std::string> lines(const TestHost& host)
{
    std::vector<std::string> out = host.LogLines();
    for (std::string& l : out)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return out;
}

// Compares whole lines, not parts of them, so a text looked for must be complete with its
// punctuation and must leave out the "\r" that lines() strips.
bool hasLine(const TestHost& host, const std::string& text)
{
    const std::vector<std::string> l = lines(host);
    return std::find(l.begin(), l.end(), text) != l.end();
}

// Length in bytes, not units, as GrmLexAddOne takes it: "Zeto_Sil" has 8 units and gives 16. The
// texts passed through here are a few units long, so the doubled count fits a u8.
u8 textBytes(const RefLexWord& w) { return static_cast<u8>(2 * w.text.size()); }

// An engine object for builds and a lexicon builder on it.
class GrmLexTest : public testing::Test {
protected:
    void SetUp() override { Create(); }
    // The builder goes first because it was started on pObj. Its result is ignored: some tests end
    // with a builder that is already closed, others leave one open for this call to release.
    void TearDown() override
    {
        (void)GrmLexUninit(&lex);
        EsrDestroy(pObj);
    }
    void Create()
    {
        vqPCUserOS record = host.Record();
        ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    }
    // Passes the state count in units but the text length in bytes. An empty text still hands over
    // the string's data pointer; the null pointer with length 0 is tried in
    // AddOneAndBuildArguments.
    u32 Add(const RefLexWord& w)
    {
        return GrmLexAddOne(&lex, w.states.data(), static_cast<u16>(w.states.size()), w.text.data(), textBytes(w),
                            w.nId);
    }
    // Builds the words as an unnamed lexicon and returns its bytes.
    std::vector<u8> Unnamed(const std::vector<RefLexWord>& words, u32 nCrc = 0x04030201, u32 nType = 1)
    {
        // EXPECT is used throughout because gtest's ASSERT macros need a function returning void.
        // The two zeros announce no room for states or words, so the builder has to grow for
        // whatever is added.
        EXPECT_EQ(GrmLexInit(&lex, pObj, U16Name(""), nCrc, 0, 0, 1200, nType), vqErr_Success);
        for (const RefLexWord& w : words) EXPECT_EQ(Add(w), vqErr_Success);
        void* p = nullptr;
        u32 nSize = 0;
        EXPECT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_Success);
        std::vector<u8> bytes;
        // A failed build leaves p null and the result empty, so the caller's comparison of bytes
        // fails instead of reading from a null pointer.
        if (p != nullptr) bytes.assign(static_cast<u8*>(p), static_cast<u8*>(p) + nSize);
        vqFree(EsrSys(pObj), p);
        // Closing the builder here lets a test call this helper many times, or start a named
        // lexicon on the same lex afterwards.
        EXPECT_EQ(GrmLexUninit(&lex), vqErr_Success);
        return bytes;
    }

    TestHost host;
    EsrObj* pObj = nullptr;
    // Zeroed so that a builder not yet started can be told from a started one: GrmLexAddOne and
    // GrmLexBuild answer vqErr_InvCall on it.
    GrmLex lex{};
};

// A voice-tag record: lexicon name, tag text, states, padded to 4.
void putVoiceTag(ByteBuilder& b, std::string_view lexName, std::string_view tag, const std::vector<u16>& states)
{
    // Fixed fields: 10 units of name and 129 of tag, zero-filled. With the count that makes 20 +
    // 258 + 2 = 280 bytes before the states; three states give 286, padded to 288. A tag of 129
    // characters fills its field and leaves no terminator, which VoiceTagFilesThatGiveNoIndex
    // relies on.
    for (size_t i = 0; i < 10; ++i) b.U16Le(i < lexName.size() ? static_cast<u16>(lexName[i]) : 0);
    for (size_t i = 0; i < 129; ++i) b.U16Le(i < tag.size() ? static_cast<u16>(tag[i]) : 0);
    b.U16Le(static_cast<u16>(states.size()));
    for (u16 s : states) b.U16Le(s);
    while (b.Size() % 4 != 0) b.U8(0);
}

} // namespace

// ---- Format, worked out by hand.

TEST_F(GrmLexTest, SilenceLexiconByteByByte)
{
    // The silence lexicon of every grammar: states 1, 2, 3, text "Zeto_Sil",
    // id 0, checksum 0x2DC7C, model type 1.
    const std::vector<u8> lexicon = Unnamed({{0, {1, 2, 3}, u"Zeto_Sil"}}, 0x2DC7C, 1);
    // The parts follow each other as header, word lists, nodes, state ids, although the header
    // names the state offset before the node offset. The list takes 4 bytes of id, 16 of text and
    // 2 of terminator, 22 in all, padded to 24, so the nodes start at 68 + 24 = 92 and the states
    // at 92 + 32 = 124.
    ByteBuilder b;
    b.U32Le(0);                 // 0: a bare lexicon
    b.Zeros(40);                // 4: no name
    b.U32Le(2);                 // 44: the root and one word end
    b.U32Le(124);               // 48: state ids after 68 + 24 list bytes + 2 x 16 node bytes
    b.U32Le(92);                // 52: nodes after 68 + 24 list bytes
    b.U32Le(0x2DC7C);           // 56: checksum
    b.U32Le(8000);              // 60
    b.U32Le(1);                 // 64: model type
    b.U32Le(0);                 // 68: word list: id 0
    b.Text(std::string_view("Z\0e\0t\0o\0_\0S\0i\0l\0", 16));
    b.U16Le(0).U16Le(0);        // 88: terminator, padding to 92
    // A node is 16 bytes: chain length, word count, a zero unit, link, sibling and a last word
    // that is 0 in both nodes here. The link has two meanings: with a word count of 0 it is the
    // index of the first child, otherwise the byte offset of the word list.
    b.U8(0).U8(0).U16Le(0).U32Le(1).U32Le(0).U32Le(0);   // 92: root, first child 1
    b.U8(3).U8(1).U16Le(0).U32Le(68).U32Le(0).U32Le(0);  // 108: 3 states, 1 word, list at 68
    b.U16Le(1).U16Le(2).U16Le(3).U16Le(0);               // 124: state ids, padding to 132
    EXPECT_EQ(lexicon, b.Data());
}

TEST_F(GrmLexTest, BlankLexicons)
{
    // Unnamed: a header alone, node count 0.
    const std::vector<u8> lexicon = Unnamed({}, 0x11223344, 3);
    // Not even a root is written for a lexicon without words. With no lists and no nodes both
    // offsets stay at 68, the end of the header.
    ByteBuilder b;
    b.U32Le(0).Zeros(40).U32Le(0).U32Le(68).U32Le(68).U32Le(0x11223344).U32Le(8000).U32Le(3);
    EXPECT_EQ(lexicon, b.Data());
    EXPECT_TRUE(hasLine(host, "Warning:It is a blank lexicon!!!!"));

    // Named: the same header with the name, saved, and a 12-byte text record.
    host.ClearMessages();
    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Empty1"), 0x55667788, 0, 0, 1200, 1), vqErr_Success);
    // A pointer that cannot come from the allocator, so the null check below proves that
    // GrmLexBuild wrote to p and did not merely leave it alone.
    void* p = reinterpret_cast<void*>(0x1);
    u32 nSize = 0;
    ASSERT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_Success);
    EXPECT_EQ(p, nullptr);
    // The size of a named lexicon is still reported although its bytes went to a file and no block
    // is returned.
    EXPECT_EQ(nSize, 68u);
    ByteBuilder named;
    // The name field is 40 bytes whatever the name: 6 characters take 12 bytes and 28 zeros fill
    // the rest.
    named.U32Le(0).Text(std::string_view("E\0m\0p\0t\0y\0" "1\0", 12)).Zeros(28);
    named.U32Le(0).U32Le(68).U32Le(68).U32Le(0x55667788).U32Le(8000).U32Le(1);
    EXPECT_EQ(host.GetFile("Empty1"), BuildDataFile(named.Data()));
    ByteBuilder rec;
    rec.U32Le(8000).U32Le(1).U32Le(0x55667788);
    EXPECT_EQ(host.GetFile("Empty1.rsl"), BuildDataFile(rec.Data()));
    EXPECT_TRUE(hasLine(host, "Warning:It is a blank lexicon!!!!"));
    // The name goes to the log as UTF-16 data.
    bool bNameLogged = false;
    for (const HostLogRecord& r : host.LogRecords())
        if (r.nCode == 1200 && r.Text() == std::string("E\0m\0p\0t\0y\0" "1\0", 12)) bNameLogged = true;
    EXPECT_TRUE(bNameLogged);
}

TEST_F(GrmLexTest, TreeShapes)
{
    // In a dump line, chain is the number of states held by the node, words the number of words
    // ending there, link a child index or, where words is not 0, a list offset, and sib the index
    // of the next sibling, 0 for none.
    struct Case {
        const char* name;
        std::vector<RefLexWord> words;
        std::vector<std::string> dump;
    };
    // In the first case the words sort to 5 6 and 5 6 7. Their common start is 5 6, yet the shared
    // node holds just 5: the last state of "a" has to sit in a node that carries its word list,
    // and such a node has no children. So 6 with "a" becomes one child and 6 7 with "b" its
    // sibling.
    const Case kCases[] = {
        {"a word that ends where a longer one goes on keeps a node of its own",
         {{2, {5, 6, 7}, u"b"}, {1, {5, 6}, u"a"}},
         {"node 0: chain 0 words 0 link 1 sib 0 states",
          "node 1: chain 1 words 0 link 2 sib 0 states 5",
          "node 2: chain 1 words 1 link 68 sib 3 states 6 [1 'a']",    // list: 4 + 2 + 2 = 8 bytes
          "node 3: chain 2 words 1 link 76 sib 0 states 6 7 [2 'b']"}},
        {"only children join their parent's chain",
         {{1, {1, 2, 3, 4}, u"p"}, {2, {1, 2, 5, 6}, u"q"}},
         {"node 0: chain 0 words 0 link 1 sib 0 states",
          "node 1: chain 2 words 0 link 2 sib 0 states 1 2",
          "node 2: chain 2 words 1 link 68 sib 3 states 3 4 [1 'p']",
          "node 3: chain 2 words 1 link 76 sib 0 states 5 6 [2 'q']"}},
        {"nine states: a chain of six and one of three, evened out to five and four",
         {{7, {1, 2, 3, 4, 5, 6, 7, 8, 9}, u"w"}},
         {"node 0: chain 0 words 0 link 1 sib 0 states",
          "node 1: chain 5 words 0 link 2 sib 0 states 1 2 3 4 5",
          "node 2: chain 4 words 1 link 68 sib 0 states 6 7 8 9 [7 'w']"}},
        {"equal state sequences share one word end, in text order",
         {{2, {3, 4}, u"y"}, {1, {3, 4}, u"x"}},
         {"node 0: chain 0 words 0 link 1 sib 0 states",
          "node 1: chain 2 words 2 link 68 sib 0 states 3 4 [1 'x', 2 'y']"}},
        {"a word repeating the id and text before it is stored once",
         {{1, {3}, u"x"}, {1, {3}, u"x"}, {2, {3}, u"x"}, {1, {3}, u"xy"}},
         {"node 0: chain 0 words 0 link 1 sib 0 states",
          "node 1: chain 1 words 3 link 68 sib 0 states 3 [1 'x', 2 'x', 1 'xy']"}},
        {"siblings at the root in state order",
         {{1, {2}, u"a"}, {2, {1}, u"b"}, {3, {0xFFFF}, u"c"}},
         {"node 0: chain 0 words 0 link 1 sib 0 states",
          "node 1: chain 1 words 1 link 68 sib 2 states 1 [2 'b']",
          "node 2: chain 1 words 1 link 76 sib 3 states 2 [1 'a']",
          "node 3: chain 1 words 1 link 84 sib 0 states 65535 [3 'c']"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> lexicon = Unnamed(c.words);
        // The dump checks the shape by hand, the next line every byte. Together they also tie
        // BuildRefLexicon to cases worked out by hand, which is what gives the random comparison
        // its worth.
        EXPECT_EQ(DumpLexicon(lexicon), c.dump);
        EXPECT_EQ(lexicon, BuildRefLexicon(c.words, u"", 0x04030201, 1).lexicon);
    }
}

TEST_F(GrmLexTest, EqualKeysInBubbleSortedAndPartitionedRanges)
{
    // Up to ten words with one key are bubble-sorted and keep their order;
    // eleven are partitioned around the middle one, which reverses them.
    struct Case {
        u32 nWords;
        std::vector<u32> ids;
    };
    const Case kCases[] = {
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {11, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nWords);
        std::vector<RefLexWord> words;
        // The ids differ, so none of these words is dropped as a repeat of the one before it,
        // while states and text are the same for all and leave the order to the sorting method
        // alone.
        for (u32 i = 1; i <= c.nWords; ++i) words.push_back({i, {9, 8}, u"z"});
        const std::vector<u8> lexicon = Unnamed(words);
        std::vector<u32> ids;
        // A word list holds all its ids first, 4 bytes each, and the texts after them, so id i
        // lies at 68 + 4 * i. Two of the four bytes are enough for ids up to 11.
        for (u32 i = 0; i < c.nWords; ++i) ids.push_back(lexicon[68 + 4 * i] | (lexicon[69 + 4 * i] << 8));
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(GrmLexTest, MatchesTheReferenceOnRandomWords)
{
    // A fixed seed, and remainders in place of the library's distributions, make the words the
    // same with each standard library, so a failing round number can be run again.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Few distinct states so that words share long prefixes; every
        // word has its own key, so the order of equal keys does not arise.
        const u32 nWords = 1 + rng() % (round < 300 ? 24 : 300);
        const u32 nAlphabet = 1 + rng() % 4;
        // In the narrowest round there is one state value and one state per word. The texts of up
        // to three letters from a, b and c number 1 + 3 + 9 + 27 = 40, so there are 40 keys, while
        // rounds from 300 on may ask for up to 300 words.
        const u32 nMaxStates = 1 + rng() % 16;
        std::vector<RefLexWord> words;
        // Small alphabets and short words have fewer keys than asked for:
        // the attempts are bounded.
        for (u32 nTry = 0; words.size() < nWords && nTry < 20 * nWords; ++nTry) {
            RefLexWord w;
            // Ids repeat freely among words, as the tree is ordered by states and text.
            w.nId = rng() % 5;
            const u32 nStates = 1 + rng() % nMaxStates;
            for (u32 i = 0; i < nStates; ++i) w.states.push_back(static_cast<u16>(1 + rng() % nAlphabet));
            // With at most 40 different texts no state sequence can collect more than 40 words,
            // well below the 255 that one node can count.
            const u32 nText = rng() % 4;
            for (u32 i = 0; i < nText; ++i) w.text.push_back(static_cast<char16_t>('a' + rng() % 3));
            bool bDuplicate = false;
            // The id is left out on purpose: two words with the same states and text but different
            // ids would come out in an order that depends on the size of the sorted range, as
            // EqualKeysInBubbleSortedAndPartitionedRanges shows.
            for (const RefLexWord& o : words) bDuplicate |= o.states == w.states && o.text == w.text;
            if (!bDuplicate) words.push_back(w);
        }
        // Every third round takes the path through files, where the lexicon and its text record
        // are compared separately; the others compare the block returned in memory.
        const bool bNamed = round % 3 == 0;
        if (!bNamed) {
            ASSERT_EQ(Unnamed(words), BuildRefLexicon(words, u"", 0x04030201, 1).lexicon);
            continue;
        }
        // Unlike Unnamed, this announces the exact number of words and some room for states, so
        // random input also runs with the entry array sized in advance.
        ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Rnd"), 0xA1B2C3D4, 64, nWords, 1200, 2), vqErr_Success);
        for (const RefLexWord& w : words) ASSERT_EQ(Add(w), vqErr_Success);
        void* p = nullptr;
        u32 nSize = 0;
        ASSERT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_Success);
        ASSERT_EQ(GrmLexUninit(&lex), vqErr_Success);
        const RefLexicon ref = BuildRefLexicon(words, u"Rnd", 0xA1B2C3D4, 2);
        EXPECT_EQ(nSize, ref.lexicon.size());
        ASSERT_EQ(host.GetFile("Rnd"), BuildDataFile(ref.lexicon));
        ASSERT_EQ(host.GetFile("Rnd.rsl"), BuildDataFile(ref.record));
    }
}

TEST_F(GrmLexTest, WordsAtTheLimits)
{
    // A word as deep as the level stack is built; one state more is refused.
    RefLexWord deep{4, std::vector<u16>(kGrmLexMaxStates), u"d"};
    // The states run 1 to 7 and start over, so the deep word begins with 1, 2 and the shallow word
    // ends on its path. The tree has to branch there and still go down to the last level.
    for (u32 i = 0; i < kGrmLexMaxStates; ++i) deep.states[i] = static_cast<u16>(i % 7 + 1);
    const RefLexWord shallow{5, {1, 2}, u"s"};
    EXPECT_EQ(Unnamed({deep, shallow}), BuildRefLexicon({deep, shallow}, u"", 0x04030201, 1).lexicon);

    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name(""), 0, 0, 0, 1200, 1), vqErr_Success);
    std::vector<u16> tooDeep(kGrmLexMaxStates + 1, 3);
    EXPECT_EQ(GrmLexAddOne(&lex, tooDeep.data(), static_cast<u16>(tooDeep.size()), u"t", 2, 1), vqErr_InvArg);
    // A refused word leaves no trace: the entry count is unchanged and the builder stays open for
    // TearDown to release.
    EXPECT_EQ(lex.nEntryNum, 0u);
    EXPECT_TRUE(hasLine(host, "GrmLexAddOne: a word of 1046 states is longer than 1045 states!"));
}

TEST_F(GrmLexTest, MoreThan255WordsAtOneNodeAreRefused)
{
    // A node counts its words in one byte, so 255 is the last number that fits. All words of a
    // case share one state sequence and therefore end at one node.
    struct Case {
        u32 nWords;
        u32 nExpected;
    };
    const Case kCases[] = {{255, vqErr_Success}, {256, vqErr_Failed}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nWords);
        host.ClearMessages();
        ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name(""), 0, 0, 0, 1200, 1), vqErr_Success);
        for (u32 i = 0; i < c.nWords; ++i) ASSERT_EQ(Add({i, {4, 5}, u"h"}), vqErr_Success);
        // Both outputs start with values a failed build has to overwrite, which shows that they
        // are cleared on failure.
        void* p = reinterpret_cast<void*>(0x1);
        u32 nSize = 1;
        EXPECT_EQ(GrmLexBuild(&lex, &p, &nSize), c.nExpected);
        if (c.nExpected != vqErr_Success) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(nSize, 0u);
            EXPECT_TRUE(hasLine(host, "GrmLexBuild: 256 words end at one node, more than 255!"));
        } else {
            // Each word adds 4 bytes of id and 4 of text, "h" with its terminator. The nodes thus
            // start at 68 + 1020 + 1020 = 2108; 16 skips the root and 1 reaches the count byte of
            // the next node.
            EXPECT_EQ(static_cast<u8*>(p)[68 + 255 * 4 + 255 * 4 + 16 + 1], 255);  // the word end's count
        }
        // If GrmLexBuild did not touch p, it still holds the made-up address, which must not reach
        // vqFree.
        vqFree(EsrSys(pObj), p == reinterpret_cast<void*>(0x1) ? nullptr : p);
        ASSERT_EQ(GrmLexUninit(&lex), vqErr_Success);
    }
}

// ---- Arguments and states.

TEST_F(GrmLexTest, InitRefusals)
{
    // Each row spoils one thing and leaves the rest valid, so the code returned belongs to that
    // one check. The last two rows are the counterpart: the longest name allowed and a second code
    // page number that needs no decoder.
    struct Case {
        const char* name;
        bool bBuilder;
        bool bObject;
        const char* szName;  // null: a null name
        u16 nCodePage;
        u32 nExpected;
        const char* szLine;
    };
    const Case kCases[] = {
        {"null builder", false, true, "", 1200, vqErr_InvCall, nullptr},
        {"null object", true, false, "", 1200, vqErr_InvArg, nullptr},
        {"null name", true, true, nullptr, 1200, vqErr_InvArg, nullptr},
        {"nine characters", true, true, "Abcdefghi", 1200, vqErr_InvName,
         "GrmLexInit: lexicon name is longer than 8 characters!"},
        // The decoders of these pages need "grm.vrf", which this host lacks.
        {"GBK without grm.vrf", true, true, "", 936, vqErr_NotFound, nullptr},
        {"Big5 without grm.vrf", true, true, "L1", 950, vqErr_NotFound, nullptr},
        {"UTF-8 without grm.vrf", true, true, "", 65001, vqErr_NotFound, nullptr},
        {"eight characters", true, true, "Abcdefgh", 1200, vqErr_Success, nullptr},
        {"UTF-16BE taken as UTF-16", true, true, "", 1201, vqErr_Success, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        host.ClearMessages();
        const size_t nBlocks = host.BlocksOutstanding();
        const U16Name name(c.szName != nullptr ? c.szName : "");
        const u32 rc = GrmLexInit(c.bBuilder ? &lex : nullptr, c.bObject ? pObj : nullptr,
                                  c.szName != nullptr ? name.Get() : nullptr, 0, 10, 1, c.nCodePage, 1);
        EXPECT_EQ(rc, c.nExpected);
        if (c.szLine != nullptr) {
            EXPECT_TRUE(hasLine(host, c.szLine));
        }
        // Closing has to succeed after a refused start too, and on a builder that was not started
        // at all, as in the first row. The block count afterwards shows that a start given up
        // halfway leaves nothing behind.
        ASSERT_EQ(GrmLexUninit(&lex), vqErr_Success);
        EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
    }
    EXPECT_EQ(GrmLexUninit(nullptr), vqErr_InvCall);
}

TEST_F(GrmLexTest, AddOneAndBuildArguments)
{
    const u16 states[] = {1, 2};
    // Before GrmLexInit the builder is not started.
    EXPECT_EQ(GrmLexAddOne(&lex, states, 2, u"a", 2, 1), vqErr_InvCall);
    // For GrmLexAddOne and GrmLexBuild, vqErr_InvCall means there is no started builder, and
    // vqErr_InvArg that a started one got a bad argument.
    void* p = nullptr;
    u32 nSize = 0;
    EXPECT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_InvCall);
    EXPECT_EQ(GrmLexBuild(nullptr, &p, &nSize), vqErr_InvCall);

    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name(""), 0, 0, 0, 1200, 1), vqErr_Success);
    EXPECT_EQ(GrmLexAddOne(nullptr, states, 2, u"a", 2, 1), vqErr_InvCall);
    EXPECT_EQ(GrmLexAddOne(&lex, nullptr, 2, u"a", 2, 1), vqErr_InvArg);
    EXPECT_EQ(GrmLexAddOne(&lex, states, 2, nullptr, 2, 1), vqErr_InvArg);
    EXPECT_EQ(GrmLexAddOne(&lex, states, 0, u"a", 2, 1), vqErr_Success);  // nothing to add
    EXPECT_EQ(lex.nEntryNum, 0u);
    // A null text is refused only together with a length: the same pointer with 2 bytes fails
    // above, with 0 bytes it adds an entry.
    EXPECT_EQ(GrmLexAddOne(&lex, states, 2, nullptr, 0, 1), vqErr_Success);  // a word without text
    EXPECT_EQ(lex.nEntryNum, 1u);
    EXPECT_EQ(GrmLexBuild(&lex, nullptr, &nSize), vqErr_InvArg);
    EXPECT_EQ(GrmLexBuild(&lex, &p, nullptr), vqErr_InvArg);
}

TEST_F(GrmLexTest, GrowsPastTheAnnouncedWords)
{
    // Room for 2 words and 21 bytes of area: 40 words of 30 states must
    // grow both the entry array and the area several times.
    std::vector<RefLexWord> words;
    for (u32 i = 0; i < 40; ++i) {
        RefLexWord w{i, {}, u"word"};
        // The first state depends on i * 7 modulo 11, so words whose i differs by 11 get the same
        // 30 states. The 40 words make 11 sequences, and words 0, 11, 22 and 33 share a word end.
        for (u32 k = 0; k < 30; ++k) w.states.push_back(static_cast<u16>((i * 7 + k) % 11 + 1));
        // A last character of its own, from "A" to "h", keeps texts apart where the states are
        // equal, so the order in the list is settled by the key.
        w.text.push_back(static_cast<char16_t>('A' + i));
        words.push_back(w);
    }
    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name(""), 7, 1, 2, 1200, 1), vqErr_Success);
    for (const RefLexWord& w : words) ASSERT_EQ(Add(w), vqErr_Success);
    // The capacity began at the 2 announced words. The byte comparison below then shows that
    // entries and area kept their contents while growing.
    EXPECT_GE(lex.nSerialCapacity, 40u);
    void* p = nullptr;
    u32 nSize = 0;
    ASSERT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_Success);
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(p), static_cast<u8*>(p) + nSize),
              BuildRefLexicon(words, u"", 7, 1).lexicon);
    vqFree(EsrSys(pObj), p);
}

// ---- Voice tags.

TEST_F(GrmLexTest, VoiceTagsOfTheLexicon)
{
    ByteBuilder vt;
    // The header is 16 bytes: sample rate, model type, number of records and, at offset 12, the
    // total size, which is known only once the records are written.
    vt.U32Le(8000).U32Le(1).U32Le(3).U32Le(0);  // the total is patched below
    putVoiceTag(vt, "Lex1", "hello", {10, 11, 12});
    putVoiceTag(vt, "Other", "hello", {20});
    putVoiceTag(vt, "Lex1", "bye", {30, 31});
    vt.PatchU32Le(12, static_cast<u32>(vt.Size()));
    // The file must exist before GrmLexInit, which reads it while starting a named lexicon.
    host.PutFile("vqEsrVoiceTag", BuildDataFile(vt.Data()));

    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Lex1"), 0, 0, 0, 1200, 1), vqErr_Success);
    // Two of the three records bear this lexicon's name. The one of "Other" has the tag "hello" as
    // well, so the first lookup below also proves that its state 20 is not taken.
    EXPECT_EQ(lex.nVoiceTagNum, 2u);
    // nRoom goes in as the number of states the buffer can take and comes back as the number
    // copied. With too little room it comes back as 0.
    struct Case {
        const char* text;
        u16 nRoom;
        u32 nExpected;
        std::vector<u16> states;
    };
    const Case kCases[] = {
        {"hello", 3, vqErr_Success, {10, 11, 12}},
        {"bye", 5, vqErr_Success, {30, 31}},
        {"hello", 2, vqErr_OutOfMemory, {}},  // no room: nothing copied
        {"hell", 5, vqErr_Success, {}},       // no such tag
        {"", 5, vqErr_Success, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::vector<u16> out(8, 0xEEEE);
        u16 n = c.nRoom;
        // An unknown tag is no error: the call succeeds with a count of 0, so a caller has to look
        // at n and not only at the result.
        EXPECT_EQ(GrmLexGetHMMStateLstFromVT(&lex, U16Name(c.text), out.data(), &n), c.nExpected);
        EXPECT_EQ(std::vector<u16>(out.begin(), out.begin() + n), c.states);
    }
    u16 n = 4;
    u16 out[4];
    EXPECT_EQ(GrmLexGetHMMStateLstFromVT(&lex, nullptr, out, &n), vqErr_InvArg);
    EXPECT_EQ(GrmLexGetHMMStateLstFromVT(&lex, U16Name("hello"), nullptr, &n), vqErr_InvArg);
    EXPECT_EQ(GrmLexGetHMMStateLstFromVT(&lex, U16Name("hello"), out, nullptr), vqErr_InvArg);
    // Here a null builder counts as a bad argument, unlike in GrmLexInit, GrmLexAddOne,
    // GrmLexBuild and GrmLexUninit, which return vqErr_InvCall for it.
    EXPECT_EQ(GrmLexGetHMMStateLstFromVT(nullptr, U16Name("hello"), out, &n), vqErr_InvArg);
}

TEST_F(GrmLexTest, VoiceTagFilesThatGiveNoIndex)
{
    // Writes a file with one record of two states and lets the caller falsify the header. The real
    // size is 16 + 280 + 4 = 300: a delta of 4 claims 304 bytes, more than there are, and -6
    // claims 294, which ends before the states at 296.
    auto file = [](u32 nTag, u32 nType, u32 nCount, i32 nTotalDelta, std::string_view tag) {
        ByteBuilder vt;
        vt.U32Le(nTag).U32Le(nType).U32Le(nCount).U32Le(0);
        putVoiceTag(vt, "Lex1", tag, {1, 2});
        vt.PatchU32Le(12, static_cast<u32>(static_cast<i32>(vt.Size()) + nTotalDelta));
        return vt.Data();
    };
    std::string longTag(129, 'x');  // no terminator within the tag's 129 units
    struct Case {
        const char* name;
        std::vector<u8> payload;
        // A file for another sample rate or model type, without records or too short for a header
        // is passed over without this message; it is kept for a matching header whose records do
        // not hold up.
        bool bDamaged;  // logged as damaged
    };
    const Case kCases[] = {
        {"another sample rate", file(16000, 1, 1, 0, "a"), false},
        {"another model type", file(8000, 2, 1, 0, "a"), false},
        {"no records", file(8000, 1, 0, 0, "a"), false},
        {"more records than the file holds", file(8000, 1, 2, 0, "a"), true},
        {"a total beyond the file", file(8000, 1, 1, 4, "a"), true},
        {"a total that cuts the record's states", file(8000, 1, 1, -6, "a"), true},
        {"a tag without terminator", file(8000, 1, 1, 0, longTag), true},
        {"shorter than its header", {0x40, 0x1F, 0, 0, 1, 0, 0, 0}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        host.ClearMessages();
        host.PutFile("vqEsrVoiceTag", BuildDataFile(c.payload));
        const size_t nBlocks = host.BlocksOutstanding();
        ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Lex1"), 0, 0, 0, 1200, 1), vqErr_Success);
        EXPECT_EQ(lex.pVoiceTag, nullptr);
        // The file is let go together with the index. A file kept without one would serve no
        // lookup.
        EXPECT_EQ(lex.pVoiceTagFile, nullptr);
        EXPECT_EQ(hasLine(host, "GrmLexInit: vqEsrVoiceTag is damaged, its voice tags are ignored!"), c.bDamaged);
        u16 out[4];
        u16 n = 4;
        // Without an index a lookup behaves as for an unknown tag: success and no states.
        EXPECT_EQ(GrmLexGetHMMStateLstFromVT(&lex, U16Name("a"), out, &n), vqErr_Success);
        EXPECT_EQ(n, 0);
        ASSERT_EQ(GrmLexUninit(&lex), vqErr_Success);
        EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
    }
}

TEST_F(GrmLexTest, OnlyNamedLexiconsReadVoiceTags)
{
    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name(""), 0, 0, 0, 1200, 1), vqErr_Success);
    EXPECT_TRUE(host.Opens().empty());
    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Lex1"), 0, 0, 0, 1200, 1), vqErr_Success);
    // Just one open in all, so the unnamed start before it has touched no file.
    ASSERT_EQ(host.Opens().size(), 1u);
    EXPECT_EQ(host.Opens()[0].name, "vqEsrVoiceTag");
    EXPECT_EQ(host.Opens()[0].nDataType, vqDataType_UserData);
    // No file: no index, no error.
    EXPECT_EQ(lex.pVoiceTag, nullptr);
}

// ---- Saving and failures.

TEST_F(GrmLexTest, NamedLexiconIsSavedWithItsTextRecord)
{
    // Added out of order on purpose. Sorted by states they run five, four, three, and "four" ends
    // where "three" goes on, so the tree has both a branch and a word end on a shared path.
    const std::vector<RefLexWord> words = {{3, {7, 8, 9}, u"three"}, {4, {7, 8}, u"four"}, {5, {6}, u"five"}};
    ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Nums"), 0xCAFE0001, 30, 3, 1200, 3), vqErr_Success);
    for (const RefLexWord& w : words) ASSERT_EQ(Add(w), vqErr_Success);
    // Set to a made-up address so that the null found afterwards must have been written by
    // GrmLexBuild.
    void* p = reinterpret_cast<void*>(0x1);
    u32 nSize = 0;
    ASSERT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_Success);
    EXPECT_EQ(p, nullptr);
    const RefLexicon ref = BuildRefLexicon(words, u"Nums", 0xCAFE0001, 3);
    EXPECT_EQ(nSize, ref.lexicon.size());
    const std::vector<u8> lexicon = host.GetFile("Nums");
    const std::vector<u8> record = host.GetFile("Nums.rsl");
    EXPECT_EQ(lexicon, BuildDataFile(ref.lexicon));
    EXPECT_EQ(record, BuildDataFile(ref.record));
    // Word-list offsets count from the text record's payload.
    const std::vector<u8> lexPayload(lexicon.begin() + 28, lexicon.end());
    const std::vector<u8> recPayload(record.begin() + 28, record.end());
    // The first list follows the record's 12 bytes of header. "five" takes 4 bytes of id and 10 of
    // text with terminator, 14 padded to 16, so "four" starts at 28 and, by the same sum, "three"
    // at 44.
    EXPECT_EQ(DumpLexicon(lexPayload, &recPayload),
              (std::vector<std::string>{"node 0: chain 0 words 0 link 1 sib 0 states",
                                        "node 1: chain 1 words 1 link 12 sib 2 states 6 [5 'five']",
                                        "node 2: chain 1 words 0 link 3 sib 0 states 7",
                                        "node 3: chain 1 words 1 link 28 sib 4 states 8 [4 'four']",
                                        "node 4: chain 2 words 1 link 44 sib 0 states 8 9 [3 'three']"}));
    // The filter on access leaves out the read of the voice-tag file, which is opened as user
    // data.
    for (const HostOpen& o : host.Opens())
        if (o.nAccess == vqFileAccess_Write) {
            EXPECT_EQ(o.nDataType, vqDataType_Built);
        }
}

TEST_F(GrmLexTest, FailedSavesAreReported)
{
    // File calls of one save: open, header, payload, close. The lexicon's
    // save comes first, then the record's.
    for (size_t nCall : {size_t{0}, size_t{3}, size_t{4}, size_t{6}}) {
        // With four calls to a save, 0 and 3 are the lexicon's open and close, 4 is the record's
        // open and 4 + 2 = 6 its payload. A failure in the second save has to fail the build just
        // as one in the first.
        SCOPED_TRACE(nCall);
        host.ClearMessages();
        const size_t nBlocks = host.BlocksOutstanding();
        ASSERT_EQ(GrmLexInit(&lex, pObj, U16Name("Sv"), 1, 0, 0, 1200, 1), vqErr_Success);
        ASSERT_EQ(Add({1, {2, 3}, u"ab"}), vqErr_Success);
        // Counted from this point, since GrmLexInit has already made file calls of its own while
        // looking for voice tags.
        host.FailFileCalls(host.FileCalls() + nCall);
        void* p = reinterpret_cast<void*>(0x1);
        u32 nSize = 1;
        EXPECT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_CanNotSaveFile);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(nSize, 0u);
        EXPECT_TRUE(hasLine(host, "GrmLexBuild: vqSaveData failed!"));
        ASSERT_EQ(GrmLexUninit(&lex), vqErr_Success);
        EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
        EXPECT_EQ(host.OpenHandles(), 0u);
        // Turns the failures off again; the host is shared by all rounds, and the next one starts
        // with a GrmLexInit that uses files.
        host.FailFileCalls(0, 0);
    }
}

TEST(GrmLexMemory, EveryAllocationFailureIsCleanedUp)
{
    // A named lexicon with an index of voice tags, words that outgrow the
    // announced room, and the build: every allocation fails once in turn.
    ByteBuilder vt;
    vt.U32Le(8000).U32Le(1).U32Le(1).U32Le(0);
    putVoiceTag(vt, "Mem", "tag", {1, 2, 3});
    vt.PatchU32Le(12, static_cast<u32>(vt.Size()));
    const std::vector<std::string> kOutOfMemoryLines = {
        "GrmLexInit: pThis->pStack out of memory!", "GrmLexInit:pThis->pVoiceTag is out of memory!",
        "GrmLexAddOne: pThis->pHMMSerial out of memory!", "GrmLexAddOne: pThis->pHMMStateText out of memory!",
        "GrmLexBuild: pResBuffer out of memory!", "GrmLexBuild: pBuffer out of memory!"};
    // Gathers the out-of-memory lines over all rounds. Error codes alone would not show that each
    // of the six places was reached.
    std::vector<std::string> seen;
    // Round n fails the allocation n calls after the object was created. The loop ends with the
    // first round whose failing call is not reached, as then there is no further allocation to
    // try; the limit of 200 keeps it from running on without end.
    for (size_t n = 0;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200u);
        TestHost host;
        host.PutFile("vqEsrVoiceTag", BuildDataFile(vt.Data()));
        vqPCUserOS record = host.Record();
        EsrObj* pObj = nullptr;
        ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
        // Taken after the object exists, so its own blocks are part of the base and only the
        // builder's are measured.
        const size_t nBlocks = host.BlocksOutstanding();
        const size_t nFailing = host.AllocCalls() + n;
        // Two calls in a row: a block that cannot be resized is moved to a
        // fresh one, which must fail too.
        host.FailAllocCalls(nFailing, 2);
        GrmLex lex{};
        u32 rc = GrmLexInit(&lex, pObj, U16Name("Mem"), 9, 4, 1, 1200, 1);
        for (u32 i = 0; i < 25 && rc == vqErr_Success; ++i) {
            // Ten states per word for 25 words, against an announced 4 states and 1 word, force
            // both the entry array and the text area to grow, so their resizing is among the
            // failing calls.
            const u16 states[] = {static_cast<u16>(i % 3 + 1), static_cast<u16>(i + 1), 7, 7, 7, 7, 7, 7, 7, 7};
            rc = GrmLexAddOne(&lex, states, 10, u"word", 8, i);
        }
        void* p = nullptr;
        u32 nSize = 0;
        if (rc == vqErr_Success) rc = GrmLexBuild(&lex, &p, &nSize);
        // AllocCalls counts the calls made so far, so it exceeds nFailing only if the call with
        // that number took place.
        const bool bHit = host.AllocCalls() > nFailing;
        if (bHit) {
            EXPECT_NE(rc, vqErr_Success);
        }
        EXPECT_EQ(GrmLexUninit(&lex), vqErr_Success);
        EXPECT_EQ(host.BlocksOutstanding(), nBlocks);
        for (const std::string& l : lines(host))
            if (std::find(kOutOfMemoryLines.begin(), kOutOfMemoryLines.end(), l) != kOutOfMemoryLines.end())
                seen.push_back(l);
        EsrDestroy(pObj);
        if (!bHit) break;
        // A save that cannot get its memory fails as a save.
        if (rc != vqErr_Success && rc != vqErr_CanNotSaveFile) {
            EXPECT_EQ(rc, vqErr_OutOfMemory);
        }
    }
    for (const std::string& l : kOutOfMemoryLines)
        EXPECT_NE(std::find(seen.begin(), seen.end(), l), seen.end()) << l;
}

// ---- Word texts in the grammar's code page.

#include "codepagefixture.h"

namespace {

// text holds raw bytes in the code page, want the UTF-16 units expected from them. A character
// above U+FFFF takes two units, so F0 9F 98 80, U+1F600, becomes D83D DE00.
struct TextCase {
    const char* name;
    u16 nCodePage;
    std::vector<u8> text;
    std::vector<u16> want;
};

std::vector<u16> Convert(GrmLex* pLex, const std::vector<u8>& text)
{
    // Four spare units behind the limit, all filled with a marker, make a write past the end
    // visible instead of letting it damage the stack.
    u16 out[kGrmLexMaxTextUnits + 4];
    std::fill(std::begin(out), std::end(out), 0xEEEE);
    u16 nBytes = 0xFFFF;
    EXPECT_EQ(GrmLexTextToUnicode(pLex, text.data(), static_cast<u32>(text.size()), out, &nBytes), vqErr_Success);
    EXPECT_EQ(nBytes % 2, 0);
    EXPECT_LE(nBytes, 2 * kGrmLexMaxTextUnits);
    EXPECT_EQ(out[kGrmLexMaxTextUnits], 0xEEEE) << "written past 128 units";
    // GrmLexTextToUnicode reports bytes, hence the halving. The cap keeps the copy inside the
    // buffer even when the length check above has failed, as EXPECT does not stop the function.
    return std::vector<u16>(out, out + std::min<u32>(nBytes / 2, kGrmLexMaxTextUnits));
}

TEST(GrmLexText, ToUnicodeInEachPage)
{
    std::vector<u8> gbLong;  // 128 GB characters, the most bytes taken
    // Two bytes for each character make 256 bytes in and 128 units out, so input and output reach
    // their limits together.
    for (int i = 0; i < 128; ++i) gbLong.insert(gbLong.end(), {0x81, 0x40});
    std::vector<u8> utf8Emoji;  // 127 letters and a character above U+FFFF: its pair would not fit
    // The letters take 127 of the 128 units, and the surrogate pair would need two more. It has to
    // be dropped whole, since one half alone is not a character.
    utf8Emoji.assign(127, 'a');
    utf8Emoji.insert(utf8Emoji.end(), {0xF0, 0x9F, 0x98, 0x80});
    const std::vector<TextCase> cases = {
        {"GB letters, a mapped pair, a full-width A, an unmapped pair", 936,
         {'o', 'n', 0x81, 0x40, 0xA3, 0xC1, 0xD6, 0xD0}, {'o', 'n', 0x1000}},
        {"GB four-byte above U+FFFF", 936, {0x81, 0x30, 0x95, 0x31}, {0xD800, 0xDC01}},
        // The text ends inside a pair: the decoder stops at the word's end.
        {"GB cut after a lead byte", 936, {'x', 0x81}, {'x'}},
        {"Big5 pair and supplement", 950, {0x81, 0x40, 0x81, 0x41}, {0x2000, 0xD840, 0xDC00}},
        {"UTF-8 with full-width digit", 65001, {0xEF, 0xBC, 0x91, 0xE4, 0xB8, 0xAD}, {'1', 0x4E2D}},
        {"UTF-8 emoji", 65001, {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
        {"UTF-8 overlong dropped", 65001, {0xC0, 0xAF, 'b'}, {'b'}},
        {"UTF-8 cut inside a character", 65001, {'b', 0xE4, 0xB8}, {'b'}},
        {"128 GB characters", 936, gbLong, std::vector<u16>(128, 0x1000)},
        {"a pair that does not fit", 65001, utf8Emoji, std::vector<u16>(127, 'a')},
    };
    CodePageEnv env(FullGrmVrf());
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        GrmLex lex{};
        ASSERT_EQ(GrmLexInit(&lex, env.e.pObj, U16Name(""), 0, 0, 0, c.nCodePage, 1), vqErr_Success);
        // These pages go through a decoder, so GrmLexInit must have set one up; for page 1200 the
        // next test expects none.
        ASSERT_NE(lex.pCodePage, nullptr);
        const std::vector<u8> text = c.text;
        EXPECT_EQ(Convert(&lex, text), c.want);
        EXPECT_EQ(GrmLexUninit(&lex), vqErr_Success);
    }
}

TEST(GrmLexText, ToUnicodeRefusals)
{
    CodePageEnv env(FullGrmVrf());
    GrmLex lex{};
    ASSERT_EQ(GrmLexInit(&lex, env.e.pObj, U16Name(""), 0, 0, 0, 1200, 1), vqErr_Success);
    EXPECT_EQ(lex.pCodePage, nullptr);
    EXPECT_EQ(lex.pGrmVrf, nullptr);
    u16 out[kGrmLexMaxTextUnits];
    u16 nBytes = 0;
    const u8 text[] = {'a'};
    // The arguments are in order here. What is wrong is the builder: its page needs no decoder, so
    // there is nothing to convert with.
    EXPECT_EQ(GrmLexTextToUnicode(&lex, text, 1, out, &nBytes), vqErr_InvCall);
    // This builder has no decoder either, yet the answer is vqErr_InvArg, so the arguments are
    // examined before the decoder.
    EXPECT_EQ(GrmLexTextToUnicode(&lex, nullptr, 1, out, &nBytes), vqErr_InvArg);
    // The array holds a single byte while the length claims more than the limit, so the length has
    // to be refused before any text is read.
    EXPECT_EQ(GrmLexTextToUnicode(&lex, text, kGrmLexMaxRawBytes + 1, out, &nBytes), vqErr_InvArg);
    EXPECT_EQ(GrmLexUninit(&lex), vqErr_Success);
}

TEST(GrmLexText, HundredTwentyEightUnitWordKeepsItsText)
{
    CodePageEnv env(FullGrmVrf());
    GrmLex lex{};
    ASSERT_EQ(GrmLexInit(&lex, env.e.pObj, U16Name(""), 0, 0, 0, 1200, 1), vqErr_Success);
    // 128 units are 256 bytes, one more than a byte-sized length can express. The length is
    // therefore passed directly and not through textBytes, whose result is a u8.
    std::vector<u16> text(128, 'w');
    const u16 states[] = {4, 5};
    ASSERT_EQ(GrmLexAddOne(&lex, states, 2, text.data(), 256, 9), vqErr_Success);
    void* p = nullptr;
    u32 nSize = 0;
    ASSERT_EQ(GrmLexBuild(&lex, &p, &nSize), vqErr_Success);
    // Word list at 68: id 9, then 256 text bytes and a zero unit; 264 bytes.
    const u8* b = static_cast<const u8*>(p);
    EXPECT_EQ(b[68], 9);
    EXPECT_EQ(b[72], 'w');
    // The last unit of the text, at 2 * 127 = 254 bytes from its start. It shows that the text was
    // not cut short.
    EXPECT_EQ(b[72 + 254], 'w');
    EXPECT_EQ(b[72 + 256], 0);
    // Header, list, two nodes and two state ids: 68 + 264 + 32 + 4 = 368. The list is 4 + 256 + 2
    // = 262 bytes, padded to 264.
    EXPECT_EQ(nSize, 68u + 264u + 2 * 16u + 4u);
    vqFree(EsrSys(env.e.pObj), p);
    EXPECT_EQ(GrmLexUninit(&lex), vqErr_Success);
}

}  // namespace
