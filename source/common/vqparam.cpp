/*
 * Broadcasts over a linked observer list whose head pointer the caller holds.
 */
#include "common/vqparam.h"

#include "common/vqerrorcode.h"

void vqParam_Init(vqParamObserver** ppList)
{
    *ppList = nullptr;
}

void vqParam_Notify(void* pOwner, vqParamObserver* const* ppList, uintptr_t nParamId, uintptr_t nValue)
{
    // The link is read after the callback returns, so a callback must not release its own node.
    for (const vqParamObserver* p = *ppList; p != nullptr; p = p->pNext) {
        p->lpfnCallback(pOwner, p->pUser, nParamId, nValue);
    }
}

u32 vqParam_Uninit(vqParamObserver** ppList)
{
    if (*ppList != nullptr) return vqErr_InvCall;
    return 0;
}
