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
// The host callbacks are called only through the vqHost_* wrappers below,
// one per callback slot; no other engine code calls through an lpfn field.

#include "common/vqmem.h"
#include "common/vqtypes.h"
#include "common/vquseros.h"

#include <cstdint>
#include <type_traits>

struct UserFile;
struct RamDisk;

// The platform state at the start of every engine object. On the 32-bit
// build it took 140 bytes (a 72-byte host record and 17 more 32-bit
// fields); here the host record alone holds 13 pointers, so the state is
// larger. No byte of it leaves the process. The argument-order flag of the
// 32-bit build is gone: the log formatter walks its arguments with va_list.
struct UserSystemState {
    vqPCUserOS host;        // the engine's copy of the host record
    u32 bLittleEndian;      // 0xFFFFFFFF on a little-endian host, 0 on a big-endian one
    u32 bLogOn;             // message switches, 1 on, 0 off (common/vqlog.h)
    u32 bSleepOn;
    u32 bYieldOn;
    u32 bLockOn;
    MemBlockHeader* pMainArena;   // first block of the main arena, or null
    MemBlockHeader* pFastArena;   // first block of the fast arena, or null
    MemBlockHeader* pHostBlocks;  // host-block chain, newest first
    u32 nAllocCount;        // live allocations
    u32 nBytesInUse;        // sum of their size fields
    u32 nPeakBytes;         // the largest nBytesInUse so far
    u32 nPeakOpenFiles;     // the most files open at once
    UserFile* pOpenFiles;   // open files, newest first
    u32 nOpenFiles;
    RamDisk* pUserDisk;     // the host's pRAMDisk, or null
    RamDisk* pInternalDisk; // allocated by the engine, or null
};
static_assert(std::is_trivially_copyable_v<UserSystemState>);

// Sizes around the engine object. The 32-bit build raised any object below
// 288 bytes to 288 and cleared the first 256 at the end: its 140-byte state
// plus 148 and 116 bytes of the engine's own fields, among them the
// engine's magic word right after the state. The same margins hold here.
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

// 0xFFFFFFFF when the host stores the bytes 0, 1, 2, 3 as the u32
// 0x03020100, 0 when it stores them as 0x00010203.
[[nodiscard]] u32 vqIsLittleEndian();

// The u32 at p (In) in the host's byte order, and the same with its four
// bytes reversed; and the u32 written in the host's byte order.
[[nodiscard]] u32 vqRdU32Host(const UserSystemState* pSys, const u8* p);
void vqWrU32Host(const UserSystemState* pSys, u8* p, u32 v);
[[nodiscard]] u32 vqByteSwap32(u32 v);

// The only calls through the host record's callback slots. Each handles a
// missing optional slot: null image, failure (0) from a missing writer,
// reply 1 without a message callback.
[[nodiscard]] void* vqHost_Realloc(UserSystemState* pSys, void* pBlock, u32 nSize);
void vqHost_Free(UserSystemState* pSys, void* pBlock);
[[nodiscard]] const void* vqHost_MapFile(UserSystemState* pSys, const u16* szName, u32* pnImageSize);
void vqHost_UnmapFile(UserSystemState* pSys, const void* pImage);
[[nodiscard]] void* vqHost_OpenFile(UserSystemState* pSys, const u16* szName, u32 nAccess, u32 nDataType);
u32 vqHost_CloseFile(UserSystemState* pSys, void* hFile);
[[nodiscard]] u32 vqHost_ReadFile(UserSystemState* pSys, void* hFile, void* pBuffer, u32 nOffset, u32 nCount);
[[nodiscard]] u32 vqHost_WriteFile(UserSystemState* pSys, void* hFile, const void* pData, u32 nOffset, u32 nCount);
u32 vqHost_Message(UserSystemState* pSys, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam);
