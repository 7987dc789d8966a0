/*
 * Builds and tears down the recogniser object. Both creation calls let the platform layer allocate
 * it and then fill in the settings; the build variant adds only the grammar engine, while the full
 * one reads the resources in a fixed order, because the model type taken from vqCMNParam.vrf
 * decides whether the stored session and vqMHTab.vrf are accepted. A failing step frees little
 * itself: it leaves what it loaded in the object's fields, and EsrDestroy releases the fields that
 * are set. Destruction is put off while a service loop or step is running, and otherwise ends by
 * saving the session and shutting the platform layer down.
 */
#include "vqesrkernel/esrobj.h"

#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/esrservice.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/vqesrapi.h"

// The settings every new object starts with.
static void setDefaults(EsrObj* pObj)
{
    // The magic has to be in place before the first creation step that can fail: EsrDestroy
    // returns at once on an object without it, and a half-built object would then never be
    // released. Only the settings are written here, so teardown's null tests rely on the other
    // fields arriving zeroed from UserSystem.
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

// The recogniser keeps its mean normalisation in the session record, so it
// goes before the record is saved.
static void releaseRecogniser(EsrObj* pObj) { EsrReleaseRecogniser(pObj); }

// Saves the session record as "vqEsrSes" with its capacity cut to its name
// count, and frees it. A record whose count exceeds its capacity is damaged:
// it is freed without being saved, so the next start gets a fresh one. The
// result of the save is of no consequence to the teardown.
static void saveSession(EsrObj* pObj)
{
    u8* pSes = pObj->lpSession;
    // An object for builds has no session, so destroying it leaves the stored "vqEsrSes" as it
    // was. A full creation that fails after loadSession does pass through here with a record and
    // saves it.
    if (pSes == nullptr) return;
    UserSystemState* pSys = EsrSys(pObj);
    const u32 nNames = vqRdU32Host(pSys, pSes + kSesNameCountAt);
    const u32 nCapacity = vqRdU32Host(pSys, pSes + kSesNameCapacityAt);
    if (VQ_CHECK(pSys, nNames <= nCapacity, "the session's name count is within its capacity")) {
        // The capacity in the record must match the bytes written. With room for 8 names and 3 in
        // use, it becomes 3 and EsrSessionBytes(3) bytes are saved; the block in memory keeps its
        // size, but it is freed right after.
        vqWrU32Host(pSys, pSes + kSesNameCapacityAt, nNames);
        (void)vqSaveData(pSys, kEsrSessionName, vqDataType_UserData, pSes, EsrSessionBytes(nNames));
    }
    vqFree(pSys, pSes);
    pObj->lpSession = nullptr;
}

u32 EsrModelStamp(const u8* pPayload, u32 nBytes)
{
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(pPayload, nBytes, &nSum, &nCount);
    // Sums 0 and 1 share the stamp 1, so a stamp of 0 can only mean that none was taken.
    return nSum != 0 ? nSum : 1;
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
    // The output is already null here, so a caller that passes a valid ppObj finds either a
    // finished object or null, whichever step fails.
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
    // The engine is already in pGrmEngine, so when GrmInit fails, EsrDestroy still runs GrmUninit
    // on it before freeing it. GrmInit must therefore leave a state that GrmUninit can handle,
    // even on failure.
    rc = GrmInit(pObj->pGrmEngine, pObj);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrCreate: GrmInit error!\r\n");
        EsrDestroy(pObj);
        return rc;
    }
    *ppObj = pObj;
    return vqErr_Success;
}

namespace {

inline constexpr u16 kCmnParamName[] = {'v', 'q', 'C', 'M', 'N', 'P', 'a', 'r', 'a', 'm', '.', 'v', 'r', 'f', 0};
inline constexpr u16 kMHTabName[] = {'v', 'q', 'M', 'H', 'T', 'a', 'b', '.', 'v', 'r', 'f', 0};
inline constexpr u16 kModelName[] = {'v', 'q', 'M', 'o', 'd', 'e', 'l', '.', 'v', 'r', 'f', 0};
// This is a lower bound: a longer file passes and its surplus is ignored.
inline constexpr u32 kCmnParamBytes = 8 + 4 * kSesCmnValues;  // tag, type, the mean values
inline constexpr u32 kMHTabHeadBytes = 8;                     // tag, type

const char* modelTypeName(u32 nType)
{
    // Whatever is neither CE nor PE reads as "CN", which is right only because readCmnParam has
    // already limited the type to 1 to 3.
    return nType == EsrModel_CE ? "CE" : nType == EsrModel_PE ? "PE" : "CN";
}

// Reads vqCMNParam.vrf: sets nModelType and copies the mean start values
// into pCmn. Returns a vqErr (logged).
u32 readCmnParam(EsrObj* pObj, u8* pCmn)
{
    UserSystemState* pSys = EsrSys(pObj);
    u32 nSize = 0;
    void* pData = nullptr;
    u32 rc = vqLoadData(pSys, kCmnParamName, vqDataType_Resource, &nSize, &pData);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrCreate:LoadData vqCMNParam.vrf failed!\r\n");
        return rc;
    }
    const u8* p = static_cast<const u8*>(pData);
    // The size is tested before any word is read, so the two header words and the copy of the mean
    // values stay inside the block.
    if (nSize < kCmnParamBytes) {
        vqLog(pSys, "EsrCreate:vqCMNParam.vrf is too short!\r\n");
        rc = vqErr_InvResource;
    } else if (vqRdU32Host(pSys, p) != EsrSampleRateTag) {
        vqLog(pSys, "EsrCreate: SampleRate is wrong.vqCMNParam.vrf is %d, but kernel is %d!\r\n",
              static_cast<int>(vqRdU32Host(pSys, p)), static_cast<int>(EsrSampleRateTag));
        rc = vqErr_InvResource;
    } else {
        const u32 nType = vqRdU32Host(pSys, p + 4);
        if (nType < EsrModel_CE || nType > EsrModel_CN) {
            vqLog(pSys, "EsrCreate:Model type of vqCMNParam.vrf is wrong!it is not CE,PE or CN\r\n");
            rc = vqErr_InvResource;
        } else {
            // This is the reference for the later checks: loadSession and loadMHTab compare their
            // data with it, so this file has to be read first.
            pObj->nModelType = nType;
            vqMemCopy(pCmn, p + 8, 4 * kSesCmnValues);
        }
    }
    vqFree(pSys, pData);
    return rc;
}

// Loads the stored session when it is sound and of this model, else makes a
// fresh one with the mean start values pCmn. Returns a vqErr (logged).
u32 loadSession(EsrObj* pObj, const u8* pCmn)
{
    UserSystemState* pSys = EsrSys(pObj);
    u32 nSize = 0;
    void* pData = nullptr;
    if (vqLoadData(pSys, kEsrSessionName, vqDataType_UserData, &nSize, &pData) == vqErr_Success) {
        // A sound record is not copied: the loaded block itself becomes lpSession and is freed by
        // saveSession. One that fails the test, for example after a change of model type, is
        // dropped, and the fresh record made below is saved under the same name at teardown.
        if (EsrSessionIsSound(pSys, static_cast<const u8*>(pData), nSize, pObj->nModelType) != 0)
            pObj->lpSession = static_cast<u8*>(pData);
        else
            vqFree(pSys, pData);
        vqLog(pSys, "EsrCreate: Load Session File vqEsrSes!\r\n");
    }
    // A session that could not be loaded is no error, as on a first start; creation goes on with a
    // fresh record.
    if (pObj->lpSession != nullptr) return vqErr_Success;
    u8* pSes = static_cast<u8*>(vqMalloc(pSys, EsrSessionBytes(1)));
    if (pSes == nullptr) {
        vqLog(pSys, "EsrCreate: lpSession is out of memory\r\n");
        return vqErr_OutOfMemory;
    }
    // Zeroing sets the name count to 0, below the capacity of 1 written further down, so the check
    // in saveSession holds for a record that never gets a name.
    vqMemZero(pSes, EsrSessionBytes(1));
    vqWrU32Host(pSys, pSes + kSesTagAt, EsrSampleRateTag);
    vqWrU32Host(pSys, pSes + kSesModelTypeAt, pObj->nModelType);
    vqMemCopy(pSes + kSesCmnAt, pCmn, 4 * kSesCmnValues);
    vqWrU32Host(pSys, pSes + kSesEnergyAt, kSesEnergyDefault);
    vqWrU32Host(pSys, pSes + kSesNameCapacityAt, 1);
    pObj->lpSession = pSes;
    return vqErr_Success;
}

// Loads vqMHTab.vrf into pMHTab and checks its first two words.
u32 loadMHTab(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    u32 nSize = 0;
    void* pData = nullptr;
    u32 rc = vqLoadDataC(pSys, kMHTabName, vqDataType_Resource, &nSize, &pData);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrCreate:LoadData vqMHTab.vrf failed!\r\n");
        return rc;
    }
    // The block goes into the object before its contents are checked. The error returns below can
    // then leave it alone, since teardown frees it; freeing it here as well would release it twice
    // unless the field were nulled.
    pObj->pMHTab = static_cast<u8*>(pData);
    pObj->nMHTabBytes = nSize;
    const u8* p = pObj->pMHTab;
    if (nSize < kMHTabHeadBytes) {
        vqLog(pSys, "EsrCreate:vqMHTab.vrf is too short!\r\n");
        return vqErr_InvResource;
    }
    if (vqRdU32Host(pSys, p) != EsrSampleRateTag) {
        vqLog(pSys, "EsrCreate: SampleRate is wrong.vqMHTab.vrf is %d, but kernel is %d!\r\n",
              static_cast<int>(vqRdU32Host(pSys, p)), static_cast<int>(EsrSampleRateTag));
        return vqErr_InvResource;
    }
    if (vqRdU32Host(pSys, p + 4) != pObj->nModelType) {
        vqLog(pSys, "EsrCreate:Model type of vqMHTab.vrf is not suited with other model\r\n");
        return vqErr_InvResource;
    }
    return vqErr_Success;
}

// Steps of EsrCreate behind the platform layer; on failure the caller
// destroys the object, which frees whatever was loaded.
u32 createFull(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    (void)vqSendMessage(pSys, vqMsg_Create, 0, 0);
    // Carries the mean start values from readCmnParam to loadSession, which uses them only when it
    // has to make a fresh record; a stored session keeps its own.
    u8 cmn[4 * kSesCmnValues] = {};
    u32 rc = readCmnParam(pObj, cmn);
    if (rc != vqErr_Success) return rc;
    rc = loadSession(pObj, cmn);
    if (rc != vqErr_Success) return rc;
    vqLog(pSys, "EsrCreate:vqCMNParam.vrf: model is %s, sample is %d!\r\n", modelTypeName(pObj->nModelType),
          static_cast<int>(EsrSampleRateTag));
    rc = loadMHTab(pObj);
    if (rc != vqErr_Success) return rc;
    rc = OpenFile(pSys, kModelName, vqFileAccess_Read, vqDataType_Resource, 1, &pObj->pModelFile);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrCreate:Open file vqModel.vrf failed!\r\n");
        return rc;
    }
    // Read whole at open: the payload is in memory (the search checks it).
    const u32 nModelBytes = pObj->pModelFile->nSize;
    // With no buffer given, the call hands back a pointer to the payload in memory. If it returns
    // null, creation still goes on and nModelStamp is not set.
    if (const u8* pModel = ReadUserFile(pObj->pModelFile, nullptr, 0, nModelBytes); pModel != nullptr)
        pObj->nModelStamp = EsrModelStamp(pModel, nModelBytes);
    pObj->pGrmEngine = static_cast<GrmEngine*>(vqMalloc(pSys, sizeof(GrmEngine)));
    if (pObj->pGrmEngine == nullptr) {
        vqLog(pSys, "EsrCreate:pEsrObj->pGrmEngine is out of memory!\r\n");
        return vqErr_OutOfMemory;
    }
    rc = GrmInit(pObj->pGrmEngine, pObj);
    if (rc != vqErr_Success) {
        vqLog(pSys, "EsrCreate: GrmInit error!\r\n");
        return rc;
    }
    rc = EsrRingCreate(pObj);
    if (rc != vqErr_Success) return rc;
    vqLog(pSys, "EsrCreate:Success!\r\n");
    pObj->nAppendedSamples = 0;
    return vqErr_Success;
}

} // namespace

u32 EsrCreate(EsrObj** ppObj, const vqPCUserOS* pHost)
{
    if (ppObj == nullptr) return vqErr_InvArg;
    *ppObj = nullptr;
    if (pHost == nullptr) return vqErr_InvArg;
    void* pMemory = nullptr;
    const u32 rcSys = UserSystem(&pMemory, pHost, sizeof(EsrObj), kEsrMinRAM, kEsrMinFastRAM);
    if (rcSys != vqErr_Success) return rcSys;
    EsrObj* pObj = static_cast<EsrObj*>(pMemory);
    setDefaults(pObj);
    const u32 rc = createFull(pObj);
    if (rc != vqErr_Success) {
        // One call undoes any partial creation, since the fields of steps not reached are still
        // null.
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
    // The requests are set and the running state is read under one lock, so a loop that takes the
    // same lock to finish either sees the request or is already counted as stopped.
    vqLock(pSys);
    EsrSetFlag(pObj->bExitSerive, 0xFFFFFFFFu);
    EsrSetFlag(pObj->nStopRequest, 0xFFFFFFFFu);
    EsrSetFlag(pObj->bDestroyRequest, 0xFFFFFFFFu);
    const bool bRunning = EsrGetFlag(pObj->bRunSerive) != 0 || EsrGetFlag(pObj->nStepDepth) != 0;
    vqUnlock(pSys);
    // The object stays alive here, for example when the host calls from inside a step and
    // nStepDepth is 1. The teardown is then left to the service code, and the caller gets no sign
    // of the delay.
    if (bRunning) return;
    // EsrTeardown does not touch pEsrEngine, so whoever calls it directly has to release the
    // recogniser first. The lock is already given back at this point because it belongs to the
    // platform state that teardown ends.
    releaseRecogniser(pObj);
    EsrTeardown(pObj);
}

void EsrReleaseCodePages(EsrObj* pObj)
{
    if (pObj == nullptr) return;
    // The decoders read their tables through readers on grm.vrf's files, so
    // they go before the group.
    EsrCodePageDestroy(pObj, pObj->pCodePageGB);
    // Nulling each field makes a second call harmless and lets the decoders be made again on
    // demand.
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
    // On an object for builds the ring, like the fallback table below, is null and is passed on
    // untested, so this relies on vqFree accepting null.
    vqFree(pSys, pObj->pAudioBuffer);
    pObj->pAudioBuffer = nullptr;
    if (pObj->pModelFile != nullptr) {
        CloseFile(pObj->pModelFile);
        pObj->pModelFile = nullptr;
    }
    vqFree(pSys, pObj->pMHTab);
    pObj->pMHTab = nullptr;
    // Saving needs the platform layer, so it has to come before UserSystemUninit, which also gives
    // back the memory that holds pObj.
    saveSession(pObj);
    // The object may lie in a host buffer that outlives it: a stale handle
    // must find a wrong magic there.
    pObj->nMagic = 0;
    (void)UserSystemUninit(pObj);
}
