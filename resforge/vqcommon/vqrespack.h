#pragma once
// A resource pack stands for one KoResV4 container that the caller reads
// (and optionally maps) by byte offset through callbacks, so the tool can
// reach data it holds only that way. A pack can keep a direct-mapped block
// cache for callers whose read callback is slow (a device reading flash):
// runs of blocks that fit are served from memory, each missing block read
// once. Streams (vqres.h) read through a pack.
//
// Cache: a ring of nBlockCount blocks followed by nSpareBlocks spare blocks,
// one u8 tag per block slot. Container offset p lies in slot
// (p >> log2 nBlockSize) & (nBlockCount - 1) of window
// p >> log2(nBlockSize * nBlockCount); the slot's tag is that window number
// (0xFF = empty slot). A run that starts near the end of the ring continues
// into the spare slots, so it is always contiguous in the buffer. Runs in
// window 255 and above bypass the cache: their window number does not fit a
// tag.

#include "common/vqtypes.h"

// Copies nSize bytes from container offset nOffset to pDst; the result is
// not used. There is no error path: the pack checks ranges before calling.
using vqResReadCallback = void* (*)(void* pUser, void* pDst, u32 nOffset, u32 nSize);
// Returns the address of nSize bytes at container offset nOffset in the
// caller's memory, or null when they cannot be mapped.
using vqResMapCallback = const void* (*)(void* pUser, u32 nOffset, u32 nSize);

inline constexpr u8 kResCacheEmptyTag = 0xFF;
inline constexpr u32 kResPackLocked = 0xFFFFFFFF;

// The caller's description of a pack.
struct vqResPackConfig {
    void* pUser;                  // handed back to both callbacks
    vqResReadCallback lpfnRead;   // required
    vqResMapCallback lpfnMap;     // may be null
    u32 nSize;                    // container size in bytes; 0 = unknown (nothing can be checked)
    u8* pTags;                    // nBlockCount + nSpareBlocks tags, or null without a cache
    u8* pCache;                   // (nBlockCount + nSpareBlocks) * nBlockSize bytes, or null
    u32 nBlockSize;               // bytes per block: a power of two
    u32 nBlockCount;              // blocks in the ring: a power of two
    u32 nSpareBlocks;             // blocks behind the ring
};

struct vqResPack {
    void* pUser;                 // handed back to both callbacks
    u32 nSize;                   // container size in bytes; 0 = unknown
    vqResReadCallback lpfnRead;  // required
    vqResMapCallback lpfnMap;    // may be null
    u8* pTags;                   // one tag per block slot, or null: no cache
    u8* pCache;                  // the block slots
    u8 nBlockShift;              // log2 of the block size
    u8 nWindowShift;             // log2 of (block size * block count)
    u32 nBlockMask;              // block size - 1: offset within a block
    u32 nSlotMask;               // block count - 1: slot of a block in the ring
    u32 nBlockSize;              // bytes per block
    u32 nRunLimit;               // block count + spare blocks: slots a run may use
    u32 bLocked;                 // kResPackLocked while a cache range is mapped (and at start), else 0
};

// 0xFFFFFFFF when *pConfig (In) describes a usable pack, else 0: a read
// callback, and either no tag array and no cache buffer (no cache), or both
// with a block size and block count that are nonzero powers of two, at most
// 65535 slots and a window of at most 2^31 bytes.
[[nodiscard]] u32 vqResPack_CheckConfig(const vqResPackConfig* pConfig);

// Sets up *pPack (Out) from *pConfig (In). With a cache every tag is set to
// empty, and the pack starts locked: the cache serves nothing until the
// first vqResPack_Unmap. A description that vqResPack_CheckConfig refuses
// is reported and gives a pack without a cache.
void vqResPack_Init(vqResPack* pPack, const vqResPackConfig* pConfig);

// Copies nSize bytes at container offset nOffset to pDst (Out): through the
// cache when the pack has one, it is unlocked and the run fits, else
// straight through the read callback. Returns 0, vqErr_InvArg for a null
// argument, or vqErr_InvResource (nothing read) when the container's size
// is known and the range passes its end.
[[nodiscard]] u32 vqResPack_Read(vqResPack* pPack, void* pDst, u32 nOffset, u32 nSize);

// Address of nSize bytes at container offset nOffset. With an unlocked cache
// and a run that fits: fills the cache, locks it (until vqResPack_Unmap) and
// returns the cache address. Otherwise the map callback's answer, or null
// without one. Null also when the container's size is known and the range
// passes its end.
[[nodiscard]] const u8* vqResPack_Map(vqResPack* pPack, u32 nOffset, u32 nSize);

// Ends a cache map: unlocks the cache.
void vqResPack_Unmap(vqResPack* pPack);

// Reads every slot from nFirstSlot for nBlocks slots whose tag is not nTag:
// slot s is read from container offset (nTag << window shift) + s * block
// size (only the bytes inside the container when its size is known; the
// rest is zeroed) and takes the tag. Returns the first slot's block, or
// null for a pack without a cache or a run past the last slot.
u8* vqResPack_FillCache(vqResPack* pPack, u8 nTag, u16 nFirstSlot, u16 nBlocks);
