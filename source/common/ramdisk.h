#pragma once
// The RAM disk: named whole files kept in memory, where the engine saves
// its built data when the host gives no lpfnWriteFile. The user RAM disk
// lives in the host's buffer pRAMDisk and, with its keep flag, survives
// from one engine object to the next (its checksum is refreshed when an
// engine ends and verified when the next one starts); the internal RAM disk
// is allocated by the engine and dies with it.
//
// Layout in memory (the head at the buffer's first 8-byte boundary):
//   RamDisk head, then entries back to back from nFirstAt to nUsedEnd.
//   Offsets are from the head, so a kept disk is found again wherever the
//   host keeps its buffer.
// RamDiskEntry, 64 bytes before the data (its last 16 a MemBlockHeader, so
// that the data is 8-byte aligned like every engine allocation):
//   offset size field
//        0   40 name       UTF-16, at most 19 units and a zero unit
//       40    4 data size
//       44    4 flags      borrowed (data lent out in place) and dead
//       48   16 block      a MemBlockHeader: tag 4 (borrowed data, which
//                          vqFree ignores), size = the entry's length
//       64    . data       8-byte aligned
//   length = data size rounded up to 8, plus 64.
//
// Data lent out in place (RamDisk_Lend, for the engine's read-only users)
// is never moved or overwritten by a save of another name: removing an
// entry moves the entries behind it down only when none of them (and not
// the entry itself) is lent; otherwise the entry is marked dead and its
// room is reused only by a later save that fits into it. RamDisk_EndBorrows,
// called when the engine that borrowed ends, clears the marks and squeezes
// the dead entries out. A save that finds no room changes nothing, so the
// data saved before under that name stays.

#include "common/vqmem.h"
#include "common/vqtypes.h"

#include <type_traits>

struct RamDisk {
    u32 nCheckSum;  // CalcCheckSum of the used area, valid for a kept disk
    u32 bKeep;      // nonzero: the contents may survive a restart
    u32 nFirstAt;   // offset of the first entry (the head's size)
    u32 nUsedEnd;   // offset of the end of the used area
    u32 nEnd;       // offset of the end of the buffer
    u32 nUnused;
};
static_assert(sizeof(RamDisk) % kMemAlign == 0);
static_assert(std::is_trivially_copyable_v<RamDisk>);

inline constexpr u32 kRamDiskNameUnits = 20;  // 19 characters and the zero unit

enum RamDiskEntryFlag : u32 {
    kRamEntryBorrowed = 1,  // data lent out in place
    kRamEntryDead = 2,      // removed; the room waits
};

struct RamDiskEntry {
    u16 szName[kRamDiskNameUnits];
    u32 nDataSize;
    u32 nFlags;
    MemBlockHeader block;
};
static_assert(sizeof(RamDiskEntry) == 64);
static_assert(sizeof(RamDiskEntry) % kMemAlign == 0);
static_assert(std::is_trivially_copyable_v<RamDiskEntry>);

inline constexpr u32 kRamEntryHeadBytes = sizeof(RamDiskEntry);

// Length of an entry holding nDataSize bytes (64-bit: it may pass 4 GiB).
[[nodiscard]] constexpr u64 RamDisk_EntryBytes(u32 nDataSize)
{
    return ((u64(nDataSize) + kMemAlign - 1) & ~u64(kMemAlign - 1)) + kRamEntryHeadBytes;
}

// Sets up a disk over nSize bytes at pBuffer and returns its head (at the
// buffer's first 8-byte boundary), or null when the buffer cannot hold the
// head. With bKeep the stored contents survive when the head, every entry
// and the checksum are intact; otherwise the disk starts empty.
[[nodiscard]] RamDisk* RamDisk_Init(void* pBuffer, u32 nSize, u32 bKeep);

// The data of the entry named szName and its size in *pnSize (may be null),
// or null and size 0.
[[nodiscard]] const u8* RamDisk_Find(const RamDisk* pDisk, const u16* szName, u32* pnSize);

// As RamDisk_Find, and marks the entry as lent: its data is not moved until
// RamDisk_EndBorrows.
[[nodiscard]] const u8* RamDisk_Lend(RamDisk* pDisk, const u16* szName, u32* pnSize);

// Stores nSize bytes at pData (In) under szName (1 to 19 units): in place
// when an entry of that name has the same size, else as a new entry
// (replacing the old one). Returns 0xFFFFFFFF when stored, 0 when there is
// no room or the name is not valid; nothing changes then.
[[nodiscard]] u32 RamDisk_Write(RamDisk* pDisk, const u16* szName, const void* pData, u32 nSize);

// Removes the entry named szName, if there is one (a lent entry only dies:
// its bytes stay for the borrower).
void RamDisk_Remove(RamDisk* pDisk, const u16* szName);

// With the keep flag set, recomputes the checksum of the used area.
void RamDisk_UpdateCRC(RamDisk* pDisk);

// Ends every loan: clears the marks and squeezes dead entries out.
void RamDisk_EndBorrows(RamDisk* pDisk);
