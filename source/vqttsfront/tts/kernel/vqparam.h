#pragma once
// The text front end's copy of the parameter observer list: registration
// and removal over the front-end heap, and the broadcast of a named
// parameter. The list itself (nodes, notify, uninit) is common/vqparam.h;
// these overloads take the front end's TtsHeapHolder, so they never clash
// with the build tool's over its own heap.
//
// An observer is a vqParamCallback called as (TtsHeapHolder*, its user
// pointer, the name's address, the value). Nodes are pushed at the head and
// popped from the head, so observers must be removed newest first, which is
// also the heap's stack order.

#include "common/vqparam.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

#include <cstdint>

// The callback kind of a front-end observer.
using TtsParamObserver = vqParamCallback;

// Takes a node from the heap's high end (or current block) and makes it the
// head of *ppList (In/Out), calling lpfnCallback with pUser. Returns 0;
// vqErr_InvArg for a null holder, list or callback; vqErr_OutOfMemory when
// the node does not fit (nothing is registered then).
[[nodiscard]] u32 vqParam_AddObserver(TtsHeapHolder* pHolder, vqParamObserver** ppList,
                                      TtsParamObserver lpfnCallback, void* pUser);

// Unlinks the newest node of *ppList (In/Out), whichever observer it is, and
// gives its bytes back to the heap. An empty list is left alone.
void vqParam_RemoveObserver(TtsHeapHolder* pHolder, vqParamObserver** ppList);

// Broadcasts the parameter named szName (one of the constants of
// koparamnames.h) with nValue to every observer of *ppList, newest first,
// with pHolder as the owner. An observer may broadcast again from its
// callback; the inner broadcast runs to its end before the outer goes on.
void TtsParam_Broadcast(TtsHeapHolder* pHolder, vqParamObserver* const* ppList, const char* szName,
                        uintptr_t nValue);

// True when the broadcast identifier nParamId is the name szName: compared
// by address only.
[[nodiscard]] inline bool TtsParam_IsName(uintptr_t nParamId, const char* szName)
{
    return nParamId == reinterpret_cast<uintptr_t>(szName);
}

// Number of observers in the list.
[[nodiscard]] u32 TtsParam_ObserverCount(const vqParamObserver* pList);
