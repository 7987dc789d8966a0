#pragma once
// The recogniser's speech front end. It pulls 8 kHz 16-bit audio from the
// engine object's ring (vqesrkernel/esrring.h) in windows of 200 samples
// every 80, analyses each window into a frame energy and fixed-point mel
// cepstra, finds the speech in the frame energies, subtracts a running
// cepstral mean and writes one 16-value feature vector per 10 ms frame for
// the search. Its events (speech start and end, no speech, time-outs)
// become host messages in the recogniser's glue.
//
// Frame indices count analysed frames from the last reset. Energies and
// cepstra live in rings of 128 frames, so the front end never analyses
// more than 124 frames beyond the oldest frame it still needs (the history
// floor). Cepstra are natural logarithms in Q22.
//
// Everything is integer arithmetic on 16- and 32-bit values; products that
// can pass 32 bits are formed in 64. Nothing wraps: frame values, FFT stage
// results, band sums, cepstra, energies and thresholds saturate to the range
// of the slot they are stored in, so any input (full-scale square waves, DC
// with spikes) gives defined results.

#include "common/vqtypes.h"

#include <type_traits>

struct EsrObj;

// ---- Constants.

inline constexpr u32 kEsrWindowSamples = 200;  // one analysis window (25 ms)
inline constexpr u32 kEsrHopSamples = 80;      // window advance (10 ms)
inline constexpr u32 kEsrFftSize = 256;
inline constexpr u32 kEsrFftBins = 129;        // bins 0 to 128 of the real spectrum
inline constexpr u32 kEsrMelBands = 24;
inline constexpr u32 kEsrCepstra = 7;          // c1 to c7
inline constexpr u32 kEsrStatic = 8;           // c1 to c7 and the energy term
inline constexpr u32 kEsrFeatureDim = 16;      // statics, then their deltas
inline constexpr u32 kEsrRingFrames = 128;     // frames held in the energy and cepstra rings
inline constexpr u32 kEsrLookAhead = 124;      // frames analysed beyond the history floor at most
inline constexpr u32 kEsrSavedEnergies = 20;   // energies saved at a tentative begin
inline constexpr u32 kEsrSampleEnergies = 200; // ring of per-sample energies

inline constexpr i32 kEsrEnergyFloor = 3000000;
inline constexpr i32 kEsrLn2Q22 = 2907270;       // ln 2 in Q22
inline constexpr i32 kEsrEnhanceMinEnergy = 391; // frame energy floor with EnhanceVAD

// The front end's own events besides the host's speech messages
// (vqMsg_SpeechStart ... vqMsg_SpeechTimeout, common/vquseros.h). Neither
// reaches the host.
inline constexpr u32 kEsrEvtSpeechRestart = 0x80000401u; // speech restarts: start the search again
inline constexpr u32 kEsrEvtEndCandidate = 0x80010402u;  // the speech seems to have ended: ask the search

// Endpoint states.
enum EsrEndpointState : u8 {
    EsrEp_Listening = 0,   // no background estimate yet
    EsrEp_Background = 1,  // background known, no speech
    EsrEp_Speech = 2,
    EsrEp_Tentative = 3,   // tentative begin; 20 energies saved for a later check
    EsrEp_EndCandidate = 4,
    EsrEp_Checking = 5,    // the end candidate is being checked with the search
    EsrEp_Ended = 6,       // end confirmed
    EsrEp_AudioEnded = 7,  // audio ended inside speech, or with detection off
};

// Where the feature scales and shifts lie in the payload of "vqModel.vrf".
inline constexpr u32 kModelScalesAt = 74;   // 16 i16 scales: 8 static, 8 delta
inline constexpr u32 kModelShiftsAt = 106;  // 6 u8: cepstra static, delta, accel; energy the same
inline constexpr u32 kModelFrontBytes = 38;
static_assert(kModelScalesAt + 2 * kEsrFeatureDim == kModelShiftsAt);
static_assert(kModelShiftsAt + 6 == kModelScalesAt + kModelFrontBytes);
// A feature value is a 64-bit product shifted right by 15, then by
// (shift - 8) for cepstra and by (shift - 10) for the energy term; the two
// shifts together stay within the 63 bits below the sign.
inline constexpr u32 kEsrMaxExtraShift = 63 - 15;

// Called when the endpoint detector discards a burst too short to be
// speech: the search drops what it heard. pUser is the record's pSearch.
using EsrSearchResetFunc = void (*)(void* pUser);

// ---- The record. It lies inside the recogniser, which lives in host
// memory; every buffer behind it comes from the engine heap.
struct EsrFront {
    EsrObj* pObj;                     // the engine object: log, memory, audio ring, model file
    EsrSearchResetFunc lpfnSearchReset; // resets the search on a discarded burst, or null
    void* pSearch;                    // passed to lpfnSearchReset
    u8 nState;                        // EsrEndpointState
    u8 bEndOfAudio;                   // the audio source reported that no more audio will come
    i32 nEnergyFloor;                 // 3,000,000
    i32 nBackground;                  // estimated noise energy of the utterance
    i32 nBeginThresh;                 // energy thresholds of the endpoint detector
    i32 nEndThresh;
    i32 nPeakEnergy;                  // largest frame energy of the current speech
    u8 DISABLEVAD;                    // endpoint detection off
    u8 EnhanceVAD;                    // high-pass filtered energies
    i32* m_pFrameEnergy;              // [148]: ring of 128 (frame f at f mod 128), then 20 saved
    i32* m_ps32HiPassEnergy;          // [200]: ring of per-sample energies
    i32 nSampleRingIndex;             // next slot of that ring
    i64 nSampleRingSum;               // sum of that ring, kept as slots change
    i32 aFilterState[3];              // EnhanceVAD filter state s1, s2, s3
    i32 nScanPos;                     // frame where the detector looks next for a begin
    i32 nEndScanPos;                  // frame where it looks next for an end
    u8 bInSpeech;                     // a speech begin was found
    i32 nBeginFrame;                  // first frame of speech, 0 none
    i32 nEndMark;                     // frame up to which speech is known to last, 0 none
    i32 nOutputFrame;                 // next frame whose features are written
    u32 nFeaturesWritten;             // vectors written in this utterance
    i32 nUttRef;                      // frame where the utterance's listening started
    i32 nNoSpeechFrom;                // frame from which frames without speech are counted
    i32 nHistoryFloor;                // oldest frame still needed
    i32 nFramesAnalysed;              // frames whose cepstra exist
    i32* m_ppMFCC;                    // [128][8]: cepstra ring, c1..c7 and the energy term, Q22
    i32* m_pFilterBank;               // bands 0..23, Q22 logs; indices -1 and 24 exist as guards
    i32* m_pFrameCache;               // [256]: the analysis frame, 200 values then 56 zeros
    i16* m_pFFTRealOut;               // [129] spectrum, only while a step analyses frames
    i16* m_pFFTImageOut;              // [129]
    i32* m_ps32CMNMean;               // [8] mean subtracted from the statics, Q22
    i32* m_ps32CMNHistory;            // [8] mean of earlier utterances, Q22
    i32* m_ps32CMNMeanSum;            // [8] sums of (c - history) >> 9 of this utterance
    i32 nCMNFrameIndex;               // next cepstra frame to accumulate
    u32 nCMNFrameCount;               // frames accumulated in this utterance
    u32 nUttCount;                    // utterances of more than 50 frames in the history
    u32 nFramesNoSpeech;              // frames without speech (response time-out)
    u32 nSpeechTimeout;               // frames; 0xFFFFFFFF never
    u32 nResponseTimeout;             // frames; 0xFFFFFFFF never
    i16 aScales[kEsrFeatureDim];      // feature scales from the model, Q15
    u8 aShifts[6];                    // cepstra static, delta, accel; energy static, delta, accel
    u32 nSkipCounter;                 // windows still to drop at the start
    u32 nSkipMs;                      // frame skip in milliseconds
};
static_assert(std::is_trivially_copyable_v<EsrFront>);

// ---- Set-up and release.

// Sets up pFront (Out) for the engine object pObj: zeroes the record, reads
// the 16 feature scales and six shifts from the model file the object holds
// open (pObj->pModelFile, payload bytes 74 to 111, in the file's byte order)
// and allocates the buffers from the engine heap. The mean and history start
// at zero (EsrFrontLoadCMN replaces them). Results: 0; vqErr_InvResource when
// there is no model file, its payload is too short, or a static or delta shift
// is below 8 (cepstra) or 10 (energy) or larger than a 64-bit shift allows
// (logged); vqErr_OutOfMemory when a buffer cannot be allocated, with the
// buffer's "EsrFrontInit: pThis->... is out of memory!" line. On a failure
// everything taken is given back.
[[nodiscard]] u32 EsrFrontInit(EsrFront* pFront, EsrObj* pObj);

// Allocates the two spectrum buffers (258 bytes each) from fast memory.
// 0, or 7 with "EsrFrontInit2: pThis->m_pFFTRealOut is out of memory!" or
// the same for m_pFFTImageOut (what was allocated stays for
// EsrFrontFreeFFT).
[[nodiscard]] u32 EsrFrontInit2(EsrFront* pFront);

// Frees the imaginary, then the real spectrum buffer; both become null.
void EsrFrontFreeFFT(EsrFront* pFront);

// Frees every buffer; accepts a null, zeroed or half-built record.
void EsrFrontUninit(EsrFront* pFront);

// ---- Settings (set once when the recogniser is made).

// vqErr_InvCall for a null front, else stores the flag and returns 0.
[[nodiscard]] u32 EsrFrontSetDisableVAD(EsrFront* pFront, u8 bOn);
[[nodiscard]] u32 EsrFrontSetEnhanceVAD(EsrFront* pFront, u8 bOn);

// The shortest response or speech time-out the front end takes.
inline constexpr u32 kEsrMinTimeoutMs = 1000;

// vqErr_InvCall for a null front; vqErr_InvArg below kEsrMinTimeoutMs (nothing stored);
// else stores (ms + 5) / 10 frames, where the values from 0xFFFFFFFB on (whose
// sum wraps) mean "never" (0xFFFFFFFF); 0.
[[nodiscard]] u32 EsrFrontSetResponseTimeout(EsrFront* pFront, u32 nMilliseconds);
[[nodiscard]] u32 EsrFrontSetSpeechTimeout(EsrFront* pFront, u32 nMilliseconds);

// vqErr_InvCall for a null front; else stores the milliseconds, sets the skip
// counter to ms / 10 and returns 0.
[[nodiscard]] u32 EsrFrontSetFrameSkip(EsrFront* pFront, u32 nMilliseconds);

// ---- Utterances.

// Makes the front end ready for a new utterance (frame numbering restarts).
void EsrFrontReset(EsrFront* pFront);

// Closes an utterance after its end; the next one is scanned from the
// history floor on.
void EsrFrontEndUtterance(EsrFront* pFront);

// One step: fetches and analyses windows, runs the endpoint detector and
// writes up to *pnCount vectors of 16 values into pOut (Out). *pnCount is
// In: the most vectors wanted (at least 1); Out: the vectors written.
// *pnEvent (Out) is 0 or one event. Results: 0 with vectors written (an
// event may come with them); 1 with no vector: an event, or more audio is
// needed; vqErr_OutOfMemory when the spectrum buffers cannot be allocated.
[[nodiscard]] u32 EsrFrontFrameStep(EsrFront* pFront, i16* pOut, u32* pnCount, u32* pnEvent);

// One pass of the endpoint detector over the frames analysed so far.
void EsrFrontEndpoint(EsrFront* pFront);

// Looks for a speech begin at energy level nEnergy from frame nStart on:
// 0xFFFFFFFF (as i32 -1) when one was found and the speech opened, else 0.
[[nodiscard]] i32 EsrFrontDetectBegin(EsrFront* pFront, i32 nEnergy, i32 nStart);

// -1 when more than nRun consecutive frame energies above nThresh lie
// within nWindow frames from *pnPos (In/Out; it then becomes the run's
// first frame), else 0.
[[nodiscard]] i32 EsrFrontFindRun(EsrFront* pFront, i32 nThresh, u32 nRun, u32 nWindow, i32* pnPos);

// ---- Analysis and features.

// Analyses the next frame from pWindow (In, 200 samples, the last 80 new)
// into the energy and cepstra rings. Needs the spectrum buffers.
void EsrFrontAnalyseFrame(EsrFront* pFront, const i16* pWindow);

// Writes the features of the output frame into pOut (Out, 16 values) and
// counts the vector.
void EsrFrontWriteFeatures(EsrFront* pFront, i16* pOut);

// ln((x + 1) 2^-e) in Q22; x + 1 saturates at 0xFFFFFFFF.
[[nodiscard]] i32 EsrLnQ22(u32 x, i8 e);

// The rest of the 128-point FFT over the packed spectrum pRe, pIm (In/Out,
// 129 values each), the real-spectrum split and the 24 mel band logarithms
// into pBands (Out, addressed from -1 to 24), corrected by the exponent
// nExp of the block scaling.
void EsrFFTMel(i16* pRe, i16* pIm, i32* pBands, i32 nExp);

// c1 to c7 of pBands (In, 24 Q22 logs) into pCep (Out, [0..6], Q22).
void EsrCepstrum(const i32* pBands, i32* pCep);

// sqrt(x + 1) * 2^14; x + 1 saturates at 0xFFFFFFFF.
[[nodiscard]] i32 EsrSqrtQ15(u32 x);

// ---- Cepstral mean normalisation.

// Number of values of the state record a session keeps.
inline constexpr u32 kEsrCMNStateWords = 10;
inline constexpr u32 kEsrCMNUpdateMinFrames = 50;  // shorter utterances leave the history alone
inline constexpr u32 kEsrCMNMaxUtterances = 40;    // from here on the mean is the history

// Mean and history from pState[0..7] (In), the utterance count from
// pState[9]; the energy floor stays 3,000,000.
void EsrFrontLoadCMN(EsrFront* pFront, const u32* pState);

// pState (Out, 10 values): history, 3,000,000, utterance count.
void EsrFrontSaveCMN(const EsrFront* pFront, u32* pState);

// Adds the cepstra of the frames up to the current limit to the sums.
void EsrFrontAccumulateCMN(EsrFront* pFront);

// Recomputes the mean from the sums and the history.
void EsrFrontComputeCMNMean(EsrFront* pFront);

// Takes the finished utterance into the history when it had more than 50
// frames; clears the sums.
void EsrFrontUpdateCMN(EsrFront* pFront);
