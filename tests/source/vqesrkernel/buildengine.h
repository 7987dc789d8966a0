#pragma once
// BuildEngine: an engine object for builds made the way the build tool makes
// one, over a TestHost that serves "grm.vrf" (a KoResV4 container in the
// engine layout inside a "Corvane File" header, written by the container
// tool) as a file. The destructor destroys the object, so the test host
// can check that everything came back.
//
// Until the front end's language engines fill word records from text, the
// tests write records by hand into the live instance, as an engine session
// would (SetWords).

#include "common/vqerrorcode.h"
#include "support/rescontainer.h"
#include "support/rulesfixture.h"
#include "support/testhost.h"
#include "tools/kores/koreswriter.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

struct BuildEngine {
    // "grm.vrf" with the smallest rule program the front end accepts and one
    // resource no part of the front end asks for.
    static std::vector<u8> GrmVrf()
    {
        const vqResID id = MakeResId(0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8});
        return kores::WrapDataFile(kores::WriteContainer({{id, {9, 8, 7, 6}, "other"},
                                                          {RulesFixtureId(), RulesFixtureProgram(), "rules"}},
                                                         kores::Layout::Engine),
                                   false, true);
    }

    explicit BuildEngine(bool bGrmVrf = true)
    {
        if (bGrmVrf) host.PutFile("grm.vrf", GrmVrf());
        vqPCUserOS record = host.Record();
        EXPECT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    }
    ~BuildEngine() { EsrDestroy(pObj); }
    BuildEngine(const BuildEngine&) = delete;
    BuildEngine& operator=(const BuildEngine&) = delete;

    GrmEngine* Grm() const { return pObj->pGrmEngine; }
    TtsInstance* Tts() const { return pObj->pGrmEngine->tHmmIdGen.pTts; }

    // Replaces the latest run's words: one record per entry, its
    // alternatives separated by 255.
    void SetWords(const std::vector<std::vector<std::vector<u8>>>& words, u32 nStatus = TtsWordStatus_Good) const
    {
        TtsInstance* p = Tts();
        p->nWordCount = static_cast<u8>(words.size());
        p->nWordStatus = nStatus;
        for (size_t w = 0; w < words.size(); ++w) {
            TtsWordRecord& rec = p->aWords[w];
            rec = TtsWordRecord{};
            std::vector<u8> ids;
            for (size_t a = 0; a < words[w].size(); ++a) {
                if (a != 0) ids.push_back(kTtsPhoneSeparator);
                ids.insert(ids.end(), words[w][a].begin(), words[w][a].end());
            }
            std::copy(ids.begin(), ids.end(), rec.aIds);
            rec.nLength = static_cast<u32>(ids.size());
            rec.nAlternatives = static_cast<u8>(words[w].size());
        }
    }

    // The log lines, each without the "\r" that ends many engine lines.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out = host.LogLines();
        for (std::string& l : out)
            if (!l.empty() && l.back() == '\r') l.pop_back();
        return out;
    }
    bool HasLine(const std::string& text) const
    {
        const std::vector<std::string> l = Lines();
        return std::find(l.begin(), l.end(), text) != l.end();
    }

    TestHost host;
    EsrObj* pObj = nullptr;
};
