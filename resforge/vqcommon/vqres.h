#pragma once
// A resource stream is a cursor over one byte range of a pack (vqrespack.h):
// it reads little-endian 8-, 16- and 32-bit values and arrays, lends out
// ranges, and can copy its range into memory. Streams and their borrowed
// copies live on the tool heap, so they are released in stack order.
//
// Every read is checked against the range's end and, when the container's
// size is known, against the container's end. A read that does not fit
// reads nothing, yields zeros and sets the stream's sticky status: every
// later read fails too, and the caller checks vqRes_Status once after a
// series of reads.

#include "common/vqtypes.h"
#include "resforge/vqcommon/vqheap.h"
#include "resforge/vqcommon/vqrespack.h"

// End of a range given with size 0: the range runs to the container's end.
inline constexpr u32 kResUnbounded = 0xFFFFFFFF;

struct vqRes {
    vqResPack* pPack;   // the pack the range lies in
    const u8* pBase;    // the resident copy of the range, or null
    u32 nStart;         // container offset of the range's first byte (0 once resident)
    u32 nEnd;           // one past the range's last byte, or kResUnbounded
    u32 nPos;           // container offset of the next read (offset in the copy once resident)
    const u8* pMapped;  // the open borrow's heap copy or resident pointer, or null
    u32 nMappedSize;    // bytes of the open borrow's heap copy
    u32 bResident;      // 1 once the range has been copied into memory
    u32 bBorrowed;      // 1 while a borrow is open
    u32 rc;             // sticky status: 0, or the first failure
};

// --- Create and destroy ---

// Takes a stream from the top of pHolder's heap and initialises it over
// nSize bytes at container offset nStart of pPack (vqRes_Init). Returns
// null for a null argument or when the heap is full.
[[nodiscard]] vqRes* vqRes_Create(vqHeapHolder* pHolder, vqResPack* pPack, u32 nStart, u32 nSize);

// Sets *pRes (Out) over nSize bytes at container offset nStart of pPack,
// position at the start; nSize 0 means "to the container's end". A range
// that wraps past 4 GiB, or passes a known container size, leaves the
// stream with status vqErr_InvResource; a null pack with vqErr_InvArg.
void vqRes_Init(vqRes* pRes, vqResPack* pPack, u32 nStart, u32 nSize);

// Gives the stream back to the top of pHolder's heap. Its borrow must have
// been ended.
void vqRes_Destroy(vqHeapHolder* pHolder, vqRes* pRes);

// --- Reads ---

// The stream's sticky status: 0, vqErr_InvResource after a read that did
// not fit its range or container, or vqErr_InvArg after a call with a null
// destination.
[[nodiscard]] u32 vqRes_Status(const vqRes* pRes);

// The little-endian value at the position; the position advances by its
// width. 0 when it does not fit (see vqRes_Status).
[[nodiscard]] u8 vqRes_ReadU8(vqRes* pRes);
[[nodiscard]] u16 vqRes_ReadU16(vqRes* pRes);
[[nodiscard]] u32 vqRes_ReadU32(vqRes* pRes);

// Copies n bytes, n 16-bit or n 32-bit little-endian values from the
// position to pDst (Out); the position advances by what was read. When they
// do not fit, pDst is zeroed and the status set.
void vqRes_ReadBytes(vqRes* pRes, void* pDst, u32 n);
void vqRes_ReadU16Array(vqRes* pRes, u16* pDst, u32 n);
void vqRes_ReadU32Array(vqRes* pRes, u32* pDst, u32 n);

// --- Borrowed ranges (one open borrow per stream) ---

// Lends n bytes (vqRes_MapBytes) or n little-endian 16-bit values
// (vqRes_MapU16) at the position and advances it: a pointer into the
// resident copy, the pack's map (cache or map callback) when it has one, or
// else a copy taken from the bottom of pHolder's heap. Values stay
// little-endian as stored and may be unaligned: decode them with
// vqRdU16Le. Null when n is 0, a borrow is open, the range does not fit
// (which also sets the status), or the heap is full; the position does not
// move then.
[[nodiscard]] const u8* vqRes_MapBytes(vqHeapHolder* pHolder, vqRes* pRes, u32 n);
[[nodiscard]] const u8* vqRes_MapU16(vqHeapHolder* pHolder, vqRes* pRes, u32 n);

// As vqRes_MapBytes for n 32-bit values, but never asks the pack to map:
// the values come from the resident copy or a heap copy.
[[nodiscard]] const u8* vqRes_MapU32(vqHeapHolder* pHolder, vqRes* pRes, u32 n);

// Ends the open borrow: gives a heap copy back to the bottom of pHolder's
// heap, or ends the pack's map.
void vqRes_Unmap(vqHeapHolder* pHolder, vqRes* pRes);

// --- Resident copy ---

// Copies the whole range into memory from the bottom of pHolder's heap with
// one call of the pack's read callback, then serves every later read from
// the copy: start and position become 0 and the end the range's length. The
// copy is never given back (it lies below later bottom-end blocks). Returns
// pRes. The stream stays as it was (and is reported) when the range has no
// known end, a borrow is open, or the heap is full.
vqRes* vqRes_MakeResident(vqHeapHolder* pHolder, vqRes* pRes);
