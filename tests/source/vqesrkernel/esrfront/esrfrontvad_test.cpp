// The speech front end's step and endpoint detector over scripted signals:
// where speech begins and ends, a discarded burst, silence, the time-outs,
// detection switched off, vector release, the way the audio arrives, and
// the set-up's failures.
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqerrorcode.h"
#include "common/vquseros.h"
#include "support/frontrig.h"
#include "support/signalgen.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace signalgen;

namespace {

// Noise at rms 100 throughout; a 1 kHz tone of amplitude 8000 over
// 1000-2000 ms (frames 100 to 200) and a 60 ms burst at 3500 ms (frame 350).
std::vector<i16> scripted()
{
    // Each part is placed by its length: 1000 ms of silence, 1000 ms of tone and 1500 ms of
    // silence put the burst at 3500 ms. Noise is mixed over the whole signal afterwards, so the
    // pauses are noisy rather than digital zero.
    std::vector<i16> s = Silence(Ms(1000));
    s = Concat(s, Tone(1000, 8000, Ms(1000)));
    s = Concat(s, Silence(Ms(1500)));
    s = Concat(s, Tone(1000, 8000, Ms(60)));
    s = Concat(s, Silence(Ms(1500)));
    return Mix(s, Noise(100, s.size(), 1));
}

// Switches both time-outs off, so that a test sees only events caused by the signal itself. A
// failed ASSERT in here returns from this helper alone; the calling test carries on.
void noTimeouts(EsrFront& f)
{
    ASSERT_EQ(EsrFrontSetResponseTimeout(&f, 0xFFFFFFFFu), vqErr_Success);
    ASSERT_EQ(EsrFrontSetSpeechTimeout(&f, 0xFFFFFFFFu), vqErr_Success);
}

// Looks for a log line equal to the text as a whole, so the caller must include the trailing
// carriage return.
bool hasLine(const TestHost& host, const std::string& text)
{
    const std::vector<std::string> lines = host.LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

TEST(EsrFrontStep, ScriptedSpeechBurstAndSilence)
{
    FrontRig rig;
    noTimeouts(rig.front);
    const FrontRunResult r = rig.Run(scripted());
    // The tone: begin within 3 frames of frame 100, end within 5 of 200.
    const int begin = r.LineFrame("Speech begin: ");
    // LineFrame takes the first matching log line unless a zero-based index is given, and yields
    // -1 when there is none. A missing line therefore also fails the tolerance checks: |-1 - 100|
    // is 101, well over 3.
    const int end = r.LineFrame("Speech end: ");
    EXPECT_LE(std::abs(begin - 100), 3) << begin;
    EXPECT_LE(std::abs(end - 200), 5) << end;
    // The burst opens speech again near frame 350 but is discarded: the
    // search is reset, no end is reported, and the audio that follows is
    // audio without speech.
    EXPECT_LE(std::abs(r.LineFrame("Speech begin: ", 1) - 350), 3);
    EXPECT_EQ(r.LineFrame("Speech end: ", 1), -1);
    EXPECT_EQ(r.nSearchResets, 1u);
    // The second start is followed by neither an end candidate nor an end, which is how the
    // discarded burst shows among the events. The vector count below relies on this order, because
    // it reads the speech end at index 2; with a begin of exactly 100 and an end of 200 it expects
    // 240 - 75 = 165 vectors.
    const std::vector<u32> expected = {vqMsg_SpeechStart, kEsrEvtEndCandidate, vqMsg_SpeechEnd, vqMsg_SpeechStart,
                                       vqMsg_NoSpeechDetected};
    EXPECT_EQ(r.EventIds(), expected);
    // The first utterance's vectors run from 25 frames before the begin to
    // 40 frames after the end mark.
    EXPECT_EQ(r.events[2].nVectorsBefore, static_cast<size_t>(end + 40 - (begin - 25)));
}

TEST(EsrFrontStep, SilenceOnlyIsNoSpeech)
{
    // Both variants of the detector must stay quiet on plain noise. The flag belongs to the front
    // end object, so it is set again on each new rig.
    for (bool bEnhance : {false, true}) {
        FrontRig rig;
        rig.front.EnhanceVAD = bEnhance;
        noTimeouts(rig.front);
        const FrontRunResult r = rig.Run(Noise(50, Ms(2000), 4));
        EXPECT_EQ(r.EventIds(), std::vector<u32>{vqMsg_NoSpeechDetected});
        EXPECT_TRUE(r.vectors.empty());
    }
}

TEST(EsrFrontStep, AudioEndingInSpeechIsAFlushEnd)
{
    FrontRig rig;
    noTimeouts(rig.front);
    // The tone lasts until the final sample, so there is no pause in which an end could be found
    // and the end of the audio has to close the utterance. The noise is as long as both parts
    // together, 800 + 1200 = 2000 ms.
    const std::vector<i16> s = Mix(Concat(Silence(Ms(800)), Tone(700, 6000, Ms(1200))), Noise(80, Ms(2000), 9));
    const FrontRunResult r = rig.Run(s);
    EXPECT_EQ(r.EventIds(), (std::vector<u32>{vqMsg_SpeechStart, vqMsg_SpeechFlushEnd}));
    // The tone alone spans about 120 frames, so 100 is a loose lower bound that tolerates some
    // shift of the detected begin.
    EXPECT_GT(r.vectors.size(), 100u);
}

TEST(EsrFrontStep, DetectionOffReleasesFromTheFirstFrames)
{
    FrontRig rig;
    noTimeouts(rig.front);
    ASSERT_EQ(EsrFrontSetDisableVAD(&rig.front, 1), vqErr_Success);
    const std::vector<i16> s = Noise(60, Ms(1000), 2);
    const FrontRunResult r = rig.Run(s);
    // 97 windows: frames 0 to 100 (the first stands for 0 to 4); vectors
    // run from frame 4 (the history floor) to frames analysed - 4 = 97.
    const size_t nWindows = (s.size() - 200) / 80 + 1;
    // The first + 4 counts the extra frames the first window stands for, one - 4 the frames below
    // the history floor, and the other - 4 the last frames, which are not released.
    EXPECT_EQ(r.vectors.size(), nWindows + 4 - 4 - 4);
    // With detection off no speech start is reported, although vectors are released.
    EXPECT_EQ(r.EventIds(), std::vector<u32>{vqMsg_SpeechFlushEnd});
}

TEST(EsrFrontStep, ResponseTimeoutCountsAgainFromTheTimeout)
{
    // On noise alone: the first pass analyses up to frame 128 and scans to
    // 94; the next up to 69 + 124 = 193, scanning to 159 > 100 frames:
    // time-out. Counting then restarts at 159: the pass up to 258 scans to
    // 224 (65 frames), the one up to 323 to 289 (130): the second time-out.
    FrontRig rig;
    ASSERT_EQ(EsrFrontSetResponseTimeout(&rig.front, 1000), vqErr_Success);
    ASSERT_EQ(EsrFrontSetSpeechTimeout(&rig.front, 0xFFFFFFFFu), vqErr_Success);
    const FrontRunResult r = rig.Run(Noise(60, Ms(4000), 3));
    // Guards the two indexed reads below. A third event is expected because a response time-out
    // does not finish the run; the audio still has to come to its end.
    ASSERT_GE(r.events.size(), 3u);
    // The record holds the event, the frames analysed when it came and the vectors written before
    // it. So 193 is how far the analysis had got, not the scan position 159 that exceeded the
    // limit, and 0 says that noise released no vector.
    EXPECT_EQ(r.events[0], (FrontEventRec{vqMsg_ResponseTimeout, 193, 0}));
    EXPECT_EQ(r.events[1], (FrontEventRec{vqMsg_ResponseTimeout, 323, 0}));
}

TEST(EsrFrontStep, SpeechTimeoutAfterItsFrames)
{
    FrontRig rig;
    // The response time-out is off so that the 800 ms before the tone cannot add an event of its
    // own.
    ASSERT_EQ(EsrFrontSetResponseTimeout(&rig.front, 0xFFFFFFFFu), vqErr_Success);
    ASSERT_EQ(EsrFrontSetSpeechTimeout(&rig.front, 1000), vqErr_Success);
    const std::vector<i16> s = Mix(Concat(Silence(Ms(800)), Tone(700, 6000, Ms(3000))), Noise(80, Ms(3800), 5));
    const FrontRunResult r = rig.Run(s);
    // The tone goes on for 3000 ms, far beyond the limit of 100 frames, so the run must stop at
    // the time-out and report no end of speech.
    ASSERT_EQ(r.EventIds(), (std::vector<u32>{vqMsg_SpeechStart, vqMsg_SpeechTimeout}));
    // 100 frames: the event comes once 101 vectors were written.
    EXPECT_EQ(r.events[1].nVectorsBefore, 101u);
}

TEST(EsrFrontStep, TimeoutSetters)
{
    struct Case {
        const char* name;
        u32 ms;
        u32 rc;
        u32 frames;
    };
    // The accepted values follow (ms + 5) / 10 in 32 bits: 1004 gives 1009 / 10 = 100 and 1005
    // gives 1010 / 10 = 101. 0xFFFFFFFB + 5 wraps to 0, which stands for never, while 0xFFFFFFFA +
    // 5 is 0xFFFFFFFF and is still divided by 10.
    static const Case cases[] = {
        {"5000 ms", 5000, vqErr_Success, 500},
        {"1000 ms", 1000, vqErr_Success, 100},
        {"1004 ms rounds down", 1004, vqErr_Success, 100},
        {"1005 ms rounds up", 1005, vqErr_Success, 101},
        {"999 ms is refused", 999, vqErr_InvArg, 77},
        {"0xFFFFFFFB wraps: never", 0xFFFFFFFBu, vqErr_Success, 0xFFFFFFFFu},
        {"0xFFFFFFFF: never", 0xFFFFFFFFu, vqErr_Success, 0xFFFFFFFFu},
        {"0xFFFFFFFA is a time", 0xFFFFFFFAu, vqErr_Success, 0xFFFFFFFFu / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsrFront f{};
        // 77 is a value no accepted case produces, so finding it afterwards proves that a refused
        // time left the field untouched.
        f.nResponseTimeout = 77;
        f.nSpeechTimeout = 77;
        EXPECT_EQ(EsrFrontSetResponseTimeout(&f, c.ms), c.rc);
        EXPECT_EQ(EsrFrontSetSpeechTimeout(&f, c.ms), c.rc);
        EXPECT_EQ(f.nResponseTimeout, c.frames);
        EXPECT_EQ(f.nSpeechTimeout, c.frames);
    }
    // The arguments are acceptable here, so the code can only come from the null pointer; it
    // differs from the one for a time that is too short.
    EXPECT_EQ(EsrFrontSetResponseTimeout(nullptr, 5000), vqErr_InvCall);
    EXPECT_EQ(EsrFrontSetSpeechTimeout(nullptr, 5000), vqErr_InvCall);
    EXPECT_EQ(EsrFrontSetDisableVAD(nullptr, 1), vqErr_InvCall);
    EXPECT_EQ(EsrFrontSetEnhanceVAD(nullptr, 1), vqErr_InvCall);
    EXPECT_EQ(EsrFrontSetFrameSkip(nullptr, 30), vqErr_InvCall);
}

// The same audio through the ring in blocks of 1, 7, 160 or all samples,
// or read in place, gives the same vectors and events at the same frames.
TEST(EsrFrontStep, SameResultHoweverTheAudioArrives)
{
    const std::vector<i16> s = scripted();
    FrontRig inPlace;
    noTimeouts(inPlace.front);
    const FrontRunResult ref = inPlace.Run(s);
    // Without this check two empty results would compare equal and the test would prove nothing.
    ASSERT_GT(ref.vectors.size(), 100u);
    // Windows advance by 80 samples. Blocks of 1 and 7 do not line up with that step, so windows
    // become complete in the middle of a block; 160 is exactly two steps.
    for (size_t nBlock : {size_t{1}, size_t{7}, size_t{160}, s.size()}) {
        SCOPED_TRACE("block " + std::to_string(nBlock));
        FrontRig rig;
        noTimeouts(rig.front);
        // All samples at once need a ring that holds them all.
        if (nBlock == s.size()) {
            // The size goes into the object first because EsrRingCreate has no size argument of
            // its own.
            rig.pObj->nAudioBufSamples = static_cast<u32>(s.size() + 1);
            ASSERT_EQ(EsrRingCreate(rig.pObj), vqErr_Success);
        }
        const FrontRunResult r = rig.Run(s, nBlock);
        EXPECT_EQ(r.vectors, ref.vectors);
        EXPECT_EQ(r.events, ref.events);
        // The logged begin and end frames must agree too, not just the events and vectors.
        EXPECT_EQ(r.speechLines, ref.speechLines);
    }
}

TEST(EsrFrontStep, OneVectorPerCallWhenOneIsAsked)
{
    FrontRig rig;
    // Detection is switched off so that plain noise yields vectors without waiting for speech.
    noTimeouts(rig.front);
    ASSERT_EQ(EsrFrontSetDisableVAD(&rig.front, 1), vqErr_Success);
    const std::vector<i16> s = Noise(60, Ms(1500), 2);
    EsrUseSamples(rig.pObj, s.data(), static_cast<u32>(s.size()));
    // Room for ten vectors of 16 values each, the largest request made below.
    std::vector<i16> out(16 * 10);
    u32 nCount = 0, nEvent = 0;
    // Step until vectors flow, then ask for 1 and for 10.
    u32 rc = 1;
    // The count is both input and output: the caller sets how many vectors it wants and the step
    // replaces it with how many it wrote, so it is set again before each call. A return of 1 means
    // no vector yet, and the limit of 100 calls keeps a stuck front end from hanging the test.
    for (int i = 0; i < 100 && rc != 0; ++i) {
        nCount = 1;
        rc = EsrFrontFrameStep(&rig.front, out.data(), &nCount, &nEvent);
    }
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(nCount, 1u);
    nCount = 1;
    ASSERT_EQ(EsrFrontFrameStep(&rig.front, out.data(), &nCount, &nEvent), 0u);
    EXPECT_EQ(nCount, 1u);
    const i32 nBefore = rig.front.nOutputFrame;
    nCount = 10;
    ASSERT_EQ(EsrFrontFrameStep(&rig.front, out.data(), &nCount, &nEvent), 0u);
    EXPECT_EQ(nCount, 10u);
    // The output position moves by the number of vectors handed out, so the next call continues
    // where this one stopped.
    EXPECT_EQ(rig.front.nOutputFrame, nBefore + 10);
}

TEST(EsrFrontStep, FirstVectorsWaitForTheMean)
{
    FrontRig rig;
    noTimeouts(rig.front);
    const std::vector<i16> s = Mix(Concat(Silence(Ms(800)), Tone(700, 6000, Ms(1200))), Noise(80, Ms(2000), 9));
    EsrUseSamples(rig.pObj, s.data(), static_cast<u32>(s.size()));
    // Marks the samples as the complete audio, so the front end need not expect more after them.
    rig.pObj->bFlush = 0xFFFFFFFFu;
    i16 out[16];
    for (int i = 0; i < 200; ++i) {
        u32 nCount = 1, nEvent = 0;
        const u32 rc = EsrFrontFrameStep(&rig.front, out, &nCount, &nEvent);
        if (nCount == 1) {
            // The first vector arrives in the same call as the speech start, not in a later one.
            EXPECT_EQ(nEvent, static_cast<u32>(vqMsg_SpeechStart));
            EXPECT_GT(rig.front.nCMNFrameCount, 40u);
            return;
        }
        // Until the first vector appears every call has to ask to be called again; any other code
        // is an error.
        ASSERT_EQ(rc, 1u);
    }
    FAIL() << "no vector";
}

TEST(EsrFrontStep, NextUtteranceScansFromTheHistoryFloor)
{
    FrontRig rig;
    noTimeouts(rig.front);
    const std::vector<i16> s = scripted();
    EsrUseSamples(rig.pObj, s.data(), static_cast<u32>(s.size()));
    i16 out[16];
    for (int i = 0; i < 1000; ++i) {
        u32 nCount = 1, nEvent = 0;
        (void)EsrFrontFrameStep(&rig.front, out, &nCount, &nEvent);
        if (nEvent == kEsrEvtEndCandidate) {
            // Read before the utterance is ended, so that the checks compare with the floor as it
            // stood at the end candidate.
            const i32 nFloor = rig.front.nHistoryFloor;
            EsrFrontEndUtterance(&rig.front);
            EXPECT_EQ(rig.front.nScanPos, nFloor);
            EXPECT_EQ(rig.front.nUttRef, nFloor);
            EXPECT_EQ(rig.front.nState, EsrEp_Listening);
            return;
        }
    }
    FAIL() << "no end candidate";
}

TEST(EsrFrontStep, FrameSkipDropsTheFirstWindows)
{
    const std::vector<i16> s = Tone(500, 3000, Ms(1000));
    FrontRig plain, skipped;
    ASSERT_EQ(EsrFrontSetFrameSkip(&skipped.front, 50), vqErr_Success);
    // 50 ms at 10 ms a frame makes 5.
    EXPECT_EQ(skipped.front.nSkipCounter, 5u);
    EsrFrontReset(&skipped.front);
    for (FrontRig* rig : {&plain, &skipped}) {
        noTimeouts(rig->front);
        EsrUseSamples(rig->pObj, s.data(), static_cast<u32>(s.size()));
        i16 out[16];
        // Both rigs get the same audio and the same number of calls, so a difference in frames
        // analysed comes from the skip alone. The counter runs 4, 3, 2, 1 over the dropped
        // windows, and the fifth window, which brings it to 0, is kept.
        for (int i = 0; i < 10; ++i) {
            u32 nCount = 1, nEvent = 0;
            (void)EsrFrontFrameStep(&rig->front, out, &nCount, &nEvent);
        }
    }
    // A counter of 5 drops the windows after which it is still not 0: four.
    EXPECT_EQ(plain.front.nFramesAnalysed - skipped.front.nFramesAnalysed, 4);
}

TEST(EsrFrontInit, EachAllocationFailureIsReportedAndLeavesNothing)
{
    // The order is that of the allocations in EsrFrontInit, since entry n is expected when
    // allocation n is the first to fail. A buffer added or moved there needs the same change here.
    static const char* const lines[] = {
        "EsrFrontInit: pThis->m_pFrameEnergy is out of memory!\r",
        "EsrFrontInit: pThis->m_pFrameCache is out of memory!\r",
        "EsrFrontInit: pThis->m_pFilterBank is out of memory!\r",
        "EsrFrontInit: pThis->m_ppMFCC is out of memory!\r",
        "EsrFrontInit: pThis->m_ps32CMNMean is out of memory!\r",
        "EsrFrontInit: pThis->m_ps32CMNHistory is out of memory!\r",
        "EsrFrontInit: pThis->m_ps32CMNMeanSum is out of memory!\r",
        "EsrFrontInit: pThis->m_ps32HiPassEnergy is out of memory!\r",
    };
    // Each round lets n allocations succeed and fails the following ones. With n = 2 the energy
    // and cache buffers are obtained, the filter bank fails, and both earlier blocks must be given
    // back. The loop ends at n = 8, when nothing is left to fail.
    for (size_t n = 0;; ++n) {
        SCOPED_TRACE(n);
        FrontRig rig(FrontModelHeader{}, false);
        const size_t nBlocks = rig.host.BlocksOutstanding();
        // Counted from the calls already made, because building the rig may itself have allocated.
        rig.host.FailAllocCalls(rig.host.AllocCalls() + n, 1000);
        const u32 rc = EsrFrontInit(&rig.front, rig.pObj);
        if (rc == vqErr_Success) {
            // Success must come exactly when the table is used up, which ties the number of
            // allocations to the number of messages.
            EXPECT_EQ(n, std::size(lines));
            break;
        }
        ASSERT_LT(n, std::size(lines));
        EXPECT_EQ(rc, vqErr_OutOfMemory);
        EXPECT_TRUE(hasLine(rig.host, lines[n]));
        EXPECT_EQ(rig.host.BlocksOutstanding(), nBlocks);
    }
}

TEST(EsrFrontInit, SpectrumBuffersOutOfMemory)
{
    FrontRig rig;
    noTimeouts(rig.front);
    const std::vector<i16> s = Tone(500, 3000, Ms(500));
    EsrUseSamples(rig.pObj, s.data(), static_cast<u32>(s.size()));
    // The rig is already initialised, so the first allocation to fail is the one the first step
    // makes for its spectrum buffers.
    rig.host.FailAllocCalls(rig.host.AllocCalls(), 1000);
    i16 out[16];
    u32 nCount = 1, nEvent = 0;
    EXPECT_EQ(EsrFrontFrameStep(&rig.front, out, &nCount, &nEvent), vqErr_OutOfMemory);
    EXPECT_TRUE(hasLine(rig.host, "EsrFrontInit2: pThis->m_pFFTRealOut is out of memory!\r"));
    EXPECT_EQ(rig.front.m_pFFTRealOut, nullptr);
    EXPECT_EQ(rig.front.m_pFFTImageOut, nullptr);
}

TEST(EsrFrontInit, ReadsTheModelHeaderAndRefusesUnusableShifts)
{
    struct Case {
        const char* name;
        std::array<u8, 6> shifts;
        bool bBigEndian;
        u32 rc;
    };
    // Entries 0 and 1 are the static and delta cepstra shifts, 3 and 4 those of the energies.
    // Entries 2 and 5 are not range-checked, as 0 and 255 pass there. At the upper end 56 gives 15
    // + 48 = 63 bits and 57 gives 64. For 71 the second shift alone would be 63, still valid by
    // itself, but the sum is 78.
    static const Case cases[] = {
        {"smallest", {8, 8, 0, 10, 10, 0}, false, vqErr_Success},
        {"big-endian file", {18, 18, 18, 20, 20, 20}, true, vqErr_Success},
        // A value is shifted by 15 and then by (shift - 8) or (shift - 10):
        // 15 + 48 = 63 bits at most.
        {"largest", {56, 56, 255, 58, 58, 255}, false, vqErr_Success},
        {"static cepstra below 8", {7, 8, 8, 10, 10, 10}, false, vqErr_InvResource},
        {"delta cepstra below 8", {8, 7, 8, 10, 10, 10}, false, vqErr_InvResource},
        {"static energy below 10", {8, 8, 8, 9, 10, 10}, false, vqErr_InvResource},
        {"delta energy below 10", {8, 8, 8, 10, 9, 10}, false, vqErr_InvResource},
        {"static cepstra past 63 bits", {57, 8, 8, 10, 10, 10}, false, vqErr_InvResource},
        {"delta cepstra past 63 bits", {8, 57, 8, 10, 10, 10}, false, vqErr_InvResource},
        {"static energy past 63 bits", {8, 8, 8, 59, 10, 10}, false, vqErr_InvResource},
        {"delta energy past 63 bits", {8, 8, 8, 10, 59, 10}, false, vqErr_InvResource},
        {"cepstra far too large", {71, 8, 8, 10, 10, 10}, false, vqErr_InvResource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontModelHeader h;
        h.shifts = c.shifts;
        h.bBigEndian = c.bBigEndian;
        // Values such as 0x1234 and -2 change when their bytes are swapped, so a wrong byte order
        // shows, and -32768 checks the sign at its extreme.
        h.scales = {1, -2, 3, -4, 5, 0x1234, 7, 8, 9, 10, 11, 12, 13, 14, 15, -32768};
        FrontRig rig(h);
        EXPECT_EQ(rig.rcInit, c.rc);
        if (c.rc == vqErr_Success) {
            for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.front.aScales[i], h.scales[i]);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(rig.front.aShifts[i], c.shifts[i]);
        } else {
            // This is the first buffer EsrFrontInit allocates, so null here means the refusal left
            // no buffers behind.
            EXPECT_EQ(rig.front.m_pFrameEnergy, nullptr);
            const std::vector<std::string> lines = rig.host.LogLines();
            // Only the fixed parts of the message are compared, since the index and the value in
            // it differ from case to case.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("EsrFrontInit: feature shift ") == 0 && l.find("of vqModel.vrf is") != std::string::npos &&
                       l.find(", out of range!") != std::string::npos;
            }));
        }
    }
}

TEST(EsrFrontStep, AfterFortyUtterancesTheMeanIsTheHistory)
{
    FrontRig rig;
    noTimeouts(rig.front);
    // The first eight entries are the stored means compared below, and the last one holds the 40
    // utterances.
    u32 state[10] = {100, 200, 300, 400, 500, 600, 700, 800, 0, 40};
    EsrFrontLoadCMN(&rig.front, state);
    const std::vector<i16> s = Mix(Concat(Silence(Ms(800)), Tone(700, 6000, Ms(1200))), Noise(80, Ms(2000), 9));
    const FrontRunResult r = rig.Run(s);
    // Vectors must have come out, otherwise the means could be unchanged merely because no speech
    // was processed.
    ASSERT_FALSE(r.vectors.empty());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.front.m_ps32CMNMean[i], static_cast<i32>(state[i]));
}

// Loud and odd signals drive energies and thresholds to the ends of their
// ranges; every step stays defined (the sanitizers watch) and the run ends.
TEST(EsrFrontStep, ExtremeSignalsRunToTheirEnd)
{
    std::vector<i16> spikes(Ms(3000), 30000);
    // A spike every 37 samples falls at changing offsets within the 80-sample step. Each jump from
    // 30000 to -32768 spans 62768, more than 16 signed bits can hold.
    for (size_t i = 0; i < spikes.size(); i += 37) spikes[i] = -32768;
    struct Case {
        const char* name;
        std::vector<i16> signal;
    };
    const Case cases[] = {
        {"full-scale square wave", Square(250, 32767, Ms(3000))},
        {"DC offset with spikes", spikes},
        {"full-scale noise after silence", Concat(Silence(Ms(1000)), Noise(40000, Ms(2000), 3))},
        {"silence", Silence(Ms(3000))},
    };
    for (bool bEnhance : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bEnhance ? " enhanced" : ""));
            FrontRig rig;
            rig.front.EnhanceVAD = bEnhance;
            ASSERT_EQ(EsrFrontSetResponseTimeout(&rig.front, 1000), vqErr_Success);
            ASSERT_EQ(EsrFrontSetSpeechTimeout(&rig.front, 1000), vqErr_Success);
            const FrontRunResult r = rig.Run(c.signal, 160);
            EXPECT_EQ(rig.rc, 0u);
            ASSERT_FALSE(r.events.empty());
            // A response time-out is not accepted as the last event, because the run goes on after
            // it; the three accepted ones finish a run.
            const u32 last = r.events.back().nEvent;
            EXPECT_TRUE(last == vqMsg_NoSpeechDetected || last == vqMsg_SpeechFlushEnd ||
                        last == vqMsg_SpeechTimeout)
                << std::hex << last;
        }
    }
}
