/*
 * Moves samples from the host to the recogniser through a circular buffer, or lets the recogniser
 * walk over one flat buffer of the caller. EsrRingCreate must succeed before EsrRingWrite accepts
 * anything. Writes advance only the write index and EsrFetchAudioFrame only the read index, so
 * equal indices mean empty. EsrUseSamples switches the source through pExtSamples and restarts
 * both indices. Discarding, wrapping and the end of the audio are all settled inside the fetch.
 */
#include "vqesrkernel/esrring.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrobj.h"

#include <cstring>

// Largest ring whose byte size and indices stay within 31 bits.
static constexpr u32 kRingMaxSamples = (0x7FFFFFFFu - 2 * kEsrRingSpare) / 2;

u32 EsrRingCreate(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    const u32 nSamples = pObj->nAudioBufSamples;
    // With one slot kept free, a ring of 200 samples could buffer only 199 and never yield a
    // window. The test comes before the free, so a refused size leaves the old ring as it was.
    if (nSamples <= kEsrFrameSamples || nSamples > kRingMaxSamples) return vqErr_InvArg;
    vqFree(pSys, pObj->pAudioBuffer);
    const u32 nBytes = nSamples * 2 + 2 * kEsrRingSpare;
    pObj->pAudioBuffer = static_cast<i16*>(vqMalloc(pSys, nBytes));
    if (pObj->pAudioBuffer == nullptr) {
        vqLog(pSys, "EsrStart: failed. lpEsrObj->pAudioBuffer is out of memory, need %d bytes!\r\n",
              static_cast<int>(nBytes));
        return vqErr_OutOfMemory;
    }
    vqLock(pSys);
    pObj->nRingSize = static_cast<i32>(nSamples);
    pObj->nRingEnd = pObj->nRingSize;
    pObj->nReadPos = 0;
    pObj->nWritePos = 0;
    vqUnlock(pSys);
    return vqErr_Success;
}

void EsrUseSamples(EsrObj* pObj, const i16* pSamples, u32 nCount)
{
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    pObj->pExtSamples = pSamples;
    pObj->nReadPos = 0;
    // Indices are 32-bit signed; a buffer beyond them is read up to there.
    pObj->nWritePos = pSamples == nullptr ? 0 : static_cast<i32>(nCount > 0x7FFFFFFFu ? 0x7FFFFFFFu : nCount);
    vqUnlock(pSys);
}

u32 EsrRingWrite(EsrObj* pObj, const i16* pSamples, u32 nCount)
{
    if (pSamples == nullptr) return vqErr_InvArg;
    if (pObj->pAudioBuffer == nullptr || pObj->nRingSize <= 0) return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pObj);
    const i32 nSize = pObj->nRingSize;
    vqLock(pSys);
    if (nCount == 1) {
        const i32 w = pObj->nWritePos;
        const i32 next = w + 1 >= nSize ? 0 : w + 1;
        // Equal indices mean empty, so a write that would make them equal has to be refused.
        if (next == pObj->nReadPos) {  // full: the sample is not kept
            vqUnlock(pSys);
            return vqErr_BufferFull;
        }
        pObj->pAudioBuffer[w] = pSamples[0];
        pObj->nWritePos = next;
        vqUnlock(pSys);
        return vqErr_Success;
    }
    i64 nBuffered = static_cast<i64>(pObj->nWritePos) - pObj->nReadPos;
    if (nBuffered < 0) nBuffered += nSize;
    if (nBuffered + nCount > nSize - 1) {
        vqUnlock(pSys);
        return vqErr_BufferFull;
    }
    pObj->nAppendedSamples += nCount;
    if (EsrGetFlag(pObj->bStarted) != 0) {
        const i32 w = pObj->nWritePos;
        // In a ring of 1000 with w = 950, a block of 100 puts 50 samples at the end and 50 at the
        // start, and the write index becomes 50.
        const u32 nFirst = static_cast<u32>(nSize - w) < nCount ? static_cast<u32>(nSize - w) : nCount;
        std::memcpy(pObj->pAudioBuffer + w, pSamples, nFirst * sizeof(i16));
        std::memcpy(pObj->pAudioBuffer, pSamples + nFirst, (nCount - nFirst) * sizeof(i16));
        const i64 next = static_cast<i64>(w) + nCount;
        pObj->nWritePos = static_cast<i32>(next >= nSize ? next - nSize : next);
    }
    vqUnlock(pSys);
    return vqErr_Success;
}

const i16* EsrFetchAudioFrame(EsrObj* pObj, u32* pbEnd)
{
    UserSystemState* pSys = EsrSys(pObj);
    *pbEnd = 0;
    vqLock(pSys);
    const bool bExt = pObj->pExtSamples != nullptr;
    const i32 nSize = pObj->nRingSize;
    i32 nRead = pObj->nReadPos;
    i64 nAvail = static_cast<i64>(pObj->nWritePos) - nRead;
    if (!bExt) {
        if (nAvail < 0)
            nAvail += nSize;
        else
            pObj->nRingEnd = nSize;
    }
    if (pObj->nDiscardSamples > 0 && nAvail > 0) {
        // A discard may take several calls: with 300 to skip and 120 buffered, 120 go now and 180
        // stay in the count.
        const i32 k = nAvail < pObj->nDiscardSamples ? static_cast<i32>(nAvail) : pObj->nDiscardSamples;
        nRead += k;
        if (!bExt && nRead >= nSize) {
            nRead -= nSize;
            pObj->nRingEnd = nSize;
        }
        nAvail -= k;
        pObj->nDiscardSamples -= k;
        pObj->nReadPos = nRead;
    }
    if (nAvail < static_cast<i64>(kEsrFrameSamples)) {
        *pbEnd = EsrGetFlag(pObj->bFlush);
        vqUnlock(pSys);
        return nullptr;
    }
    if (bExt) {
        const i16* pWindow = pObj->pExtSamples + nRead;
        pObj->nReadPos = nRead + static_cast<i32>(kEsrFrameAdvance);
        vqUnlock(pSys);
        return pWindow;
    }
    // The wrap is decided from the read index after any discard, so that
    // the copy covers exactly the window handed out.
    const i32 nWindowEnd = nRead + static_cast<i32>(kEsrFrameSamples);
    // Ring of 1000, read index 850: the window ends at 1050, so samples 0 to 49 are copied behind
    // the end. The next window, 930 to 1130, copies only samples 50 to 129, because nRingEnd
    // remembers the first part. The read index stays below nRingSize, so a window needs at most
    // 199 spare samples.
    if (nWindowEnd > nSize && nWindowEnd > pObj->nRingEnd) {
        const i32 nFrom = pObj->nRingEnd - nSize;
        std::memcpy(pObj->pAudioBuffer + pObj->nRingEnd, pObj->pAudioBuffer + nFrom,
                    static_cast<size_t>(nWindowEnd - pObj->nRingEnd) * sizeof(i16));
        pObj->nRingEnd = nWindowEnd;
    }
    const i16* pWindow = pObj->pAudioBuffer + nRead;
    nRead += static_cast<i32>(kEsrFrameAdvance);
    // Once the read index wraps, the spare copies belong to a finished lap; resetting nRingEnd
    // forces fresh copies at the next crossing.
    if (nRead >= nSize) {
        nRead -= nSize;
        pObj->nRingEnd = nSize;
    }
    pObj->nReadPos = nRead;
    vqUnlock(pSys);
    return pWindow;
}
