/*
 * Keeps an observer list as a stack of nodes in the front-end heap, and broadcasts a parameter by
 * the address of its name.
 */
#include "vqttsfront/tts/kernel/vqparam.h"

#include "common/vqerrorcode.h"

u32 vqParam_AddObserver(TtsHeapHolder* pHolder, vqParamObserver** ppList, TtsParamObserver lpfnCallback,
                        void* pUser)
{
    if (pHolder == nullptr || ppList == nullptr || lpfnCallback == nullptr) return vqErr_InvArg;
    vqParamObserver* pNode = static_cast<vqParamObserver*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(vqParamObserver)));
    // The list is touched after this check, so a failed allocation leaves it as it was.
    if (pNode == nullptr) return vqErr_OutOfMemory;
    pNode->lpfnCallback = lpfnCallback;
    pNode->pUser = pUser;
    pNode->pNext = *ppList;
    *ppList = pNode;
    return 0;
}

void vqParam_RemoveObserver(TtsHeapHolder* pHolder, vqParamObserver** ppList)
{
    if (pHolder == nullptr || ppList == nullptr || *ppList == nullptr) return;
    vqParamObserver* pNode = *ppList;
    *ppList = pNode->pNext;
    // The bytes come back only if the node is the heap's most recent allocation; later allocations
    // must be released first.
    TtsHeap_Free(pHolder->pHeap, pNode, sizeof(vqParamObserver));
}

void TtsParam_Broadcast(TtsHeapHolder* pHolder, vqParamObserver* const* ppList, const char* szName,
                        uintptr_t nValue)
{
    if (ppList == nullptr) return;
    // The address is the identifier: the same text stored elsewhere would not match in
    // TtsParam_IsName.
    vqParam_Notify(pHolder, ppList, reinterpret_cast<uintptr_t>(szName), nValue);
}

u32 TtsParam_ObserverCount(const vqParamObserver* pList)
{
    u32 n = 0;
    for (const vqParamObserver* p = pList; p != nullptr; p = p->pNext) n++;
    return n;
}
