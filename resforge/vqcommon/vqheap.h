#pragma once
// Tool heap: a two-ended stack allocator over one buffer that the caller
// owns, which gives the build tool's command-word lexicon builder all of its
// working memory. Scratch space comes from the bottom end upwards, longer-
// lived records from the top end downwards, and each end is released in
// strict stack order. A frame carves a sub-arena out of the top end. The
// holder record, itself the first allocation of its heap, is what the tool
// passes around as its heap.
//
// No per-allocation header is kept: a release gives the size again. Every
// size is rounded up to kHeapGrain, so a release with the allocation's size
// restores the same mark, and records that hold pointers stay aligned.

#include "common/vqtypes.h"

#include <cstdint>

// Granule of every size and mark: the pointer size (8 bytes on a 64-bit
// host, where the records allocated here hold 8-byte pointers), at least 4.
inline constexpr u32 kHeapGrain = sizeof(void*) > 4 ? static_cast<u32>(sizeof(void*)) : 4;

// A nested arena cut from the top end. Its allocatable area lies between
// the end of this record and pEnd.
struct vqHeapFrame {
    vqHeapFrame* pLink;  // the enclosing frame once pushed, else null
    u8* pTop;            // lowest byte in use inside the frame; starts at pEnd
    u8* pEnd;            // one past the frame's block
};

// The heap record, at the start of the buffer it manages. The free space
// is the gap between pBottom and pTop.
struct vqHeap {
    vqHeapFrame* pFrame;  // the current frame, or null
    u8* pBottom;          // first free byte of the bottom end; grows upwards
    u8* pTop;             // lowest byte in use at the top end; grows downwards
    u8* pEnd;             // one past the heap's last byte
};

// What the tool passes around as its heap: the heap pointer and three words
// that belong to the holder's owner (the heap never reads them).
struct vqHeapHolder {
    vqHeap* pHeap;        // the heap this holder stands for
    uintptr_t aOwner[3];  // owner's words; zero after vqHeapHolder_Create
};

// --- Create and destroy ---

// Builds a heap over the nSize bytes at pBuffer (the caller keeps owning
// them) and hands out its holder, taken from the heap's top, in *ppHolder
// (Out). The heap starts at the buffer's first kHeapGrain boundary and ends
// at the last one inside the buffer. Returns 0; vqErr_InvArg for a null
// argument or a buffer too small for the heap record; vqErr_OutOfMemory when
// the holder does not fit. On failure *ppHolder is null.
[[nodiscard]] u32 vqHeapHolder_Create(vqHeapHolder** ppHolder, void* pBuffer, u32 nSize);

// Gives the holder back to its heap and ends the heap. Every other
// allocation must have been released before.
void vqHeapHolder_Destroy(vqHeapHolder* pHolder);

// Builds a heap over the nSize bytes that start at pHeap, which must be
// aligned to kHeapGrain: bottom just after the record, top at the last
// kHeapGrain boundary inside the nSize bytes, no frame. Returns 0, or
// vqErr_InvArg for a null or misaligned pHeap or an nSize smaller than the
// record.
[[nodiscard]] u32 vqHeap_Init(vqHeap* pHeap, u32 nSize);

// Ends a heap; keeps no state.
void vqHeap_Uninit(vqHeap* pHeap);

// --- Bottom end (frames do not apply) ---

// Takes n bytes (rounded up) from the bottom end. Returns the block, or null
// when n is 0 or the block does not fit; nothing changes then.
[[nodiscard]] void* vqHeap_AllocTemp(vqHeap* pHeap, u32 n);

// Releases the most recent bottom-end block p of n bytes. A release that is
// not the most recent block, or would pass the heap's start, is reported and
// changes nothing.
void vqHeap_FreeTemp(vqHeap* pHeap, void* p, u32 n);

// Bytes between the two ends, ignoring any frame.
[[nodiscard]] u32 vqHeap_TempFree(const vqHeap* pHeap);

// --- Top end, or the current frame when one is pushed ---

// Takes n bytes (rounded up) from the current frame, or from the top end
// when no frame is pushed. Returns the block, or null when n is 0 or the
// block does not fit; nothing changes then.
[[nodiscard]] void* vqHeap_Alloc(vqHeap* pHeap, u32 n);

// Releases the most recent top-end block p of n bytes (of the current frame
// when one is pushed). A release that is not the most recent block, or would
// pass the end, is reported and changes nothing.
void vqHeap_Free(vqHeap* pHeap, void* p, u32 n);

// Free bytes of the current frame, or between the two ends without one.
[[nodiscard]] u32 vqHeap_FreeSize(const vqHeap* pHeap);

// --- Frames ---

// Takes a frame of n allocatable bytes (rounded up) plus its record with
// vqHeap_Alloc. Returns the frame, not yet pushed, or null when n is 0 or
// the block does not fit.
[[nodiscard]] vqHeapFrame* vqHeap_NewFrame(vqHeap* pHeap, u32 n);

// Makes pFrame (In/Out) the current frame; the previous one becomes its link.
void vqHeap_PushFrame(vqHeap* pHeap, vqHeapFrame* pFrame);

// Makes the current frame's link current again.
void vqHeap_PopFrame(vqHeap* pHeap);

// Releases pFrame's block from its start to its current top with
// vqHeap_Free; after vqHeap_PopFrame, so the release goes to the enclosing
// frame or the top end. Blocks still allocated inside the frame stay
// reserved. A frame that is still pushed is reported and not released.
void vqHeap_FreeFrame(vqHeap* pHeap, vqHeapFrame* pFrame);
