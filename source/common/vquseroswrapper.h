#pragma once
// The engine's platform layer: its only way to reach the world. A host
// describes its buffers and services in a vqPCUserOS record
// (common/vquseros.h); UserSystem checks the record, builds the platform
// state UserSystemState, allocates the engine object from the host's memory
// with that state at its head, and sets up the RAM disks in which the
// engine keeps data it cannot write to files. Every engine module then
// receives the object as its context and reaches memory (common/vqmem.h),
// files (common/vqfile.h), whole-file load and save (common/vqloadsave.h)
// and host messages and logs (common/vqlog.h) through it.
// UserSystemUninit ends it all when the engine object is destroyed.
//
// The host callbacks are called only through the vqHost_* wrappers of
// common/vqhost.h, one per callback slot.

#include "common/vqhost.h"
#include "common/vqmem.h" // the arenas the start-up sets up
#include "common/vqtypes.h"

// Sizes around the engine object: an object is at least the state plus 148
// bytes of the engine's own fields, and at its end the state and the next
// 116 bytes (among them the engine's magic word right after the state) are
// cleared.
inline constexpr u32 kUserObjectMinBytes = sizeof(UserSystemState) + 148;
inline constexpr u32 kUserObjectClearBytes = sizeof(UserSystemState) + 116;

// Internal RAM disk sizing.
inline constexpr u32 kInternalDiskWithHost = 256000;  // with lpfnRealloc
inline constexpr u32 kReserveModelType1 = 2048000;    // without: kept free for a type-1 model
inline constexpr u32 kReserveModelType2 = 1894400;    // and for a type-2 model
inline constexpr u32 kModelTypeFileOffset = 32;       // in "vqCMNParam.vrf": the u32 after the payload's first word

// Starts the platform layer for a new engine object of nObjectSize bytes
// (raised to kUserObjectMinBytes) over the host record *pHost (In), with
// the engine's minimum main and fast RAM. On success *ppObject (Out)
// receives the object, whose first bytes are its UserSystemState; on
// failure it is null and nothing the call took is left behind. Results:
//   vqErr_InvArg       null arguments, nSize too small, lpfnFree missing with
//                      lpfnRealloc, or a required file callback missing
//   vqErr_OutOfMemory  no memory supply, nRAMSize below the minimum without
//                      lpfnRealloc, or the object or internal disk cannot be
//                      allocated
//   vqErr_NotFound     "vqCMNParam.vrf" cannot be opened (only without
//                      lpfnRealloc and lpfnWriteFile)
//   vqErr_InvResource  its model type cannot be read or is neither 1 nor 2
// UserSystem itself sends no message and no log.
[[nodiscard]] u32 UserSystem(void** ppObject, const vqPCUserOS* pHost, u32 nObjectSize, u32 nMinRAM,
                             u32 nMinFastRAM);

// Ends the platform layer of an engine object: frees the internal RAM disk,
// ends the borrows of the user RAM disk and refreshes its checksum so that
// the next engine finds its contents, closes files still open (newest
// first), clears the head of the object, gives every host block back and
// sends vqMsg_Destroy. Returns the host's reply (1 without lpfnMessage).
u32 UserSystemUninit(void* pObject);
