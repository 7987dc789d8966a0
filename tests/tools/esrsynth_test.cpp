// The synthetic tier: models trained here by esrtrain on tone and noise
// units, recognised through EsrRecognize over a GML scene of two list
// references. The expected words always come from the generator; test
// renditions use seeds the training never saw.

#include "tools/esrtrain/esrtrain.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "support/synthwords.h"
#include "support/testhost.h"
#include "vqesrkernel/esrengine.h"
#include "vqesrkernel/esrgrammar.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrsearch.h"
#include "vqesrkernel/esrservice.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <cmath>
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

constexpr u32 kUnitStates = 6;         // a unit lasts at least 60 ms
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

// Every word of both lists in kTrainSeeds renditions, seeds from 1.
std::vector<esrtrain::TrainItem> TrainItems()
{
    std::vector<esrtrain::TrainItem> items;
    u64 seed = 1;
    for (const auto* lex : {&Cmds(), &Objs()})
        for (const LexWord& w : *lex)
            for (u64 k = 0; k < kTrainSeeds; ++k, ++seed)
                items.push_back({std::string(w.text) + "#" + std::to_string(seed), synthwords::Render({w.units}, seed),
                                 w.units});
    return items;
}

struct Trained {
    esrtrain::Model model;
    esrtrain::TrainReport report;
};

const Trained& TrainedModel()
{
    static const std::unique_ptr<Trained> t = [] {
        auto p = std::make_unique<Trained>();
        const std::vector<esrtrain::TrainItem> items = TrainItems();
        std::string why;
        esrtrain::TrainOptions o;
        o.defaultStates = kUnitStates;
        EXPECT_TRUE(esrtrain::TrainModel(items, o, &p->model, &p->report, &why)) << why;
        return p;
    }();
    return *t;
}

// An engine object over a test host whose folder holds the trained files,
// the two word lists and the compiled scene.
struct SynthEngine {
    TestHost host;
    EsrObj* pObj = nullptr;

    // More word lists (name, words) and another scene may be given.
    explicit SynthEngine(const esrtrain::Model& m,
                         const std::vector<std::pair<std::string, std::vector<LexWord>>>& more = {},
                         const char* szScene = kScene)
    {
        std::vector<std::string> written;
        std::string why;
        EXPECT_TRUE(esrtrain::WriteOutputs(m, ToWords(Cmds()), "cmds", host.Dir().Path(), &written, &why)) << why;
        EXPECT_TRUE(esrtrain::WriteLexicon(m, ToWords(Objs()), "objs", host.Dir().Path(), &written, &why)) << why;
        for (const auto& [name, words] : more)
            EXPECT_TRUE(esrtrain::WriteLexicon(m, ToWords(words), name, host.Dir().Path(), &written, &why)) << why;
        vqPCUserOS record = host.Record();
        EXPECT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
        if (pObj != nullptr) {
            EXPECT_EQ(EsrBuildGrammar(pObj, reinterpret_cast<const u8*>(szScene)), vqErr_Success);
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
            for (u32 j = 0; j < r[i].pSlots[k].nItemNum; ++j) s.append(" ").append(std::to_string(r[i].pSlots[k].pItems[j].nID));
            s += " }";
        }
        s += "]";
    }
    return s;
}

// An n-best list without two equal results, confidences not increasing.
void ExpectSoundNBest(u32 n, const EsrResult* r)
{
    std::set<std::vector<u32>> seen;
    for (u32 i = 0; i < n; ++i) {
        std::vector<u32> key = {r[i].iSyntaxID};
        for (u32 k = 0; k < r[i].SlotNum; ++k)
            for (u32 j = 0; j < r[i].pSlots[k].nItemNum; ++j) key.push_back(r[i].pSlots[k].pItems[j].nID);
        EXPECT_TRUE(seen.insert(key).second) << "result " << i << " repeats an earlier one";
        if (i > 0) {
            EXPECT_LE(r[i].nConfidence, r[i - 1].nConfidence);
        }
    }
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
        ExpectSoundNBest(n, r);
    }
}

// An utterance with two readings of near-equal score ("lo mid | hiss hi"
// and "lo mid hiss | hi"): the n-best holds both, each once, the better
// first.
TEST(EsrSynth, TwoReadingsMakeAnNBestWithoutRepeats)
{
    const char* const kAmbScene =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"amb\">\n"
        "<sentence ID=\"30\">\n<listref ref=\"amba\"/>\n<listref ref=\"ambb\"/>\n</sentence>\n"
        "</scene>\n</ESRGrammar>\n";
    const std::vector<LexWord> a = {{"LM", {"lo", "mid"}}, {"LMS", {"lo", "mid", "hiss"}}};
    const std::vector<LexWord> b = {{"SH", {"hiss", "hi"}}, {"H", {"hi"}}};
    SynthEngine e(TrainedModel().model, {{"amba", a}, {"ambb", b}}, kAmbScene);
    for (u64 seed = kTestSeedBase + 9000; seed < kTestSeedBase + 9003; ++seed) {
        const auto audio = synthwords::Render({{"lo", "mid", "hiss", "hi"}}, seed);
        u32 n = 0;
        EsrResult* r = nullptr;
        ASSERT_EQ(EsrRecognize(e.pObj, U16Name("amb"), audio.data(), static_cast<u32>(audio.size()), &n, &r),
                  vqErr_Success);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + Describe(n, r));
        ASSERT_GE(n, 2u);
        ExpectSoundNBest(n, r);
        std::set<std::pair<u32, u32>> readings;
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(r[i].iSyntaxID, 30u);
            ASSERT_EQ(r[i].SlotNum, 2u);
            readings.insert({r[i].pSlots[0].pItems[0].nID, r[i].pSlots[1].pItems[0].nID});
        }
        EXPECT_EQ(readings, (std::set<std::pair<u32, u32>>{{1, 1}, {2, 2}}));
    }
}

// The word list alone, framed by the trainer's ZetoDefG between two
// silences, recognises its words; the trainer's voice-tag grammar loads:
// 18 nodes (start, 16 slots of the "vtstates" list, final), every slot a
// sentence end.
TEST(EsrSynth, TheTrainersDefaultAndVoiceTagGrammarsLoad)
{
    SynthEngine e(TrainedModel().model);
    for (size_t w = 0; w < Cmds().size(); ++w) {
        const auto audio = synthwords::Render({Cmds()[w].units}, kTestSeedBase + 3000 + w);
        u32 n = 0;
        EsrResult* r = nullptr;
        ASSERT_EQ(EsrRecognize(e.pObj, U16Name("cmds"), audio.data(), static_cast<u32>(audio.size()), &n, &r),
                  vqErr_Success);
        ASSERT_GE(n, 1u);
        ASSERT_EQ(r[0].SlotNum, 1u);
        EXPECT_EQ(r[0].pSlots[0].pItems[0].nID, w + 1);
    }
    GrmGrammar* pGrm = nullptr;
    ASSERT_EQ(EsrLoadVoiceTagGrammar(e.pObj, &pGrm, 1), vqErr_Success);
    EXPECT_EQ(pGrm->nNodes, esrtrain::kVoiceTagSlots + 2);
    u32 nEnds = 0;
    for (u32 i = 0; i < pGrm->nNodes; ++i) nEnds += pGrm->pNodes[i].bEnd != 0;
    EXPECT_EQ(nEnds, esrtrain::kVoiceTagSlots);
    EsrUnloadGrammar(e.pObj, pGrm);
}

// A model of two Gaussians per state recognises the words as well; its
// states hold mixtures.
TEST(EsrSynth, MixturesOfTwoRecogniseToo)
{
    const std::vector<esrtrain::TrainItem> items = TrainItems();
    esrtrain::TrainOptions o;
    o.defaultStates = kUnitStates;
    o.mixtures = 2;
    esrtrain::Model m;
    esrtrain::TrainReport report;
    std::string why;
    ASSERT_TRUE(esrtrain::TrainModel(items, o, &m, &report, &why)) << why;
    size_t nMixed = 0;
    for (const esrtrain::QState& q : m.qstates) nMixed += q.gauss.size() == 2;
    EXPECT_GT(nMixed, m.qstates.size() / 2);
    SynthEngine e(m);
    for (size_t w = 0; w < Cmds().size(); ++w) {
        const auto audio = synthwords::Render({Cmds()[w].units}, kTestSeedBase + 4000 + w);
        u32 n = 0;
        EsrResult* r = nullptr;
        ASSERT_EQ(e.Recognize(audio, &n, &r), vqErr_Success);
        ASSERT_GE(n, 1u);
        EXPECT_EQ(r[0].iSyntaxID, 10u);
        EXPECT_EQ(r[0].pSlots[0].pItems[0].nID, w + 1);
    }
}

// Silence alone: the front end finds no speech, the host hears so and no
// result comes.
TEST(EsrSynth, SilenceGivesNoSpeechAndNoResult)
{
    SynthEngine e(TrainedModel().model);
    for (u64 seed : {kTestSeedBase + 5000, kTestSeedBase + 5001}) {
        const auto audio = synthwords::Render({}, seed);
        u32 n = 7;
        EsrResult* r = nullptr;
        e.host.ClearMessages();
        ASSERT_EQ(e.Recognize(audio, &n, &r), vqErr_Success);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(e.host.CountMessages(vqMsg_NoSpeechDetected), 1u);
        EXPECT_EQ(e.host.CountMessages(vqMsg_Result), 0u);
    }
}

// Unit orders that no word or word pair has are rejected: no result. None
// of them holds a whole word as a run of its units: a sound before or
// after a word can pass for the surrounding silence, which the confidence
// does not weigh (it averages over the words' frames only).
TEST(EsrSynth, UnitOrdersOfNoWordAreRejected)
{
    SynthEngine e(TrainedModel().model);
    const std::vector<Units> others = {{"hi", "mid"}, {"mid", "hi", "lo"}, {"mid", "mid", "hi"}, {"lo", "hiss", "mid"}, {"hiss", "mid", "lo"}, {"hi", "hi"}};
    u64 seed = kTestSeedBase + 6000;
    for (const Units& u : others)
        for (int k = 0; k < 2; ++k, ++seed) {
            const auto audio = synthwords::Render({u}, seed);
            u32 n = 0;
            EsrResult* r = nullptr;
            ASSERT_EQ(e.Recognize(audio, &n, &r), vqErr_Success);
            EXPECT_EQ(n, 0u) << u[0] << " " << u[1] << " seed " << seed << ": " << Describe(n, r);
        }
}

// The model with the states of "lo" and "mid" exchanged hears "lo mid" as
// "mid lo" and the other way round: the results follow the states.
TEST(EsrSynth, SwappedStatesSwapTheResults)
{
    esrtrain::Model m = TrainedModel().model;
    const u16 lo = esrtrain::UnitState(m, "lo", 0), mid = esrtrain::UnitState(m, "mid", 0);
    ASSERT_NE(lo, 0);
    ASSERT_NE(mid, 0);
    for (u32 k = 0; k < kUnitStates; ++k) std::swap(m.qstates[lo + k], m.qstates[mid + k]);
    SynthEngine e(m);
    // Cmds(): LM is 1, ML is 4.
    for (const auto& [spoken, heard] : {std::pair<size_t, u32>{0, 4}, std::pair<size_t, u32>{3, 1}})
        for (u64 k = 0; k < 2; ++k) {
            const auto audio = synthwords::Render({Cmds()[spoken].units}, kTestSeedBase + 7000 + 10 * spoken + k);
            u32 n = 0;
            EsrResult* r = nullptr;
            ASSERT_EQ(e.Recognize(audio, &n, &r), vqErr_Success);
            ASSERT_GE(n, 1u) << Describe(n, r);
            ASSERT_EQ(r[0].SlotNum, 1u);
            EXPECT_EQ(r[0].pSlots[0].pItems[0].nID, heard) << Describe(n, r);
        }
}

// The search's state scores on an unseen rendition's frames are the
// trainer's floating-point log-likelihoods, within what quantising the
// means, precisions and constants can change, wherever the codebook's
// masks let the search compute a state exactly; the search picks the
// nearest codeword the trainer picks.
TEST(EsrSynth, SearchScoresMatchTheTrainersLogLikelihoods)
{
    const esrtrain::Model& m = TrainedModel().model;
    SynthEngine e(m);
    EsrSearch s{};
    ASSERT_EQ(EsrSearchInit(&s, e.pObj), vqErr_Success);
    u16 cb[esrtrain::kCodebook];
    s.pCbScore = cb;
    std::vector<esrtrain::Frame> frames;
    std::string why;
    ASSERT_TRUE(esrtrain::ExtractFeatures(m.front, synthwords::Render({Cmds()[2].units}, kTestSeedBase + 8000), &frames,
                                          nullptr, &why)) << why;
    u32 nExact = 0, nBestExact = 0;
    for (size_t t = 0; t < frames.size(); ++t) {
        std::copy(frames[t].begin(), frames[t].end(), s.aFeature);
        s.nFrame = static_cast<u16>(t + 1);
        s.nPrev = 0;
        EsrSearchCachePreselect(&s);
        ASSERT_EQ(s.nNearest, esrtrain::NearestEntry(m, frames[t]));
        u32 nBest = 1;
        for (u32 st = 1; st < m.qstates.size(); ++st)
            if (esrtrain::StateLogLik(m, st, frames[t]) > esrtrain::StateLogLik(m, nBest, frames[t])) nBest = st;
        if (esrtrain::ExactFor(m, nBest, 0, s.nNearest)) ++nBestExact;
        for (u32 st = 1; st < m.qstates.size(); ++st) {
            if (!esrtrain::ExactFor(m, st, 0, s.nNearest)) continue;
            ++nExact;
            const double ll = esrtrain::StateLogLik(m, st, frames[t]);
            // Distance from the state's peak, in nats: quantisation moves
            // the score by at most 3 % of it and a quarter of a nat.
            const esrtrain::Gauss& g = m.states[st].gauss[0];
            double peak = 0;
            for (u32 i = 0; i < esrtrain::kDim; ++i) peak -= 0.5 * std::log(2 * 3.141592653589793 * g.var[i]);
            const double tol = 0.25 + 0.03 * (peak - ll);
            const double got = EsrSearchCacheMixtureScore(&s, st) / esrtrain::kQ13;
            EXPECT_NEAR(got, ll, tol) << "frame " << t << " state " << st;
        }
    }
    // The state a frame fits best is computed exactly on (nearly) every frame.
    EXPECT_GE(nBestExact * 20, frames.size() * 19);
    EXPECT_GT(nExact, frames.size());
    EsrSearchUninit(&s);
}

} // namespace
