#pragma once
// The engine's side of the host record: the platform state that heads
// every engine object (UserSystemState) and the only calls through the
// host record's callback slots, one vqHost_* wrapper per slot. No other
// engine code calls through an lpfn field. Start-up and teardown of the
// state live in common/vquseroswrapper.h; memory, files and logs
// (common/vqmem.h, common/vqfile.h, common/vqlog.h) build on these wrappers.

#include "common/vqtypes.h"
#include "common/vquseros.h"

#include <cstdint>
#include <type_traits>

struct MemBlockHeader;
struct UserFile;
struct RamDisk;

// The platform state at the start of every engine object: the engine's
// copy of the host record, the message switches, the memory arenas, the
// open files and the RAM disks. It holds pointers, so its size follows the
// pointer width; no byte of it leaves the process. The log formatter walks
// its arguments with va_list, so the state keeps no argument-order flag.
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
