/*
 * Drives the recogniser through flags on the engine object, which the host's calls set and a step
 * function acts on. EsrStart loads nothing itself: it notes the wanted grammar, resets the sample
 * ring and raises bLoadGrammar and bStarted; EsrServiceStep then makes the recogniser, swaps the
 * grammar or decodes frames. EsrRunService, EsrRunServiceStep, EsrAppendAudioData and EsrRecognize
 * are alternative drivers of that step, and bRunSerive, bStepMode, nStepDepth and bAppendRuns tell
 * one driver that another is at work. Releasing the recogniser saves its mean state in lpSession,
 * from which CreateEsrEngine takes it up again.
 */
#include "vqesrkernel/esrservice.h"

#include "common/vqerrorcode.h"
#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrengine.h"
#include "vqesrkernel/esrgrammar.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"

namespace {

constexpr u32 kTrue = 0xFFFFFFFFu;
constexpr u32 kMaxNameChars = 8;
constexpr u32 kIdleLimit = 300;     // sleeps of 100 ms, or idle steps, before the recogniser is released
constexpr u32 kStepFrames = 10;
constexpr u32 kLogCodeUtf16 = 2009;

// Stops at 9, which stands for "too long": a name of 8 characters gives 8, one of 20 gives 9.
// Callers compare the result with kMaxNameChars.
u32 nameLength(const u16* sz)
{
    u32 n = 0;
    while (sz[n] != 0 && n <= kMaxNameChars) ++n;
    return n;
}

void logName(UserSystemState* pSys, const u16* sz)
{
    vqLogData(pSys, sz, 2 * nameLength(sz), kLogCodeUtf16, 0);
}

// The session's cepstral-mean state as the front end keeps it.
u32* sessionCmn(u8* pSes) { return reinterpret_cast<u32*>(pSes + kSesCmnAt); }

// Clearing bStarted ends the loops that drive EsrServiceStep. The host gets the stop message only
// if bRecording says that it was told to record.
void stopRecording(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    EsrSetFlag(pObj->bStarted, 0);
    if (pObj->bRecording != 0) {
        (void)vqSendMessage(pSys, vqMsg_ToStopAudioRec, 0, 0);
        pObj->bRecording = 0;
    }
    vqUnlock(pSys);
}

// Loads the requested grammar for the recogniser and names it current.
u32 loadRequested(EsrObj* pObj)
{
    GrmGrammar* pGrm = nullptr;
    const u32 rc = pObj->bVoiceTagMode != 0 ? EsrLoadVoiceTagGrammar(pObj, &pGrm, pObj->nModelType)
                                            : EsrLoadGrammar(pObj, &pGrm, pObj->szRequestedGrammar, pObj->nModelType);
    // The name is taken over even when the load fails, while pGrammar becomes null, so a later
    // call with a blank name asks for this grammar again.
    vqMemCopy(pObj->szGrammarName, pObj->szRequestedGrammar, sizeof(pObj->szGrammarName));
    pObj->pGrammar = rc == vqErr_Success ? pGrm : nullptr;
    return rc;
}

// Checks a grammar name given to EsrStart or EsrRecognize; 0 when usable.
u32 checkName(EsrObj* pObj, const u16* szName, const char* szCall, const char* szInvalid, const char* szBlank)
{
    UserSystemState* pSys = EsrSys(pObj);
    if (szName != nullptr && szName[0] != 0) {
        // Length is tested before validity so that a long name gives vqErr_InvArg and a malformed
        // short one vqErr_InvName.
        if (nameLength(szName) > kMaxNameChars) {
            vqLog(pSys, "%s: failed. the length of lpGrmName is more than %d\n", szCall, static_cast<int>(kMaxNameChars));
            return vqErr_InvArg;
        }
        if (GrmCheckName(szName) == 0) {
            logName(pSys, szName);
            vqLog(pSys, "%s\r\n", szInvalid);
            return vqErr_InvName;
        }
        return vqErr_Success;
    }
    if (pObj->szGrammarName[0] == 0) {
        vqLog(pSys, "%s\r\n", szBlank);
        return vqErr_InvCall;
    }
    return vqErr_Success;
}

void requestName(EsrObj* pObj, const u16* szName)
{
    if (szName == nullptr || szName[0] == 0) {
        vqMemCopy(pObj->szRequestedGrammar, pObj->szGrammarName, sizeof(pObj->szRequestedGrammar));
        return;
    }
    // Zeroing first leaves no tail of a longer earlier name: "AB" after "ABCDEFGH" must not become
    // "ABCDEFGH" with two letters replaced.
    vqMemZero(pObj->szRequestedGrammar, sizeof(pObj->szRequestedGrammar));
    for (u32 i = 0; szName[i] != 0 && i < kMaxNameChars; ++i) pObj->szRequestedGrammar[i] = szName[i];
}

} // namespace

// Builds the recogniser in a local pointer and stores it in pObj->pEsrEngine as the last step. A
// failure therefore frees what was made here and leaves the object without a recogniser, which
// EsrServiceStep takes as the sign to create one.
u32 CreateEsrEngine(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    EsrEngine* e = static_cast<EsrEngine*>(vqMalloc(pSys, sizeof(EsrEngine)));
    if (e == nullptr) {
        vqLog(pSys, "CreateEsrEngine: pEsrEngine is out of memory!\r\n");
        return vqErr_OutOfMemory;
    }
    vqMemZero(e, sizeof(*e));
    u32 rc = EsrEngineInit(e, pObj);
    if (rc != vqErr_Success) {
        vqLog(pSys, "CreateEsrEngine: EsrEngineInit returned error!\r\n");
        vqFree(pSys, e);
        return rc;
    }
    if (pObj->lpSession != nullptr) EsrFrontLoadCMN(&e->tFront, sessionCmn(pObj->lpSession));
    vqLock(pSys);
    (void)EsrSearchSetSensitivity(&e->tSearch, pObj->Sensitivity);
    (void)EsrFrontSetResponseTimeout(&e->tFront, pObj->ResponseTimeout);
    (void)EsrFrontSetSpeechTimeout(&e->tFront, pObj->SpeechTimeout);
    EsrEngineSetSpeechNotify(e, pObj->SpeechNotify != 0 ? 1 : 0);
    (void)EsrFrontSetDisableVAD(&e->tFront, pObj->DISABLEVAD);
    (void)EsrFrontSetEnhanceVAD(&e->tFront, pObj->EnhanceVAD);
    // Cleared before the load: an EsrStart that arrives while the grammar loads raises it again,
    // and the next step then loads the newer grammar.
    EsrSetFlag(pObj->bLoadGrammar, 0);
    vqUnlock(pSys);
    rc = loadRequested(pObj);
    if (rc != vqErr_Success) {
        EsrEngineUninit(e);
        vqFree(pSys, e);
        vqLog(pSys, "CreateEsrEngine: EsrLoadGrammar returned error!\r\n");
        return rc;
    }
    EsrEngineReset(e, pObj->pGrammar);
    pObj->pEsrEngine = e;
    return vqErr_Success;
}

// May be called repeatedly: with pEsrEngine already null, saving and freeing are skipped.
// EsrRunServiceStep and EsrRunService depend on this, since a failed EsrServiceStep has released
// the recogniser before they do.
void EsrReleaseRecogniser(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    EsrEngine* e = pObj->pEsrEngine;
    if (e != nullptr) {
        if (pObj->lpSession == nullptr) {
            u8* pSes = static_cast<u8*>(vqMalloc(pSys, EsrSessionBytes(1)));
            if (pSes == nullptr) return;
            // The zeroed record holds 0 names with room for 1, which agrees with its size of 124 +
            // 20 = 144 bytes. EsrSaveLexChangeToSession can thus add a first name without growing
            // it.
            vqMemZero(pSes, EsrSessionBytes(1));
            vqWrU32Host(pSys, pSes + kSesTagAt, EsrSampleRateTag);
            vqWrU32Host(pSys, pSes + kSesModelTypeAt, pObj->nModelType);
            vqWrU32Host(pSys, pSes + kSesNameCapacityAt, 1);
            pObj->lpSession = pSes;
        }
        // Has to come before EsrEngineUninit, as the values are read from the recogniser's own
        // front end.
        EsrFrontSaveCMN(&e->tFront, sessionCmn(pObj->lpSession));
    }
    EsrUnloadGrammar(pObj, pObj->pGrammar);
    pObj->pGrammar = nullptr;
    if (e != nullptr) {
        EsrEngineUninit(e);
        vqFree(pSys, e);
        pObj->pEsrEngine = nullptr;
    }
    // The result list belongs to the recogniser, so the object must not keep pointing at it.
    pObj->nResultNum = 0;
    pObj->pResult = nullptr;
    EsrSetFlag(pObj->bLoadGrammar, 0);
}

// Does one thing per call: create the recogniser, replace its grammar, or decode. After a first
// EsrStart the first step creates and loads, and audio is decoded from the second step on.
u32 EsrServiceStep(EsrObj* pObj)
{
    UserSystemState* pSys = EsrSys(pObj);
    if (EsrGetFlag(pObj->bStarted) == 0) return 1;
    u32 rc = vqErr_Success;
    if (pObj->pEsrEngine == nullptr) {
        rc = CreateEsrEngine(pObj);
        if (rc != vqErr_Success && pObj->bVoiceTagMode == 0) stopRecording(pObj);
    } else if (EsrGetFlag(pObj->bLoadGrammar) != 0) {
        // The old grammar goes before the new one is loaded. Should the load fail, pGrammar is
        // null and the error branch below releases the recogniser as well.
        EsrUnloadGrammar(pObj, pObj->pGrammar);
        pObj->pGrammar = nullptr;
        rc = loadRequested(pObj);
        if (rc != vqErr_Success && pObj->bVoiceTagMode == 0) stopRecording(pObj);
        EsrSetFlag(pObj->bLoadGrammar, 0);
        if (rc == vqErr_Success) EsrEngineReset(pObj->pEsrEngine, pObj->pGrammar);
    } else {
        rc = EsrEngineRun(pObj->pEsrEngine, kStepFrames);
    }
    // 0 and 1 are normal outcomes. For an error, bStarted is cleared too, so a driver's loop ends
    // and the next start begins with a new recogniser.
    if (rc > 1) {
        vqLock(pSys);
        EsrSetFlag(pObj->bStarted, 0);
        EsrReleaseRecogniser(pObj);
        vqUnlock(pSys);
    }
    return rc;
}

u32 EsrStart(EsrObj* pObj, const u16* szName)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    rc = checkName(pObj, szName, "EsrStart", "EsrStart: failed. lpGrmrName isn't valid!",
                   "EsrStart: failed. lpGrmrName is blank string!");
    if (rc != vqErr_Success) return rc;
    vqLock(pSys);
    EsrSetFlag(pObj->bLoadGrammar, kTrue);
    pObj->bVoiceTagMode = 0;
    EsrSetFlag(pObj->nStopRequest, 0);
    const bool bWasStarted = EsrGetFlag(pObj->bStarted) != 0;
    requestName(pObj, szName);
    EsrSetFlag(pObj->bFlush, 0);
    // A restart during a recognition drops the unread audio by moving the read position up to the
    // write position, which stays put. With read 100 and write 700, both become 700. A fresh start
    // puts both at 0 and detaches any external sample buffer.
    if (bWasStarted) {
        pObj->nReadPos = pObj->nWritePos;
    } else {
        pObj->pExtSamples = nullptr;
        pObj->nReadPos = pObj->nWritePos = 0;
    }
    pObj->nDiscardSamples = static_cast<i32>(pObj->AudioDiscard);
    pObj->nRingEnd = pObj->nRingSize;
    // Raised after the other fields, because EsrServiceStep tests it without the lock and on a
    // fresh start must not see half-set ring positions or an old grammar name.
    EsrSetFlag(pObj->bStarted, kTrue);
    vqUnlock(pSys);
    EsrReleaseCodePages(pObj);
    vqLock(pSys);
    // If the host is recording already, it is told to stop and start again, and bRecording stays
    // set.
    if (pObj->bRecording != 0) {
        (void)vqSendMessage(pSys, vqMsg_ToStopAudioRec, 0, 0);
        (void)vqSendMessage(pSys, vqMsg_ToStartAudioRec, 0, 0);
    } else {
        (void)vqSendMessage(pSys, vqMsg_ToStartAudioRec, 0, 0);
        pObj->bRecording = kTrue;
    }
    vqUnlock(pSys);
    if (szName != nullptr && szName[0] != 0)
        logName(pSys, szName);
    else
        vqLogData(pSys, "vqNull", 6, vqLogCode_Text, 0);
    vqLog(pSys, "EsrStart:Success!\r\n");
    return vqErr_Success;
}

u32 EsrStop(EsrObj* pObj)
{
    const u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    // This is a request: bStarted is left set, so the driver keeps stepping until the recogniser
    // ends the utterance. vqMsg_Stopped goes out at once, without waiting for that.
    EsrSetFlag(pObj->nStopRequest, kTrue);
    (void)vqSendMessage(pSys, vqMsg_Stopped, 0, 0);
    vqUnlock(pSys);
    vqLog(pSys, "EsrStop: Success!\r\n");
    return vqErr_Success;
}

u32 EsrEndAudioData(EsrObj* pObj)
{
    const u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    // Test and set share one lock, so of two simultaneous calls just one succeeds. EsrStart clears
    // the flag for the next utterance.
    const bool bAlready = EsrGetFlag(pObj->bFlush) != 0;
    EsrSetFlag(pObj->bFlush, kTrue);
    vqUnlock(pSys);
    if (bAlready) {
        vqLog(pSys, "EsrEndAudioData: failed! pEsrObj->bFlush = true\n");
        return vqErr_InvCall;
    }
    vqLog(pSys, "EsrEndAudioData:Success!\r\n");
    return vqErr_Success;
}

u32 EsrAppendAudioData(EsrObj* pObj, const i16* pSamples, u32 nCount)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    if (pSamples == nullptr) return vqErr_InvArg;
    UserSystemState* pSys = EsrSys(pObj);
    if (EsrGetFlag(pObj->bStarted) == 0) return vqErr_Success;
    if (EsrGetFlag(pObj->bRunSerive) != 0 || EsrGetFlag(pObj->bStepMode) != 0) return EsrRingWrite(pObj, pSamples, nCount);
    vqLock(pSys);
    // The first test ran without the lock, so a loop or step mode may have begun since. If another
    // append call is already running the recogniser, this one just adds its samples.
    if (EsrGetFlag(pObj->bRunSerive) != 0 || EsrGetFlag(pObj->bStepMode) != 0 || EsrGetFlag(pObj->bAppendRuns) != 0) {
        vqUnlock(pSys);
        return EsrRingWrite(pObj, pSamples, nCount);
    }
    EsrSetFlag(pObj->bAppendRuns, kTrue);
    vqUnlock(pSys);
    rc = EsrRingWrite(pObj, pSamples, nCount);
    if (rc != vqErr_Success) {
        // bAppendRuns must be cleared on each way out, as EsrRunService waits for that without a
        // time limit.
        EsrSetFlag(pObj->bAppendRuns, 0);
        return rc;
    }
    // Steps until the recogniser reports 1, having nothing more to do with the audio so far. That
    // is success for the host, and bStarted stays set for the next block.
    while (EsrGetFlag(pObj->bStarted) != 0) {
        rc = EsrServiceStep(pObj);
        if (rc != vqErr_Success) break;
    }
    EsrSetFlag(pObj->bAppendRuns, 0);
    if (rc == 1) rc = vqErr_Success;
    if (rc != vqErr_Success) return rc;
    vqLog(pSys, "EsrAppendAudioData:Success!\r\n");
    return vqErr_Success;
}

u32 EsrRecognize(EsrObj* pObj, const u16* szName, const i16* pSamples, u32 nCount, u32* pnCount, EsrResult** ppResult)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    if (pSamples == nullptr || pnCount == nullptr || ppResult == nullptr) {
        vqLog(pSys, "EsrRecognize: failed! exist parameter is null!\r\n");
        return vqErr_InvArg;
    }
    // A recognition that EsrStart began runs until it ends, also between the
    // host's step or append calls: taking the object over would drop it.
    vqLock(pSys);
    const bool bBusy = EsrGetFlag(pObj->bRunSerive) != 0 || EsrGetFlag(pObj->nStepDepth) != 0 ||
                       EsrGetFlag(pObj->bAppendRuns) != 0 || EsrGetFlag(pObj->bStarted) != 0;
    vqUnlock(pSys);
    if (bBusy) {
        vqLog(pSys, "EsrRecognize: failed! EsrRunSerive or EsrRunSeriveStep is running!\r\n");
        return vqErr_InvCall;
    }
    rc = checkName(pObj, szName, "EsrRecognize", "EsrRecognize: failed.lpGrmrName isn't valid!",
                   "EsrRecognize: failed. lpGrmrName is blank string!");
    if (rc != vqErr_Success) return rc;
    EsrReleaseCodePages(pObj);
    EsrSetFlag(pObj->bLoadGrammar, kTrue);
    pObj->bVoiceTagMode = 0;
    pObj->nDiscardSamples = static_cast<i32>(pObj->AudioDiscard);
    requestName(pObj, szName);
    EsrUseSamples(pObj, pSamples, nCount);
    // The logged length is held to 0xFFFFFF bytes: 10,000,000 samples make 20,000,000 bytes, of
    // which 16,777,215 are logged.
    vqLogData(pSys, pSamples, nCount * 2 > 0xFFFFFFu ? 0xFFFFFFu : nCount * 2, 4, 6);
    EsrSetFlag(pObj->bStarted, kTrue);
    pObj->nResultNum = 0;
    pObj->pResult = nullptr;
    // A recogniser from an earlier run is reused. Its front end starts afresh for the new buffer,
    // and bLoadGrammar makes the first step load the requested grammar.
    if (pObj->pEsrEngine != nullptr) EsrFrontReset(&pObj->pEsrEngine->tFront);
    // The buffer is all the audio there is, so its end is declared beforehand, as EsrEndAudioData
    // does for streamed audio.
    EsrSetFlag(pObj->bFlush, kTrue);
    rc = vqErr_Success;
    while (EsrGetFlag(pObj->bStarted) != 0) {
        rc = EsrServiceStep(pObj);
        // Unlike in EsrAppendAudioData, a 1 does not leave the loop: it runs until bStarted is
        // cleared or an error occurs.
        if (rc > 1) break;
    }
    if (rc == 1) rc = vqErr_Success;
    // Done after a failure as well, so that the object does not keep a pointer to the caller's
    // buffer.
    EsrUseSamples(pObj, nullptr, 0);
    *pnCount = pObj->nResultNum;
    *ppResult = pObj->pResult;
    if (rc == vqErr_Success)
        vqLog(pSys, "EsrRecognize:Success!\r\n");
    else
        vqLog(pSys, "EsrRecognize:failed!%d\r\n", static_cast<int>(rc));
    return rc;
}

u32 EsrRunService(EsrObj* pObj, u32 bLoop)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    // bRunSerive is a count here. The first caller raises it to 1 and may run; a second one raises
    // it to 2, is refused and lowers it to 1 again.
    EsrSetFlag(pObj->bRunSerive, EsrGetFlag(pObj->bRunSerive) + 1);
    const bool bMayRun = EsrGetFlag(pObj->bRunSerive) == 1 && EsrGetFlag(pObj->bStepMode) == 0 && EsrGetFlag(pObj->bExitSerive) == 0;
    if (!bMayRun) EsrSetFlag(pObj->bRunSerive, EsrGetFlag(pObj->bRunSerive) - 1);
    vqUnlock(pSys);
    if (!bMayRun) {
        vqLog(pSys, "EsrRunService:failed! no run\n");
        return vqErr_InvCall;
    }
    while (EsrGetFlag(pObj->bAppendRuns) != 0) vqSleep(pSys, 100);
    rc = vqErr_Success;
    for (;;) {
        while (EsrGetFlag(pObj->bStarted) == 0 && EsrGetFlag(pObj->bExitSerive) == 0 && EsrGetFlag(pObj->bDestroyRequest) == 0) vqSleep(pSys, 100);
        while (EsrGetFlag(pObj->bStarted) != 0 && rc == vqErr_Success) {
            rc = EsrServiceStep(pObj);
            vqServiceYield(pSys);
            // A 1 means waiting for audio: after a short sleep it becomes 0 so that the loop goes
            // on. Exit and destroy requests are looked at here, not after a step that made
            // progress.
            if (rc == 1) {
                vqSleep(pSys, 20);
                rc = vqErr_Success;
                if (EsrGetFlag(pObj->bExitSerive) != 0 || EsrGetFlag(pObj->bDestroyRequest) != 0) break;
            }
        }
        // An error ends the service even when bLoop is nonzero, and its code is returned.
        if (rc != vqErr_Success || EsrGetFlag(pObj->bDestroyRequest) != 0 || EsrGetFlag(pObj->bExitSerive) != 0 || bLoop == 0) break;
        u32 nSleeps = 0;
        while (EsrGetFlag(pObj->bStarted) == 0 && EsrGetFlag(pObj->bExitSerive) == 0 && EsrGetFlag(pObj->bDestroyRequest) == 0 && nSleeps < kIdleLimit) {
            vqSleep(pSys, 100);
            ++nSleeps;
        }
        // 300 sleeps of 100 ms are about 30 seconds without a start. The service stays in its
        // loop, and the next start makes a new recogniser.
        if (nSleeps >= kIdleLimit) EsrReleaseRecogniser(pObj);
        if (EsrGetFlag(pObj->bExitSerive) != 0 || EsrGetFlag(pObj->bDestroyRequest) != 0) break;
    }
    EsrReleaseRecogniser(pObj);
    vqLock(pSys);
    // Cleared for the next EsrRunService, which would be refused while an exit is pending.
    EsrSetFlag(pObj->bExitSerive, 0);
    EsrSetFlag(pObj->bRunSerive, EsrGetFlag(pObj->bRunSerive) - 1);
    const bool bDestroy = EsrGetFlag(pObj->bDestroyRequest) != 0;
    vqUnlock(pSys);
    // Comes last, with bDestroy read beforehand under the lock, so that pObj is not used after the
    // teardown.
    if (bDestroy) EsrTeardown(pObj);
    return rc;
}

u32 EsrRunServiceStep(EsrObj* pObj)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    // Stays set after a successful step: from then on EsrAppendAudioData leaves the stepping to
    // the host and EsrRunService is refused.
    EsrSetFlag(pObj->bStepMode, kTrue);
    if (EsrGetFlag(pObj->bRunSerive) != 0) {
        vqLog(pSys, "Error: Do NOT use EsrRunServiceStep & EsrRunService at the same time!\r\n");
        EsrSetFlag(pObj->bStepMode, 0);
        return vqErr_InvCall;
    }
    if (EsrGetFlag(pObj->bAppendRuns) != 0) return vqErr_Success;
    if (EsrGetFlag(pObj->nStepDepth) != 0) {
        vqLog(pSys, "Error: EsrRunServiceStep reenter!\r\n");
        return vqErr_InvCall;
    }
    EsrSetFlag(pObj->nStepDepth, 1);
    rc = EsrServiceStep(pObj);
    if (rc > 1) {
        EsrReleaseRecogniser(pObj);
    } else if (rc == 1) {
        // Idle steps count while nothing is started; a 1 during a recognition leaves the count as
        // it is. The 301st idle step releases the recogniser, and a step that makes progress sets
        // the count back to 0.
        if (EsrGetFlag(pObj->bStarted) == 0 && ++pObj->nIdleSteps > kIdleLimit) {
            EsrReleaseRecogniser(pObj);
            pObj->nIdleSteps = 0;
        }
        rc = vqErr_Success;
    } else {
        pObj->nIdleSteps = 0;
    }
    // A pending destroy is carried out once no recognition is under way. The return skips the
    // reset of nStepDepth, so pObj is not touched after EsrTeardown.
    if (EsrGetFlag(pObj->bStarted) == 0 && EsrGetFlag(pObj->bDestroyRequest) != 0) {
        EsrReleaseRecogniser(pObj);
        EsrTeardown(pObj);
        return rc;
    }
    EsrSetFlag(pObj->nStepDepth, 0);
    return rc;
}

u32 EsrExitService(EsrObj* pObj, u32 nCode)
{
    const u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    UserSystemState* pSys = EsrSys(pObj);
    vqLock(pSys);
    const bool bOk = EsrGetFlag(pObj->bRunSerive) != 0 && EsrGetFlag(pObj->bExitSerive) == 0;
    if (bOk) {
        // The stop code is stored before bExitSerive, which the service loop reads without the
        // lock.
        EsrSetFlag(pObj->nStopRequest, nCode);
        EsrSetFlag(pObj->bExitSerive, kTrue);
    }
    vqUnlock(pSys);
    if (!bOk) {
        vqLog(pSys, "EsrExitService:failed! !bRunSerive or bExitSerive\n");
        return vqErr_InvCall;
    }
    vqLog(pSys, "EsrExitService:Success!\r\n");
    return vqErr_Success;
}
