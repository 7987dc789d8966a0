#pragma once
// Parameter observer list: components register a callback with a user
// pointer, and the list's owner broadcasts (identifier, value) pairs to all
// of them, newest observer first. The nodes come from a two-ended stack
// heap, so observers are removed newest first. This part is shared by every
// copy of the list; each heap adds its own registration and removal
// (the build tool's over vqHeapHolder in resforge/vqcommon/vqparam.h).

#include "common/vqtypes.h"

#include <cstdint>

// Called for every broadcast: pOwner is what the broadcaster passes, pUser
// the observer's own pointer, nParamId and nValue the broadcast pair. Both
// are pointer-sized: broadcasters use addresses as ids, and the text front
// end passes addresses (a speaker identifier, a language descriptor) as
// values.
using vqParamCallback = void (*)(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

struct vqParamObserver {
    vqParamCallback lpfnCallback;  // never null in a registered node
    void* pUser;                   // handed back to the callback
    vqParamObserver* pNext;        // the next older node, or null
};

// Empties the list *ppList (Out).
void vqParam_Init(vqParamObserver** ppList);

// Calls every observer of *ppList (In), newest first, with pOwner, its user
// pointer, nParamId and nValue. An empty list calls nothing.
void vqParam_Notify(void* pOwner, vqParamObserver* const* ppList, uintptr_t nParamId, uintptr_t nValue);

// Ends the list. Returns 0 when it is empty, vqErr_InvCall when observers
// are still registered (they are left as they are).
[[nodiscard]] u32 vqParam_Uninit(vqParamObserver** ppList);
