#include "vqesrkernel/esrservice.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "esrnet.h"
#include "support/signalgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
            if (bSteps) ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
            for (size_t at = 0; at < audio.size(); at += nBlock) {
                const u32 n = static_cast<u32>(std::min<size_t>(nBlock, audio.size() - at));
                ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data() + at, n), vqErr_Success);
                if (bSteps) ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
            }
            ASSERT_EQ(EsrEndAudioData(r.pObj), vqErr_Success);
            if (bSteps)
                for (int k = 0; k < 200 && r.pObj->bStarted != 0; ++k) ASSERT_EQ(EsrRunServiceStep(r.pObj), vqErr_Success);
            else
                ASSERT_EQ(EsrAppendAudioData(r.pObj, audio.data(), 0), vqErr_Success);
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
