/*
 * Keeps an observer list as a stack: new nodes go in at the head and removal takes the head, which
 * matches the release order the heap demands.
 */
#include "resforge/vqcommon/vqparam.h"

#include "common/vqerrorcode.h"
#include "resforge/vqcommon/vqcdebug.h"

#include <new>

u32 vqParam_AddObserver(vqHeapHolder* pHolder, vqParamObserver** ppList, vqParamCallback lpfnCallback,
                        void* pUser)
{
    if (!vqcCheck(pHolder != nullptr && ppList != nullptr && lpfnCallback != nullptr,
                  "vqParam_AddObserver: null holder, list or callback")) {
        return vqErr_InvArg;
    }
    void* pBlock = vqHeap_Alloc(pHolder->pHeap, sizeof(vqParamObserver));
    // The list head has not been touched yet, so a failed allocation leaves the existing observers
    // registered.
    if (pBlock == nullptr) return vqErr_OutOfMemory;
    *ppList = new (pBlock) vqParamObserver{.lpfnCallback = lpfnCallback, .pUser = pUser, .pNext = *ppList};
    return 0;
}

void vqParam_RemoveObserver(vqHeapHolder* pHolder, vqParamObserver** ppList)
{
    if (!vqcCheck(pHolder != nullptr && ppList != nullptr, "vqParam_RemoveObserver: null holder or list")) return;
    vqParamObserver* pNode = *ppList;
    if (!vqcCheck(pNode != nullptr, "vqParam_RemoveObserver: empty list")) return;
    *ppList = pNode->pNext;
    // Succeeds only if the node is the latest top-end block, so anything allocated after the
    // observer has to be released first, and the same heap frame must be current.
    vqHeap_Free(pHolder->pHeap, pNode, sizeof(vqParamObserver));
}
