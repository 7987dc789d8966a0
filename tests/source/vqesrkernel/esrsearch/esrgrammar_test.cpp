/*
 * Exercises grammar loading through a fake host: the tests write grammar and lexicon bytes as the
 * engine's data, call a loader, and then inspect the returned structure or the refusal. A load by
 * name takes either a whole grammar or a bare lexicon, which is then framed by ZetoDefG; voice
 * tags have a loader of their own. Tests that provoke failures compare error code, output pointer,
 * host messages and outstanding memory blocks before and after. A successful load must be paired
 * with EsrUnloadGrammar, or the block counts would no longer match.
 */
#include "vqesrkernel/esrgrammar.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqloadsave.h"
#include "common/vquseros.h"
#include "vqesrkernel/grmgrm.h"
#include "esrnet.h"
#include "support/checksumref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const U16Name kCmds("cmds");
const U16Name kNet("net");

// Words of the lexicon "cmds": two share the chain 5 6.
const std::vector<RefLexWord> kCmdWords = {
    {7, {5, 6, 7}, u"go"},
    {9, {5, 6, 8, 9}, u"gone"},
    {4, {10, 11}, u"up"},
};

// The network: silence, "cmds", "cmds" again, silence; both silences share
// one embedded lexicon.
std::vector<TestGrmNode> netNodes()
{
    // The first two numbers are the next level and the alternative, so node 1 leads to node 2 and
    // has node 3 as its alternative. The last number picks an embedded lexicon by index: both
    // silences use 0, while the "cmds" nodes carry -1 and are resolved by name.
    return {{1, 0, 0, 0, 0, "", 0}, {2, 3, 1, 1, 21, "cmds", -1}, {3, 0, 1, 1, 22, "cmds", -1}, {0, 0, 0, 0, 0, "", 0}};
}

std::vector<u8> netBytes() { return GrammarBytes(netNodes(), {SilLexicon()}); }

// Reads a little-endian field at a byte offset. There is no bounds check, so the caller must leave
// four readable bytes at that place.
u32 rd32(const std::vector<u8>& b, size_t at) { return vqRdU32Le(b.data() + at); }

// Copies the state ids out, so the result can be sorted or compared without touching the loaded
// lexicon.
std::vector<u16> states(const EsrLexRt& r) { return std::vector<u16>(r.pStates, r.pStates + r.nStates); }

// Matches a case-sensitive substring in at least one line, so prefixes and trailing newlines in
// the host's output do not matter.
bool hasText(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

} // namespace

TEST(EsrLoadGrammar, SharesALexiconTwoNodesNameAndTheEmbeddedSilence)
{
    NetEngine e(SimpleTestModel(12));
    e.PutLexicon("cmds", kCmdWords);
    e.Put("net", netBytes());
    GrmGrammar* pGrm = nullptr;
    ASSERT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kNet, 1), vqErr_Success);
    ASSERT_NE(pGrm, nullptr);
    ASSERT_EQ(pGrm->nNodes, 4u);
    // Four nodes need only two lexicons, because nodes that refer to the same one hold the same
    // index in nLex. nLoaded leaves out the embedded silence, which came with the grammar itself.
    EXPECT_EQ(pGrm->nLex, 2u);     // the silence and "cmds"
    EXPECT_EQ(pGrm->nLoaded, 1u);  // "cmds" was loaded once
    EXPECT_EQ(pGrm->pNodes[0].nLex, pGrm->pNodes[3].nLex);
    EXPECT_EQ(pGrm->pNodes[1].nLex, pGrm->pNodes[2].nLex);
    EXPECT_NE(pGrm->pNodes[0].nLex, pGrm->pNodes[1].nLex);
    // Links, kinds and syntax IDs as written.
    const EsrGrmNode* n = pGrm->pNodes;
    EXPECT_EQ(std::vector<int>({n[0].nNext, n[1].nNext, n[1].nAlt, n[2].nNext, n[3].nNext}),
              std::vector<int>({1, 2, 3, 3, 0}));
    EXPECT_EQ(n[1].nKind, GrmNode_Lexicon);
    EXPECT_EQ(n[2].nSyntaxId, 22u);
    EXPECT_EQ(n[1].bEnd, 1);
    const EsrLexRt& sil = *EsrGrmNodeLex(pGrm, 0);
    EXPECT_EQ(sil.bNamed, 0u);
    ASSERT_EQ(sil.nNodes, 2u);
    // The root's link is its first child, node 1. That child carries the whole silence as one
    // chain of three states and ends one word.
    EXPECT_EQ(sil.pNodes[0].nLink, 1u);
    EXPECT_EQ(sil.pNodes[1].nChain, 3);
    EXPECT_EQ(sil.pNodes[1].nWords, 1);
    EXPECT_EQ(states(sil), std::vector<u16>({1, 2, 3}));
    const EsrLexRt& cmds = *EsrGrmNodeLex(pGrm, 1);
    EXPECT_EQ(cmds.bNamed, 1u);
    EXPECT_EQ(cmds.szName[0], 'c');
    // Every state of the three words is there, and nothing else.
    std::vector<u16> got = states(cmds);
    // Sorting and dropping repeats makes the comparison independent of how the chains are laid out
    // and of whether the shared 5 6 is stored once or twice.
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, std::vector<u16>({5, 6, 7, 8, 9, 10, 11}));
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_NE(n[i].ppHMM, nullptr);
        const u32 nCount = EsrGrmNodeLex(pGrm, i)->nNodes;
        // Each grammar node has one token group slot per node of its lexicon, and a fresh load
        // must leave these slots null.
        EXPECT_TRUE(std::all_of(n[i].ppHMM, n[i].ppHMM + nCount, [](EsrTokenGroup* p) { return p == nullptr; }));
    }
    EsrUnloadGrammar(e.pObj, pGrm);
}

TEST(EsrLoadGrammar, FramesABareLexiconWithTheDefaultGrammar)
{
    NetEngine e(SimpleTestModel(12));
    e.PutLexicon("cmds", kCmdWords);
    GrmGrammar* pGrm = nullptr;
    ASSERT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kCmds, 1), vqErr_Success);
    ASSERT_EQ(pGrm->nNodes, 3u);
    EXPECT_EQ(pGrm->nLoaded, 1u);
    EXPECT_EQ(EsrGrmNodeLex(pGrm, 1)->szName[3], 's');
    // Offset 44 of a lexicon image holds its node count, so the loaded count is checked against a
    // separately built image rather than a fixed number.
    EXPECT_EQ(EsrGrmNodeLex(pGrm, 1)->nNodes, rd32(BuildRefLexicon(kCmdWords, u"cmds", 1, 1).lexicon, 44));
    // The bare lexicon lands in node 1, between two silence nodes that the default grammar
    // supplies as nodes 0 and 2.
    EXPECT_EQ(states(*EsrGrmNodeLex(pGrm, 0)), std::vector<u16>({1, 2, 3}));
    EXPECT_EQ(states(*EsrGrmNodeLex(pGrm, 2)), std::vector<u16>({1, 2, 3}));
    EXPECT_EQ(pGrm->pNodes[1].bEnd, 1);
    EXPECT_EQ(pGrm->pNodes[1].nNext, 2);
    EsrUnloadGrammar(e.pObj, pGrm);
}

TEST(EsrLoadGrammar, CopiesAGrammarTheRamDiskLendsOut)
{
    TestModel model = SimpleTestModel(12);
    // The engine is created only after the host has been set to refuse writes and given its RAM
    // disk, so that the later save finds this setup in place.
    NetEngine e(model, false);
    e.host.bWrite = false;  // saves go to the RAM disk
    e.host.SetRamDisk(64 * 1024);
    e.Create();
    const std::vector<u8> grammar = GrammarBytes({{1, 0, 0, 0, 0, "", 0}, {2, 0, 1, 1, 5, "", 0}, {0, 0, 0, 0, 0, "", 0}},
                                                 {SilLexicon()});
    const U16Name name("inram");
    ASSERT_NE(vqSaveData(EsrSys(e.pObj), name, vqDataType_Built, grammar.data(), static_cast<u32>(grammar.size())), 0u);
    GrmGrammar* pGrm = nullptr;
    ASSERT_EQ(EsrLoadGrammar(e.pObj, &pGrm, name, 1), vqErr_Success);
    const u8* pDisk = e.host.RamDiskBuffer();
    const u8* pImage = static_cast<const u8*>(pGrm->pImage);
    // The image has to lie wholly outside the 64 KB disk buffer: a grammar still pointing into it
    // would depend on what the disk does with that memory later. The next check shows that the
    // copy is complete.
    EXPECT_TRUE(pImage < pDisk || pImage >= pDisk + 64 * 1024);
    EXPECT_EQ(std::vector<u8>(pImage, pImage + grammar.size()), grammar);
    EsrUnloadGrammar(e.pObj, pGrm);
}

// Every refusal gives back whatever the load took and leaves the output null.
TEST(EsrLoadGrammar, RefusesUnsuitedAndDamagedData)
{
    const std::vector<u8> sil = SilLexicon();
    const size_t N = 4;
    // Each node takes 152 bytes: 4 in an array after the 24-byte header and 148 for the node
    // itself. With four nodes the first embedded lexicon starts at 24 + 16 + 592 = 632.
    const size_t silAt = 24 + 152 * N;  // the embedded silence lexicon
    // Offsets 52 and 48 of a lexicon hold the positions of its nodes and its state ids. Nodes are
    // 16 bytes apart, so silNodes + 16 is node 1, and ids are 2 bytes each, so silStates + 2 is
    // the second id.
    const u32 silNodes = rd32(sil, 52), silStates = rd32(sil, 48);
    struct Case {
        const char* name;
        // Gets both images but alters only one of them, so a refusal can be traced to a single
        // change in otherwise valid data.
        std::function<void(std::vector<u8>& grammar, std::vector<u8>& cmds)> damage;
        u32 rc;
        // Null means the message is not checked, not that the host must stay silent.
        const char* error;  // the message to the host, or null
    };
    // Fields are little-endian, so one changed byte can move a value far. Bytes 0x2C and 1 at
    // offset 8 make the node count 0x012C, which is 300, and 0x10 at offset 47 puts a lexicon's
    // node count above 268 million. In the last case state 11 is itself a valid id, since "up"
    // uses it, yet it is refused as the start of the silence chain.
    const Case cases[] = {
        // Not suited.
        {"grammar of another rate", [](auto& g, auto&) { g[13] = 0x3E; }, vqErr_InvGrmr, "Load Grammar is not suited!!"},
        {"grammar of another type", [](auto& g, auto&) { g[16] = 2; }, vqErr_InvGrmr, "Load Grammar is not suited!!"},
        {"lexicon of another type", [](auto&, auto& c) { c[64] = 2; }, vqErr_InvGrmr, "Load Lex is not suited!!"},
        {"blank lexicon", [](auto&, auto& c) { c[44] = 0; }, vqErr_InvGrmr, "Can't load a blank lex!!"},
        // The grammar's own numbers.
        {"no nodes", [](auto& g, auto&) { g[8] = 0; }, vqErr_InvGrmr, nullptr},
        {"300 nodes", [](auto& g, auto&) { g[8] = 0x2C; g[9] = 1; }, vqErr_InvGrmr, nullptr},
        {"node array past the end", [](auto& g, auto&) { g[5] = 0x40; }, vqErr_InvGrmr, nullptr},
        {"truncated node array", [](auto& g, auto&) { g.resize(24 + 16 + 148 * 3); }, vqErr_InvGrmr, nullptr},
        {"next level beyond the nodes", [](auto& g, auto&) { g[TestGrmNodeAt(N, 1) + 1] = 4; }, vqErr_InvGrmr, nullptr},
        {"alternative beyond the nodes", [](auto& g, auto&) { g[TestGrmNodeAt(N, 2) + 2] = 9; }, vqErr_InvGrmr, nullptr},
        {"unknown node kind", [](auto& g, auto&) { g[TestGrmNodeAt(N, 1) + 3] = 3; }, vqErr_InvGrmr, nullptr},
        {"embedded lexicon past the end", [](auto& g, auto&) { g[TestGrmNodeAt(N, 0) + 54] = 0x10; }, vqErr_InvGrmr, nullptr},
        {"embedded lexicon inside the nodes", [=](auto& g, auto&) { g[TestGrmNodeAt(N, 0) + 52] = 100; g[TestGrmNodeAt(N, 0) + 53] = 0; }, vqErr_InvGrmr, nullptr},
        // The lexicon's numbers.
        {"lexicon nodes past its end", [=](auto& g, auto&) { g[silAt + 47] = 0x10; }, vqErr_InvGrmr, nullptr},
        {"chain of 0 states", [=](auto& g, auto&) { g[silAt + silNodes + 16] = 0; }, vqErr_InvGrmr, nullptr},
        {"chain of 7 states", [=](auto& g, auto&) { g[silAt + silNodes + 16] = 7; }, vqErr_InvGrmr, nullptr},
        {"root without a child", [=](auto& g, auto&) { g[silAt + silNodes + 4] = 0; }, vqErr_InvGrmr, nullptr},
        {"chain past the state ids", [=](auto& g, auto&) { g[silAt + silNodes + 16 + 12] = 0xF0; }, vqErr_InvGrmr, nullptr},
        {"state id of the model's count", [=](auto& g, auto&) { g[silAt + silStates + 2] = 12; }, vqErr_InvGrmr, nullptr},
        {"state id 0", [=](auto& g, auto&) { g[silAt + silStates] = 0; }, vqErr_InvGrmr, nullptr},
        {"word list past the end", [=](auto& g, auto&) { g[silAt + silNodes + 16 + 6] = 0x10; }, vqErr_InvGrmr, nullptr},
        {"child numbered before its node", [](auto&, auto& c) {
             // Node 1's first child or sibling made to point at itself.
             const u32 at = rd32(c, 52) + 16;
             // A node without words keeps its first child at offset 4; for a node with words that
             // field locates the word list, so the sibling at offset 8 is changed instead. Links
             // must lead to higher numbers, otherwise a walk through the tree could go round
             // forever.
             if (c[at + 1] == 0) c[at + 4] = 1; else c[at + 8] = 1;
         }, vqErr_InvGrmr, nullptr},
        {"lexicon node count beyond its bytes", [](auto&, auto& c) { c[47] = 0x10; }, vqErr_InvGrmr, nullptr},
        {"silence chain past the model", [=](auto& g, auto&) { g[silAt + silStates] = 11; }, vqErr_InvGrmr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetEngine e(SimpleTestModel(12));
        std::vector<u8> grammar = netBytes();
        std::vector<u8> cmds = BuildRefLexicon(kCmdWords, u"cmds", 0x01020304, 1).lexicon;
        c.damage(grammar, cmds);
        e.Put("net", grammar);
        e.Put("cmds", cmds);
        // Counted after the engine and its files are in place, so any difference afterwards comes
        // from the load alone.
        const size_t nBlocks = e.host.BlocksOutstanding();
        // A non-null start value proves that a refused load writes null itself instead of leaving
        // the caller's pointer as it was.
        GrmGrammar* pGrm = reinterpret_cast<GrmGrammar*>(0x1);
        EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kNet, 1), c.rc);
        EXPECT_EQ(pGrm, nullptr);
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
        if (c.error != nullptr) {
            EXPECT_TRUE(hasText(e.host.Errors(), c.error));
            EXPECT_TRUE(hasText(e.host.LogLines(), std::string("EsrLoadGrammar:") + c.error));
        }
    }
}

TEST(EsrLoadGrammar, ReportsMissingData)
{
    NetEngine e(SimpleTestModel(12));
    GrmGrammar* pGrm = nullptr;
    // No such grammar.
    EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kNet, 1), vqErr_NotFound);
    // A grammar naming a lexicon that is not there.
    e.Put("net", netBytes());
    // The grammar itself is found this time, and the missing "cmds" has to surface as the result
    // of the whole load.
    EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kNet, 1), vqErr_NotFound);
    EXPECT_TRUE(hasText(e.host.LogLines(), "EsrLoadGrammar: vqLoadDataC error!!"));
    // A bare lexicon without ZetoDefG.
    e.PutLexicon("cmds", kCmdWords);
    // The engine's setup provides ZetoDefG, so it has to be deleted to reach this failure.
    std::remove((e.host.Dir().Path() + "/ZetoDefG").c_str());
    EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kCmds, 1), vqErr_NotFound);
    EXPECT_TRUE(hasText(e.host.Errors(), "Default Grammar file failure!!"));
    EXPECT_EQ(pGrm, nullptr);
    // A bare lexicon of another model type.
    e.PutLexicon("cmds", kCmdWords, 2);
    // ZetoDefG is still absent here, yet the result is not vqErr_NotFound: the lexicon's type is
    // checked before the default grammar is fetched.
    EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kCmds, 1), vqErr_InvGrmr);
    // The small "lex" matters: this wording belongs to a bare lexicon, while one named by a
    // grammar is reported as "Load Lex".
    EXPECT_TRUE(hasText(e.host.Errors(), "Load lex is not suited!!"));
}

TEST(EsrLoadGrammar, RefusesADamagedDefaultGrammarWith8)
{
    NetEngine e(SimpleTestModel(12));
    e.PutLexicon("cmds", kCmdWords);
    std::vector<u8> def = DefGrammar();
    def[24 + 12 + 148 * 0 + 1] = 7;  // node 0's next level beyond the three nodes
    e.Put("ZetoDefG", def);
    GrmGrammar* pGrm = nullptr;
    // The same kind of bad link gives vqErr_InvGrmr in a grammar the caller names. In ZetoDefG it
    // counts as a broken resource, since the caller's own lexicon is fine.
    EXPECT_EQ(EsrLoadGrammar(e.pObj, &pGrm, kCmds, 1), vqErr_InvResource);
    EXPECT_TRUE(hasText(e.host.Errors(), "Default Grammar file failure!!"));
}

// Each allocation of a load, made to fail in turn: 7 and nothing kept.
TEST(EsrLoadGrammar, GivesEverythingBackWhenMemoryRunsOut)
{
    // The two names take different paths: "net" loads a grammar and then the lexicon it names,
    // "cmds" loads a lexicon and then the default grammar around it.
    for (const char* szName : {"net", "cmds"}) {
        SCOPED_TRACE(szName);
        bool bDone = false;
        // Moves the failing allocation one step later each round until the load succeeds. If a
        // load made five allocations, rounds 0 to 4 would fail and round 5 would end the loop. The
        // limit of 200 only keeps the loop finite, and bDone shows that success was reached before
        // it.
        for (size_t nFail = 0; !bDone && nFail < 200; ++nFail) {
            NetEngine e(SimpleTestModel(12));
            e.PutLexicon("cmds", kCmdWords);
            e.Put("net", netBytes());
            const size_t nBlocks = e.host.BlocksOutstanding();
            // The position is relative to the calls already made, because creating the engine and
            // storing the files may have allocated too.
            e.host.FailAllocCalls(e.host.AllocCalls() + nFail);
            GrmGrammar* pGrm = nullptr;
            const u32 rc = EsrLoadGrammar(e.pObj, &pGrm, U16Name(szName), 1);
            // Failures are switched off at once, so that unloading and the checks run with normal
            // memory.
            e.host.FailAllocCalls(SIZE_MAX, 0);
            if (rc == vqErr_Success) {
                bDone = true;
                EsrUnloadGrammar(e.pObj, pGrm);
            } else {
                EXPECT_EQ(rc, vqErr_OutOfMemory);
                EXPECT_EQ(pGrm, nullptr);
            }
            // Holds for both outcomes: after a failure the load has cleaned up by itself, after a
            // success the unload has.
            EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
        }
        EXPECT_TRUE(bDone);
    }
}

TEST(EsrLoadVoiceTagGrammar, LoadsTheBuiltInAndRefusesAnUnsuitedOne)
{
    NetEngine e(SimpleTestModel(12));
    const std::vector<u8> tags =
        GrammarBytes({{1, 0, 0, 0, 0, "", 0}, {2, 0, 1, 1, 0, "", 1}, {0, 0, 0, 0, 0, "", 0}},
                     {SilLexicon(), BuildRefLexicon({{1, {4}, u"a"}, {2, {5}, u"b"}}, u"", 0, 1).lexicon});
    e.host.PutFile("VoiceTagGrm.vrf", BuildDataFile(tags));
    GrmGrammar* pGrm = nullptr;
    ASSERT_EQ(EsrLoadVoiceTagGrammar(e.pObj, &pGrm, 1), vqErr_Success);
    EXPECT_EQ(pGrm->nNodes, 3u);
    EXPECT_EQ(pGrm->nLex, 2u);
    EsrUnloadGrammar(e.pObj, pGrm);
    // The grammar was built for type 1, so asking for type 2 is refused. pGrm still holds the
    // unloaded grammar's address at this point, so the null check also shows that the loader
    // resets it.
    EXPECT_EQ(EsrLoadVoiceTagGrammar(e.pObj, &pGrm, 2), vqErr_InvResource);
    EXPECT_EQ(pGrm, nullptr);
}

// The engine's model stamp is the checksum of vqModel.vrf's payload.
TEST(EsrModelStamp, IsTheChecksumOfTheModelPayload)
{
    // Two different models show that the stamp follows the payload and is not a constant.
    for (u32 nStates : {12u, 13u}) {
        const TestModel m = SimpleTestModel(nStates);
        NetEngine e(m);
        u32 nSum = 0, nCount = 0;
        CheckSumReference(ModelFilePayload(m), &nSum, &nCount);
        // A sum of 0 would not be used as the stamp, so the comparison below is only valid for a
        // nonzero sum.
        ASSERT_NE(nSum, 0u);
        EXPECT_EQ(e.pObj->nModelStamp, nSum) << nStates;
    }
    // 0 is kept for "no model".
    const u8 zeros[8] = {};
    // All-zero data must yield 1, or its stamp could not be told from that of a piece built for no
    // model.
    EXPECT_EQ(EsrModelStamp(zeros, sizeof(zeros)), 1u);
}

// Every piece a load takes (the grammar, a lexicon it loads by name, a bare
// lexicon, ZetoDefG that frames it, the voice-tag grammar) must have been
// built for the engine's model or for none (stamp 0): state ids of another
// model's set would be heard as this model's states.
TEST(EsrLoadGrammar, RefusesPiecesBuiltForAnotherModel)
{
    // kNamed stands for "cmds" in both roles: the lexicon that "net" names and the bare lexicon
    // loaded directly.
    enum Piece { kGrammar, kNamed, kDefault, kVoiceTags };
    struct Case {
        const char* name;
        // Pieces not listed keep stamp 0 and so fit any model.
        std::vector<std::pair<Piece, bool>> stamps;  // pieces stamped: with the engine's model (true) or another
        const char* load;                            // "net", "cmds" or the voice-tag grammar (null)
        u32 rc;
        // The full list in order, not a selection: a lexicon refused inside a grammar yields three
        // messages, ending with the one about the grammar, while a refused voice-tag grammar
        // yields none.
        std::vector<std::string> errors;             // messages to the host
    };
    const Case cases[] = {
        {"all unstamped", {}, "net", vqErr_Success, {}},
        {"all the engine's", {{kGrammar, true}, {kNamed, true}}, "net", vqErr_Success, {}},
        {"unstamped lexicon in a stamped grammar", {{kGrammar, true}}, "net", vqErr_Success, {}},
        {"grammar of another model", {{kGrammar, false}, {kNamed, true}}, "net", vqErr_InvGrmr,
         {"net was built for another model!!"}},
        {"named lexicon of another model", {{kGrammar, true}, {kNamed, false}}, "net", vqErr_InvGrmr,
         {"Load Lex is not suited!!", "cmds was built for another model!!", "Load Grammar is not suited!!"}},
        {"bare lexicon of the engine's", {{kNamed, true}, {kDefault, true}}, "cmds", vqErr_Success, {}},
        {"bare lexicon of another model", {{kNamed, false}}, "cmds", vqErr_InvGrmr,
         {"cmds was built for another model!!"}},
        {"default grammar of another model", {{kNamed, true}, {kDefault, false}}, "cmds", vqErr_InvResource,
         {"ZetoDefG was built for another model!!", "Default Grammar file failure!!"}},
        {"voice-tag grammar of the engine's", {{kVoiceTags, true}}, nullptr, vqErr_Success, {}},
        {"voice-tag grammar of another model", {{kVoiceTags, false}}, nullptr, vqErr_InvResource, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetEngine e(SimpleTestModel(12));
        // Flipping one bit guarantees a stamp that differs from the engine's, whatever the model's
        // checksum is.
        const u32 nOwn = e.pObj->nModelStamp, nOther = nOwn ^ 0x00010000;
        std::vector<u8> grammar = netBytes(), def = DefGrammar();
        std::vector<u8> tags = GrammarBytes({{1, 0, 0, 0, 0, "", 0}, {2, 0, 1, 1, 0, "", 1}, {0, 0, 0, 0, 0, "", 0}},
                                            {SilLexicon(), BuildRefLexicon({{1, {4}, u"a"}}, u"", 0, 1).lexicon});
        u32 nLexStamp = 0;
        for (const auto& [piece, bOwn] : c.stamps) {
            const u32 v = bOwn ? nOwn : nOther;
            // The lexicon's stamp is only noted here and handed to BuildRefLexicon below, which
            // produces both the lexicon and its record. The other pieces are finished images and
            // are patched in place.
            if (piece == kNamed) nLexStamp = v;
            // For kNamed this choice falls through to the voice tags, which is why the write below
            // must skip that piece.
            std::vector<u8>* p = piece == kGrammar ? &grammar : piece == kDefault ? &def : &tags;
            if (piece != kNamed) vqWrU32Le(p->data() + kGrmModelStampAt, v);
        }
        const RefLexicon cmds = BuildRefLexicon(kCmdWords, u"cmds", 0x01020304, 1, nLexStamp);
        e.Put("net", grammar);
        e.Put("cmds", cmds.lexicon);
        e.Put("cmds.rsl", cmds.record);
        e.host.PutFile("ZetoDefG", BuildDataFile(def));
        e.host.PutFile("VoiceTagGrm.vrf", BuildDataFile(tags));
        const size_t nBlocks = e.host.BlocksOutstanding();
        GrmGrammar* pGrm = reinterpret_cast<GrmGrammar*>(0x1);
        const u32 rc = c.load != nullptr ? EsrLoadGrammar(e.pObj, &pGrm, U16Name(c.load), 1)
                                         : EsrLoadVoiceTagGrammar(e.pObj, &pGrm, 1);
        EXPECT_EQ(rc, c.rc);
        std::vector<std::string> errors = e.host.Errors();
        // Trailing newlines are stripped because the lists are compared for exact equality, unlike
        // the substring search used for the log.
        for (std::string& error : errors)
            while (!error.empty() && error.back() == '\n') error.pop_back();
        EXPECT_EQ(errors, c.errors);
        for (const std::string& error : c.errors)
            EXPECT_TRUE(hasText(e.host.LogLines(), "EsrLoadGrammar:" + error)) << error;
        if (rc == vqErr_Success) {
            EXPECT_NE(pGrm, nullptr);
            EsrUnloadGrammar(e.pObj, pGrm);
        } else {
            EXPECT_EQ(pGrm, nullptr);
        }
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    }
}
