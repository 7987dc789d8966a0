#include "common/vqmemory.h"
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vquseroswrapper.h"
#include "vqesrkernel/esrengine.h"
#include "vqesrkernel/esrgrammar.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/esrservice.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"

namespace {

constexpr u32 kTrue = 0xFFFFFFFFu;
constexpr u32 kMaxLexChars = 8;  // characters of a lexicon name
constexpr u32 kLogCodeUtf16Text = 1200;

u16 rdU16(const u8* p)
{
    u16 v = 0;
    vqMemCopy(&v, p, 2);
    return v;
}

void wrU16(u8* p, u16 v) { vqMemCopy(p, &v, 2); }

// Units of szText before its terminator, counting at most nMax + 1.
u32 textUnits(const u16* szText, u32 nMax)
{
    u32 n = 0;
    while (n <= nMax && szText[n] != 0) ++n;
    return n;
}

// Whether the stored zero-ended text at p (nUnits units of room) equals szText.
bool sameStoredText(const u8* p, u32 nUnits, const u16* szText, u32 nTextMax)
{
    for (u32 k = 0; k < nUnits; ++k) {
        const u16 c = rdU16(p + 2 * k);
        const u16 t = k < nTextMax ? szText[k] : 0;
        if (c != t) return false;
        if (c == 0) return true;
    }
    return false;
}

// The state a voice-tag result's slot stands for: the low 16 bits of its
// first word's ID.
u16 slotState(const EsrResult* pResult, u32 i) { return static_cast<u16>(pResult->pSlots[i].pItems[0].nID & 0xFFFFu); }

// States of the tag: one per slot, except that a slot repeating the state
// of the slot before it adds nothing. The search may leave a state and
// enter it again where staying would have cost more; the word the tag
// becomes has to pass that state once, not twice.
u32 tagStateCount(const EsrResult* pResult)
{
    u32 n = 0;
    for (u32 i = 0; i < pResult->SlotNum; ++i)
        if (i == 0 || slotState(pResult, i) != slotState(pResult, i - 1)) ++n;
    return n;
}

u32 unitCount(const u16* sz)
{
    u32 n = 0;
    while (sz[n] != 0) ++n;
    return n;
}

void logUnits(UserSystemState* pSys, const u16* sz, u32 nCode) { vqLogData(pSys, sz, 2 * unitCount(sz), nCode, 0); }

void logText(UserSystemState* pSys, const char* szText)
{
    u32 n = 0;
    while (szText[n] != 0) ++n;
    vqLogData(pSys, szText, n, vqLogCode_Text, 0);
}

// The records every recognised voice tag ends with: the names, the outcome
// and the one-blank text.
void logOutcome(UserSystemState* pSys, const u16* szLexName, const u16* szTagName, const char* szOutcome)
{
    logText(pSys, "LexName:");
    logUnits(pSys, szLexName, vqLogCode_Utf16);
    logText(pSys, "Cmd:");
    logUnits(pSys, szTagName, kLogCodeUtf16Text);
    logText(pSys, szOutcome);
    logText(pSys, " ");
}

} // namespace

u32 EsrVoiceTagFileIsSound(const UserSystemState* pSys, const u8* pFile, u32 nSize, u32 nModelType)
{
    if (pFile == nullptr || nSize < kVtHeaderBytes) return 0;
    if (vqRdU32Host(pSys, pFile + kVtTagAt) != EsrSampleRateTag ||
        vqRdU32Host(pSys, pFile + kVtModelTypeAt) != nModelType || vqRdU32Host(pSys, pFile + kVtTotalAt) != nSize)
        return 0;
    const u32 nCount = vqRdU32Host(pSys, pFile + kVtCountAt);
    u32 nAt = kVtHeaderBytes;
    for (u32 i = 0; i < nCount; ++i) {
        if (nSize - nAt < kVtRecStatesAt) return 0;
        const u32 nBytes = EsrVoiceTagBytes(rdU16(pFile + nAt + kVtRecStateCountAt));
        if (nSize - nAt < nBytes) return 0;
        nAt += nBytes;
    }
    return nAt == nSize ? 0xFFFFFFFFu : 0;
}

u32 EsrSessionIsSound(const UserSystemState* pSys, const u8* pSes, u32 nSize, u32 nModelType)
{
    if (pSes == nullptr || nSize < EsrSessionBytes(1)) return 0;
    if (vqRdU32Host(pSys, pSes + kSesTagAt) != EsrSampleRateTag ||
        vqRdU32Host(pSys, pSes + kSesModelTypeAt) != nModelType)
        return 0;
    const u32 nCount = vqRdU32Host(pSys, pSes + kSesNameCountAt);
    const u32 nCapacity = vqRdU32Host(pSys, pSes + kSesNameCapacityAt);
    // A capacity this large cannot describe a record the engine wrote.
    if (nCapacity > 0x00FFFFFFu || nCount > nCapacity) return 0;
    return nSize == EsrSessionBytes(nCapacity) ? 0xFFFFFFFFu : 0;
}

u32 EsrAddVoiceTag(EsrObj* pObj, const u16* szLexName, const EsrResult* pResult, const u16* szTagName)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    if (szLexName == nullptr || pResult == nullptr || szTagName == nullptr) return vqErr_InvArg;
    UserSystemState* pSys = EsrSys(pObj);
    // The record holds a lexicon name of at most 9 units; only valid names
    // (at most 8 characters) name a lexicon the engine can build.
    if (GrmCheckName(szLexName) == 0) return vqErr_InvName;
    // One state per slot, taken from the slot's first item: a slot without
    // items, or more slots than a record counts, cannot be a state sequence.
    if (pResult->SlotNum > 0xFFFFu || (pResult->SlotNum != 0 && pResult->pSlots == nullptr)) return vqErr_InvArg;
    for (u32 i = 0; i < pResult->SlotNum; ++i)
        if (pResult->pSlots[i].nItemNum == 0 || pResult->pSlots[i].pItems == nullptr) return vqErr_InvArg;
    const u32 nStates = tagStateCount(pResult);
    const u32 nRecBytes = EsrVoiceTagBytes(nStates);

    u32 nSize = 0;
    void* pData = nullptr;
    u8* pBuf = nullptr;
    u32 nOld = 0;  // bytes of the kept file, header included
    u32 nCount = 0;
    if (vqLoadData(pSys, kEsrVoiceTagName, vqDataType_UserData, &nSize, &pData) == vqErr_Success &&
        EsrVoiceTagFileIsSound(pSys, static_cast<const u8*>(pData), nSize, pObj->nModelType) != 0) {
        u8* pFile = static_cast<u8*>(pData);
        nCount = vqRdU32Host(pSys, pFile + kVtCountAt);
        nOld = nSize;
        u32 nAt = kVtHeaderBytes;
        for (u32 i = 0; i < nCount; ++i) {
            u8* pRec = pFile + nAt;
            const u32 nBytes = EsrVoiceTagBytes(rdU16(pRec + kVtRecStateCountAt));
            if (sameStoredText(pRec + kVtRecLexNameAt, kVtRecLexNameUnits, szLexName, kVtRecLexNameUnits) &&
                sameStoredText(pRec + kVtRecTagAt, kVtRecTagUnits, szTagName, kVtRecTagUnits - 1)) {
                vqMemMove(pRec, pRec + nBytes, nOld - nAt - nBytes);
                nOld -= nBytes;
                --nCount;
                break;
            }
            nAt += nBytes;
        }
        pBuf = static_cast<u8*>(vqMalloc(pSys, nOld + nRecBytes));
        if (pBuf == nullptr) {
            vqFree(pSys, pData);
            vqLog(pSys, "EsrAddVoiceTag: pBuf is out of memory!\r\n");
            return vqErr_OutOfMemory;
        }
        vqMemCopy(pBuf, pFile, nOld);
        vqFree(pSys, pData);
    } else {
        // No file, or one of another kind: a new file replaces it.
        vqFree(pSys, pData);
        nOld = kVtHeaderBytes;
        pBuf = static_cast<u8*>(vqMalloc(pSys, nOld + nRecBytes));
        if (pBuf == nullptr) {
            vqLog(pSys, "EsrAddVoiceTag: pBuf is out of memory!\r\n");
            return vqErr_OutOfMemory;
        }
        vqWrU32Host(pSys, pBuf + kVtTagAt, EsrSampleRateTag);
        vqWrU32Host(pSys, pBuf + kVtModelTypeAt, pObj->nModelType);
    }
    const u32 nTotal = nOld + nRecBytes;
    vqWrU32Host(pSys, pBuf + kVtCountAt, nCount + 1);
    vqWrU32Host(pSys, pBuf + kVtTotalAt, nTotal);

    u8* pRec = pBuf + nOld;
    vqMemZero(pRec, nRecBytes);
    const u32 nLexUnits = textUnits(szLexName, kVtRecLexNameUnits - 1);
    for (u32 k = 0; k < nLexUnits; ++k) wrU16(pRec + kVtRecLexNameAt + 2 * k, szLexName[k]);
    const u32 nTagUnits = textUnits(szTagName, kVtRecTagUnits - 1);
    const u32 nTagKept = nTagUnits < kVtRecTagUnits - 1 ? nTagUnits : kVtRecTagUnits - 1;
    for (u32 k = 0; k < nTagKept; ++k) wrU16(pRec + kVtRecTagAt + 2 * k, szTagName[k]);
    wrU16(pRec + kVtRecStateCountAt, static_cast<u16>(nStates));
    u32 nPut = 0;
    for (u32 i = 0; i < pResult->SlotNum; ++i)
        if (i == 0 || slotState(pResult, i) != slotState(pResult, i - 1))
            wrU16(pRec + kVtRecStatesAt + 2 * nPut++, slotState(pResult, i));

    rc = vqSaveData(pSys, kEsrVoiceTagName, vqDataType_UserData, pBuf, nTotal) != 0 ? vqErr_Success
                                                                                   : vqErr_CanNotSaveFile;
    if (rc != vqErr_Success) vqLog(pSys, "EsrAddVoiceTag: vqSaveData failed!\r\n");
    vqFree(pSys, pBuf);
    return rc;
}

u32 EsrSaveLexChangeToSession(EsrObj* pObj, const u16* szLexName)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    if (szLexName == nullptr) return vqErr_InvArg;
    // A name goes into a slot of 8 characters and a terminator.
    if (GrmCheckName(szLexName) == 0) return vqErr_InvName;
    if (pObj->lpSession == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pObj);

    u32 nSize = 0;
    void* pData = nullptr;
    if (vqLoadData(pSys, szLexName, vqDataType_Built, &nSize, &pData) != vqErr_Success) return vqErr_Success;
    // Only a stored lexicon (first word 0) can carry voice tags; a grammar
    // of that name is left alone.
    const bool bLexicon = nSize >= 4 && vqRdU32Host(pSys, static_cast<const u8*>(pData)) == 0;
    vqFree(pSys, pData);
    if (!bLexicon) return vqErr_Success;

    u8* pSes = pObj->lpSession;
    const u32 nCount = vqRdU32Host(pSys, pSes + kSesNameCountAt);
    const u32 nCapacity = vqRdU32Host(pSys, pSes + kSesNameCapacityAt);
    for (u32 i = 0; i < nCount; ++i)
        if (sameStoredText(pSes + kSesNamesAt + kSesNameBytes * i, kSesNameUnits, szLexName, kSesNameUnits))
            return vqErr_Success;
    if (nCount >= nCapacity) {
        u8* pGrown = static_cast<u8*>(vqRealloc(pSys, pSes, EsrSessionBytes(nCapacity + 1)));
        if (pGrown == nullptr) {
            vqLog(pSys, "EsrSaveLexChangeToSession: pEsrObj->lpSession is out of memory!\r\n");
            return vqErr_OutOfMemory;
        }
        pSes = pGrown;
        pObj->lpSession = pSes;
        vqWrU32Host(pSys, pSes + kSesNameCapacityAt, nCapacity + 1);
    }
    u8* pName = pSes + kSesNamesAt + kSesNameBytes * nCount;
    vqMemZero(pName, kSesNameBytes);
    const u32 nUnits = textUnits(szLexName, kSesNameUnits - 1);
    for (u32 k = 0; k < nUnits; ++k) wrU16(pName + 2 * k, szLexName[k]);
    vqWrU32Host(pSys, pSes + kSesNameCountAt, nCount + 1);
    return vqErr_Success;
}

u32 EsrMakeVoicetag(EsrObj* pObj, const u16* szLexName, const u16* szTagName, const i16* pSamples, u32 nSamples)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    if (pObj->nModelType == EsrModel_PE) {
        vqLog(pSys, "EsrMakeVoicetag: Use PE resoure, can't make voicetag!\n\r\n");
        return vqErr_Failed;
    }
    if (szLexName == nullptr || szTagName == nullptr || pSamples == nullptr) {
        vqLog(pSys, "EsrMakeVoicetag: exist param is null!\n\r\n");
        return vqErr_InvArg;
    }
    // An append call that runs the recogniser in another thread uses the same
    // recogniser, ring and result: refused like a loop or a step.
    vqLock(pSys);
    const bool bBusy = EsrGetFlag(pObj->bRunSerive) != 0 || EsrGetFlag(pObj->bStepMode) != 0 ||
                       EsrGetFlag(pObj->nStepDepth) != 0 || EsrGetFlag(pObj->bAppendRuns) != 0;
    vqUnlock(pSys);
    if (bBusy) {
        vqLog(pSys, "EsrMakeVoicetag: failed! EsrRunSerive or EsrRunSeriveStep is running!\r\n");
        return vqErr_InvCall;
    }
    const u32 nLexUnits = unitCount(szLexName);
    if (nLexUnits == 0 || nLexUnits > kMaxLexChars) {
        logUnits(pSys, szLexName, vqLogCode_Utf16);
        vqLog(pSys, "EsrMakeVoicetag: lpLexName is blank string or more than %d char!\n\r\n",
              static_cast<int>(kMaxLexChars));
        return vqErr_InvName;
    }
    if (szTagName[0] == 0) {
        vqLog(pSys, "EsrMakeVoicetag: lpVTName is blank string !\n\r\n");
        return vqErr_InvArg;
    }
    if (GrmCheckName(szLexName) == 0) {
        logUnits(pSys, szLexName, vqLogCode_Utf16);
        vqLog(pSys, "EsrMakeVoicetag: lpLexName isn't valid!\r\n");
        return vqErr_InvName;
    }

    // Recognise the recording against the voice-tag grammar, in this thread.
    EsrReleaseCodePages(pObj);
    EsrSetFlag(pObj->bLoadGrammar, kTrue);
    pObj->bVoiceTagMode = kTrue;
    pObj->nDiscardSamples = static_cast<i32>(pObj->AudioDiscard);
    vqMemZero(pObj->szRequestedGrammar, sizeof(pObj->szRequestedGrammar));
    vqMemCopy(pObj->szRequestedGrammar, kEsrVoiceTagGrammarName, sizeof(kEsrVoiceTagGrammarName));
    EsrUseSamples(pObj, pSamples, nSamples);
    EsrSetFlag(pObj->bStarted, kTrue);
    pObj->nResultNum = 0;
    pObj->pResult = nullptr;
    if (pObj->pEsrEngine != nullptr) EsrFrontReset(&pObj->pEsrEngine->tFront);
    EsrSetFlag(pObj->bFlush, kTrue);
    // A step that fails releases the recogniser itself.
    while (EsrGetFlag(pObj->bStarted) != 0) {
        rc = EsrServiceStep(pObj);
        if (rc > 1) break;
    }
    if (rc == 1) rc = vqErr_Success;
    EsrUseSamples(pObj, nullptr, 0);

    if (rc == vqErr_Success && pObj->nResultNum != 0) {
        rc = EsrAddVoiceTag(pObj, szLexName, &pObj->pResult[0], szTagName);
        if (rc != vqErr_Success) {
            vqLog(pSys, "EsrMakeVoicetag: failed. EsrAddVoiceTag error!\r\n");
        } else {
            rc = EsrSaveLexChangeToSession(pObj, szLexName);
            if (rc != vqErr_Success) vqLog(pSys, "EsrMakeVoicetag: failed. EsrSaveVTChangeToSession error!\r\n");
        }
        if (rc == vqErr_Success) {
            logOutcome(pSys, szLexName, szTagName, "EsrMakeVoicetag:Success!");
            return vqErr_Success;
        }
    } else if (rc == vqErr_Success) {
        // Nothing was recognised: files and session stay as they were.
        rc = vqErr_Failed;
    }
    logOutcome(pSys, szLexName, szTagName, "EsrMakeVoicetag:Failed!");
    return rc;
}
