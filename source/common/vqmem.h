#pragma once
// The engine's memory manager. Every byte the engine uses comes from the
// host: from its main buffer pRAM and fast buffer pFastRAM, each managed as
// an arena of blocks with best-fit allocation, and, when the host gives
// lpfnRealloc, from host blocks. Every allocation carries a MemBlockHeader
// whose tag says where it came from, so that vqFree serves all kinds.
//
// Engine records hold 64-bit pointers, so the header is 16 bytes and
// payloads are 8-byte aligned with sizes in multiples of 8 (at least 32).
//
// Arena: a singly linked list of blocks in address order that covers its
// buffer without gaps: each header is followed by its payload and then by
// the next block's header. It starts as one free block.
//   Allocation of n bytes, with r = n rounded up to 8 and at least 32: the
//   free block with the smallest payload >= r (the first of equal ones).
//   When that payload is at most r + min(r, 1024) + 16 the whole block is
//   taken; otherwise it is split: requests up to 128 KiB are cut from the
//   block's end, larger ones from its start, so small blocks gather at the
//   high end of a free region and large free regions stay whole.
//   Release merges a block with free neighbours. Growing a block uses a free
//   predecessor or successor when that gives room (the smaller combined
//   block wins, the predecessor on a tie); otherwise it moves.
// Host block: (request + 16 + 7) bytes from lpfnRealloc; the header lies at
//   the block's first 8-byte boundary and its pad byte records the distance.
//   Host blocks form a chain in the platform state, newest first.
//
// vqRealloc, vqMallocFast and vqFree send the host lock messages around
// their work (common/vqlog.h); vqReallocUnlocked is for callers that hold
// the lock already.

#include "common/vqtypes.h"

#include <type_traits>

struct UserSystemState;

// Where a block came from.
enum vqMemTag : u8 {
    vqMemTag_Free = 0,      // free arena block
    vqMemTag_Main = 1,      // main-arena allocation
    vqMemTag_Host = 2,      // host block
    vqMemTag_Fast = 3,      // fast-arena allocation
    vqMemTag_Borrowed = 4,  // data inside a RAM disk, never released
};

// In front of every allocation; the payload starts right after it.
struct MemBlockHeader {
    u8 nTag;               // vqMemTag
    u8 nPad;               // host blocks: bytes from the host's pointer to this header
    u16 nUnused;
    u32 nSize;             // payload bytes (a RAM-disk entry: its whole length)
    MemBlockHeader* pNext; // the next block of the arena or host chain, or null
};
static_assert(sizeof(MemBlockHeader) == 16);
static_assert(std::is_trivially_copyable_v<MemBlockHeader>);

inline constexpr u32 kMemHeaderBytes = sizeof(MemBlockHeader);
inline constexpr u32 kMemAlign = 8;
inline constexpr u32 kMemMinPayload = 32;
inline constexpr u32 kMemSplitSlack = 1024;         // a rest below min(r, this) stays with the block
inline constexpr u32 kMemSmallRequest = 128 * 1024; // up to this, cut from a free block's end
// Largest request served; anything above would wrap the size arithmetic.
inline constexpr u32 kMemMaxRequest = 0xFFFFFFFFu - kMemHeaderBytes - 2 * kMemAlign;
// Extra bytes asked of lpfnRealloc: the header and the worst alignment.
inline constexpr u32 kMemHostExtra = kMemHeaderBytes + kMemAlign - 1;

// The payload pointer of a header and the header of a payload pointer.
[[nodiscard]] inline void* vqMemPayload(MemBlockHeader* pHeader) { return pHeader + 1; }
[[nodiscard]] inline MemBlockHeader* vqMemHeader(void* p) { return static_cast<MemBlockHeader*>(p) - 1; }

// Allocates nSize bytes: the main arena first, then a host block. Null when
// there is no memory (after the log line "Error! Out of memory!").
[[nodiscard]] void* vqMalloc(UserSystemState* pSys, u32 nSize);

// Allocates (p null) or resizes a main-arena or host block under the host
// lock. A failed resize returns null and leaves p valid.
[[nodiscard]] void* vqRealloc(UserSystemState* pSys, void* p, u32 nSize);

// As vqRealloc, without the lock, for callers that hold it. Fast-arena and
// borrowed blocks cannot be resized: null, p untouched.
[[nodiscard]] void* vqReallocUnlocked(UserSystemState* pSys, void* p, u32 nSize);

// Allocates from the fast arena first, then as vqMalloc. Such blocks must
// not be resized.
[[nodiscard]] void* vqMallocFast(UserSystemState* pSys, u32 nSize);

// Returns any block to where its tag says. Null and borrowed RAM-disk data
// do nothing.
void vqFree(UserSystemState* pSys, void* p);

// The largest free payload in the fast arena, 0 without one.
[[nodiscard]] u32 vqFastRAMMaxFree(UserSystemState* pSys);

// Arena primitives (the platform state's main and fast arenas use them).

// Lays one free block over the buffer, its header at the first 8-byte
// boundary. Null when the buffer cannot hold a header and a minimal payload.
[[nodiscard]] MemBlockHeader* vqArenaInit(void* pBuffer, u32 nBytes);

// Best-fit allocation of nSize bytes; the block found gets nTag. Null when
// no free block is large enough or the request is oversize.
[[nodiscard]] MemBlockHeader* vqArenaAlloc(MemBlockHeader* pArena, u32 nSize, u8 nTag);

// Marks pBlock free and merges it with free neighbours. False when the
// block is not an allocated block of the arena (nothing changes).
[[nodiscard]] bool vqArenaFree(MemBlockHeader* pArena, MemBlockHeader* pBlock);

// Grows pBlock to nSize bytes in place or moves it within the arena (its
// payload travels along, its tag stays). A block already large enough is
// returned as it is. Null when there is no room (the block is untouched)
// or the block is not in the arena.
[[nodiscard]] MemBlockHeader* vqArenaRealloc(MemBlockHeader* pArena, MemBlockHeader* pBlock, u32 nSize);

// A new host block of nSize bytes, pushed on the chain; null without
// lpfnRealloc, without memory or for an oversize request.
[[nodiscard]] MemBlockHeader* vqHostAlloc(UserSystemState* pSys, u32 nSize);

// Unlinks a host block and gives it back with lpfnFree. False when it is
// not on the chain (nothing happens).
[[nodiscard]] bool vqHostFree(UserSystemState* pSys, MemBlockHeader* pBlock);

// Resizes a host block through lpfnRealloc (or a fresh block and a copy
// when the host cannot resize it); the payload up to the smaller size
// travels along. Null when it is not on the chain or there is no memory
// (the block is untouched).
[[nodiscard]] MemBlockHeader* vqHostRealloc(UserSystemState* pSys, MemBlockHeader* pBlock, u32 nSize);
