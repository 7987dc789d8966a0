#pragma once
// A full engine object over a test host whose model files come from a
// TestModel, with helpers that put lexicons and grammars on the host as
// built data and "ZetoDefG" as a resource.

#include "common/vqerrorcode.h"
#include "common/vqbyteorder.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"
#include "support/datafile.h"
#include "support/esrmodelfile.h"
#include "support/grammarbytes.h"
#include "support/grmlexref.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The silence lexicon every network starts and ends with: states 1, 2, 3.
inline std::vector<u8> SilLexicon(u32 nType = 1)
{
    return BuildRefLexicon({{0, {1, 2, 3}, u"Zeto_Sil"}}, u"", 0x2DC7C, nType).lexicon;
}

// ZetoDefG: silence, a slot loaded by name (filled at run time), silence.
inline std::vector<u8> DefGrammar(u32 nType = 1)
{
    return GrammarBytes({{1, 0, 0, 0, 0, "", 0}, {2, 0, 1, 1, 0, "", -1}, {0, 0, 0, 0, 0, "", 0}}, {SilLexicon(nType)},
                        nType);
}

// A network as a number grammar spliced between a start and a command
// leaves it: start (silence, states 1-3); two number nodes where a number
// may end, "a" (states 5, 6, ID 1) and its alternative "b" (10, 11, ID 2),
// both leading to "w" (7, 8, ID 3; a sentence end, syntax ID 9), which
// gathers the word ends entering it when join is 1; final (silence).
inline std::vector<u8> SplicedJoinGrammar(u8 join)
{
    const std::vector<u8> a = BuildRefLexicon({{1, {5, 6}, u"a"}}, u"", 0x51, 1).lexicon;
    const std::vector<u8> b = BuildRefLexicon({{2, {10, 11}, u"b"}}, u"", 0x52, 1).lexicon;
    const std::vector<u8> w = BuildRefLexicon({{3, {7, 8}, u"w"}}, u"", 0x53, 1).lexicon;
    return GrammarBytes({{1, 0, 0, 0, 0, "", 0},
                         {3, 2, 2, 1, 0, "", 1},
                         {3, 0, 2, 1, 0, "", 2},
                         {4, 0, 1, 1, 9, "", 3, join},
                         {0, 0, 0, 0, 0, "", 0}},
                        {SilLexicon(), a, b, w});
}

struct NetEngine {
    TestHost host;
    EsrObj* pObj = nullptr;
    u32 rcCreate = 0;

    explicit NetEngine(const TestModel& model, bool bCreate = true)
    {
        host.PutFile("vqCMNParam.vrf", CmnParamFile(model.nType));
        host.PutFile("vqMHTab.vrf", MHTabFile(model));
        host.PutFile("vqModel.vrf", ModelFile(model));
        host.PutFile("ZetoDefG", BuildDataFile(DefGrammar(model.nType)));
        if (bCreate) Create();
    }
    void Create()
    {
        vqPCUserOS record = host.Record();
        rcCreate = EsrCreate(&pObj, &record);
        EXPECT_EQ(rcCreate, vqErr_Success);
    }
    ~NetEngine() { EsrDestroy(pObj); }
    // Built data (a lexicon, its text record or a grammar) as a host file.
    void Put(const std::string& name, const std::vector<u8>& payload) { host.PutFile(name, BuildDataFile(payload)); }
    // A named lexicon and its text record.
    void PutLexicon(const std::string& name, const std::vector<RefLexWord>& words, u32 nType = 1)
    {
        const RefLexicon ref = BuildRefLexicon(words, std::u16string(name.begin(), name.end()), 0x01020304, nType);
        Put(name, ref.lexicon);
        Put(name + ".rsl", ref.record);
    }
};
