// The synthetic tier: models trained here by esrtrain on tone and noise
// units, recognised through EsrRecognize over a GML scene of two list
// references. The expected words always come from the generator; test
// renditions use seeds the training never saw.

#include "tools/esrtrain/esrtrain.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "support/synthwords.h"
#include "support/testhost.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrservice.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Units = std::vector<std::string>;

struct LexWord {
    const char* text;
    Units units;
};

// Two word lists of 2 or 3 units sharing prefixes. Every second word
// starts with the unit no first word ends with, so that a word pair has
// one reading.
const std::vector<LexWord>& Cmds()
{
    static const std::vector<LexWord> w = {
        {"LM", {"lo", "mid"}}, {"LH", {"lo", "hi"}}, {"LMH", {"lo", "mid", "hi"}}, {"ML", {"mid", "lo"}}};
    return w;
}
const std::vector<LexWord>& Objs()
{
    static const std::vector<LexWord> w = {{"SH", {"hiss", "hi"}}, {"SL", {"hiss", "lo"}}, {"SLM", {"hiss", "lo", "mid"}}};
    return w;
}

constexpr u64 kTrainSeeds = 6;          // seeds 1 .. 6 train
constexpr u64 kTestSeedBase = 100000;   // tests use seeds from here on

const char* const kScene =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ESRGrammar>\n"
    "<scene name=\"synth\">\n"
    "<sentence ID=\"10\">\n<listref ref=\"cmds\"/>\n</sentence>\n"
    "<sentence ID=\"20\">\n<listref ref=\"cmds\"/>\n<listref ref=\"objs\"/>\n</sentence>\n"
    "</scene>\n"
    "</ESRGrammar>\n";

std::vector<esrtrain::Word> ToWords(const std::vector<LexWord>& lex)
{
    std::vector<esrtrain::Word> out;
    for (const LexWord& w : lex) out.push_back({std::u16string(w.text, w.text + std::char_traits<char>::length(w.text)), w.units});
    return out;
}

struct Trained {
    esrtrain::Model model;
    esrtrain::TrainReport report;
};

const Trained& TrainedModel()
{
    static const std::unique_ptr<Trained> t = [] {
        auto p = std::make_unique<Trained>();
        std::vector<esrtrain::TrainItem> items;
        u64 seed = 1;
        for (const auto* lex : {&Cmds(), &Objs()})
            for (const LexWord& w : *lex)
                for (u64 k = 0; k < kTrainSeeds; ++k, ++seed)
                    items.push_back({std::string(w.text) + "#" + std::to_string(seed), synthwords::Render({w.units}, seed),
                                     w.units});
        std::string why;
        EXPECT_TRUE(esrtrain::TrainModel(items, esrtrain::TrainOptions{}, &p->model, &p->report, &why)) << why;
        return p;
    }();
    return *t;
}

// An engine object over a test host whose folder holds the trained files,
// the two word lists and the compiled scene.
struct SynthEngine {
    TestHost host;
    EsrObj* pObj = nullptr;

    explicit SynthEngine(const esrtrain::Model& m)
    {
        std::vector<std::string> written;
        std::string why;
        EXPECT_TRUE(esrtrain::WriteOutputs(m, ToWords(Cmds()), "cmds", host.Dir().Path(), &written, &why)) << why;
        EXPECT_TRUE(esrtrain::WriteLexicon(m, ToWords(Objs()), "objs", host.Dir().Path(), &written, &why)) << why;
        vqPCUserOS record = host.Record();
        EXPECT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
        if (pObj != nullptr) {
            EXPECT_EQ(EsrBuildGrammar(pObj, reinterpret_cast<const u8*>(kScene)), vqErr_Success);
        }
    }
    ~SynthEngine() { EsrDestroy(pObj); }

    u32 Recognize(const std::vector<i16>& audio, u32* pn, EsrResult** pp)
    {
        return EsrRecognize(pObj, U16Name("synth"), audio.data(), static_cast<u32>(audio.size()), pn, pp);
    }
};

std::string Describe(u32 n, const EsrResult* r)
{
    std::string s = std::to_string(n) + " results:";
    for (u32 i = 0; i < n; ++i) {
        s += " [syntax " + std::to_string(r[i].iSyntaxID) + " conf " + std::to_string(r[i].nConfidence) + ":";
        for (u32 k = 0; k < r[i].SlotNum; ++k) {
            s += " {";
            for (u32 j = 0; j < r[i].pSlots[k].nItemNum; ++j) s += " " + std::to_string(r[i].pSlots[k].pItems[j].nID);
            s += " }";
        }
        s += "]";
    }
    return s;
}

// Every unseen rendition of every single word and word pair: its words,
// slot by slot, and its sentence's syntax ID.
TEST(EsrSynth, UnseenRenditionsAreRecognised)
{
    SynthEngine e(TrainedModel().model);
    struct Case {
        std::vector<size_t> words;  // a command and optionally an object (0-based)
        u64 seed;
    };
    std::vector<Case> cases;
    for (size_t w = 0; w < Cmds().size(); ++w)
        for (u64 k = 0; k < 3; ++k) cases.push_back({{w}, kTestSeedBase + 10 * w + k});
    for (size_t a = 0; a < Cmds().size(); ++a)
        for (size_t b = 0; b < Objs().size(); ++b) cases.push_back({{a, b}, kTestSeedBase + 1000 + 10 * a + b});
    for (const Case& c : cases) {
        std::vector<Units> spoken = {Cmds()[c.words[0]].units};
        if (c.words.size() == 2) spoken.push_back(Objs()[c.words[1]].units);
        const auto audio = synthwords::Render(spoken, c.seed);
        u32 n = 0;
        EsrResult* r = nullptr;
        ASSERT_EQ(e.Recognize(audio, &n, &r), vqErr_Success);
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ": " + Describe(n, r));
        ASSERT_GE(n, 1u);
        EXPECT_EQ(r[0].iSyntaxID, c.words.size() == 1 ? 10u : 20u);
        ASSERT_EQ(r[0].SlotNum, c.words.size());
        for (size_t k = 0; k < c.words.size(); ++k) {
            ASSERT_GE(r[0].pSlots[k].nItemNum, 1u);
            EXPECT_EQ(r[0].pSlots[k].pItems[0].nID, c.words[k] + 1);  // IDs are 1-based list positions
        }
        EXPECT_GT(r[0].nConfidence, 0u);
    }
}

} // namespace
