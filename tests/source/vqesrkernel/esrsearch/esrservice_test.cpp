#include "vqesrkernel/esrservice.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "esrnet.h"
#include "support/signalgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TestModel serviceModel()
{
    TestModel m = SimpleTestModel(12);
    m.background = 4;
    m.precision[0] = 2048;
    return m;
}

const std::vector<RefLexWord> kWords = {{7, {5, 6, 7}, u"go"}, {4, {10, 11}, u"up"}};

struct ServiceRig : NetEngine {
    ServiceRig() : NetEngine(serviceModel()) { PutLexicon("cmds", kWords); }
    size_t Count(u32 nMessage) const { return host.CountMessages(nMessage); }
};

// One second of quiet noise: no speech in it.
std::vector<i16> quiet() { return signalgen::Noise(30, signalgen::Ms(1000), 7); }

} // namespace

TEST(EsrRecognize, SilenceGivesNoSpeechAndNoResult)
{
    ServiceRig r;
    const std::vector<i16> audio = quiet();
    u32 n = 9;
    EsrResult* pRes = reinterpret_cast<EsrResult*>(0x1);
    ASSERT_EQ(EsrRecognize(r.pObj, U16Name("cmds"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes),
              vqErr_Success);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(pRes, nullptr);
    EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), 1u);
    EXPECT_EQ(r.Count(vqMsg_Result), 0u);
    EXPECT_EQ(r.pObj->bStarted, 0u);
    // The recogniser stays for the next recognition, with the grammar's name current.
    EXPECT_NE(r.pObj->pEsrEngine, nullptr);
    ASSERT_EQ(EsrRecognize(r.pObj, nullptr, audio.data(), static_cast<u32>(audio.size()), &n, &pRes), vqErr_Success);
    EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), 2u);
}

TEST(EsrRecognize, FewerSamplesThanAWindowEndAtOnce)
{
    ServiceRig r;
    const std::vector<i16> audio(150, 0);
    u32 n = 9;
    EsrResult* pRes = nullptr;
    EXPECT_EQ(EsrRecognize(r.pObj, U16Name("cmds"), audio.data(), 150, &n, &pRes), vqErr_Success);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(r.pObj->bStarted, 0u);
}

TEST(EsrRecognize, RefusesBadArgumentsAndAMissingGrammar)
{
    ServiceRig r;
    const std::vector<i16> audio(400, 0);
    u32 n = 0;
    EsrResult* pRes = nullptr;
    const u32 N = static_cast<u32>(audio.size());
    EXPECT_EQ(EsrRecognize(nullptr, nullptr, audio.data(), N, &n, &pRes), vqErr_InvArg);
    EXPECT_EQ(EsrRecognize(r.pObj, nullptr, nullptr, N, &n, &pRes), vqErr_InvArg);
    EXPECT_EQ(EsrRecognize(r.pObj, nullptr, audio.data(), N, nullptr, &pRes), vqErr_InvArg);
    EXPECT_EQ(EsrRecognize(r.pObj, U16Name("toolongname"), audio.data(), N, &n, &pRes), vqErr_InvArg);
    EXPECT_EQ(EsrRecognize(r.pObj, U16Name("a b"), audio.data(), N, &n, &pRes), vqErr_InvName);
    EXPECT_EQ(EsrRecognize(r.pObj, nullptr, audio.data(), N, &n, &pRes), vqErr_InvCall);  // no grammar yet
    // A grammar that is not there: its load error, and the host told to stop recording.
    EXPECT_EQ(EsrRecognize(r.pObj, U16Name("nothere"), audio.data(), N, &n, &pRes), vqErr_NotFound);
    EXPECT_EQ(r.pObj->bStarted, 0u);
    EXPECT_EQ(r.pObj->pEsrEngine, nullptr);
    // While an append call runs the recogniser.
    r.pObj->bAppendRuns = 0xFFFFFFFFu;
    EXPECT_EQ(EsrRecognize(r.pObj, U16Name("cmds"), audio.data(), N, &n, &pRes), vqErr_InvCall);
    r.pObj->bAppendRuns = 0;
}

// A recognition started with EsrStart and driven by service steps or by
// append calls is still running between those calls: EsrRecognize is
// refused then, and the running recognition ends as it would have.
TEST(EsrRecognize, IsRefusedWhileAStartedRecognitionRuns)
{
    for (bool bSteps : {true, false}) {
        SCOPED_TRACE(bSteps ? "service steps" : "append calls");
        ServiceRig r;
        const std::vector<i16> audio = quiet();
        const u32 N = static_cast<u32>(audio.size());
        ASSERT_EQ(EsrStart(r.pObj, U16Name("cmds")), vqErr_Success);
        if (bSteps) {
            ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
        }
        ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data(), N / 2), vqErr_Success);
        if (bSteps) {
            ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
        }
        ASSERT_NE(r.pObj->bStarted, 0u);
        u32 n = 9;
        EsrResult* pRes = nullptr;
        EXPECT_EQ(EsrRecognize(r.pObj, U16Name("cmds"), audio.data(), N, &n, &pRes), vqErr_InvCall);
        EXPECT_NE(r.pObj->bStarted, 0u);
        EXPECT_EQ(r.pObj->pExtSamples, nullptr);
        // The started recognition goes on with the rest of its audio.
        ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data() + N / 2, N - N / 2), vqErr_Success);
        ASSERT_EQ(EsrEndAudioData(r.pObj), vqErr_Success);
        for (int k = 0; k < 200 && r.pObj->bStarted != 0; ++k)
            ASSERT_EQ(bSteps ? EsrRunServiceStep(r.pObj) : EsrAppendAudioData(r.pObj, audio.data(), 0), vqErr_Success);
        EXPECT_EQ(r.pObj->bStarted, 0u);
        EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), 1u);
        EXPECT_EQ(r.Count(vqMsg_ToStopAudioRec), 1u);
        // Once it has ended, EsrRecognize runs.
        EXPECT_EQ(EsrRecognize(r.pObj, U16Name("cmds"), audio.data(), N, &n, &pRes), vqErr_Success);
        EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), 2u);
    }
}

TEST(EsrStart, ChecksItsNameAndAsksTheHostToRecord)
{
    ServiceRig r;
    EXPECT_EQ(EsrStart(r.pObj, U16Name("toolongname")), vqErr_InvArg);
    EXPECT_EQ(EsrStart(r.pObj, U16Name("a b")), vqErr_InvName);
    EXPECT_EQ(EsrStart(r.pObj, nullptr), vqErr_InvCall);
    ASSERT_EQ(EsrStart(r.pObj, U16Name("cmds")), vqErr_Success);
    EXPECT_EQ(r.Count(vqMsg_ToStartAudioRec), 1u);
    // Started again while recording: stop, then start.
    r.host.ClearMessages();
    ASSERT_EQ(EsrStart(r.pObj, U16Name("cmds")), vqErr_Success);
    const std::vector<u32> ids = r.host.MessageIds();
    const auto stop = std::find(ids.begin(), ids.end(), vqMsg_ToStopAudioRec);
    const auto start = std::find(ids.begin(), ids.end(), vqMsg_ToStartAudioRec);
    ASSERT_NE(stop, ids.end());
    EXPECT_LT(stop, start);
    EXPECT_EQ(EsrEndAudioData(r.pObj), vqErr_Success);
    EXPECT_EQ(EsrEndAudioData(r.pObj), vqErr_InvCall);
    EXPECT_EQ(EsrExitService(r.pObj, 0), vqErr_InvCall);  // no loop runs
    EXPECT_EQ(EsrStop(r.pObj), vqErr_Success);
    EXPECT_EQ(r.Count(vqMsg_Stopped), 1u);
}

// The same silence appended in blocks (the append call runs the
// recogniser) and through service steps ends the same way as EsrRecognize.
TEST(EsrAppendAudioData, SilenceInBlocksAndStepsGivesNoSpeech)
{
    for (u32 nBlock : {1u, 7u, 160u}) {
        SCOPED_TRACE(nBlock);
        for (bool bSteps : {false, true}) {
            ServiceRig r;
            const std::vector<i16> audio = quiet();
            // Appending before a start keeps nothing.
            EXPECT_EQ(EsrAppendAudioData(r.pObj, audio.data(), 10), vqErr_Success);
            EXPECT_EQ(r.pObj->nAppendedSamples, 0u);
            ASSERT_EQ(EsrStart(r.pObj, U16Name("cmds")), vqErr_Success);
            if (bSteps) {
                ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
            }
            for (size_t at = 0; at < audio.size(); at += nBlock) {
                const u32 n = static_cast<u32>(std::min<size_t>(nBlock, audio.size() - at));
                ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data() + at, n), vqErr_Success);
                if (bSteps) {
                    ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
                }
            }
            ASSERT_EQ(EsrEndAudioData(r.pObj), vqErr_Success);
            if (bSteps) {
                for (int k = 0; k < 200 && r.pObj->bStarted != 0; ++k) {
                    ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
                }
            } else {
                ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data(), 0), vqErr_Success);
            }
            EXPECT_EQ(r.pObj->bStarted, 0u);
            EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), 1u);
            EXPECT_EQ(r.Count(vqMsg_Result), 0u);
            EXPECT_EQ(r.Count(vqMsg_ToStopAudioRec), 1u);
        }
    }
}

// A host thread runs the service loop while this one starts, appends audio
// and ends it; the other thread's EsrDestroy then ends the loop, which
// tears the object down before it returns.
TEST(EsrRunService, RecognisesAudioFromAnotherThreadAndEndsOnDestroy)
{
    ServiceRig r;
    std::atomic<u32> rcLoop{99};
    std::thread loop([&] { rcLoop = EsrRunService(r.pObj, 1); });
    // The loop is in place before the recognition starts.
    for (int k = 0; k < 10000 && EsrGetFlag(r.pObj->bRunSerive) == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(EsrGetFlag(r.pObj->bRunSerive), 0u);
    EXPECT_EQ(EsrRunServiceStep(r.pObj), vqErr_InvCall);  // not beside a loop
    EXPECT_EQ(EsrRunService(r.pObj, 1), vqErr_InvCall);  // one loop at a time
    ASSERT_EQ(EsrStart(r.pObj, U16Name("cmds")), vqErr_Success);
    const std::vector<i16> audio = quiet();
    for (size_t at = 0; at < audio.size(); at += 160)
        ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data() + at, 160), vqErr_Success);
    ASSERT_EQ(EsrEndAudioData(r.pObj), vqErr_Success);
    for (int k = 0; k < 10000 && r.Count(vqMsg_NoSpeechDetected) == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), 1u);
    EsrDestroy(r.pObj);
    loop.join();
    r.pObj = nullptr;  // gone with the loop
    EXPECT_EQ(rcLoop.load(), vqErr_Success);
    EXPECT_EQ(r.Count(vqMsg_Destroy), 1u);
}

// A response time-out answered 13 keeps the recogniser listening until the
// audio ends; any other answer stops it there, without a result.
TEST(EsrRecognize, AResponseTimeoutAnswered13KeepsListening)
{
    for (u32 nReply : {13u, 1u}) {
        SCOPED_TRACE(nReply);
        ServiceRig r;
        r.pObj->ResponseTimeout = 1000;
        r.host.SetReply(vqMsg_ResponseTimeout, nReply);
        const std::vector<i16> audio = signalgen::Noise(30, signalgen::Ms(2500), 11);
        u32 n = 9;
        EsrResult* pRes = nullptr;
        ASSERT_EQ(EsrRecognize(r.pObj, U16Name("cmds"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes),
                  vqErr_Success);
        EXPECT_EQ(n, 0u);
        EXPECT_GE(r.Count(vqMsg_ResponseTimeout), 1u);
        EXPECT_EQ(r.Count(vqMsg_NoSpeechDetected), nReply == 13 ? 1u : 0u);
        EXPECT_EQ(r.Count(vqMsg_Result), 0u);
        EXPECT_EQ(r.Count(vqMsg_ToStopAudioRec), 0u);  // EsrRecognize never asked the host to record
    }
}

namespace {

// The ways a host drives one recognition over a whole recording.
enum class Drive { Steps, Appends, ServiceLoop, Recognize };

// Appends the audio in blocks of 160 samples; a full ring is retried after
// onFull() has let the recogniser take samples out, at most a few thousand
// times in a row (a recogniser that stopped taking audio fails the run
// instead of hanging it).
template <typename OnFull>
u32 appendInBlocks(EsrObj* pObj, const std::vector<i16>& audio, OnFull onFull)
{
    u32 nFullInARow = 0;
    for (size_t at = 0; at < audio.size();) {
        const u32 n = static_cast<u32>(std::min<size_t>(160, audio.size() - at));
        const u32 rc = EsrAppendAudioData(pObj, audio.data() + at, n);
        if (rc == vqErr_BufferFull && ++nFullInARow < 5000) {
            onFull();
            continue;
        }
        if (rc != vqErr_Success) return rc;
        nFullInARow = 0;
        at += n;
    }
    return vqErr_Success;
}

// The vectors the search was given: the number of its last frame log line.
u32 searchFrames(const TestHost& host)
{
    u32 n = 0;
    for (const std::string& line : host.LogLines())
        if (line.rfind("Frame: ", 0) == 0) n = static_cast<u32>(std::stoul(line.substr(7)));
    return n;
}

// Runs one recognition of audio the given way. Its result code.
u32 driveOnce(ServiceRig& r, Drive way, const std::vector<i16>& audio)
{
    EsrObj* pObj = r.pObj;
    u32 rc = vqErr_Success;
    switch (way) {
    case Drive::Recognize: {
        u32 n = 0;
        EsrResult* pRes = nullptr;
        rc = EsrRecognize(pObj, U16Name("cmds"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes);
        break;
    }
    case Drive::Steps:
        rc = EsrStart(pObj, U16Name("cmds"));
        if (rc == vqErr_Success) rc = EsrRunServiceStep(pObj);
        if (rc == vqErr_Success) rc = appendInBlocks(pObj, audio, [pObj] { (void)EsrRunServiceStep(pObj); });
        if (rc == vqErr_Success) rc = EsrEndAudioData(pObj);
        for (size_t k = 0; rc == vqErr_Success && pObj->bStarted != 0 && k < audio.size() / 80 + 100; ++k)
            rc = EsrRunServiceStep(pObj);
        break;
    case Drive::Appends: {
        rc = EsrStart(pObj, U16Name("cmds"));
        if (rc == vqErr_Success) rc = appendInBlocks(pObj, audio, [] {});
        if (rc == vqErr_Success) rc = EsrEndAudioData(pObj);
        const i16 nNone = 0;
        for (size_t k = 0; rc == vqErr_Success && pObj->bStarted != 0 && k < audio.size() / 80 + 100; ++k)
            rc = EsrAppendAudioData(pObj, &nNone, 0);
        break;
    }
    case Drive::ServiceLoop: {
        std::atomic<u32> rcLoop{99};
        std::thread loop([&] { rcLoop = EsrRunService(pObj, 1); });
        for (int k = 0; k < 10000 && EsrGetFlag(pObj->bRunSerive) == 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rc = EsrStart(pObj, U16Name("cmds"));
        if (rc == vqErr_Success)
            rc = appendInBlocks(pObj, audio, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
        if (rc == vqErr_Success) rc = EsrEndAudioData(pObj);
        for (int k = 0; rc == vqErr_Success && k < 20000 && EsrGetFlag(pObj->bStarted) != 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)EsrExitService(pObj, 0);
        loop.join();
        if (rc == vqErr_Success) rc = rcLoop;
        break;
    }
    }
    return rc;
}

} // namespace

// With the endpoint detection off, every frame of a long recording becomes
// a vector for the search, however the host drives the recogniser; the
// utterance ends with the speech time-out or with the audio, never with a
// speech start.
TEST(EsrRecognize, WithoutDetectionVectorsKeepComingUntilATimeoutOrTheEnd)
{
    const std::vector<i16> audio = signalgen::Noise(300, signalgen::Ms(30000), 5);
    const struct {
        const char* name;
        u32 nSpeechTimeoutMs;
        u32 nEvent;
    } endings[] = {{"speech time-out", 20000, vqMsg_SpeechTimeout}, {"end of audio", 0xFFFFFFFFu, vqMsg_SpeechFlushEnd}};
    const struct {
        const char* name;
        Drive way;
    } ways[] = {{"service steps", Drive::Steps},
                {"append calls", Drive::Appends},
                {"a service loop", Drive::ServiceLoop},
                {"EsrRecognize", Drive::Recognize}};
    for (const auto& e : endings)
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(e.name) + " through " + w.name);
            ServiceRig r;
            r.pObj->DISABLEVAD = 1;
            r.pObj->SpeechTimeout = e.nSpeechTimeoutMs;
            ASSERT_EQ(driveOnce(r, w.way, audio), vqErr_Success);
            const u32 nVectors = searchFrames(r.host);
            ASSERT_EQ(r.pObj->bStarted, 0u);
            std::vector<u32> events;
            for (u32 id : r.host.MessageIds())
                if (id >= vqMsg_SpeechStart && id <= vqMsg_Stopped) events.push_back(id);
            EXPECT_EQ(events, std::vector<u32>{e.nEvent});
            EXPECT_EQ(r.Count(vqMsg_Result), 1u);
            if (e.nEvent == vqMsg_SpeechTimeout) {
                // One vector past the time-out's frames.
                EXPECT_EQ(nVectors, (e.nSpeechTimeoutMs + 5) / 10 + 1);
            } else {
                // A vector per 80 samples, but for the last window's context.
                EXPECT_GE(nVectors, audio.size() / 80 - 10);
                EXPECT_LE(nVectors, audio.size() / 80);
            }
        }
}

// Every search frame logs six lines: the frame, the active tokens, the
// audio still buffered and appended, and the front end's frame ring that
// feeds the search: its head, the next frame whose vector is written,
// moves on by one a frame, and its tail, the next frame to analyse, stays
// at least the four frames of context ahead.
TEST(EsrSearchFrameStep, LogsItsSixLinesEveryFrame)
{
    ServiceRig r;
    r.Put("net", SplicedJoinGrammar(1));
    r.pObj->DISABLEVAD = 1;
    const std::vector<i16> audio = quiet();
    u32 n = 0;
    EsrResult* pRes = nullptr;
    ASSERT_EQ(EsrRecognize(r.pObj, U16Name("net"), audio.data(), static_cast<u32>(audio.size()), &n, &pRes),
              vqErr_Success);
    ASSERT_NE(r.pObj->pEsrEngine, nullptr);
    const u32 nFrames = r.pObj->pEsrEngine->tSearch.nFrame;
    ASSERT_GT(nFrames, 50u);
    const std::vector<std::string> lines = r.host.LogLines();
    static const char* const kPrefixes[] = {"Frame: ",
                                            "nActive: ",
                                            "Still in Audio Buffer: ",
                                            "Total Audio appended: ",
                                            "Feature buffer frame head: ",
                                            "Feature buffer frame tail: "};
    u32 nSeen = 0;
    int nPrevHead = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(kPrefixes[0], 0) != 0) continue;
        ASSERT_LE(i + 6, lines.size());
        SCOPED_TRACE(lines[i]);
        ++nSeen;
        EXPECT_EQ(std::stoi(lines[i].substr(7)), static_cast<int>(nSeen));
        for (size_t k = 1; k < 6; ++k) ASSERT_EQ(lines[i + k].rfind(kPrefixes[k], 0), 0u) << lines[i + k];
        const int nHead = std::stoi(lines[i + 4].substr(std::strlen(kPrefixes[4])));
        const int nTail = std::stoi(lines[i + 5].substr(std::strlen(kPrefixes[5])));
        if (nPrevHead >= 0) {
            EXPECT_EQ(nHead, nPrevHead + 1);
        }
        EXPECT_GE(nTail - nHead, 4);
        nPrevHead = nHead;
    }
    EXPECT_EQ(nSeen, nFrames);
}
