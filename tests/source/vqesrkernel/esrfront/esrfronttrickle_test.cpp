// The speech front end fed as a live host feeds it: a small block of audio,
// then steps until it needs more, block after block. The vectors, events
// and endpoints must be those of the whole buffer read in place, although
// the analysis then runs only a little ahead of the detector.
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

// Speech (a tone) after a second of noise, a short burst later on, then the
// end of the audio inside a second tone.
std::vector<i16> twoUtterances()
{
    std::vector<i16> s = Silence(Ms(1000));
    s = Concat(s, Tone(700, 7000, Ms(800)));
    s = Concat(s, Silence(Ms(1200)));
    s = Concat(s, Tone(1200, 6000, Ms(500)));
    return Mix(s, Noise(120, s.size(), 5));
}

// Feeds nBlock samples, then steps until the front end asks for more audio;
// an end candidate is confirmed as an agreeing search would.
FrontRunResult trickle(FrontRig& rig, const std::vector<i16>& s, size_t nBlock)
{
    FrontRunResult r;
    EsrUseSamples(rig.pObj, nullptr, 0);
    rig.pObj->bFlush = 0;
    size_t nFed = 0;
    for (size_t nSteps = 0; nSteps < 4 * s.size() + 1000; ++nSteps) {
        if (nFed < s.size()) {
            const size_t k = std::min(nBlock, s.size() - nFed);
            EXPECT_EQ(EsrRingWrite(rig.pObj, s.data() + nFed, static_cast<u32>(k)), vqErr_Success);
            nFed += k;
            if (nFed == s.size()) rig.pObj->bFlush = 0xFFFFFFFFu;
        }
        for (;;) {
            FeatureVector v{};
            u32 nCount = 1, nEvent = 0;
            const u32 rc = EsrFrontFrameStep(&rig.front, v.data(), &nCount, &nEvent);
            EXPECT_LE(rc, 1u);
            if (nCount == 1) r.vectors.push_back(v);
            if (nEvent != 0) r.events.push_back({nEvent, rig.front.nFramesAnalysed, r.vectors.size()});
            if (nEvent == kEsrEvtEndCandidate) {
                EsrFrontEndUtterance(&rig.front);
                r.events.push_back({vqMsg_SpeechEnd, rig.front.nFramesAnalysed, r.vectors.size()});
            }
            if (nEvent == vqMsg_SpeechFlushEnd || nEvent == vqMsg_NoSpeechDetected) return r;
            if (rc == 1 && nEvent == 0) break;  // more audio is needed
        }
    }
    ADD_FAILURE() << "the audio never ended";
    return r;
}

} // namespace

TEST(EsrFrontStep, AudioTricklingInGivesWhatTheWholeBufferGives)
{
    const std::vector<i16> s = twoUtterances();
    FrontRig inPlace;
    ASSERT_EQ(EsrFrontSetResponseTimeout(&inPlace.front, 0xFFFFFFFFu), vqErr_Success);
    const FrontRunResult ref = inPlace.Run(s);
    ASSERT_GT(ref.vectors.size(), 50u);
    ASSERT_GE(ref.events.size(), 3u);  // start, end candidate confirmed, start ...
    for (size_t nBlock : {size_t{1}, size_t{7}, size_t{80}, size_t{160}, size_t{1000}}) {
        SCOPED_TRACE("block " + std::to_string(nBlock));
        FrontRig rig;
        ASSERT_EQ(EsrFrontSetResponseTimeout(&rig.front, 0xFFFFFFFFu), vqErr_Success);
        const FrontRunResult r = trickle(rig, s, nBlock);
        EXPECT_EQ(r.vectors, ref.vectors);
        EXPECT_EQ(r.events, ref.events);
    }
}
