#include "vqesrkernel/esrobj.h"

#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqres.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"

// The settings every new object starts with.
static void setDefaults(EsrObj* pObj)
{
    pObj->nMagic = EsrObjMagic;
    pObj->nAudioBufSamples = kEsrDefAudioBufSamples;
    pObj->Sensitivity = kEsrDefSensitivity;
    pObj->AudioDiscard = kEsrDefAudioDiscard;
    pObj->ResponseTimeout = kEsrDefResponseTimeout;
    pObj->SpeechTimeout = kEsrDefSpeechTimeout;
    pObj->SpeechNotify = kEsrDefSpeechNotify;
    pObj->DISABLEVAD = kEsrDefDisableVad;
    pObj->EnhanceVAD = kEsrDefEnhanceVad;
}

// The recogniser and the code-page decoders are made only by the
// recognition and conversion calls, which this engine does not offer; on
// every object their fields stay null, and a non-null one is reported as a
// broken invariant (it could not be released properly here).
static void releaseRecogniser(EsrObj* pObj)
{
    (void)VQ_CHECK(EsrSys(pObj), pObj->pEsrEngine == nullptr && pObj->pResult == nullptr,
                   "no recogniser is left to release");
}

// Saves the session record as "vqEsrSes" with its capacity cut to its name
// count, and frees it. A record whose count exceeds its capacity is damaged:
// it is freed without being saved, so the next start gets a fresh one. The
// result of the save is of no consequence to the teardown.
static void saveSession(EsrObj* pObj)
{
    u8* pSes = pObj->lpSession;
    if (pSes == nullptr) return;
    UserSystemState* pSys = EsrSys(pObj);
    const u32 nNames = vqRdU32Host(pSys, pSes + kSesNameCountAt);
    const u32 nCapacity = vqRdU32Host(pSys, pSes + kSesNameCapacityAt);
    if (VQ_CHECK(pSys, nNames <= nCapacity, "the session's name count is within its capacity")) {
        vqWrU32Host(pSys, pSes + kSesNameCapacityAt, nNames);
        (void)vqSaveData(pSys, kEsrSessionName, vqDataType_UserData, pSes, EsrSessionBytes(nNames));
    }
    vqFree(pSys, pSes);
    pObj->lpSession = nullptr;
}

u32 EsrCheckObj(const EsrObj* pObj)
{
    if (pObj == nullptr) return vqErr_InvArg;
    return pObj->nMagic == EsrObjMagic ? vqErr_Success : vqErr_InvCall;
}

u32 EsrCreateForBuild(EsrObj** ppObj, const vqPCUserOS* pHost)
{
    if (ppObj == nullptr) return vqErr_InvArg;
    *ppObj = nullptr;
    if (pHost == nullptr) return vqErr_InvArg;
    void* pMemory = nullptr;
    u32 rc = UserSystem(&pMemory, pHost, sizeof(EsrObj), kEsrMinRAM, kEsrMinFastRAM);
    if (rc != vqErr_Success) return rc;
    EsrObj* pObj = static_cast<EsrObj*>(pMemory);
    UserSystemState* pSys = EsrSys(pObj);
    setDefaults(pObj);

    pObj->pGrmEngine = static_cast<GrmEngine*>(vqMalloc(pSys, sizeof(GrmEngine)));
    if (pObj->pGrmEngine == nullptr) {
        vqLog(pSys, "EsrCreate:pEsrObj->pGrmEngine is out of memory!\r\n");
        EsrDestroy(pObj);
        return vqErr_OutOfMemory;
    }
    rc = GrmInit(pObj->pGrmEngine, pObj);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrCreate: GrmInit error!\r\n");
        EsrDestroy(pObj);
        return rc;
    }
    *ppObj = pObj;
    return vqErr_Success;
}

void EsrDestroy(EsrObj* pObj)
{
    if (EsrCheckObj(pObj) != vqErr_Success) return;
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    pObj->bExitSerive = 0xFFFFFFFFu;
    pObj->nStopRequest = 0xFFFFFFFFu;
    pObj->bDestroyRequest = 0xFFFFFFFFu;
    const bool bRunning = pObj->bRunSerive != 0 || pObj->nStepDepth != 0;
    vqUnlock(pSys);
    if (bRunning) return;
    releaseRecogniser(pObj);
    EsrTeardown(pObj);
}

void EsrReleaseCodePages(EsrObj* pObj)
{
    if (pObj == nullptr) return;
    // The decoders read their tables through readers on grm.vrf's files, so
    // they go before the group.
    EsrCodePageDestroy(pObj, pObj->pCodePageGB);
    pObj->pCodePageGB = nullptr;
    EsrCodePageDestroy(pObj, pObj->pCodePageBig5);
    pObj->pCodePageBig5 = nullptr;
    EsrCodePageDestroy(pObj, pObj->pCodePageUTF8);
    pObj->pCodePageUTF8 = nullptr;
    if (pObj->pGrmVrf != nullptr) {
        vqResGroup_Destroy(pObj->pGrmVrf);
        pObj->pGrmVrf = nullptr;
    }
}

void EsrTeardown(EsrObj* pObj)
{
    if (pObj == nullptr) return;
    UserSystemState* pSys = EsrSys(pObj);
    if (pObj->pGrmEngine != nullptr) {
        (void)GrmUninit(pObj->pGrmEngine);
        vqFree(pSys, pObj->pGrmEngine);
        pObj->pGrmEngine = nullptr;
    }
    EsrReleaseCodePages(pObj);
    vqFree(pSys, pObj->pAudioBuffer);
    pObj->pAudioBuffer = nullptr;
    if (pObj->pModelFile != nullptr) {
        CloseFile(pObj->pModelFile);
        pObj->pModelFile = nullptr;
    }
    vqFree(pSys, pObj->pMHTab);
    pObj->pMHTab = nullptr;
    saveSession(pObj);
    // The object may lie in a host buffer that outlives it: a stale handle
    // must find a wrong magic there.
    pObj->nMagic = 0;
    (void)UserSystemUninit(pObj);
}
