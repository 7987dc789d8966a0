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
