// Tests of engineres: the state tree it makes from the generated full model
// is walked by the engine's phone-to-state generator and must give the
// build tool's own states, renumbered into engine states, for every mono
// phone the engine's tables hold in every context; phones beyond them fail
// the word.

#include "tools/engineres/engineres.h"

#include "common/vqbyteorder.h"
#include "resforge/globals.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/vqesrgrammar/grmm0statelst.h"
#include "source/vqesrkernel/buildengine.h"
#include "support/scratchdir.h"
#include "vqesrkernel/grmhmmidgen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
                                   bNoMap ? 1 : 0, 1),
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
        if (gen.pDTHdr != nullptr) EXPECT_EQ(GrmHmmIdGen_Uninit(&gen), vqErr_Success);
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
            ASSERT_EQ(GrmM0MapPhoneId(s_build->pDTree, monos.data(), 2), kGrmM0Ok);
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
