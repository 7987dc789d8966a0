/*
 * Joins the front end to the search and drives recognition frame by frame. EsrEngineInit builds
 * both halves and EsrEngineReset readies them for an utterance. EsrEngineRun then has the front
 * end write one feature vector straight into tSearch.aFeature, acts on the event that came with it
 * and lets the search consume the vector. When recognition stops, it updates the start and
 * recording flags under the lock, then fetches the result if the stop calls for one.
 */
#include "vqesrkernel/esrengine.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"

u32 EsrEngineInit(EsrEngine* pEngine, EsrObj* pObj)
{
    if (pEngine == nullptr || pObj == nullptr) return vqErr_InvArg;
    pEngine->pObj = pObj;
    pEngine->SpeechNotify = 0;
    u32 rc = EsrSearchInit(&pEngine->tSearch, pObj);
    if (rc != vqErr_Success) return rc;
    rc = EsrFrontInit(&pEngine->tFront, pObj);
    if (rc != vqErr_Success) {
        EsrSearchUninit(&pEngine->tSearch);
        return rc;
    }
    // EsrFrontInit zeroes the whole record, so the callback and its argument must be set after it.
    pEngine->tFront.lpfnSearchReset = EsrSearchResetCallback;
    pEngine->tFront.pSearch = &pEngine->tSearch;
    return vqErr_Success;
}

void EsrEngineSetSpeechNotify(EsrEngine* pEngine, u8 bOn)
{
    if (pEngine != nullptr) pEngine->SpeechNotify = bOn;
}

void EsrEngineReset(EsrEngine* pEngine, GrmGrammar* pGrm)
{
    if (pEngine == nullptr) return;
    // Attached first, so that the search reset below already works on the new grammar.
    if (pGrm != nullptr) EsrSearchAttachGrammar(&pEngine->tSearch, pGrm);
    EsrFrontReset(&pEngine->tFront);
    EsrSearchReset(&pEngine->tSearch);
}

namespace {

void notify(EsrEngine* e, u32 nMessage)
{
    if (e->SpeechNotify != 0) (void)vqSendMessage(EsrSys(e->pObj), nMessage, 0, 0);
}

} // namespace

u32 EsrEngineRun(EsrEngine* e, u32 nFrames)
{
    EsrObj* pObj = e->pObj;
    UserSystemState* pSys = EsrSys(pObj);
    if (nFrames == 0) nFrames = 1;
    u32 rc = 0;
    bool bStop = false, bResult = false;
    for (u32 f = 0;;) {
        u32 nCount = 1, nEvent = 0;
        const u32 rcFront = EsrFrontFrameStep(&e->tFront, e->tSearch.aFeature, &nCount, &nEvent);
        if (rcFront > 1) {
            rc = rcFront;
            break;
        }
        rc = rcFront;
        bool bSkip = false;
        switch (nEvent) {
        case 0:
            break;
        case vqMsg_NoSpeechDetected:
            (void)vqSendMessage(pSys, nEvent, 0, 0);
            bStop = true;
            break;
        case vqMsg_SpeechStart:
            notify(e, nEvent);
            // Drops what the search heard before the speech began; a vector that came with this
            // event is still searched below.
            EsrSearchReset(&e->tSearch);
            break;
        case kEsrEvtSpeechRestart:
            EsrSearchReset(&e->tSearch);
            break;
        case vqMsg_SpeechEnd:
        case vqMsg_SpeechFlushEnd:
            notify(e, nEvent);
            bStop = bResult = true;
            break;
        case kEsrEvtEndCandidate:
            // On 0 the end is not accepted: this frame's search step is left out and the loop goes
            // on even when rc is 1.
            if (EsrSearchCheckEnd(&e->tSearch) == 0) {
                bSkip = true;
            } else {
                EsrFrontEndUtterance(&e->tFront);
                notify(e, vqMsg_SpeechEnd);
                bStop = bResult = true;
            }
            break;
        case vqMsg_ResponseTimeout:
            // The host can answer vqErr_Reset to keep listening; any other answer stops without a
            // result.
            if (vqSendMessage(pSys, nEvent, 0, 0) == vqErr_Reset)
                bSkip = true;
            else
                bStop = true;
            break;
        case vqMsg_SpeechTimeout:
            // An answer of 0 asks for the result so far; any other value ends without one.
            bResult = vqSendMessage(pSys, nEvent, 0, 0) == 0;
            bStop = true;
            break;
        default:
            break;
        }
        // With rcFront 1 there is no new vector to search, and rc keeps that 1 for the return
        // below.
        if (!bStop && !bSkip && rcFront == 0) {
            rc = EsrSearchFrameStep(&e->tSearch);
            if (rc > 1) break;
        }
        if (bStop || EsrGetFlag(pObj->nStopRequest) != 0) break;
        if (!bSkip && rc == 1) return 1;
        if (++f >= nFrames) return rc;
    }
    // The end of recognition.
    const bool bError = rc > 1;
    vqLock(pSys);
    EsrSetFlag(pObj->nStopRequest, 0);
    // An error or a cleared bLoadGrammar ends the started state, which outside voice tag mode also
    // stops a running recording.
    EsrSetFlag(pObj->bStarted, EsrGetFlag(pObj->bLoadGrammar) != 0 && !bError ? 0xFFFFFFFFu : 0);
    if (EsrGetFlag(pObj->bStarted) == 0 && pObj->bVoiceTagMode == 0 && pObj->bRecording != 0) {
        (void)vqSendMessage(pSys, vqMsg_ToStopAudioRec, 0, 0);
        pObj->bRecording = 0;
    }
    vqUnlock(pSys);
    if (bError) return rc;
    if (!bResult) return 1;
    u32 nCount = 0;
    EsrResult* pResult = nullptr;
    const u32 rcResult = EsrSearchGetResult(&e->tSearch, &nCount, &pResult);
    pObj->nResultNum = nCount;
    pObj->pResult = pResult;
    if (pObj->bVoiceTagMode == 0)
        (void)vqSendMessage(pSys, vqMsg_Result, nCount, reinterpret_cast<uintptr_t>(pResult));
    if (rcResult != vqErr_Success) return rcResult;
    EsrFrontUpdateCMN(&e->tFront);
    return 1;
}

void EsrEngineUninit(EsrEngine* pEngine)
{
    if (pEngine == nullptr) return;
    EsrFrontUninit(&pEngine->tFront);
    EsrSearchUninit(&pEngine->tSearch);
}
