#pragma once
// Front-end heap (TtsHeap): a two-ended stack allocator over the one work
// buffer that the creator of a front-end instance hands over. Temporary data
// grows up from the low end, the instance's records grow down from the high
// end, and nested blocks cut from the high end can be made the current arena
// for a while. The holder record, taken from the heap's own top, is the
// first argument of every front-end function.
//
// No per-allocation header is kept: a release gives the size again. Every
// size and mark is a multiple of kTtsHeapAlign, the pointer alignment, so
// records that hold pointers stay aligned on a 64-bit host.

#include "common/vqtypes.h"

#include <cstdint>

// Granule of every size and mark: the alignment of a pointer (8 on a 64-bit
// host), at least 4.
inline constexpr u32 kTtsHeapAlign = alignof(void*) > 4 ? static_cast<u32>(alignof(void*)) : 4;

// A nested block cut from the high end. Its allocatable area lies between
// the end of this head (rounded up to kTtsHeapAlign) and pEnd.
struct TtsHeapBlock {
    u32 nGuard;           // 0 from creation; must still be 0 when the block is freed
    TtsHeapBlock* pLink;  // the enclosing block, set when the block is pushed
    u8* pTop;             // lowest byte in use inside the block; starts at pEnd
    u8* pEnd;             // one past the block; kept so releases can be checked
};

// The heap record, at the start of the memory it manages. The gap between
// pLow and pHigh is free.
struct TtsHeap {
    u32 aGuard[2];          // 0 from creation; must still be 0 when the heap ends
    TtsHeapBlock* pBlock;   // the current (pushed) block, or null
    u8* pLow;               // first free byte of the low end; grows upwards
    u8* pHigh;              // lowest byte in use at the high end; grows downwards
    u8* pEnd;               // one past the heap's last byte; kept so releases can be checked
};

// What every front-end function receives first: the heap and three words
// that belong to the front-end instance, which keeps its voice-change state
// there.
struct TtsHeapHolder {
    TtsHeap* pHeap;      // the heap this holder stands for
    u32 bVoiceChanged;   // set by speed and pitch changes, cleared by a voice change
    u16 aVoiceScale[4];  // voice scale values: 1,024, 128, 1,024, 128 after instance creation
};

// --- Create and destroy ---

// Builds a heap over the nSize bytes at pBuffer (the caller keeps owning
// them) and hands out its holder, taken from the heap's high end, in
// *ppHolder (Out), zeroed apart from its heap pointer. The heap starts at
// the buffer's first kTtsHeapAlign boundary and ends at the last one inside
// the buffer, so it never reaches past the buffer whatever its alignment.
// Returns 0; vqErr_InvArg for a null argument or a buffer too small for the
// heap record; vqErr_OutOfMemory when the holder does not fit. On failure
// *ppHolder is null.
[[nodiscard]] u32 TtsHeapHolder_Create(TtsHeapHolder** ppHolder, void* pBuffer, u32 nSize);

// Gives the holder's bytes back and ends the heap. Every other allocation
// must have been released before. Returns the result of TtsHeap_Uninit.
[[nodiscard]] u32 TtsHeapHolder_Destroy(TtsHeapHolder* pHolder);

// Builds a heap over the nSize bytes that start at pHeap, which must be
// aligned to kTtsHeapAlign: low mark right after the record, high mark at
// the last kTtsHeapAlign boundary inside the nSize bytes, no block, the
// guard words 0. Returns 0, or vqErr_InvArg for a null or misaligned pHeap
// or an nSize smaller than the record.
[[nodiscard]] u32 TtsHeap_Init(TtsHeap* pHeap, u32 nSize);

// Ends a heap. Returns 0, or vqErr_InvCall when its guard words were
// overwritten or a block is still pushed.
[[nodiscard]] u32 TtsHeap_Uninit(TtsHeap* pHeap);

// --- Low end (blocks do not apply) ---

// Takes nSize bytes (rounded up) from the low end. Returns the old low mark,
// or null when nSize is 0 or the bytes do not fit before the high mark;
// nothing changes then.
[[nodiscard]] void* TtsHeap_AllocTemp(TtsHeap* pHeap, u32 nSize);

// Releases the most recent low-end allocation p of nSize bytes: the low mark
// moves back by the rounded size. A release that is not the most recent
// allocation changes nothing.
void TtsHeap_FreeTemp(TtsHeap* pHeap, void* p, u32 nSize);

// Bytes between the low and the high mark, whatever block is pushed.
[[nodiscard]] u32 TtsHeap_TempFree(const TtsHeap* pHeap);

// --- High end, or the current block when one is pushed ---

// Takes nSize bytes (rounded up) from the current block, or from the high
// end when none is pushed. Returns the new top, or null when nSize is 0 or
// the bytes do not fit; nothing changes then.
[[nodiscard]] void* TtsHeap_Alloc(TtsHeap* pHeap, u32 nSize);

// Releases the most recent allocation p of nSize bytes from the current
// block, or from the high end: the top moves up by the rounded size. A
// release that is not the most recent allocation, or would pass the end of
// the block or heap, changes nothing.
void TtsHeap_Free(TtsHeap* pHeap, void* p, u32 nSize);

// Free bytes of the current block, or between the two marks without one.
[[nodiscard]] u32 TtsHeap_FreeSize(const TtsHeap* pHeap);

// --- Nested blocks ---

// Takes a block of nSize allocatable bytes (rounded up) plus its head with
// TtsHeap_Alloc; its top is its end and its guard 0. Returns the block, not
// yet pushed, or null when nSize is 0 or it does not fit.
[[nodiscard]] TtsHeapBlock* TtsHeap_NewBlock(TtsHeap* pHeap, u32 nSize);

// Makes pBlock (In/Out) the current block; the previous one becomes its link.
void TtsHeap_PushBlock(TtsHeap* pHeap, TtsHeapBlock* pBlock);

// Makes the current block's link current again. Does nothing without one.
void TtsHeap_PopBlock(TtsHeap* pHeap);

// Releases pBlock from its start to its current top with TtsHeap_Free (to
// the enclosing block or the high end), so when everything allocated inside
// it was released the block comes back whole. Returns 0; vqErr_InvCall,
// releasing nothing, for a block that is still pushed or whose guard word
// was overwritten.
[[nodiscard]] u32 TtsHeap_FreeBlock(TtsHeap* pHeap, TtsHeapBlock* pBlock);
