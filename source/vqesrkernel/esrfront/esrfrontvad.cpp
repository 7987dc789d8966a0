// Endpoint detection and the step of the speech front end. The detector
// works on the frame energies with thresholds derived from the background
// energy through the Q22 logarithm; the step pulls windows from the engine
// object's ring, analyses them, runs the detector, releases feature vectors
// once they have their context and the mean, and reports events.
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrfront/esrfront_internal.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrring.h"

#include <cstring>

static constexpr i32 kLn1024Q22 = 10 * kEsrLn2Q22;  // 29072700
static constexpr i32 kBeginRun = 5, kConfirmRun = 4, kEndRun = 3;
static constexpr u32 kBeginWindow = 20, kEndWindow = 50, kCheckWindow = 90;
static constexpr i32 kScanLead = 34;     // frames the begin scan stays behind the newest
static constexpr i32 kMinSpeechFrames = 10;
static constexpr i32 kContextBefore = 25; // frames of features before a begin
static constexpr i32 kReleaseAfter = 40;  // frames of features after the end mark
static constexpr u32 kCMNWaitFrames = 40;
static constexpr u32 kWindowLogBytes = 320;
static constexpr u32 kLogCodeAudio = 4, kLogKindAudio = 6;

static i64 lnQ22(i64 x)
{
    if (x < 0) x = 0;
    return EsrLnQ22(static_cast<u32>(x > 0xFFFFFFFF ? 0xFFFFFFFF : x), 0);
}

// d(x) = ((ln x + ln 1024) >> 18) - 64: at least 46, never 0.
static i64 thrD(i64 x)
{
    return ((lnQ22(x) + kLn1024Q22) >> 18) - 64;
}

// g(x) = ((((ln x + ln 1024) >> 14) - 2304)^2 >> 12) + 512: at least 512.
static i64 thrG(i64 x)
{
    const i64 a = ((lnQ22(x) + kLn1024Q22) >> 14) - 2304;
    return ((a * a) >> 12) + 512;
}

// Begin threshold B(x, k).
static i32 beginThresh(i64 x, i64 k)
{
    return esrSat32((((x + 200) * k) / thrD(x + 200)) * 32 - 200);
}

// Confirmation threshold C(x).
static i32 confirmThresh(i64 x)
{
    return esrSat32(((x * 360) / thrG(x)) * 32);
}

// End threshold E(x, k).
static i32 endThresh(i64 x, i64 k)
{
    return esrSat32(((x * k) / thrG(x)) * 32);
}

// Mean energy of n frames from f.
static i32 meanEnergy(const EsrFront* pFront, i32 f, i32 n)
{
    i64 sum = 0;
    for (i32 i = 0; i < n; ++i) sum += esrEnergy(pFront, f + i);
    return static_cast<i32>(sum / n);
}

i32 EsrFrontFindRun(EsrFront* pFront, i32 nThresh, u32 nRun, u32 nWindow, i32* pnPos)
{
    // Frames not analysed yet hold stale ring values: the window stops
    // before them.
    i64 nEnd = static_cast<i64>(*pnPos) + nWindow;
    if (nEnd > pFront->nFramesAnalysed) nEnd = pFront->nFramesAnalysed;
    u32 nCount = 0;
    for (i64 f = *pnPos; f < nEnd; ++f) {
        if (esrEnergy(pFront, static_cast<i32>(f)) > nThresh) {
            if (++nCount > nRun) {
                *pnPos = static_cast<i32>(f - nRun);
                return -1;
            }
        } else {
            nCount = 0;
        }
    }
    return 0;
}

// A run of more than nRun saved energies above nThresh.
static bool savedRun(const EsrFront* pFront, i32 nThresh, u32 nRun)
{
    u32 nCount = 0;
    for (u32 i = 0; i < kEsrSavedEnergies; ++i) {
        if (pFront->m_pFrameEnergy[kEsrRingFrames + i] > nThresh) {
            if (++nCount > nRun) return true;
        } else {
            nCount = 0;
        }
    }
    return false;
}

i32 EsrFrontDetectBegin(EsrFront* pFront, i32 nEnergy, i32 nStart)
{
    i64 e = nEnergy;
    i32 nPos = nStart;
    if (EsrFrontFindRun(pFront, beginThresh(e, 25), kBeginRun, kBeginWindow, &nPos) == 0) return 0;
    const i32 nRunStart = nPos;

    // The background may be lower just before the run: the quietest six
    // frames between the start and the run refine it.
    for (i32 q = nStart + 1; q <= nRunStart - 6; ++q) {
        const i32 a = meanEnergy(pFront, q, 6);
        if (a < e) {
            e = a;
            pFront->nScanPos = q - 1;
        }
    }

    const i32 nBegin = nRunStart;
    const i32 t1 = beginThresh(e, 25);
    const i32 c = confirmThresh(e);
    nPos = nRunStart;
    if (EsrFrontFindRun(pFront, c, kConfirmRun, kBeginWindow, &nPos) == 0) return 0;
    pFront->nScanPos = nPos + 4;

    if (pFront->nState == EsrEp_Tentative) {
        pFront->nState = EsrEp_Speech;
        if (savedRun(pFront, c >> 3, kConfirmRun)) return -1;
    } else if (pFront->nState == EsrEp_Listening ||
               (nBegin - pFront->nUttRef < 50 && e < pFront->nEnergyFloor / 2)) {
        for (u32 i = 0; i < kEsrSavedEnergies; ++i)
            pFront->m_pFrameEnergy[kEsrRingFrames + i] = esrEnergy(pFront, nBegin + static_cast<i32>(i));
        pFront->nState = EsrEp_Tentative;
    } else {
        pFront->nState = EsrEp_Speech;
    }

    pFront->nBackground = static_cast<i32>(e);
    pFront->nBeginThresh = t1;
    pFront->nEndThresh = endThresh(e, 325);
    pFront->nPeakEnergy = 0;
    pFront->nOutputFrame = nBegin - kContextBefore > pFront->nHistoryFloor ? nBegin - kContextBefore
                                                                             : pFront->nHistoryFloor;
    pFront->nHistoryFloor = pFront->nOutputFrame;
    pFront->bInSpeech = 1;
    pFront->nBeginFrame = nBegin;
    pFront->nEndMark = nPos + 5;
    pFront->nEndScanPos = pFront->nEndMark;
    esrClearCMNSums(pFront);
    pFront->nFeaturesWritten = 0;
    pFront->nCMNFrameIndex = pFront->nOutputFrame;
    vqLog(EsrSys(pFront->pObj), "Speech begin: %d", static_cast<int>(nBegin));
    return -1;
}

// Loud speech raises the thresholds: the background is re-estimated from
// the peak.
static void followLoudSpeech(EsrFront* pFront)
{
    const i64 peak = pFront->nPeakEnergy;
    const i64 x1 = (EsrLnQ22(static_cast<u32>(peak / 256), -10) >> 14) - 2304;
    const i64 y = ((peak / 4096) * (((x1 * x1) >> 12) + 512)) / 720;
    const i64 x2 = (EsrLnQ22(static_cast<u32>(y > 0xFFFFFFFF ? 0xFFFFFFFF : y), -10) >> 14) - 2304;
    const i32 bg = esrSat32(((peak / 4096) * (((x2 * x2) >> 12) + 512)) / 720);
    pFront->nBackground = bg;
    pFront->nBeginThresh = beginThresh(bg, 20);
    pFront->nEndThresh = endThresh(bg, 360);
}

// Drops a burst too short to be speech. "In speech" goes too, so that audio
// ending after it counts as audio without speech.
static void discardSpeech(EsrFront* pFront)
{
    if (pFront->lpfnSearchReset != nullptr) pFront->lpfnSearchReset(pFront->pSearch);
    pFront->nScanPos = pFront->nEndScanPos + 4;
    pFront->nBackground = 0;
    pFront->nBeginFrame = 0;
    pFront->nEndMark = 0;
    pFront->nOutputFrame = 0;
    pFront->nFeaturesWritten = 0;
    pFront->nCMNFrameCount = 0;
    esrClearCMNSums(pFront);
    pFront->bInSpeech = 0;
    pFront->nState = EsrEp_Background;
}

void EsrFrontEndpoint(EsrFront* pFront)
{
    const i32 F = pFront->nFramesAnalysed;
    if (pFront->DISABLEVAD != 0) {
        if (pFront->nState == EsrEp_Listening) {
            pFront->nState = EsrEp_Speech;
            pFront->nBeginFrame = 1;
            pFront->nCMNFrameCount = 0;
            pFront->nOutputFrame = pFront->nHistoryFloor;
            pFront->nCMNFrameIndex = pFront->nOutputFrame;
            esrClearCMNSums(pFront);
        }
        pFront->nEndMark = F - 4;
        return;
    }

    if (pFront->nState == EsrEp_Checking && F - pFront->nEndScanPos >= static_cast<i32>(kCheckWindow)) {
        i32 nPos = pFront->nEndScanPos;
        if (EsrFrontFindRun(pFront, pFront->nEndThresh, kEndRun, kCheckWindow, &nPos) == 0) {
            pFront->nState = EsrEp_Ended;
        } else {
            pFront->nEndScanPos = nPos + 3;
            pFront->nEndMark = pFront->nEndScanPos;
            pFront->nState = EsrEp_Speech;
        }
    }

    if (pFront->nState == EsrEp_Speech || pFront->nState == EsrEp_Tentative) {
        for (;;) {
            i32 w = static_cast<i32>(kEndWindow);
            if (pFront->bEndOfAudio != 0) {
                w = F - pFront->nEndScanPos;
                if (w > static_cast<i32>(kEndWindow)) w = kEndWindow;
                if (w < 4) w = 4;
            }
            if (F - pFront->nEndScanPos < w) break;
            pFront->nEndMark = pFront->nEndScanPos;
            const i32 e = esrEnergy(pFront, pFront->nEndScanPos);
            if (e > pFront->nBeginThresh) {
                if (e > pFront->nPeakEnergy) pFront->nPeakEnergy = e;
                if (pFront->nPeakEnergy > 256 * static_cast<i64>(pFront->nEndThresh)) followLoudSpeech(pFront);
            } else {
                i32 nPos = pFront->nEndScanPos;
                if (EsrFrontFindRun(pFront, pFront->nEndThresh, kEndRun, static_cast<u32>(w), &nPos) != 0) {
                    pFront->nEndScanPos = nPos + 2;
                    pFront->nEndMark = pFront->nEndScanPos;
                } else if (pFront->nEndScanPos - pFront->nBeginFrame < kMinSpeechFrames) {
                    discardSpeech(pFront);
                    return;
                } else {
                    pFront->nState = EsrEp_EndCandidate;
                    vqLog(EsrSys(pFront->pObj), "Speech end: %d", static_cast<int>(pFront->nEndMark));
                    break;
                }
            }
            ++pFront->nEndScanPos;
        }
    }

    const u8 st = pFront->nState;
    if ((st == EsrEp_Listening || st == EsrEp_Background || st == EsrEp_Tentative) &&
        F - pFront->nScanPos > kScanLead) {
        const i32 s0 = pFront->nScanPos;
        while (F - pFront->nScanPos > kScanLead) {
            const i32 a = meanEnergy(pFront, pFront->nScanPos, 3);
            if (pFront->nState == EsrEp_Listening && a < pFront->nEnergyFloor) pFront->nState = EsrEp_Background;
            if (EsrFrontDetectBegin(pFront, a, pFront->nScanPos + 1) != 0) {
                pFront->nFramesNoSpeech = 0;
                return;
            }
            ++pFront->nScanPos;
        }
        // Counted from the utterance's start, or from the last response
        // time-out, so that a host that keeps listening gets the next
        // time-out only a full time-out later.
        pFront->nFramesNoSpeech = static_cast<u32>(pFront->nScanPos - pFront->nNoSpeechFrom);
        if (pFront->nState == EsrEp_Listening) {
            if (EsrFrontDetectBegin(pFront, pFront->nEnergyFloor, s0) != 0) {
                pFront->nFramesNoSpeech = 0;
                return;
            }
            pFront->nState = EsrEp_Background;
        }
        if (pFront->nState == EsrEp_Background) {
            const i32 f = pFront->nScanPos - kContextBefore;
            if (f > pFront->nHistoryFloor) pFront->nHistoryFloor = f;
        }
        if (pFront->nState == EsrEp_Tentative) pFront->nFramesNoSpeech = 0;
    }
}

// The newest frame the analysis may reach. The rings hold 128 frames: the
// history floor keeps the frames whose features are still to be released,
// and during speech the end scan's position keeps the energies it has yet
// to read. When audio arrives in a burst after the features have caught
// up, the floor alone would let the analysis run more than the rings' span
// past the end scan and overwrite the energies it reads next. With the
// detection off nothing scans for an end: the floor alone limits.
static i32 analysisLimit(const EsrFront* pFront)
{
    i32 nOldest = pFront->nHistoryFloor;
    const u8 st = pFront->nState;
    const bool bEndScan = pFront->DISABLEVAD == 0 && (st == EsrEp_Speech || st == EsrEp_Tentative ||
                                                      st == EsrEp_EndCandidate || st == EsrEp_Checking);
    if (bEndScan && pFront->nEndScanPos < nOldest) nOldest = pFront->nEndScanPos;
    return nOldest + static_cast<i32>(kEsrLookAhead);
}

// Fetches and analyses windows until the rings are full or the audio runs
// out. *pbAnalysed (Out) tells whether any window was analysed, *pbStarved
// (Out) whether the analysis stopped short of its limit because the host
// has not handed in the next window yet.
static u32 analyseWindows(EsrFront* pFront, bool* pbAnalysed, bool* pbStarved)
{
    *pbAnalysed = false;
    *pbStarved = false;
    EsrObj* pObj = pFront->pObj;
    UserSystemState* pSys = EsrSys(pObj);
    while (pFront->nFramesAnalysed < analysisLimit(pFront)) {
        // The window is copied under the lock: once the read index has
        // moved on, a writer may reuse the window's first samples.
        i16 window[kEsrWindowSamples];
        u32 bEnd = 0;
        vqLock(pSys);
        const i16* p = EsrFetchAudioFrame(pObj, &bEnd);
        if (p != nullptr) std::memcpy(window, p, sizeof(window));
        vqUnlock(pSys);
        if (p == nullptr) {
            pFront->bEndOfAudio = bEnd != 0 ? 1 : 0;
            *pbStarved = bEnd == 0;
            break;
        }
        vqLogData(pSys, window, kWindowLogBytes, kLogCodeAudio, kLogKindAudio);
        if (pFront->nSkipCounter != 0 && --pFront->nSkipCounter != 0) break;
        if (!*pbAnalysed) {
            const u32 rc = EsrFrontInit2(pFront);
            if (rc != vqErr_Success) {
                EsrFrontFreeFFT(pFront);
                return rc;
            }
            *pbAnalysed = true;
        }
        EsrFrontAnalyseFrame(pFront, window);
        ++pFront->nFramesAnalysed;
    }
    if (*pbAnalysed) EsrFrontFreeFFT(pFront);
    return vqErr_Success;
}

u32 EsrFrontFrameStep(EsrFront* pFront, i16* pOut, u32* pnCount, u32* pnEvent)
{
    const i64 N = *pnCount;
    *pnCount = 0;
    *pnEvent = 0;
    for (;;) {
        if (pFront->nFramesNoSpeech > pFront->nResponseTimeout) {
            pFront->nFramesNoSpeech = 0;
            pFront->nNoSpeechFrom = pFront->nScanPos;
            pFront->nSkipCounter = pFront->nSkipMs / 10;
            *pnEvent = vqMsg_ResponseTimeout;
            return 1;
        }
        if (pFront->nFeaturesWritten > pFront->nSpeechTimeout) {
            pFront->nBeginFrame = 0;
            pFront->nEndMark = 0;
            pFront->nOutputFrame = 0;
            pFront->nFramesNoSpeech = 0;
            pFront->nSkipCounter = pFront->nSkipMs / 10;
            *pnEvent = vqMsg_SpeechTimeout;
            return 1;
        }

        bool bAnalysed = false, bStarved = false;
        if (pFront->bEndOfAudio == 0) {
            const u32 rc = analyseWindows(pFront, &bAnalysed, &bStarved);
            if (rc != vqErr_Success) return rc;
        }
        // The detector and the running mean decide on what has been analysed
        // so far. They wait for the full look-ahead (or the end of the
        // audio), as a whole buffer gives it, so that the vectors and events
        // are the same however the host hands the audio in: in one buffer,
        // or in small blocks that a step consumes as they come.
        if (bStarved) return 1;
        EsrFrontEndpoint(pFront);

        const i32 F = pFront->nFramesAnalysed;
        i32 nLimit = F - 4;
        if (pFront->DISABLEVAD == 0 && pFront->nEndMark + kReleaseAfter < nLimit)
            nLimit = pFront->nEndMark + kReleaseAfter;
        i64 n = 0;
        if (pFront->nEndMark != 0) {
            n = static_cast<i64>(nLimit) - pFront->nOutputFrame;
            if (n < N) {
                if (pFront->nState != EsrEp_EndCandidate && pFront->nState != EsrEp_AudioEnded) n = 0;
            } else {
                n = N;
            }
        }
        if (n >= 1) {
            EsrFrontAccumulateCMN(pFront);
            // During the first utterances the vectors wait until the mean
            // has seen enough of the speech.
            if (pFront->nUttCount < kEsrCMNMaxUtterances) {
                const bool bInSpeechStates = pFront->nState == EsrEp_Speech || pFront->nState == EsrEp_Tentative;
                if (pFront->nCMNFrameCount == 0 || (pFront->nCMNFrameCount <= kCMNWaitFrames && bInSpeechStates)) {
                    if (!bAnalysed && pFront->bEndOfAudio != 0)
                        EsrFrontComputeCMNMean(pFront);
                    else
                        n = 0;
                } else {
                    EsrFrontComputeCMNMean(pFront);
                }
            }
            if (pFront->nFeaturesWritten == 0 && pFront->DISABLEVAD == 0 && n >= 1) *pnEvent = vqMsg_SpeechStart;
        }
        if (n >= 1) {
            for (i64 i = 0; i < n; ++i) {
                EsrFrontWriteFeatures(pFront, pOut + i * kEsrFeatureDim);
                ++pFront->nOutputFrame;
            }
            if (pFront->nState == EsrEp_Tentative) {
                const i32 f = pFront->nScanPos - kContextBefore;
                if (f > pFront->nHistoryFloor)
                    pFront->nHistoryFloor = f < pFront->nOutputFrame ? f : pFront->nOutputFrame;
            } else {
                pFront->nHistoryFloor = pFront->nOutputFrame;
            }
            *pnCount = static_cast<u32>(n);
            return vqErr_Success;
        }

        switch (pFront->nState) {
        case EsrEp_AudioEnded:
            EsrFrontEndUtterance(pFront);
            *pnEvent = vqMsg_SpeechFlushEnd;
            return 1;
        case EsrEp_EndCandidate:
            pFront->nState = EsrEp_Checking;
            *pnEvent = kEsrEvtEndCandidate;
            return 1;
        case EsrEp_Ended:
            EsrFrontEndUtterance(pFront);
            *pnEvent = vqMsg_SpeechEnd;
            return 1;
        default:
            break;
        }
        if (!bAnalysed) {
            if (pFront->bEndOfAudio == 0) return 1;
            if (pFront->DISABLEVAD != 0 || pFront->bInSpeech != 0) {
                if (pFront->nBeginFrame != 0) {
                    pFront->nState = EsrEp_AudioEnded;
                    *pnEvent = vqMsg_SpeechFlushEnd;
                    pFront->nEndMark = F - 4;
                    return 1;
                }
                pFront->nBeginFrame = pFront->nHistoryFloor;
                pFront->nCMNFrameIndex = pFront->nBeginFrame;
                pFront->nOutputFrame = pFront->nBeginFrame;
                pFront->nEndMark = F - 4;
                pFront->nState = EsrEp_AudioEnded;
                return 1;
            }
            *pnEvent = vqMsg_NoSpeechDetected;
            return 1;
        }
    }
}
