// The engine object's audio ring: writes, full rings, windows across the
// ring's end, the caller's buffer and the discard at a start.
#include "vqesrkernel/esrring.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vquseros.h"
#include "support/frontrig.h"
#include "support/signalgen.h"
#include "vqesrkernel/esrfront/esrfront.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <string>
#include <vector>

namespace {

std::vector<i16> ramp(size_t n, i16 first = 0)
{
    std::vector<i16> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<i16>(first + static_cast<i16>(i));
    return v;
}

// A rig whose front end is not set up: only the object and its ring.
struct Ring {
    explicit Ring(u32 nSamples = 1000)
    {
        rig.pObj->nAudioBufSamples = nSamples;
        EXPECT_EQ(EsrRingCreate(rig.pObj), vqErr_Success);
    }
    FrontRig rig{FrontModelHeader{}, false};
    EsrObj* Obj() { return rig.pObj; }
};

} // namespace

TEST(EsrRing, BlockThatWouldFillTheRingIsRefusedWhole)
{
    Ring r(1000);
    const std::vector<i16> a = ramp(999);
    // 999 = nRingSize - 1 samples fit; one more does not.
    EXPECT_EQ(EsrRingWrite(r.Obj(), a.data(), 999), vqErr_Success);
    EXPECT_EQ(EsrRingWrite(r.Obj(), a.data(), 2), vqErr_BufferFull);
    EXPECT_EQ(EsrRingWrite(r.Obj(), a.data(), 1), vqErr_BufferFull);
    EXPECT_EQ(r.Obj()->nWritePos, 999);
    EXPECT_EQ(r.Obj()->nAppendedSamples, 999u);

    Ring r2(1000);
    const std::vector<i16> b = ramp(1000);
    EXPECT_EQ(EsrRingWrite(r2.Obj(), b.data(), 1000), vqErr_BufferFull);
    EXPECT_EQ(r2.Obj()->nWritePos, 0);
    EXPECT_EQ(r2.Obj()->nAppendedSamples, 0u);
}

TEST(EsrRing, SingleSamplesUntilFull)
{
    Ring r(300);
    i16 s = 7;
    for (int i = 0; i < 299; ++i) ASSERT_EQ(EsrRingWrite(r.Obj(), &s, 1), vqErr_Success) << i;
    EXPECT_EQ(EsrRingWrite(r.Obj(), &s, 1), vqErr_BufferFull);
    EXPECT_EQ(r.Obj()->nWritePos, 299);
}

TEST(EsrRing, BlocksAreOnlyCountedWhileNotStarted)
{
    Ring r(1000);
    r.Obj()->bStarted = 0;
    const std::vector<i16> a = ramp(300);
    EXPECT_EQ(EsrRingWrite(r.Obj(), a.data(), 300), vqErr_Success);
    EXPECT_EQ(r.Obj()->nWritePos, 0);
    EXPECT_EQ(r.Obj()->nAppendedSamples, 300u);
}

TEST(EsrRing, WindowsAcrossTheEndAreContiguous)
{
    // A ring of 1000 samples read in hops of 80 crosses its end at several
    // offsets; every window must show 200 consecutive samples of the stream.
    Ring r(1000);
    const std::vector<i16> stream = ramp(20000, -10000);
    size_t nFed = 0, nWindows = 0;
    u32 bEnd = 0;
    for (int round = 0; round < 1000; ++round) {
        while (nFed < stream.size()) {
            const size_t k = std::min<size_t>(133, stream.size() - nFed);
            if (EsrRingWrite(r.Obj(), stream.data() + nFed, static_cast<u32>(k)) != vqErr_Success) break;
            nFed += k;
        }
        const i16* p = EsrFetchAudioFrame(r.Obj(), &bEnd);
        if (p == nullptr) break;
        for (int i = 0; i < 200; ++i) ASSERT_EQ(p[i], stream[80 * nWindows + i]) << "window " << nWindows;
        ++nWindows;
    }
    EXPECT_EQ(nWindows, (stream.size() - 200) / 80 + 1);
    EXPECT_EQ(bEnd, 0u);  // the host never ended the audio
}

TEST(EsrRing, TooFewSamplesGiveTheEndFlag)
{
    Ring r(1000);
    const std::vector<i16> a = ramp(199);
    ASSERT_EQ(EsrRingWrite(r.Obj(), a.data(), 199), vqErr_Success);
    u32 bEnd = 5;
    EXPECT_EQ(EsrFetchAudioFrame(r.Obj(), &bEnd), nullptr);
    EXPECT_EQ(bEnd, 0u);
    r.Obj()->bFlush = 0xFFFFFFFFu;
    EXPECT_EQ(EsrFetchAudioFrame(r.Obj(), &bEnd), nullptr);
    EXPECT_EQ(bEnd, 0xFFFFFFFFu);
}

TEST(EsrRing, CallersBufferInPlace)
{
    Ring r(1000);
    const std::vector<i16> a = ramp(450);
    EsrUseSamples(r.Obj(), a.data(), 450);
    u32 bEnd = 0;
    // Windows at 0, 80, 160, 240: the last ends at 440; 320 + 200 > 450.
    for (int w = 0; w < 4; ++w) EXPECT_EQ(EsrFetchAudioFrame(r.Obj(), &bEnd), a.data() + 80 * w);
    EXPECT_EQ(EsrFetchAudioFrame(r.Obj(), &bEnd), nullptr);
}

TEST(EsrRing, DiscardSkipsTheFirstSamples)
{
    struct Case {
        const char* name;
        bool bRing;
    };
    static const Case cases[] = {{"ring", true}, {"caller's buffer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r(2000);
        const std::vector<i16> a = ramp(1500);
        if (c.bRing)
            ASSERT_EQ(EsrRingWrite(r.Obj(), a.data(), 1500), vqErr_Success);
        else
            EsrUseSamples(r.Obj(), a.data(), 1500);
        r.Obj()->nDiscardSamples = 800;  // 100 ms
        u32 bEnd = 0;
        const i16* p = EsrFetchAudioFrame(r.Obj(), &bEnd);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 800);
        EXPECT_EQ(r.Obj()->nDiscardSamples, 0);
    }
}

TEST(EsrRing, DiscardThatMovesTheWindowAcrossTheEnd)
{
    // Read index at 760 of 1000 with 400 unread samples, 100 of them to
    // discard: the window then starts at 860 and needs 60 samples from the
    // ring's start.
    Ring r(1000);
    const std::vector<i16> a = ramp(760);
    ASSERT_EQ(EsrRingWrite(r.Obj(), a.data(), 760), vqErr_Success);
    r.Obj()->nReadPos = 760;
    r.Obj()->nRingEnd = 1000;
    const std::vector<i16> b = ramp(400, 5000);
    ASSERT_EQ(EsrRingWrite(r.Obj(), b.data(), 400), vqErr_Success);
    r.Obj()->nDiscardSamples = 100;
    u32 bEnd = 0;
    const i16* p = EsrFetchAudioFrame(r.Obj(), &bEnd);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(p[i], 5100 + i) << i;
}

TEST(EsrRing, RefusesWhatItCannotHold)
{
    FrontRig rig{FrontModelHeader{}, false};
    rig.pObj->nAudioBufSamples = 200;
    EXPECT_EQ(EsrRingCreate(rig.pObj), vqErr_InvArg);
    rig.pObj->nAudioBufSamples = 0x7FFFFFFF;
    EXPECT_EQ(EsrRingCreate(rig.pObj), vqErr_InvArg);
    EXPECT_EQ(EsrRingWrite(rig.pObj, nullptr, 4), vqErr_InvArg);
}

TEST(EsrRing, OutOfMemoryIsLogged)
{
    FrontRig rig{FrontModelHeader{}, false};
    vqFree(EsrSys(rig.pObj), rig.pObj->pAudioBuffer);
    rig.pObj->pAudioBuffer = nullptr;
    rig.host.FailAllocCalls(rig.host.AllocCalls(), 1000);
    rig.pObj->nAudioBufSamples = 16384;
    EXPECT_EQ(EsrRingCreate(rig.pObj), vqErr_OutOfMemory);
    EXPECT_EQ(rig.pObj->pAudioBuffer, nullptr);
    const std::vector<std::string> lines = rig.host.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "EsrStart: failed. lpEsrObj->pAudioBuffer is out of memory, need 33166 bytes!\r"),
              lines.end());
}

namespace {

// One second of silence, one of tone, two of silence, over light noise; the
// in-place run finds the speech at frames 102 to 204.
std::vector<i16> toneUtterance()
{
    std::vector<i16> s = signalgen::Silence(signalgen::Ms(1000));
    s = signalgen::Concat(s, signalgen::Tone(1000, 8000, signalgen::Ms(1000)));
    s = signalgen::Concat(s, signalgen::Silence(signalgen::Ms(2000)));
    return signalgen::Mix(s, signalgen::Noise(100, s.size(), 1));
}

// A front end without time-outs, stepped one vector at a time as the
// recogniser's glue does, end candidates confirmed; it tallies what the
// in-place run of the same audio is compared with.
struct SteppedFront {
    SteppedFront()
    {
        (void)EsrFrontSetResponseTimeout(&rig.front, 0xFFFFFFFFu);
        (void)EsrFrontSetSpeechTimeout(&rig.front, 0xFFFFFFFFu);
    }
    // One step; false once the audio or the utterance has ended.
    bool Step()
    {
        i16 v[16];
        u32 nCount = 1, nEvent = 0;
        EXPECT_LE(EsrFrontFrameStep(&rig.front, v, &nCount, &nEvent), 1u);
        nVectors += nCount;
        if (nEvent == 0) return true;
        events.push_back(nEvent);
        if (nEvent == kEsrEvtEndCandidate) {
            EsrFrontEndUtterance(&rig.front);
            events.push_back(vqMsg_SpeechEnd);
        }
        return nEvent != vqMsg_NoSpeechDetected && nEvent != vqMsg_SpeechFlushEnd;
    }
    void ExpectSameAs(const FrontRunResult& ref)
    {
        EXPECT_EQ(events, ref.EventIds());
        EXPECT_EQ(nVectors, ref.vectors.size());
        std::vector<std::string> lines;
        for (const std::string& line : rig.host.LogLines())
            if (line.rfind("Speech ", 0) == 0) lines.push_back(line);
        EXPECT_EQ(lines, ref.speechLines);
    }
    FrontRig rig;
    std::vector<u32> events;
    size_t nVectors = 0;
};

FrontRunResult inPlaceRun(const std::vector<i16>& s)
{
    SteppedFront f;
    return f.rig.Run(s);
}

} // namespace

// Audio that trickles in until the features have caught up with the
// analysis, then arrives in one burst as large as the ring holds: the
// analysis must not run so far ahead that it overwrites the energies the
// end scan has yet to read, so the speech found is the same as with all
// audio at hand.
TEST(EsrRing, BurstAfterTheFeaturesCaughtUp)
{
    const std::vector<i16> s = toneUtterance();
    const FrontRunResult ref = inPlaceRun(s);
    ASSERT_EQ(ref.speechLines, (std::vector<std::string>{"Speech begin: 102", "Speech end: 204"}));

    SteppedFront f;
    EsrObj* pObj = f.rig.pObj;
    EsrUseSamples(pObj, nullptr, 0);
    size_t nFed = 0;
    const size_t nTrickleUntil = signalgen::Ms(2200);  // 0.2 s after the tone
    for (size_t nStep = 0; nStep < 100000; ++nStep) {
        // One frame's advance per step up to 2.2 s, then nothing for 300
        // steps, then as much as the ring takes. The end scan then stands
        // about 30 frames before the tone's end, the released features
        // 40 frames after the scan.
        if (nFed < nTrickleUntil) {
            ASSERT_EQ(EsrRingWrite(pObj, s.data() + nFed, 80), vqErr_Success);
            nFed += 80;
        } else if (nStep > nTrickleUntil / 80 + 300) {
            while (nFed < s.size()) {
                const size_t k = std::min<size_t>(160, s.size() - nFed);
                if (EsrRingWrite(pObj, s.data() + nFed, static_cast<u32>(k)) != vqErr_Success) break;
                nFed += k;
            }
            if (nFed == s.size()) pObj->bFlush = 0xFFFFFFFFu;
        }
        if (!f.Step()) break;
    }
    f.ExpectSameAs(ref);
}

// A host thread appends while the recogniser's thread steps the front end:
// the indices change only under the host lock, and the windows are copied
// under it, so the speech found is the same as with all audio at hand.
TEST(EsrRing, WriterThreadAndFrontEnd)
{
    const std::vector<i16> s = toneUtterance();
    const FrontRunResult ref = inPlaceRun(s);

    SteppedFront f;
    EsrObj* pObj = f.rig.pObj;
    std::thread writer([&] {
        size_t nFed = 0;
        while (nFed < s.size()) {
            const size_t k = std::min<size_t>(160, s.size() - nFed);
            if (EsrRingWrite(pObj, s.data() + nFed, static_cast<u32>(k)) == vqErr_Success)
                nFed += k;
            else
                std::this_thread::yield();
        }
        vqLock(EsrSys(pObj));
        EsrSetFlag(pObj->bFlush, 0xFFFFFFFFu);
        vqUnlock(EsrSys(pObj));
    });
    for (size_t nStep = 0; nStep < 100000000; ++nStep)
        if (!f.Step()) break;
    writer.join();
    f.ExpectSameAs(ref);
}
