#pragma once
// The build tool's parameter observer list: the shared list of
// common/vqparam.h with its nodes taken from the tool heap's top end, so
// observers are removed in the reverse order of their registration.

#include "common/vqparam.h"
#include "common/vqtypes.h"
#include "resforge/vqcommon/vqheap.h"

// Registers lpfnCallback with pUser as the newest observer of *ppList
// (In/Out), in a node taken from the top of pHolder's heap. Returns 0;
// vqErr_InvArg for a null holder, list or callback; vqErr_OutOfMemory when
// the node does not fit. On failure nothing is registered.
[[nodiscard]] u32 vqParam_AddObserver(vqHeapHolder* pHolder, vqParamObserver** ppList,
                                      vqParamCallback lpfnCallback, void* pUser);

// Unregisters the newest observer of *ppList (In/Out) and gives its node
// back to pHolder's heap. Removing from an empty list is reported and does
// nothing.
void vqParam_RemoveObserver(vqHeapHolder* pHolder, vqParamObserver** ppList);
