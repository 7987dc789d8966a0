/*
 * Sets up and tears down the engine record. Teardown doubles as the failure path of setup, so it
 * has to cope with a record that is only partly filled. Both depend on pSysObj, which supplies the
 * memory context and marks a record that has something to release.
 */
#include "vqesrkernel/grmengine.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrobj.h"

u32 GrmInit(GrmEngine* pThis, EsrObj* pEsrObj)
{
    if (pThis == nullptr || pEsrObj == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pEsrObj);
    // Must come before the first allocation, so that GrmUninit after a failure sees null for
    // whatever was not reached. A record still in use would lose its pointers here unfreed.
    vqMemZero(pThis, sizeof(*pThis));
    pThis->pSysObj = pEsrObj;
    pThis->pEsrObj = pEsrObj;
    pThis->nItemCodePage = kGrmItemCodePageInit;
    pThis->m_pLexHmmIDList = static_cast<u8*>(vqMalloc(pSys, kGrmHmmIdListBytes));
    if (pThis->m_pLexHmmIDList == nullptr) {
        vqLog(pSys, "GrmInit:pThis->m_pLexHmmIDList is out of memory!");
        (void)GrmUninit(pThis);
        return vqErr_OutOfMemory;
    }
    // Two bytes per state id: 1275 states take 2550 bytes.
    pThis->m_pLexStateIDList = static_cast<u16*>(vqMalloc(pSys, kGrmStateIdListStates * 2));
    if (pThis->m_pLexStateIDList == nullptr) {
        vqLog(pSys, "GrmInit:pThis->m_pLexStateIDList is out of memory!");
        (void)GrmUninit(pThis);
        return vqErr_OutOfMemory;
    }
    return vqErr_Success;
}

u32 GrmUninit(GrmEngine* pThis)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (pThis->pSysObj != nullptr) {
        UserSystemState* pSys = EsrSys(pThis->pSysObj);
        // Whatever is still open ends here, so that nothing outlives the record.
        (void)GrmLexUninit(&pThis->tGrmLex);
        (void)GmlParserFree(&pThis->tGmlParser);
        (void)GrmGrmUninit(&pThis->tGrmGrm);
        // A front end that refuses to end keeps its buffer; the platform
        // layer reports what is left at the object's end.
        (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
        // The decoder works over the resource group, so it goes first.
        EsrCodePageDestroy(pThis->pSysObj, pThis->pGmlCodePage);
        vqResGroup_Destroy(pThis->pGmlGrmVrf);
        vqFree(pSys, pThis->m_pLexWordDesc);
        // The lexicons go before the array that points to them; only the first nLexiconNum entries
        // are filled.
        if (pThis->m_ppLexicon != nullptr)
            for (u32 i = 0; i < pThis->nLexiconNum; ++i) vqFree(pSys, pThis->m_ppLexicon[i]);
        vqFree(pSys, pThis->m_ppLexicon);
        vqFree(pSys, pThis->m_pLexiconSize);
        vqFree(pSys, pThis->pLastLexicon);
        vqFree(pSys, pThis->m_pLexHmmIDList);
        vqFree(pSys, pThis->m_pLexStateIDList);
    }
    vqMemZero(pThis, sizeof(*pThis));
    return vqErr_Success;
}
