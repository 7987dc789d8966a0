/*
 * Sets up, configures and releases the front end's record, and rewinds it between utterances.
 * EsrFrontInit takes the feature scales and shifts from the open model file, allocates the
 * long-lived buffers and ends in EsrFrontReset. The setters store host settings in the same
 * record, with times turned into 10 ms frames. The two spectrum buffers have a shorter life of
 * their own, from EsrFrontInit2 to EsrFrontFreeFFT. EsrFrontUninit releases everything and also
 * serves as the clean-up of a failed EsrFrontInit.
 */
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrfront/esrfront_internal.h"
#include "vqesrkernel/esrobj.h"

#include <cstring>

// The shifts that a feature value uses: static and delta of the cepstra
// (at least 8) and of the energy term (at least 10). The acceleration
// shifts are carried but never used.
static bool shiftUsable(u8 nShift, u32 nBase)
{
    // With kEsrMaxExtraShift at 48, a base of 8 admits shifts 8 to 56 and a base of 10 admits 10
    // to 58.
    return nShift >= nBase && nShift - nBase <= kEsrMaxExtraShift;
}

// Reads the 16 scales and six shifts from the model file's header part.
static u32 readModelHeader(EsrFront* pFront)
{
    UserSystemState* pSys = EsrSys(pFront->pObj);
    UserFile* pFile = pFront->pObj->pModelFile;
    if (pFile == nullptr) {
        vqLog(pSys, "EsrFrontInit: vqModel.vrf is not open!\r\n");
        return vqErr_InvResource;
    }
    u8 buffer[kModelFrontBytes];
    const u8* p = ReadUserFile(pFile, buffer, kModelScalesAt, kModelFrontBytes);
    if (p == nullptr) {
        vqLog(pSys, "EsrFrontInit: vqModel.vrf has no feature scales!\r\n");
        return vqErr_InvResource;
    }
    // The file is in the writer's byte order: the host's own when its
    // order byte says so.
    const bool bLittle = (pFile->nByteOrder == 0xFF) == (pSys->bLittleEndian != 0);
    // For example, order byte 0xFF on a big-endian host compares true with false, so bLittle is
    // false and the scales are read big endian.
    for (u32 i = 0; i < kEsrFeatureDim; ++i)
        pFront->aScales[i] = static_cast<i16>(bLittle ? vqRdU16Le(p + 2 * i) : vqRdU16Be(p + 2 * i));
    // The shifts start 32 bytes into the block, right after the 16 two-byte scales; being single
    // bytes they need no byte-order handling.
    std::memcpy(pFront->aShifts, p + (kModelShiftsAt - kModelScalesAt), sizeof(pFront->aShifts));
    // Smallest shift for each slot, in the file's order; 0 marks the two acceleration shifts,
    // which are not checked.
    static constexpr u32 kBase[6] = {8, 8, 0, 10, 10, 0};
    for (u32 i = 0; i < 6; ++i) {
        if (kBase[i] == 0) continue;
        if (!shiftUsable(pFront->aShifts[i], kBase[i])) {
            vqLog(pSys, "EsrFrontInit: feature shift %d of vqModel.vrf is %d, out of range!\r\n", static_cast<int>(i),
                  static_cast<int>(pFront->aShifts[i]));
            return vqErr_InvResource;
        }
    }
    return vqErr_Success;
}

// One buffer of the set-up; a failure is logged with its line.
static void* allocBuffer(UserSystemState* pSys, u32 nBytes, const char* szFailure)
{
    void* p = vqMalloc(pSys, nBytes);
    if (p == nullptr) vqLog(pSys, szFailure);
    return p;
}

static u32 setFrames(u32* pnFrames, u32 nMilliseconds)
{
    // The lower limit also keeps the 0 test below unambiguous: the smallest accepted time, 1000
    // ms, gives 100 frames, so n can be 0 only when the sum has wrapped. Rounding is to the
    // nearest frame: 1004 ms gives 100, 1005 ms gives 101.
    if (nMilliseconds < kEsrMinTimeoutMs) return vqErr_InvArg;
    const u32 n = (nMilliseconds + 5) / 10;  // wraps to 0 from 0xFFFFFFFB on
    *pnFrames = n == 0 ? 0xFFFFFFFFu : n;
    return vqErr_Success;
}

u32 EsrFrontInit(EsrFront* pFront, EsrObj* pObj)
{
    *pFront = {};
    pFront->pObj = pObj;
    pFront->nEnergyFloor = kEsrEnergyFloor;
    // Until the engine hands over its settings nothing times out.
    pFront->nResponseTimeout = 0xFFFFFFFFu;
    pFront->nSpeechTimeout = 0xFFFFFFFFu;
    u32 rc = readModelHeader(pFront);
    // No buffer has been taken yet, so there is nothing to free here.
    if (rc != vqErr_Success) return rc;

    UserSystemState* pSys = EsrSys(pObj);
    // The allocations form a chain: each is tried only when the one before it succeeded, and the
    // pointers of those not reached stay null from the zeroing above. A buffer added here must
    // join the chain, or its failure will go unnoticed.
    pFront->m_pFrameEnergy = static_cast<i32*>(allocBuffer(
        pSys, (kEsrRingFrames + kEsrSavedEnergies) * 4, "EsrFrontInit: pThis->m_pFrameEnergy is out of memory!\r\n"));
    if (pFront->m_pFrameEnergy != nullptr)
        pFront->m_pFrameCache = static_cast<i32*>(
            allocBuffer(pSys, kEsrFftSize * 4, "EsrFrontInit: pThis->m_pFrameCache is out of memory!\r\n"));
    i32* pBank = nullptr;
    if (pFront->m_pFrameCache != nullptr)
        pBank = static_cast<i32*>(allocBuffer(pSys, (kEsrMelBands + 2) * 4,
                                              "EsrFrontInit: pThis->m_pFilterBank is out of memory!\r\n"));
    if (pBank != nullptr) {
        std::memset(pBank, 0, (kEsrMelBands + 2) * 4);
        // The block holds 26 values, so indices -1 and 24 of m_pFilterBank are its first and last
        // slots. The pointer kept is not the one allocated, and freeing must step back by one.
        pFront->m_pFilterBank = pBank + 1;  // band -1 is a guard
        pFront->m_ppMFCC = static_cast<i32*>(allocBuffer(pSys, kEsrRingFrames * kEsrStatic * 4,
                                                         "EsrFrontInit: pThis->m_ppMFCC is out of memory!\r\n"));
    }
    if (pFront->m_ppMFCC != nullptr)
        pFront->m_ps32CMNMean = static_cast<i32*>(
            allocBuffer(pSys, kEsrStatic * 4, "EsrFrontInit: pThis->m_ps32CMNMean is out of memory!\r\n"));
    if (pFront->m_ps32CMNMean != nullptr)
        pFront->m_ps32CMNHistory = static_cast<i32*>(
            allocBuffer(pSys, kEsrStatic * 4, "EsrFrontInit: pThis->m_ps32CMNHistory is out of memory!\r\n"));
    if (pFront->m_ps32CMNHistory != nullptr)
        pFront->m_ps32CMNMeanSum = static_cast<i32*>(
            allocBuffer(pSys, kEsrStatic * 4, "EsrFrontInit: pThis->m_ps32CMNMeanSum is out of memory!\r\n"));
    if (pFront->m_ps32CMNMeanSum != nullptr)
        pFront->m_ps32HiPassEnergy = static_cast<i32*>(allocBuffer(
            pSys, kEsrSampleEnergies * 4, "EsrFrontInit: pThis->m_ps32HiPassEnergy is out of memory!\r\n"));
    // Testing the last buffer of the chain is enough: it is null if any earlier allocation failed.
    if (pFront->m_ps32HiPassEnergy == nullptr) {
        EsrFrontUninit(pFront);
        return vqErr_OutOfMemory;
    }
    // Everything starts zeroed, the mean and history included, so that a
    // front end used before EsrFrontLoadCMN never reads stale memory.
    std::memset(pFront->m_pFrameEnergy, 0, (kEsrRingFrames + kEsrSavedEnergies) * 4);
    std::memset(pFront->m_pFrameCache, 0, kEsrFftSize * 4);
    std::memset(pFront->m_ppMFCC, 0, kEsrRingFrames * kEsrStatic * 4);
    std::memset(pFront->m_ps32CMNMean, 0, kEsrStatic * 4);
    std::memset(pFront->m_ps32CMNHistory, 0, kEsrStatic * 4);
    std::memset(pFront->m_ps32CMNMeanSum, 0, kEsrStatic * 4);
    std::memset(pFront->m_ps32HiPassEnergy, 0, kEsrSampleEnergies * 4);
    EsrFrontReset(pFront);
    return vqErr_Success;
}

// The buffers must have been freed since the previous call, because the pointers are overwritten
// without a look at their old values. After a failure the caller still has to call
// EsrFrontFreeFFT, as the real buffer may already be held.
u32 EsrFrontInit2(EsrFront* pFront)
{
    UserSystemState* pSys = EsrSys(pFront->pObj);
    pFront->m_pFFTRealOut = static_cast<i16*>(vqMallocFast(pSys, kEsrFftBins * 2));
    if (pFront->m_pFFTRealOut == nullptr) {
        vqLog(pSys, "EsrFrontInit2: pThis->m_pFFTRealOut is out of memory!\r\n");
        return vqErr_OutOfMemory;
    }
    pFront->m_pFFTImageOut = static_cast<i16*>(vqMallocFast(pSys, kEsrFftBins * 2));
    if (pFront->m_pFFTImageOut == nullptr) {
        vqLog(pSys, "EsrFrontInit2: pThis->m_pFFTImageOut is out of memory!\r\n");
        return vqErr_OutOfMemory;
    }
    return vqErr_Success;
}

void EsrFrontFreeFFT(EsrFront* pFront)
{
    UserSystemState* pSys = EsrSys(pFront->pObj);
    vqFree(pSys, pFront->m_pFFTImageOut);
    // Cleared so that a later EsrFrontUninit, which comes through here again, does not free the
    // buffer twice.
    pFront->m_pFFTImageOut = nullptr;
    vqFree(pSys, pFront->m_pFFTRealOut);
    pFront->m_pFFTRealOut = nullptr;
}

void EsrFrontUninit(EsrFront* pFront)
{
    // Without pObj there is no heap to free to; a zeroed record that was never set up ends here.
    if (pFront == nullptr || pFront->pObj == nullptr) return;
    UserSystemState* pSys = EsrSys(pFront->pObj);
    EsrFrontFreeFFT(pFront);
    vqFree(pSys, pFront->m_pFrameEnergy);
    vqFree(pSys, pFront->m_pFrameCache);
    // Steps back over the guard to the address that was allocated. The test comes first because
    // null minus one would no longer be null.
    if (pFront->m_pFilterBank != nullptr) vqFree(pSys, pFront->m_pFilterBank - 1);
    vqFree(pSys, pFront->m_ppMFCC);
    vqFree(pSys, pFront->m_ps32CMNMean);
    vqFree(pSys, pFront->m_ps32CMNHistory);
    vqFree(pSys, pFront->m_ps32CMNMeanSum);
    vqFree(pSys, pFront->m_ps32HiPassEnergy);
    // pObj stays set, so a second call gets past the check at the top and relies on these nulls to
    // free nothing again.
    pFront->m_pFrameEnergy = nullptr;
    pFront->m_pFrameCache = nullptr;
    pFront->m_pFilterBank = nullptr;
    pFront->m_ppMFCC = nullptr;
    pFront->m_ps32CMNMean = nullptr;
    pFront->m_ps32CMNHistory = nullptr;
    pFront->m_ps32CMNMeanSum = nullptr;
    pFront->m_ps32HiPassEnergy = nullptr;
}

u32 EsrFrontSetDisableVAD(EsrFront* pFront, u8 bOn)
{
    if (pFront == nullptr) return vqErr_InvCall;
    pFront->DISABLEVAD = bOn;
    return vqErr_Success;
}

u32 EsrFrontSetEnhanceVAD(EsrFront* pFront, u8 bOn)
{
    if (pFront == nullptr) return vqErr_InvCall;
    pFront->EnhanceVAD = bOn;
    return vqErr_Success;
}

u32 EsrFrontSetResponseTimeout(EsrFront* pFront, u32 nMilliseconds)
{
    if (pFront == nullptr) return vqErr_InvCall;
    return setFrames(&pFront->nResponseTimeout, nMilliseconds);
}

u32 EsrFrontSetSpeechTimeout(EsrFront* pFront, u32 nMilliseconds)
{
    if (pFront == nullptr) return vqErr_InvCall;
    return setFrames(&pFront->nSpeechTimeout, nMilliseconds);
}

u32 EsrFrontSetFrameSkip(EsrFront* pFront, u32 nMilliseconds)
{
    if (pFront == nullptr) return vqErr_InvCall;
    // The milliseconds are kept because the counter is used up while windows are dropped;
    // EsrFrontReset and EsrFrontEndUtterance reload it from them. The division truncates: 95 ms
    // skips 9 windows, and less than 10 ms skips none.
    pFront->nSkipMs = nMilliseconds;
    pFront->nSkipCounter = nMilliseconds / 10;
    return vqErr_Success;
}

// Leaves the buffers, the settings, the cepstral mean and history and nUttCount alone, so what was
// learned from earlier utterances carries over to the next one.
void EsrFrontReset(EsrFront* pFront)
{
    pFront->nState = EsrEp_Listening;
    pFront->nScanPos = 1;
    pFront->nBackground = 0;
    pFront->bEndOfAudio = 0;
    pFront->bInSpeech = 0;
    pFront->nBeginFrame = 0;
    pFront->nEndMark = 0;
    pFront->nOutputFrame = 0;
    pFront->nUttRef = 0;
    pFront->nNoSpeechFrom = 0;
    pFront->nHistoryFloor = 4;
    pFront->nFramesAnalysed = 0;
    pFront->nFramesNoSpeech = 0;
    pFront->nFeaturesWritten = 0;
    pFront->nCMNFrameCount = 0;
    pFront->nSkipCounter = pFront->nSkipMs / 10;
}

void EsrFrontEndUtterance(EsrFront* pFront)
{
    // Set first, since the no-speech count and the scan position below are taken from it: with a
    // history floor of 300, all three become 300. nFramesAnalysed is not touched, so frame numbers
    // run on, unlike after EsrFrontReset.
    pFront->nUttRef = pFront->nHistoryFloor;
    pFront->nNoSpeechFrom = pFront->nUttRef;
    pFront->nBeginFrame = 0;
    pFront->nEndMark = 0;
    pFront->nOutputFrame = 0;
    // nCMNFrameCount is deliberately not cleared with these: EsrEngineRun calls EsrFrontUpdateCMN
    // after this function, and that still needs the finished utterance's count.
    pFront->nFramesNoSpeech = 0;
    pFront->nSkipCounter = pFront->nSkipMs / 10;
    pFront->nState = EsrEp_Listening;
    pFront->nScanPos = pFront->nUttRef;
}
