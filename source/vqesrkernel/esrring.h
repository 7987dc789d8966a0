#pragma once
// The engine object's audio ring: the host hands in 8 kHz 16-bit samples
// (EsrRingWrite, from any thread), the speech front end takes them out as
// windows of 200 contiguous samples every 80 (EsrFetchAudioFrame, on the
// thread that runs the recogniser). Instead of the ring, a caller's whole
// buffer can be read in place (EsrUseSamples).
//
// Ring layout: pAudioBuffer holds nRingSize samples and 199 spare ones
// behind them. Unread samples run from nReadPos to nWritePos, wrapping; one
// slot always stays free, so at most nRingSize - 1 samples are buffered. A
// window that crosses the ring's end is made contiguous by copying its
// wrapped part from the ring's start into the spare area; nRingEnd marks
// how far valid samples reach into it.
//
// Threads: the read and write indices, the discard count and the copies
// that depend on them change only under the host lock (vqLock, which must
// be re-entrant), so a host whose lock is a real mutex gets a race-free
// ring. A window handed out stays valid only until the next write; the
// front end copies it under the lock before analysing it.

#include "common/vqtypes.h"

struct EsrObj;

inline constexpr u32 kEsrRingSpare = 199;    // spare samples behind the ring
inline constexpr u32 kEsrFrameSamples = 200; // one window
inline constexpr u32 kEsrFrameAdvance = 80;  // its hop

// Allocates the ring of pObj->nAudioBufSamples samples (plus the spare area)
// and empties it. Results: 0; vqErr_InvArg for a size too small for one window
// or too large for 32-bit indices; vqErr_OutOfMemory without memory, logged as
// "EsrStart: failed. lpEsrObj->pAudioBuffer is out of memory, need %d bytes!".
// A ring the object had is freed first.
[[nodiscard]] u32 EsrRingCreate(EsrObj* pObj);

// Reads the caller's nCount samples pSamples (In; they must outlive the
// recognition) in place of the ring: read index 0, write index nCount,
// nothing wraps. A null pointer goes back to the ring (indices 0).
void EsrUseSamples(EsrObj* pObj, const i16* pSamples, u32 nCount);

// Appends nCount samples (In) to the ring. One sample is stored at once, or
// refused with vqErr_BufferFull when the ring is full. A block is refused
// whole with vqErr_BufferFull when it would not fit (at most nRingSize - 1
// samples are buffered); otherwise it is counted in nAppendedSamples and,
// while recognition is started, copied in (split at the ring's end). Results:
// 0; vqErr_BufferFull; vqErr_InvArg for null samples; vqErr_InvCall for an
// object without a ring.
[[nodiscard]] u32 EsrRingWrite(EsrObj* pObj, const i16* pSamples, u32 nCount);

// The next window: a pointer to 200 contiguous samples, after which the
// read index moves on by 80. The first nDiscardSamples samples of a
// recognition are skipped. Null when fewer than 200 samples are there;
// *pbEnd (Out) is then bFlush (the host has ended the audio), otherwise 0.
[[nodiscard]] const i16* EsrFetchAudioFrame(EsrObj* pObj, u32* pbEnd);
