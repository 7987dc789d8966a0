// The same utterances through every way a host can drive the recogniser
// give the same results: EsrRecognize over the whole buffer, EsrRunService
// in a thread of its own (one loop for all utterances, or one loop per
// utterance) while this thread appends the audio, EsrRunServiceStep after
// each appended block, and EsrAppendAudioData running the recogniser in
// its own call; the audio appended in blocks of 1, 7 and 160 samples. The
// models are trained by esrtrain on synthetic words, so the results are
// real recognitions, checked against the words the generator spoke. The
// engine's mean normalisation carries from one utterance to the next, so
// each way hears the whole sequence on an engine of its own.
//
// Results are copied in the host's message callback, where they are valid,
// and compared whole: n-best, confidences, slots, and the speech events.
// Nothing depends on scheduling: the service loop's end of a recognition
// is taken from the engine (its started flag cleared, then the loop's next
// pause), never from a delay.

#include "vqesrkernel/esrservice.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "support/synthwords.h"
#include "support/testhost.h"
#include "tools/esrtrain/esrtrain.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/vqesrapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Units = std::vector<std::string>;

struct LexWord {
    const char* text;
    Units units;
};

// Two lists of words of 2 or 3 units sharing prefixes; a sentence of a
// command (ID 10) or of a command and an object (ID 20).
const std::vector<LexWord> kCmds = {
    {"LM", {"lo", "mid"}}, {"LH", {"lo", "hi"}}, {"LMH", {"lo", "mid", "hi"}}, {"ML", {"mid", "lo"}}};
const std::vector<LexWord> kObjs = {{"SH", {"hiss", "hi"}}, {"SL", {"hiss", "lo"}}};

const char* const kScene =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"modes\">\n"
    "<sentence ID=\"10\">\n<listref ref=\"cmds\"/>\n</sentence>\n"
    "<sentence ID=\"20\">\n<listref ref=\"cmds\"/>\n<listref ref=\"objs\"/>\n</sentence>\n"
    "</scene>\n</ESRGrammar>\n";

constexpr u64 kTrainSeeds = 5;  // renditions 1 .. 5 of each word train; the test's come from 300000 on

std::vector<esrtrain::Word> toWords(const std::vector<LexWord>& lex)
{
    std::vector<esrtrain::Word> out;
    for (const LexWord& w : lex) out.push_back({std::u16string(w.text, w.text + std::strlen(w.text)), w.units});
    return out;
}

const esrtrain::Model& trainedModel()
{
    static const std::unique_ptr<esrtrain::Model> model = [] {
        auto m = std::make_unique<esrtrain::Model>();
        std::vector<esrtrain::TrainItem> items;
        u64 seed = 1;
        for (const auto* lex : {&kCmds, &kObjs})
            for (const LexWord& w : *lex)
                for (u64 k = 0; k < kTrainSeeds; ++k, ++seed)
                    items.push_back({w.text, synthwords::Render({w.units}, seed), w.units});
        esrtrain::TrainReport report;
        std::string why;
        EXPECT_TRUE(esrtrain::TrainModel(items, esrtrain::TrainOptions{}, m.get(), &report, &why)) << why;
        return m;
    }();
    return *model;
}

// One hypothesis as a line: "syntax 20 conf 81: 1:[2 LH] 1:[2 SL]" (slot
// kind, then the slot's word IDs and texts).
std::string dump(const EsrResult& r)
{
    std::string s = "syntax " + std::to_string(r.iSyntaxID) + " conf " + std::to_string(r.nConfidence) + ":";
    for (u32 k = 0; k < r.SlotNum; ++k) {
        s.append(" ").append(std::to_string(r.pSlots[k].nKind)).append(":[");
        for (u32 j = 0; j < r.pSlots[k].nItemNum; ++j) {
            s.append(j == 0 ? "" : " ").append(std::to_string(r.pSlots[k].pItems[j].nID)).append(" ");
            for (const u16* t = r.pSlots[k].pItems[j].Text; t != nullptr && *t != 0; ++t) s += static_cast<char>(*t);
        }
        s += "]";
    }
    return s;
}

// What one recognition gave.
struct Heard {
    u32 rc = 0;
    bool bResult = false;               // a result message came
    std::vector<std::string> nbest;     // its hypotheses
    std::vector<u32> events;            // speech events 0x401 .. 0x412, in order
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    os << "rc " << h.rc << (h.bResult ? ", result" : ", no result") << ", events";
    for (u32 e : h.events) os << " 0x" << std::hex << e << std::dec;
    for (const std::string& s : h.nbest) os << "\n  " << s;
    return os;
}

// Copies what the engine reports through the message callback, from
// whichever thread sends it.
class Recorder {
public:
    void Note(u32 nMessage, uintptr_t wParam, uintptr_t lParam)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (nMessage == vqMsg_Sleep || nMessage == vqMsg_Yield) {
            ++m_nPauses;
        } else if (nMessage == vqMsg_Result) {
            m_heard.bResult = true;
            m_heard.nbest.clear();
            const auto* p = reinterpret_cast<const EsrResult*>(lParam);
            for (uintptr_t i = 0; i < wParam; ++i) m_heard.nbest.push_back(dump(p[i]));
        } else if (nMessage >= vqMsg_SpeechStart && nMessage <= vqMsg_Stopped) {
            m_heard.events.push_back(nMessage);
        }
    }
    Heard Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        Heard h = m_heard;
        m_heard = Heard{};
        return h;
    }
    u64 Pauses()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_nPauses;
    }

private:
    std::mutex m_mutex;
    Heard m_heard;
    u64 m_nPauses = 0;
};

// The recorder of each test host (the callbacks receive the host).
std::mutex gRecordersMutex;
std::map<void*, Recorder*> gRecorders;

// The test host's message callback with two additions: the recorder sees
// every message, and a sleep request really pauses (1 ms, whatever was
// asked, so that a waiting service loop yields the processor without
// slowing the test).
u32 observedMessage(void* pUser, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    if (nMessage == vqMsg_Sleep) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Recorder* pRec = nullptr;
    {
        std::lock_guard<std::mutex> g(gRecordersMutex);
        const auto it = gRecorders.find(pUser);
        if (it != gRecorders.end()) pRec = it->second;
    }
    if (pRec != nullptr) pRec->Note(nMessage, wParam, lParam);
    return TestHost::Message(pUser, pObject, nMessage, wParam, lParam);
}

// An engine over the trained files, the two lists and the compiled scene.
struct ModesRig {
    TestHost host;
    Recorder rec;
    EsrObj* pObj = nullptr;

    ModesRig()
    {
        {
            std::lock_guard<std::mutex> g(gRecordersMutex);
            gRecorders[&host] = &rec;
        }
        const esrtrain::Model& m = trainedModel();
        std::vector<std::string> written;
        std::string why;
        EXPECT_TRUE(esrtrain::WriteOutputs(m, toWords(kCmds), "cmds", host.Dir().Path(), &written, &why)) << why;
        EXPECT_TRUE(esrtrain::WriteLexicon(m, toWords(kObjs), "objs", host.Dir().Path(), &written, &why)) << why;
        vqPCUserOS record = host.Record();
        record.lpfnMessage = observedMessage;
        EXPECT_EQ(EsrCreate(&pObj, &record), vqErr_Success);
        if (pObj != nullptr) {
            EXPECT_EQ(EsrBuildGrammar(pObj, reinterpret_cast<const u8*>(kScene)), vqErr_Success);
        }
        rec.Take();
    }
    ~ModesRig()
    {
        EsrDestroy(pObj);
        std::lock_guard<std::mutex> g(gRecordersMutex);
        gRecorders.erase(&host);
    }
    bool Started() const { return EsrGetFlag(pObj->bStarted) != 0; }
};

const U16Name kGrammar("modes");

// Waits (bounded) until pred() holds; false when it never did.
template <typename Pred>
bool waitFor(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// ---- The ways of driving one recognition.

Heard recognize(ModesRig& r, const std::vector<i16>& audio)
{
    u32 n = 0;
    EsrResult* p = nullptr;
    Heard h;
    h.rc = EsrRecognize(r.pObj, kGrammar, audio.data(), static_cast<u32>(audio.size()), &n, &p);
    const Heard sent = r.rec.Take();
    h.bResult = sent.bResult;
    h.events = sent.events;
    for (u32 i = 0; i < n; ++i) h.nbest.push_back(dump(p[i]));
    // The call's own n-best is the one the result message carried.
    EXPECT_EQ(h.nbest, sent.nbest);
    return h;
}

// Appends audio in blocks of nBlock; a full ring is retried after
// onFull() has let the recogniser take samples out.
template <typename OnFull>
u32 appendAll(ModesRig& r, const std::vector<i16>& audio, size_t nBlock, OnFull onFull)
{
    for (size_t at = 0; at < audio.size();) {
        const u32 n = static_cast<u32>(std::min(nBlock, audio.size() - at));
        const u32 rc = EsrAppendAudioData(r.pObj, audio.data() + at, n);
        if (rc == vqErr_BufferFull) {
            if (!onFull()) return rc;
            continue;
        }
        if (rc != vqErr_Success) return rc;
        at += n;
    }
    return vqErr_Success;
}

Heard steps(ModesRig& r, const std::vector<i16>& audio, size_t nBlock)
{
    Heard h;
    h.rc = EsrStart(r.pObj, kGrammar);
    if (h.rc == 0) h.rc = EsrRunServiceStep(r.pObj);
    for (size_t at = 0; h.rc == 0 && at < audio.size() && r.Started(); at += nBlock) {
        const std::vector<i16> block(audio.begin() + static_cast<long>(at),
                                     audio.begin() + static_cast<long>(std::min(audio.size(), at + nBlock)));
        h.rc = appendAll(r, block, nBlock, [&] { return EsrRunServiceStep(r.pObj) == vqErr_Success; });
        if (h.rc == 0) h.rc = EsrRunServiceStep(r.pObj);
    }
    if (h.rc == 0) h.rc = EsrEndAudioData(r.pObj);
    for (size_t k = 0; h.rc == 0 && r.Started() && k < audio.size() / 80 + 100; ++k) h.rc = EsrRunServiceStep(r.pObj);
    EXPECT_FALSE(r.Started());
    const Heard sent = r.rec.Take();
    h.bResult = sent.bResult;
    h.nbest = sent.nbest;
    h.events = sent.events;
    return h;
}

Heard appends(ModesRig& r, const std::vector<i16>& audio, size_t nBlock)
{
    Heard h;
    h.rc = EsrStart(r.pObj, kGrammar);
    // Each call runs the recogniser over what it holds, so the ring never fills.
    if (h.rc == 0) h.rc = appendAll(r, audio, nBlock, [] { return false; });
    if (h.rc == 0) h.rc = EsrEndAudioData(r.pObj);
    const i16 nNone = 0;
    for (size_t k = 0; h.rc == 0 && r.Started() && k < audio.size() / 80 + 100; ++k)
        h.rc = EsrAppendAudioData(r.pObj, &nNone, 0);
    EXPECT_FALSE(r.Started());
    const Heard sent = r.rec.Take();
    h.bResult = sent.bResult;
    h.nbest = sent.nbest;
    h.events = sent.events;
    return h;
}

// A service loop in a thread of its own: bLoop 1 serves every utterance,
// bLoop 0 one recognition (a new loop each time).
class ServiceThread {
public:
    ServiceThread(ModesRig& r, u32 bLoop) : m_r(r)
    {
        m_thread = std::thread([this, bLoop] {
            m_rcLoop = EsrRunService(m_r.pObj, bLoop);
            m_bDone = true;
        });
        // Audio appended before the loop is in place would be run by the
        // append call itself.
        EXPECT_TRUE(waitFor([&] { return EsrGetFlag(m_r.pObj->bRunSerive) != 0 || m_bDone; }));
        EXPECT_FALSE(m_bDone.load());
    }
    // Appends the audio from this thread and waits for the loop to finish
    // the recognition.
    Heard Hear(const std::vector<i16>& audio, size_t nBlock)
    {
        Heard h;
        h.rc = EsrStart(m_r.pObj, kGrammar);
        if (h.rc == 0) h.rc = appendAll(m_r, audio, nBlock, [] {
            std::this_thread::yield();
            return true;
        });
        if (h.rc == 0) h.rc = EsrEndAudioData(m_r.pObj);
        // The step that clears the started flag sends the result before it
        // returns; the loop pauses only after it.
        EXPECT_TRUE(waitFor([&] { return !m_r.Started(); }));
        const u64 nPauses = m_r.rec.Pauses();
        EXPECT_TRUE(waitFor([&] { return m_r.rec.Pauses() > nPauses || m_bDone; }));
        const Heard sent = m_r.rec.Take();
        h.bResult = sent.bResult;
        h.nbest = sent.nbest;
        h.events = sent.events;
        return h;
    }
    // Ends the loop (when it still runs) and returns its result.
    u32 Join()
    {
        if (!m_bDone) (void)EsrExitService(m_r.pObj, 0);
        m_thread.join();
        return m_rcLoop;
    }
    ~ServiceThread()
    {
        if (m_thread.joinable()) (void)Join();
    }

private:
    ModesRig& m_r;
    std::thread m_thread;
    std::atomic<bool> m_bDone{false};
    std::atomic<u32> m_rcLoop{99};
};

// ---- The utterances.

struct Utterance {
    std::string name;
    std::vector<i16> audio;
    std::string expected;  // the best hypothesis's syntax ID and slots ("" for no result)
};

// "syntax 20: 1:[2 LH] 1:[2 SL]" from a dump, without the confidence.
std::string withoutConfidence(const std::string& s)
{
    const size_t conf = s.find(" conf ");
    const size_t colon = s.find(':', conf);
    return conf == std::string::npos ? s : s.substr(0, conf) + s.substr(colon);
}

std::vector<Utterance> utterances()
{
    const auto say = [](std::vector<Units> words, u64 seed) { return synthwords::Render(words, seed); };
    std::vector<i16> quiet(12000);
    {
        u64 x = 99;
        for (i16& v : quiet) {  // a quiet hiss: no speech in it
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            v = static_cast<i16>(static_cast<i32>((x >> 33) % 61) - 30);
        }
    }
    return {
        {"LMH", say({kCmds[2].units}, 300001), "syntax 10: 1:[3 LMH]"},
        {"LH SL", say({kCmds[1].units, kObjs[1].units}, 300002), "syntax 20: 1:[2 LH] 1:[2 SL]"},
        {"quiet", quiet, ""},
        {"ML SH", say({kCmds[3].units, kObjs[0].units}, 300003), "syntax 20: 1:[4 ML] 1:[1 SH]"},
        {"LM", say({kCmds[0].units}, 300004), "syntax 10: 1:[1 LM]"},
    };
}

} // namespace

TEST(EsrServiceModes, EveryWayOfDrivingGivesTheSameResults)
{
    const std::vector<Utterance> said = utterances();

    // The reference: EsrRecognize over each whole buffer, which must hear
    // what the generator spoke.
    std::vector<Heard> ref;
    {
        ModesRig r;
        for (const Utterance& u : said) ref.push_back(recognize(r, u.audio));
    }
    for (size_t i = 0; i < said.size(); ++i) {
        SCOPED_TRACE(said[i].name);
        const Heard& h = ref[i];
        EXPECT_EQ(h.rc, vqErr_Success);
        if (said[i].expected.empty()) {
            EXPECT_TRUE(h.nbest.empty()) << h;
            EXPECT_EQ(h.events, std::vector<u32>{vqMsg_NoSpeechDetected});
        } else {
            ASSERT_FALSE(h.nbest.empty()) << h;
            EXPECT_EQ(withoutConfidence(h.nbest[0]), said[i].expected) << h;
            // The speech ends before the audio does, or with it.
            ASSERT_EQ(h.events.size(), 2u) << h;
            EXPECT_EQ(h.events[0], vqMsg_SpeechStart) << h;
            EXPECT_TRUE(h.events[1] == vqMsg_SpeechEnd || h.events[1] == vqMsg_SpeechFlushEnd) << h;
        }
    }

    enum class Way { ServiceLoop, ServicePerUtterance, Steps, Appends };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"one service loop", Way::ServiceLoop},
                {"a service loop per utterance", Way::ServicePerUtterance},
                {"service steps", Way::Steps},
                {"append calls", Way::Appends}};
    for (const auto& w : ways)
        for (size_t nBlock : {size_t{1}, size_t{7}, size_t{160}}) {
            SCOPED_TRACE(std::string(w.name) + ", blocks of " + std::to_string(nBlock));
            ModesRig r;
            std::vector<Heard> heard;
            if (w.way == Way::ServiceLoop) {
                ServiceThread loop(r, 1);
                for (const Utterance& u : said) heard.push_back(loop.Hear(u.audio, nBlock));
                EXPECT_EQ(loop.Join(), vqErr_Success);
            } else if (w.way == Way::ServicePerUtterance) {
                for (const Utterance& u : said) {
                    ServiceThread loop(r, 0);
                    heard.push_back(loop.Hear(u.audio, nBlock));
                    EXPECT_EQ(loop.Join(), vqErr_Success);
                }
            } else {
                for (const Utterance& u : said)
                    heard.push_back(w.way == Way::Steps ? steps(r, u.audio, nBlock) : appends(r, u.audio, nBlock));
            }
            ASSERT_EQ(heard.size(), ref.size());
            for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(heard[i], ref[i]) << said[i].name;
        }
}
