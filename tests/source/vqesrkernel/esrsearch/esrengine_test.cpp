// The recogniser glue driven through the public calls by synthetic audio:
// which events reach the host with speech notification on and off, the
// replies to the time-outs, voice-tag mode, the destroy of an object whose
// service loop runs in another thread, and creation running out of memory.
#include "vqesrkernel/esrengine.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrservice.h"
#include "vqesrkernel/esrsession.h"
#include "esrnet.h"
#include "support/bytebuilder.h"
#include "support/signalgen.h"
#include "support/unitmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The words: every ordered pair of the three units.
const std::vector<std::vector<u32>> kWordUnits = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}};
const char16_t* const kWordTexts[] = {u"ab", u"ba", u"ac", u"ca", u"bc", u"cb"};

u32 wordId(size_t w) { return 11 + static_cast<u32>(w); }

const TestModel& unitModel()
{
    static const TestModel m = UnitTestModel();
    return m;
}

// "syntax 0: [11 ab]" for a result.
std::string dump(const EsrResult& r)
{
    std::string s = "syntax " + std::to_string(r.iSyntaxID) + ":";
    for (u32 i = 0; i < r.SlotNum; ++i) {
        s += " [";
        for (u32 k = 0; k < r.pSlots[i].nItemNum; ++k) {
            if (k != 0) s += ", ";
            s += std::to_string(r.pSlots[i].pItems[k].nID) + " ";
            for (const u16* t = r.pSlots[i].pItems[k].Text; *t != 0; ++t) s += static_cast<char>(*t);
        }
        s += "]";
    }
    return s;
}

struct GlueRig : NetEngine {
    GlueRig() : NetEngine(unitModel())
    {
        std::vector<RefLexWord> words;
        for (size_t w = 0; w < kWordUnits.size(); ++w)
            words.push_back({wordId(w), UnitStates(kWordUnits[w]), kWordTexts[w]});
        PutLexicon("words", words);
    }
    size_t Count(u32 nMessage) const { return host.CountMessages(nMessage); }
    // The recording, speech and result events the host received, in order.
    std::vector<u32> Events() const
    {
        static const u32 kEvents[] = {vqMsg_ToStartAudioRec, vqMsg_ToStopAudioRec, vqMsg_SpeechStart,
                                      vqMsg_SpeechEnd,       vqMsg_SpeechFlushEnd, vqMsg_NoSpeechDetected,
                                      vqMsg_ResponseTimeout, vqMsg_SpeechTimeout,  vqMsg_Result};
        std::vector<u32> ids;
        for (u32 id : host.MessageIds())
            if (std::find(std::begin(kEvents), std::end(kEvents), id) != std::end(kEvents)) ids.push_back(id);
        return ids;
    }
    // The result list that the last vqMsg_Result handed over.
    std::vector<std::string> ResultMessage() const
    {
        std::vector<std::string> out;
        for (const HostMessage& m : host.Messages())
            if (m.nMessage == vqMsg_Result) {
                out.clear();
                const EsrResult* p = reinterpret_cast<const EsrResult*>(m.lParam);
                for (uintptr_t k = 0; k < m.wParam; ++k) out.push_back(dump(p[k]));
            }
        return out;
    }
    // Starts a recognition of "words" and appends the audio in blocks of
    // 160 samples (each append call runs the recogniser), then ends it.
    void AppendUtterance(const std::vector<i16>& audio)
    {
        ASSERT_EQ(EsrStart(pObj, U16Name("words")), vqErr_Success);
        for (size_t at = 0; at < audio.size(); at += 160) {
            const u32 n = static_cast<u32>(std::min<size_t>(160, audio.size() - at));
            ASSERT_EQ(EsrAppendAudioData(pObj, audio.data() + at, n), vqErr_Success);
        }
        if (pObj->bStarted != 0) {
            ASSERT_EQ(EsrEndAudioData(pObj), vqErr_Success);
            ASSERT_EQ(EsrAppendAudioData(pObj, audio.data(), 0), vqErr_Success);
        }
    }
};

// "VoiceTagGrm.vrf": silence, then a loop over one-state words (word ID =
// the state; text "s" and the state's number), then silence. Node 1 comes
// back to itself and may leave for the final node after any word.
std::vector<u8> voiceTagGrammar()
{
    std::vector<RefLexWord> states;
    for (u32 u = 0; u < kUnitCount; ++u) {
        const u16 s = static_cast<u16>(kUnitFirstState + u);
        states.push_back({s, {s}, u"s" + std::u16string(1, static_cast<char16_t>(u'0' + s))});
    }
    return GrammarBytes({{1, 0, 0, 0, 0, "", 0}, {1, 2, 1, 1, 0, "", 1}, {0, 0, 0, 0, 0, "", 0}},
                        {SilLexicon(), BuildRefLexicon(states, u"", 0x0BADF00D, 1).lexicon});
}

struct TagRig : GlueRig {
    TagRig() { host.PutFile("VoiceTagGrm.vrf", BuildDataFile(voiceTagGrammar())); }
    u32 Make(const std::string& lex, const std::string& tag, const std::vector<i16>& audio)
    {
        return EsrMakeVoicetag(pObj, U16Name(lex), U16Name(tag), audio.data(), static_cast<u32>(audio.size()));
    }
    // The names in the session's list of lexicons changed by voice tags.
    std::vector<std::string> ChangedLexicons() const
    {
        std::vector<std::string> names;
        const u8* p = pObj->lpSession;
        if (p == nullptr) return names;
        for (u32 i = 0; i < vqRdU32Le(p + kSesNameCountAt); ++i) {
            std::string name;
            for (const u8* q = p + kSesNamesAt + kSesNameBytes * i; q[0] != 0; q += 2) name += static_cast<char>(q[0]);
            names.push_back(name);
        }
        return names;
    }
};

// A voice-tag record by hand: lexicon name in 20 bytes, tag in 258 bytes,
// the state count, the states, zeros up to a multiple of 4.
void putTagRecord(ByteBuilder& b, const std::string& lex, const std::string& tag, const std::vector<u16>& states)
{
    const size_t nStart = b.Size();
    for (char c : lex) b.U16Le(static_cast<u16>(c));
    b.Zeros(20 - 2 * lex.size());
    for (char c : tag) b.U16Le(static_cast<u16>(c));
    b.Zeros(258 - 2 * tag.size());
    b.U16Le(static_cast<u16>(states.size()));
    for (u16 s : states) b.U16Le(s);
    while ((b.Size() - nStart) % 4 != 0) b.U8(0);
}

// Lead silence, the word, and a second of silence in which the front end
// finds the end of speech before the audio ends.
const UnitTiming kLongTail{500, 300, 1000};

} // namespace

// Every word of the lexicon, spoken in renditions the model never saw, is
// recognised with its ID and text; a second word slot never appears.
TEST(EsrEngineRun, RecognisesEachWordOfUnseenRenditions)
{
    GlueRig r;
    for (size_t w = 0; w < kWordUnits.size(); ++w) {
        SCOPED_TRACE(w);
        const std::vector<i16> audio = UnitUtterance(kWordUnits[w], 10 + w);
        u32 n = 0;
        EsrResult* pRes = nullptr;
        ASSERT_EQ(EsrRecognize(r.pObj, U16Name("words"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes),
                  vqErr_Success);
        ASSERT_GE(n, 1u);
        std::string want = "syntax 0: [" + std::to_string(wordId(w)) + " ";
        for (const char16_t* t = kWordTexts[w]; *t != 0; ++t) want += static_cast<char>(*t);
        EXPECT_EQ(dump(pRes[0]), want + "]");
    }
}

// Speech notification on: the start and end of speech reach the host
// between the recording requests, then the result. Off: only the
// recording requests and the result.
TEST(EsrEngineRun, SpeechNotifyDecidesWhichEventsReachTheHost)
{
    struct Case {
        const char* name;
        i32 nNotify;
        std::vector<u32> events;
    };
    const Case cases[] = {
        {"notify on", -1,
         {vqMsg_ToStartAudioRec, vqMsg_SpeechStart, vqMsg_SpeechEnd, vqMsg_ToStopAudioRec, vqMsg_Result}},
        {"notify off", 0, {vqMsg_ToStartAudioRec, vqMsg_ToStopAudioRec, vqMsg_Result}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlueRig r;
        ASSERT_EQ(EsrSetParam(r.pObj, EsrParam_SpeechNotify, c.nNotify), vqErr_Success);
        r.AppendUtterance(UnitUtterance({1, 0}, 21, kLongTail));
        EXPECT_EQ(r.pObj->bStarted, 0u);
        EXPECT_EQ(r.Events(), c.events);
        ASSERT_FALSE(r.ResultMessage().empty());
        EXPECT_EQ(r.ResultMessage()[0], "syntax 0: [12 ba]");
    }
}

// The end of the audio inside speech ends the utterance with 0x403 and a
// result.
TEST(EsrEngineRun, AudioEndingInsideSpeechFlushesTheResult)
{
    GlueRig r;
    r.AppendUtterance(UnitUtterance({0, 2}, 22, UnitTiming{500, 300, 0}));
    const std::vector<u32> want = {vqMsg_ToStartAudioRec, vqMsg_SpeechStart, vqMsg_SpeechFlushEnd,
                                   vqMsg_ToStopAudioRec, vqMsg_Result};
    EXPECT_EQ(r.Events(), want);
    ASSERT_FALSE(r.ResultMessage().empty());
    EXPECT_EQ(r.ResultMessage()[0], "syntax 0: [13 ac]");
}

// Speech longer than the speech time-out: the host's answer 0 asks for the
// result of what was heard, any other answer drops it.
TEST(EsrEngineRun, ASpeechTimeoutGivesAResultOnlyWhenAnswered0)
{
    for (u32 nReply : {0u, 1u}) {
        SCOPED_TRACE(nReply);
        GlueRig r;
        ASSERT_EQ(EsrSetParam(r.pObj, EsrParam_SpeechTimeout, 1000), vqErr_Success);
        r.host.SetReply(vqMsg_SpeechTimeout, nReply);
        r.AppendUtterance(UnitUtterance({0, 1}, 23, UnitTiming{500, 800, 1000}));
        std::vector<u32> want = {vqMsg_ToStartAudioRec, vqMsg_SpeechStart, vqMsg_SpeechTimeout,
                                 vqMsg_ToStopAudioRec};
        if (nReply == 0) want.push_back(vqMsg_Result);
        EXPECT_EQ(r.Events(), want);
        EXPECT_EQ(r.pObj->bStarted, 0u);
    }
}

// A response time-out answered 13 keeps listening, and speech that comes
// later is still recognised; another answer stops without a result.
TEST(EsrEngineRun, AResponseTimeoutAnswered13StillHearsLaterSpeech)
{
    for (u32 nReply : {13u, 1u}) {
        SCOPED_TRACE(nReply);
        GlueRig r;
        ASSERT_EQ(EsrSetParam(r.pObj, EsrParam_ResponseTimeout, 1000), vqErr_Success);
        r.host.SetReply(vqMsg_ResponseTimeout, nReply);
        r.AppendUtterance(UnitUtterance({2, 1}, 24, UnitTiming{1800, 300, 1000}));
        if (nReply == 13) {
            const std::vector<u32> want = {vqMsg_ToStartAudioRec, vqMsg_ResponseTimeout, vqMsg_SpeechStart,
                                           vqMsg_SpeechEnd,       vqMsg_ToStopAudioRec,  vqMsg_Result};
            EXPECT_EQ(r.Events(), want);
            ASSERT_FALSE(r.ResultMessage().empty());
            EXPECT_EQ(r.ResultMessage()[0], "syntax 0: [16 cb]");
        } else {
            const std::vector<u32> want = {vqMsg_ToStartAudioRec, vqMsg_ResponseTimeout, vqMsg_ToStopAudioRec};
            EXPECT_EQ(r.Events(), want);
        }
    }
}

// A host thread runs the service loop; this thread starts a recognition,
// hands in speech that has not ended and, once speech has started, destroys
// the object. The loop ends the utterance without a result, returns 0 and
// tears the object down; the host gets every block, file and lock back
// (the host's own check at its end). No step of this depends on where the
// loop is when the destroy comes: it waits for speech to start, and the
// audio it has cannot end the utterance by itself. The speech runs on to
// the last sample and is longer than the detector's look-ahead, so its
// start is decided before the audio runs out.
TEST(EsrDestroy, FromAnotherThreadDuringTheServiceLoopTearsDown)
{
    GlueRig r;
    std::atomic<u32> rcLoop{99};
    std::thread loop([&] { rcLoop = EsrRunService(r.pObj, 1); });
    const auto waitFor = [](const auto& bDone) {
        for (int k = 0; k < 20000 && !bDone(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return bDone();
    };
    ASSERT_TRUE(waitFor([&] { return EsrGetFlag(r.pObj->bRunSerive) != 0; }));
    ASSERT_EQ(EsrStart(r.pObj, U16Name("words")), vqErr_Success);
    const std::vector<i16> audio = UnitUtterance({0, 1, 0, 1, 0, 1, 0, 1}, 25, UnitTiming{500, 300, 0});
    // The ring holds less than the whole word: a full ring (4) is waited out
    // while the loop consumes.
    for (size_t at = 0; at + 160 <= audio.size(); at += 160) {
        u32 rc = EsrAppendAudioData(r.pObj, audio.data() + at, 160);
        for (int k = 0; k < 20000 && rc == 4; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rc = EsrAppendAudioData(r.pObj, audio.data() + at, 160);
        }
        ASSERT_EQ(rc, vqErr_Success) << at << " of " << audio.size();
    }
    const bool bSpeech = waitFor([&] { return r.Count(vqMsg_SpeechStart) != 0; });
    EsrDestroy(r.pObj);
    loop.join();
    r.pObj = nullptr;  // gone with the loop
    EXPECT_TRUE(bSpeech);
    EXPECT_EQ(rcLoop.load(), vqErr_Success);
    EXPECT_EQ(r.Count(vqMsg_Destroy), 1u);
    EXPECT_EQ(r.Count(vqMsg_Result), 0u);
    EXPECT_EQ(r.host.BlocksOutstanding(), 0u);
    EXPECT_EQ(r.host.OpenHandles(), 0u);
    EXPECT_EQ(r.host.LockDepth(), 0);
}

// A recognition on an object without a recogniser creates one; with the
// k-th allocation from there on failing, for every k up to the first
// recognition that succeeds, the call ends with 7, the recogniser is not
// kept and every block taken since is given back. The object then
// recognises the word.
TEST(CreateEsrEngine, NoAllocationFailureLeaks)
{
    const std::vector<i16> audio = UnitUtterance({0, 1}, 26, UnitTiming{300, 300, 300});
    const u32 N = static_cast<u32>(audio.size());
    GlueRig r;
    bool bDone = false;
    for (size_t nFail = 0; !bDone && nFail < 300; ++nFail) {
        SCOPED_TRACE(nFail);
        EsrReleaseRecogniser(r.pObj);
        const size_t nBlocks = r.host.BlocksOutstanding();
        r.host.FailAllocCalls(r.host.AllocCalls() + nFail);
        u32 n = 0;
        EsrResult* pRes = nullptr;
        const u32 rc = EsrRecognize(r.pObj, U16Name("words"), audio.data(), N, &n, &pRes);
        r.host.FailAllocCalls(SIZE_MAX, 0);
        if (rc == vqErr_Success) {
            bDone = true;
            ASSERT_GE(n, 1u);
            EXPECT_EQ(dump(pRes[0]), "syntax 0: [11 ab]");
        } else {
            EXPECT_EQ(rc, vqErr_OutOfMemory);
            EXPECT_EQ(r.pObj->pEsrEngine, nullptr);
            EXPECT_EQ(r.pObj->pGrammar, nullptr);
            EXPECT_EQ(r.host.BlocksOutstanding(), nBlocks);
        }
    }
    EXPECT_TRUE(bDone);
}

// ---- Voice-tag mode.

// A voice tag of a word made of units keeps the word's states, one each:
// the state the search passes in frame after frame is one state of the
// tag. The host hears of speech but of no recording and no result; the
// result stays in the object. The lexicon is marked changed in the
// session. A second tag of the same names replaces the first.
TEST(EsrMakeVoicetag, StoresTheStatesOfASyntheticWord)
{
    TagRig r;
    ASSERT_EQ(r.Make("words", "mine", UnitUtterance({0, 1}, 40)), vqErr_Success);
    const std::vector<u32> events = {vqMsg_SpeechStart, vqMsg_SpeechFlushEnd};
    EXPECT_EQ(r.Events(), events);
    ASSERT_EQ(r.pObj->nResultNum >= 1, true);
    EXPECT_EQ(dump(r.pObj->pResult[0]), "syntax 0: [5 s5] [6 s6]");
    ByteBuilder want;
    // 16 + (280 + 2 x 2 = 284) = 300 bytes.
    want.U32Le(8000).U32Le(1).U32Le(1).U32Le(300);
    putTagRecord(want, "words", "mine", {5, 6});
    EXPECT_EQ(r.host.GetFile("vqEsrVoiceTag"), BuildDataFile(want.Data()));
    EXPECT_EQ(r.ChangedLexicons(), std::vector<std::string>{"words"});

    // Again, from another rendition, and a tag of another unit order: the
    // first record is replaced, the second added after it.
    ASSERT_EQ(r.Make("words", "mine", UnitUtterance({0, 1}, 41)), vqErr_Success);
    ASSERT_EQ(r.Make("words", "yours", UnitUtterance({0, 2}, 42)), vqErr_Success);
    ByteBuilder both;
    // 16 + 284 + 284 = 584 bytes.
    both.U32Le(8000).U32Le(1).U32Le(2).U32Le(584);
    putTagRecord(both, "words", "mine", {5, 6});
    putTagRecord(both, "words", "yours", {5, 7});
    EXPECT_EQ(r.host.GetFile("vqEsrVoiceTag"), BuildDataFile(both.Data()));
    EXPECT_EQ(r.ChangedLexicons(), std::vector<std::string>{"words"});
    EXPECT_EQ(r.Count(vqMsg_Result), 0u);

    // The next recognition leaves voice-tag mode: its result reaches the host.
    const std::vector<i16> audio = UnitUtterance({1, 0}, 43);
    u32 n = 0;
    EsrResult* pRes = nullptr;
    ASSERT_EQ(EsrRecognize(r.pObj, U16Name("words"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes),
              vqErr_Success);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(dump(pRes[0]), "syntax 0: [12 ba]");
    EXPECT_EQ(r.Count(vqMsg_Result), 1u);
}

// A recording without speech, or a voice-tag grammar that cannot be
// loaded, stores nothing and leaves the session as it was; the object can
// recognise afterwards.
TEST(EsrMakeVoicetag, NothingRecognisedStoresNothing)
{
    struct Case {
        const char* name;
        bool bGrammar;
        u32 rc;
    };
    const Case cases[] = {
        {"silence", true, vqErr_Failed},
        {"no voice-tag grammar", false, vqErr_NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagRig r;
        if (!c.bGrammar) std::remove(r.host.Dir().Join("VoiceTagGrm.vrf").c_str());
        const std::vector<i16> audio = c.bGrammar ? UnitSilence(1500, 44) : UnitUtterance({0, 1}, 44);
        EXPECT_EQ(r.Make("words", "mine", audio), c.rc);
        EXPECT_FALSE(r.host.HasFile("vqEsrVoiceTag"));
        EXPECT_EQ(r.ChangedLexicons(), std::vector<std::string>{});
        const std::vector<std::string> lines = r.host.LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "EsrMakeVoicetag:Failed!"), lines.end());
        EXPECT_EQ(r.Count(vqMsg_Result), 0u);
        u32 n = 0;
        EsrResult* pRes = nullptr;
        ASSERT_EQ(EsrRecognize(r.pObj, U16Name("words"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes),
                  vqErr_Success);
        EXPECT_EQ(n, c.bGrammar ? 0u : 1u);
    }
}

// A voice tag made with the k-th allocation from the call on failing, for
// every k up to the first tag that is made: the call ends with 7, the
// recogniser is given back when its recognition failed, and the object
// then makes the tag. (The host checks at its end that every block came
// back.)
TEST(EsrMakeVoicetag, NoAllocationFailureLeaks)
{
    const std::vector<i16> audio = UnitUtterance({1, 2}, 45, UnitTiming{300, 300, 300});
    TagRig r;
    bool bDone = false;
    for (size_t nFail = 0; !bDone && nFail < 300; ++nFail) {
        SCOPED_TRACE(nFail);
        EsrReleaseRecogniser(r.pObj);
        const size_t nBlocks = r.host.BlocksOutstanding();
        r.host.FailAllocCalls(r.host.AllocCalls() + nFail);
        const u32 rc = r.Make("words", "mine", audio);
        r.host.FailAllocCalls(SIZE_MAX, 0);
        if (rc == vqErr_Success) {
            bDone = true;
            ByteBuilder want;
            want.U32Le(8000).U32Le(1).U32Le(1).U32Le(300);
            putTagRecord(want, "words", "mine", {6, 7});
            EXPECT_EQ(r.host.GetFile("vqEsrVoiceTag"), BuildDataFile(want.Data()));
        } else {
            EXPECT_EQ(rc, vqErr_OutOfMemory);
            EXPECT_FALSE(r.host.HasFile("vqEsrVoiceTag"));
            if (r.pObj->pEsrEngine == nullptr) {
                EXPECT_EQ(r.host.BlocksOutstanding(), nBlocks);
            }
        }
    }
    EXPECT_TRUE(bDone);
}
