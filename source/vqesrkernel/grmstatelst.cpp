// The state-list session of the build tool: turns command texts into the
// phone ids of their pronunciations through the grammar engine's
// phone-to-state generator, without building an engine lexicon. Despite the
// name the result is phone ids; the tool maps them to tied states itself.
// The session holds the grammar engine's busy flag while it is open, and a
// mark of its own that says so.

#include "vqesrkernel/vqesrapi.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/grmhmmidgen.h"
#include "vqesrkernel/grmlex.h"

inline constexpr u32 kStateLstProbeBytes = 2048;  // the engine heap must spare this much per new text

// The grammar engine of a checked object; a live object always has one.
static GrmEngine* engineOf(EsrObj* pObj)
{
    GrmEngine* pEngine = pObj->pGrmEngine;
    return VQ_CHECK(EsrSys(pObj), pEngine != nullptr, "a live engine object has its grammar engine") ? pEngine
                                                                                                    : nullptr;
}

// Undoes an opening: the builder, the generator, the open lexicon's words
// and both flags.
static void closeSession(GrmEngine* pEngine)
{
    (void)GrmLexUninit(&pEngine->tGrmLex);
    (void)GrmHmmIdGen_Uninit(&pEngine->tHmmIdGen);
    vqFree(EsrSys(pEngine->pSysObj), pEngine->m_pLexWordDesc);
    pEngine->m_pLexWordDesc = nullptr;
    pEngine->bStateLstOpen = 0;
    pEngine->bBusy = 0;
}

u32 GrmBeginStateLst(EsrObj* pObj)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    GrmEngine* pEngine = engineOf(pObj);
    if (pEngine == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pObj);
    if (pEngine->bBusy != 0) {
        vqLog(pSys, "GrmEndLexicon: No call EsrBeginLexicon!\r\n");
        return vqErr_InvCall;
    }
    pEngine->bBusy = 0xFFFFFFFFu;
    pEngine->bStateLstOpen = 0xFFFFFFFFu;
    rc = GrmHmmIdGen_Init(&pEngine->tHmmIdGen, pObj, pObj->nModelType);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmEndLexicon: GrmHmmIdGen_Init returned error!\n");
        closeSession(pEngine);
        return rc;
    }
    // An empty, unnamed builder: no lexicon is open while the session is.
    rc = GrmLexInit(&pEngine->tGrmLex, pObj, pEngine->szLexName, pEngine->nLexCheckSum, pEngine->nWordDescTextBytes,
                    pEngine->nWordDescItems, kHmmIdGenCodePageUtf16, pObj->nModelType);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmEndLexicon: GrmLexInit returned error!\n");
        closeSession(pEngine);
        return rc;
    }
    return vqErr_Success;
}

u32 GrmGetStateLstFromText(EsrObj* pObj, const u16* pText, i16 nTextBytes, u32 bNewInput, u8* pIds, i16* pnIds,
                           u32* pbMore)
{
    u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    if (pIds == nullptr || pnIds == nullptr || pbMore == nullptr) return vqErr_InvArg;
    // UTF-16 text comes in whole units; the front end would read a negative
    // length as "up to the first zero byte", which ends UTF-16 text early.
    if (bNewInput != 0 && (pText == nullptr || nTextBytes < 0 || nTextBytes % 2 != 0)) return vqErr_InvArg;
    GrmEngine* pEngine = engineOf(pObj);
    if (pEngine == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pObj);
    *pbMore = 0;
    if (pEngine->bStateLstOpen == 0) {
        vqLog(pSys, "GrmGetStateLstFromText: no state-list session is open!\r\n");
        return vqErr_InvCall;
    }
    if (bNewInput != 0) {
        void* pProbe = vqMalloc(pSys, kStateLstProbeBytes);
        if (pProbe == nullptr) return vqErr_OutOfMemory;
        vqFree(pSys, pProbe);
        rc = GrmHmmIdGen_InputCmd(&pEngine->tHmmIdGen, pText, nTextBytes, 0, kHmmIdGenCodePageUtf16);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmGetStateLstFromText: GrmHmmIdGen_InputCmd returned error!\n");
            return rc;
        }
    }
    u32 n = kGrmHmmIdListBytes;
    rc = GrmHmmIdGen_GetID(&pEngine->tHmmIdGen, pEngine->m_pLexHmmIDList, &n, pbMore);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmGetStateLstFromText: GrmHmmIdGen_GetID returned error!\n");
        *pnIds = 0;
        return rc;
    }
    if (*pnIds < 0 || static_cast<u32>(*pnIds) < n) return vqErr_OutOfMemory;
    *pnIds = static_cast<i16>(n);
    for (u32 i = 0; i < n; ++i) pIds[i] = pEngine->m_pLexHmmIDList[i];
    return vqErr_Success;
}

u32 GrmEndStateLst(EsrObj* pObj)
{
    const u32 rc = EsrCheckObj(pObj);
    if (rc != vqErr_Success) return rc;
    GrmEngine* pEngine = engineOf(pObj);
    if (pEngine == nullptr) return vqErr_InvCall;
    // Only the session's own opening is closed: a lexicon or grammar build
    // that holds the busy flag is none of this call's business.
    if (pEngine->bStateLstOpen == 0) return vqErr_Success;
    UserSystemState* pSys = EsrSys(pObj);
    const u32 rcLex = GrmLexUninit(&pEngine->tGrmLex);
    if (rcLex != vqErr_Success) vqLog(pSys, "GrmEndLexicon: GrmLexUninit returned error!\n");
    const u32 rcGen = GrmHmmIdGen_Uninit(&pEngine->tHmmIdGen);
    if (rcGen != vqErr_Success) vqLog(pSys, "GrmEndLexicon: GrmHmmIdGen_Uninit returned error!\n");
    pEngine->bStateLstOpen = 0;
    pEngine->bBusy = 0;
    return rcLex != vqErr_Success ? rcLex : rcGen;
}
