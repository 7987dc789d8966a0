// Tests of engineres: the state tree it makes from the generated full model
// is walked by the engine's phone-to-state generator and must give the
// build tool's own states, renumbered into engine states, for every mono
// phone the engine's tables hold in every context; phones beyond them fail
// the word. With the tree it writes the built-in number grammar and band
// lexicons, which the engine loads back and splices into a scene.

#include "tools/engineres/engineres.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "tests/resforge/consolecapture.h"
#include "tools/engineres/zetores.h"
#include "tools/gmlc/gmlc.h"
#include "tools/kores/koreswriter.h"

#include "common/vqbyteorder.h"
#include "resforge/globals.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/vqesrgrammar/grmm0statelst.h"
#include "source/vqesrkernel/buildengine.h"
#include "support/scratchdir.h"
#include "vqesrkernel/grmhmmidgen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr u32 kFileHeaderBytes = 28;   // the "Corvane File" data-file header
constexpr u32 kSamplePhoneA = 22;      // ESR_CnPhone_a: a Chinese final
constexpr u32 kSamplePhoneUw = 127;    // ESR_EnPhone_uw: an English phone
constexpr u32 kPhoneOutOfTables = 93;  // ESR_EnPhone_t: the full model's phone 110

// Runs the model stage and engineres over the generated full model once;
// the model stage's tree stays in the suite's build record for the tool's
// own walks.
class EngineResTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (platform::FindBuiltinFile("zetores.txt") == nullptr) RegisterBuiltinData();
        s_dir = new ScratchDir();
        const std::string cmd = "python3 " + std::string(VQ_SOURCE_DIR) + "/tools/genmodel.py --full " + s_dir->Path();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        s_build = new BuildRecord();
        ASSERT_EQ(RunEngineRes(s_build, s_dir->Join("MODELS.final"), s_dir->Join("TREE.final"), s_dir->Path()), 0);
        const std::string file = s_dir->ReadFile("vqStateTree.vrf");
        ASSERT_GT(file.size(), kFileHeaderBytes);
        s_file = new std::vector<u8>(file.begin(), file.end());
    }
    static void TearDownTestSuite()
    {
        delete s_file;
        delete s_build;
        delete s_dir;
    }
    static std::vector<u8> Tree() { return {s_file->begin() + kFileHeaderBytes, s_file->end()}; }

    // The build tool's states for ids, renumbered into engine states; the
    // ids are mapped through the tool's phone maps unless bNoMap.
    static std::vector<u16> ToolStates(std::vector<u8> ids, bool bNoMap)
    {
        std::vector<u16> states(1024);
        u16 n = static_cast<u16>(states.size());
        u8 bZero = 0;
        EXPECT_EQ(GrmM0GetStateLst(s_build->pDTree, ids.data(), static_cast<i32>(ids.size()), states.data(), &n, &bZero,
                                   bNoMap ? 1 : 0, 1, s_build->nGarbagePhoneId),
                  kGrmM0Ok);
        states.resize(n);
        for (u16& s : states) s = static_cast<u16>(EsrEngineStateId(false, s));
        return states;
    }

    struct Walk {
        u32 rc;
        std::vector<u16> states;
    };
    Walk EngineStates(std::vector<u8> ids)
    {
        std::vector<u16> states(1024);
        u16 n = static_cast<u16>(states.size());
        const u32 rc = GrmGetHMMStateID_ByDTree(&gen, ids.data(), static_cast<u32>(ids.size()), states.data(), &n);
        states.resize(n);
        return {rc, states};
    }
    void SetTree(const std::vector<u8>& tree)
    {
        gen.pEsrObj = e.pObj;
        gen.pDTHdr = static_cast<u8*>(vqMalloc(EsrSys(e.pObj), static_cast<u32>(tree.size())));
        ASSERT_NE(gen.pDTHdr, nullptr);
        std::memcpy(gen.pDTHdr, tree.data(), tree.size());
        gen.nDTBytes = static_cast<u32>(tree.size());
    }
    void TearDown() override
    {
        if (gen.pDTHdr != nullptr) {
            EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
        }
    }

    static ScratchDir* s_dir;
    static std::vector<u8>* s_file;
    static BuildRecord* s_build;
    BuildEngine e;
    HmmIdGen gen{};
};
ScratchDir* EngineResTest::s_dir = nullptr;
std::vector<u8>* EngineResTest::s_file = nullptr;
BuildRecord* EngineResTest::s_build = nullptr;

} // namespace

TEST_F(EngineResTest, HeaderWordsAndSizes)
{
    const std::vector<u8> t = Tree();
    ASSERT_GE(t.size(), kDtHeaderBytes);
    EXPECT_EQ(std::string(s_file->begin(), s_file->begin() + 12), "Corvane File");
    const u32 nNodes = vqRdU32Le(s_build->pDTree + kDTreeNodeNumAt), nQues = vqRdU32Le(s_build->pDTree + kDTreeQuesNumAt);
    ASSERT_GT(nNodes, 0u);
    struct Case {
        u32 nAt, nExpected;
    };
    const Case kCases[] = {{0, 8000},  {4, 1},      {8, 720},
                           {12, 720 + 6 * nNodes}, {16, nNodes}, {20, nQues}};
    for (const Case& c : kCases) EXPECT_EQ(vqRdU32Le(t.data() + c.nAt), c.nExpected) << "offset " << c.nAt;
    EXPECT_EQ(t.size(), 720u + 6 * nNodes + 14 * nQues);
}

// Mono phones straight in: identity phone map, no zero-initial units, so
// the engine walks exactly the l-p-r triple the tool walks.
TEST_F(EngineResTest, EveryMonoPhoneInEveryContext)
{
    std::vector<u8> tree = Tree();
    for (u32 id = 0; id < kDtPhoneIds; ++id) {
        tree[kDtMonoMapAt + id] = static_cast<u8>(id);
        tree[kDtZeroInitMapAt + id] = 0;
    }
    SetTree(tree);
    u32 nWithStates = 0;
    for (u32 p = 0; p < kDtMonoPhones; ++p) {
        if (vqRdU16Le(s_build->pDTree + kDTreeStateCountAt + 2 * p) != 0) ++nWithStates;
        for (u32 l = 0; l < kDtMonoPhones; ++l)
            for (u32 r = 0; r < kDtMonoPhones; ++r) {
                const std::vector<u8> ids = {static_cast<u8>(l), static_cast<u8>(p), static_cast<u8>(r)};
                const Walk w = EngineStates(ids);
                ASSERT_EQ(w.rc, vqErr_Success) << l << "-" << p << "+" << r;
                ASSERT_EQ(w.states, ToolStates(ids, true)) << l << "-" << p << "+" << r;
            }
    }
    EXPECT_GT(nWithStates, 100u);  // the full model gives nearly every phone trees
}

// Front-end ids through both sides' phone maps, zero initials included;
// a pair reaching a mono phone of 110 or more fails with 11.
TEST_F(EngineResTest, EveryFrontEndPairThroughThePhoneMaps)
{
    SetTree(Tree());
    u32 nRefused = 0;
    for (u32 a = 0; a < kDtPhoneIds; ++a)
        for (u32 b = 0; b < kDtPhoneIds; ++b) {
            const std::vector<u8> ids = {static_cast<u8>(a), static_cast<u8>(b)};
            std::vector<u8> monos = ids;
            ASSERT_EQ(GrmM0MapPhoneId(s_build->pDTree, monos.data(), 2, s_build->nGarbagePhoneId), kGrmM0Ok);
            const Walk w = EngineStates(ids);
            if (monos[0] >= kDtMonoPhones || monos[1] >= kDtMonoPhones) {
                ++nRefused;
                EXPECT_EQ(w.rc, vqErr_InvCall) << a << " " << b;
                EXPECT_TRUE(w.states.empty());
            } else {
                ASSERT_EQ(w.rc, vqErr_Success) << a << " " << b;
                ASSERT_EQ(w.states, ToolStates(ids, false)) << a << " " << b;
            }
        }
    EXPECT_EQ(nRefused, 2 * kDtPhoneIds - 1);  // exactly the pairs holding the one id mapped to 110
}

// The engine loads the file itself when a word first needs states; a word
// reaching a phone beyond its tables fails with 11 and says why.
TEST_F(EngineResTest, TheEngineLoadsTheResourceForAWord)
{
    e.host.PutFile("vqStateTree.vrf", *s_file);
    e.pObj->nModelType = 1;
    // As a lexicon build starts it: the front end, no tree yet.
    ASSERT_EQ(GrmHmmIdGen_Init(&e.Grm()->tHmmIdGen, e.pObj, 1), vqErr_Success);
    ASSERT_EQ(e.Grm()->tHmmIdGen.pDTHdr, nullptr);
    struct Case {
        const char* name;
        std::vector<u8> word;
        u32 rc;
        const char* line;
    };
    const Case kCases[] = {
        {"a Chinese and an English phone", {kSamplePhoneA, kSamplePhoneUw}, vqErr_Success, nullptr},
        {"a zero initial before a final", {0, kSamplePhoneA}, vqErr_Success, nullptr},
        {"a phone beyond the tables", {kSamplePhoneA, kPhoneOutOfTables}, vqErr_InvCall,
         "GrmGetHMMStateID_ByDTree: mono phone 110 is out of range, error!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        u16 aStates[256] = {};
        u16 n = 256;
        u32 bMore = 0;
        const char16_t szText[] = u"x";
        (void)GrmGetHMMStateLstFromText(e.Grm(), szText, 2, 1200, 0, aStates, &n, 1, &bMore);
        e.SetWords({{c.word}});
        n = 256;
        const u32 rc = GrmGetHMMStateLstFromText(e.Grm(), szText, 2, 1200, 0, aStates, &n, 0, &bMore);
        EXPECT_EQ(rc, c.rc);
        if (c.line != nullptr) EXPECT_TRUE(e.HasLine(c.line));
        else EXPECT_EQ(std::vector<u16>(aStates, aStates + n), ToolStates(c.word, false));
        EXPECT_NE(e.Grm()->tHmmIdGen.pDTHdr, nullptr);
    }
    EXPECT_EQ(GrmHmmIdGen_Uninit(&e.Grm()->tHmmIdGen), vqErr_Success);
}

TEST(EngineStateId, SilenceFirstThenTheModelsStates)
{
    struct Case {
        bool bSilence;
        u32 nIndex, nExpected;
    };
    const Case kCases[] = {{true, 0, 1}, {true, 2, 3}, {false, 0, 4}, {false, 9, 13}};
    for (const Case& c : kCases) EXPECT_EQ(EsrEngineStateId(c.bSilence, c.nIndex), c.nExpected);
}

// Hand-laid vqDTree images the engine's tables cannot take are refused.
TEST(MakeStateTree, RefusesWhatTheEngineCannotCode)
{
    // One leaf node and one question: header, node at 1056, bitmap at 1062.
    auto image = [](u32 nNodes, u16 nLeafState) {
        std::vector<u8> p(kDTreeHdrBytes + 6 + 23, 0);
        vqWrU32Le(p.data() + 8, kDTreeHdrBytes);
        vqWrU32Le(p.data() + 12, kDTreeHdrBytes + 6);
        vqWrU32Le(p.data() + 16, nNodes);
        vqWrU32Le(p.data() + 20, 1);
        vqWrU16Le(p.data() + kDTreeHdrBytes + 2, nLeafState);
        vqWrU16Le(p.data() + kDTreeHdrBytes + 4, nLeafState);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<u8> image;
        bool bOk;
        u16 nLeaf;  // the engine state expected in the leaf when bOk
    };
    const Case kCases[] = {
        {"a leaf of state 7", image(1, 7), true, 11},
        {"the last state that fits", image(1, 0x7FFB), true, 0x7FFF},
        {"a state past 15 bits", image(1, 0x7FFC), false, 0},
        {"nodes beyond the image", image(6, 7), false, 0},
        {"shorter than the header", std::vector<u8>(kDTreeHdrBytes - 1, 0), false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> out;
        std::string err;
        EXPECT_EQ(MakeStateTree(c.image.data(), static_cast<u32>(c.image.size()), 2, &out, &err), c.bOk);
        if (c.bOk) {
            ASSERT_EQ(out.size(), 720u + 6 + 14);
            EXPECT_EQ(vqRdU16Le(out.data() + 720 + 2), c.nLeaf);
            EXPECT_EQ(vqRdU32Le(out.data() + 4), 2u);
        } else {
            EXPECT_FALSE(err.empty());
        }
    }
}

TEST(EngineResTool, MissingModelFails)
{
    ScratchDir dir;
    BuildRecord build;
    EXPECT_EQ(RunEngineRes(&build, dir.Join("MODELS.final"), dir.Join("TREE.final"), dir.Path()), 1);
    EXPECT_FALSE(dir.Exists("vqStateTree.vrf"));
}

// An output directory that cannot take the run's files stops engineres
// before the model stage: one message names the directory and the
// system's reason, and nothing is written.
TEST(EngineResTool, OutputDirectoryThatCannotBeUsedIsNamedWithTheReason)
{
    struct Case {
        const char* name;
        const char* szDir;
        const char* szReason;
        bool bNotAsRoot; // root writes into a read-only directory
    };
    const Case cases[] = {
        {"a file", "afile", "Not a directory", false},
        {"read-only", "ro", "Permission denied", true},
        {"missing parents", "no/such/dir", "No such file or directory", false},
    };
    ScratchDir dir;
    dir.WriteFile("afile", "a file");
    ASSERT_EQ(::mkdir(dir.Join("ro").c_str(), 0555), 0);
    const std::string tiny = std::string(VQ_SOURCE_DIR) + "/examples/tiny/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bNotAsRoot && ::geteuid() == 0) continue;
        BuildRecord build;
        ConsoleCapture con;
        EXPECT_EQ(RunEngineRes(&build, tiny + "MODELS.final", tiny + "TREE.final", dir.Join(c.szDir)), 1);
        EXPECT_EQ(con.text(), "Error:the output directory " + dir.Join(c.szDir) + " cannot be written: " + c.szReason +
                                  ".\r\n");
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"afile", "ro"}));
    EXPECT_EQ(dir.List("ro"), std::vector<std::string>{});
}

namespace {

constexpr u32 kNumbNodes = 16;  // start, 14 inner nodes, final

std::vector<u8> Payload(const std::string& file)
{
    EXPECT_GT(file.size(), kFileHeaderBytes);
    if (file.size() <= kFileHeaderBytes) return {};
    return {file.begin() + kFileHeaderBytes, file.end()};
}

using WordSet = std::vector<std::pair<u32, std::u16string>>;

// The words of an unnamed lexicon, read from its word lists by the layout
// (nodes at the offset in byte 52, count at 44; a word end's link is the
// offset of its list: n ids, then n zero-ended texts), sorted.
WordSet LexiconWords(const u8* p, size_t nSize)
{
    WordSet words;
    const u32 nNodes = vqRdU32Le(p + 44), nAt = vqRdU32Le(p + 52);
    if (u64{nAt} + 16ull * nNodes > nSize) {
        ADD_FAILURE() << "nodes outside the lexicon";
        return words;
    }
    for (u32 i = 0; i < nNodes; ++i) {
        const u8* q = p + nAt + 16 * i;
        const u32 n = q[1];
        if (n == 0) continue;
        size_t at = vqRdU32Le(q + 4);
        const size_t nIds = at;
        at += 4 * n;
        for (u32 k = 0; k < n; ++k) {
            std::u16string text;
            for (; at + 2 <= nSize && vqRdU16Le(p + at) != 0; at += 2) text.push_back(vqRdU16Le(p + at));
            at += 2;
            if (at > nSize) {
                ADD_FAILURE() << "a word list runs past the lexicon";
                return words;
            }
            words.emplace_back(vqRdU32Le(p + nIds + 4 * k), text);
        }
    }
    std::sort(words.begin(), words.end());
    return words;
}

WordSet Sorted(const std::vector<ZetoWord>& in)
{
    WordSet words;
    for (const ZetoWord& w : in) words.emplace_back(w.nId, w.text);
    std::sort(words.begin(), words.end());
    return words;
}

ZetoSpec Spec()
{
    ZetoSpec spec;
    std::string err;
    EXPECT_TRUE(ParseZetoSpec(BuiltinZetoSpecText(), &spec, &err)) << err;
    return spec;
}

} // namespace

// The band lexicons: every word of the band with the model's states, the
// required checksums, 8000 and model type 1 in the header.
TEST_F(EngineResTest, BandLexiconsHoldTheirBandsAndChecksums)
{
    const ZetoSpec spec = Spec();
    ASSERT_EQ(spec.bands.size(), 2u);
    for (const ZetoBand& band : spec.bands) {
        SCOPED_TRACE(band.szFile);
        const std::vector<u8> lex = Payload(s_dir->ReadFile(band.szFile));
        ASSERT_GE(lex.size(), 68u);
        EXPECT_EQ(vqRdU32Le(lex.data()), 0u);  // a bare lexicon
        EXPECT_EQ(vqRdU32Le(lex.data() + 56), band.nCrc);
        EXPECT_EQ(vqRdU32Le(lex.data() + 60), 8000u);
        EXPECT_EQ(vqRdU32Le(lex.data() + 64), 1u);
        EXPECT_EQ(LexiconWords(lex.data(), lex.size()), Sorted(BandWords(spec, band)));
    }
    EXPECT_EQ(vqRdU32Le(Payload(s_dir->ReadFile("vqFM.vrf")).data() + 56), 0x4CFFC93Au);
    EXPECT_EQ(vqRdU32Le(Payload(s_dir->ReadFile("vqAM.vrf")).data() + 56), 0xBF62834Du);
}

// The number grammar: its header and nodes, the lexicon offsets in the
// first nodes' syntax-ID field, each blob the lexicon of its words under
// their checksum, each inner node naming a blob by that checksum.
TEST_F(EngineResTest, NumberGrammarLayout)
{
    const ZetoSpec spec = Spec();
    const std::vector<u8> g = Payload(s_dir->ReadFile("vqNumb.vrf"));
    const u8* p = g.data();
    ASSERT_GE(g.size(), 24u + 152 * kNumbNodes);
    EXPECT_EQ(vqRdU32Le(p), 1u);
    EXPECT_EQ(vqRdU32Le(p + 4), 24u + 4 * kNumbNodes);
    ASSERT_EQ(vqRdU32Le(p + 8), kNumbNodes);
    EXPECT_EQ(vqRdU32Le(p + 12), 8000u);
    EXPECT_EQ(vqRdU32Le(p + 16), 1u);
    const u8* nodes = p + 24 + 4 * kNumbNodes;
    std::vector<u32> at;
    for (u32 j = 0; j < kNumbNodes && vqRdU32Le(nodes + 148 * j + 8) != 0; ++j) at.push_back(vqRdU32Le(nodes + 148 * j + 8));
    ASSERT_EQ(at.size(), spec.numbLexicons.size());
    EXPECT_EQ(at[0], 24u + 152 * kNumbNodes);
    at.push_back(static_cast<u32>(g.size()));
    std::vector<u32> crcs;
    for (size_t b = 0; b < spec.numbLexicons.size(); ++b) {
        SCOPED_TRACE(spec.numbLabels[b]);
        ASSERT_LT(at[b], at[b + 1]);
        const u32 nCrc = vqRdU32Le(p + at[b] + 56);
        EXPECT_EQ(nCrc, WordsChecksum(spec.numbLexicons[b]));
        EXPECT_EQ(LexiconWords(p + at[b], at[b + 1] - at[b]), Sorted(spec.numbLexicons[b]));
        crcs.push_back(nCrc);
    }
    for (u32 j = 1; j + 1 < kNumbNodes; ++j) {
        SCOPED_TRACE(j);
        const u8* q = nodes + 148 * j;
        const ZetoNode& n = spec.numbNodes[j - 1];
        EXPECT_EQ(q[0], j);
        EXPECT_EQ(q[1], n.nNext);
        EXPECT_EQ(q[2], n.nAlt);
        EXPECT_EQ(q[3], 2);
        EXPECT_EQ(q[4], n.bEnd ? 1 : 0);
        EXPECT_EQ(std::vector<u8>(q + 12, q + 52), std::vector<u8>(40, 0));
        EXPECT_EQ(vqRdU32Le(q + 52), crcs[n.nLexicon]);
    }
    EXPECT_EQ(nodes[148 * (kNumbNodes - 1) + 5], 1);
}

// gmlc compiles a scene that uses ZetoNumb, ZetoFM and ZetoAM over the
// written directory: the loaders accept the files (checksums verified), and
// the saved grammar holds the spliced number grammar and the band lexicons
// as they are in the files.
TEST_F(EngineResTest, ASceneUsingTheBuiltinsSavesTheSplicedNetwork)
{
    ScratchDir out;
    const std::string gml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"radio\">\n"
        "<sentence ID=\"1\">\n收听\n<listref ref=\"ZetoFM\"/>\n</sentence>\n"
        "<sentence ID=\"2\">\n第\n<listref ref=\"ZetoNumb\"/>\n</sentence>\n"
        "<sentence ID=\"3\">\n中波\n<listref ref=\"ZetoAM\"/>\n</sentence>\n</scene>\n</ESRGrammar>\n";
    out.WriteFile("radio.gml", gml);
    std::ostringstream so, se;
    ASSERT_EQ(RunGmlc({"-ResDir", s_dir->Path(), "-OutputDir", out.Path(), out.Join("radio.gml")}, so, se), 0)
        << se.str();
    const std::vector<u8> g = Payload(out.ReadFile("radio"));
    // Base network: start, the three text slots, FM, ZetoNumb, AM, final
    // (8); the splice adds M - 3 = 13 nodes.
    const u32 N = 21;
    ASSERT_GE(g.size(), 24u + 152 * N);
    ASSERT_EQ(vqRdU32Le(g.data() + 8), N);
    const u8* nodes = g.data() + 24 + 4 * N;
    const std::vector<u8> fm = Payload(s_dir->ReadFile("vqFM.vrf"));
    const std::vector<u8> am = Payload(s_dir->ReadFile("vqAM.vrf"));
    const std::vector<u8> numb = Payload(s_dir->ReadFile("vqNumb.vrf"));
    u32 nBand = 0, nNumber = 0;
    for (u32 i = 0; i < N; ++i) {
        const u8* q = nodes + 148 * i;
        EXPECT_EQ(q[0], i);
        const u32 nLexAt = vqRdU32Le(q + 52);
        ASSERT_LT(nLexAt, g.size());
        if (q[3] == 4) {
            const bool bFM = vqRdU32Le(g.data() + nLexAt + 56) == 0x4CFFC93Au;
            nBand += bFM ? 1 : 0x100;
            const std::vector<u8>& band = bFM ? fm : am;
            ASSERT_LE(nLexAt + band.size(), g.size());
            EXPECT_EQ(std::vector<u8>(g.begin() + nLexAt, g.begin() + nLexAt + band.size()), band);
        } else if (q[3] == 2) {
            ++nNumber;
            // The embedded lexicon is one of the number grammar's blobs, whole.
            const u32 nCrc = vqRdU32Le(g.data() + nLexAt + 56);
            bool bFound = false;
            for (u32 j = 0; j < kNumbNodes; ++j) {
                const u32 a = vqRdU32Le(numb.data() + 24 + 4 * kNumbNodes + 148 * j + 8);
                if (a == 0) break;
                if (vqRdU32Le(numb.data() + a + 56) != nCrc) continue;
                bFound = true;
                const u32 nEnd = j + 1 < kNumbNodes && vqRdU32Le(numb.data() + 24 + 4 * kNumbNodes + 148 * (j + 1) + 8) != 0
                                     ? vqRdU32Le(numb.data() + 24 + 4 * kNumbNodes + 148 * (j + 1) + 8)
                                     : static_cast<u32>(numb.size());
                ASSERT_LE(nLexAt + (nEnd - a), g.size());
                EXPECT_TRUE(std::equal(numb.begin() + a, numb.begin() + nEnd, g.begin() + nLexAt)) << i;
            }
            EXPECT_TRUE(bFound) << "node " << i;
        }
    }
    EXPECT_EQ(nBand, 0x101u);  // one FM node and one AM node
    EXPECT_EQ(nNumber, kNumbNodes - 2);
    EXPECT_EQ(nodes[148 * (N - 1) + 5], 1);
}

// Model type 3 has no built-ins: engineres writes none, and a scene that
// uses ZetoFM is refused even when the files are there.
TEST_F(EngineResTest, ModelType3RefusesTheBuiltins)
{
    ScratchDir res, out;
    std::vector<u8> tree = Tree();
    vqWrU32Le(tree.data() + 4, 3);
    const std::vector<u8> file = kores::WrapDataFile(tree, false, true);
    res.WriteFile("vqStateTree.vrf", std::string(file.begin(), file.end()));
    std::vector<std::string> written;
    std::string err;
    EXPECT_TRUE(WriteZetoResources(Spec(), res.Path(), 3, &written, &err)) << err;
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(res.Exists("vqFM.vrf"));
    for (const char* name : {"vqNumb.vrf", "vqFM.vrf", "vqAM.vrf"}) res.WriteFile(name, s_dir->ReadFile(name));
    out.WriteFile("fm.gml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"fm\">\n"
                            "<sentence ID=\"1\">\n收听\n<listref ref=\"ZetoFM\"/>\n</sentence>\n</scene>\n</ESRGrammar>\n");
    std::ostringstream so, se;
    EXPECT_EQ(RunGmlc({"-ResDir", res.Path(), "-OutputDir", out.Path(), out.Join("fm.gml")}, so, se), 1);
    EXPECT_NE(se.str().find("GrmGrmGrammarBuild: Use PE or CN resoure, can't use ZetoFM!"), std::string::npos)
        << se.str();
    EXPECT_FALSE(out.Exists("fm"));
}

// A word the model cannot pronounce stops the build before anything is
// written, naming the word.
TEST_F(EngineResTest, AWordWithoutPronunciationWritesNothing)
{
    ScratchDir res;
    res.WriteFile("vqStateTree.vrf", std::string(s_file->begin(), s_file->end()));
    ZetoSpec bad = Spec();
    bad.numbLexicons[0].push_back({7, u"\u2603"});
    std::vector<std::string> written;
    std::string err;
    EXPECT_FALSE(WriteZetoResources(bad, res.Path(), 1, &written, &err));
    EXPECT_NE(err.find("\xE2\x98\x83"), std::string::npos) << err;
    EXPECT_TRUE(written.empty());
    for (const char* name : {"vqNumb.vrf", "vqFM.vrf", "vqAM.vrf"}) EXPECT_FALSE(res.Exists(name)) << name;
}
