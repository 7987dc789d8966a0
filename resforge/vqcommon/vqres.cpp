/*
 * Reads little-endian values and byte ranges from a window of a resource pack, or from a heap copy
 * of that window once vqRes_MakeResident has succeeded. Reads and borrows first go through claim,
 * which checks the range and advances the position. The first read error stays in rc and blocks
 * later claims, so a caller may run a series of reads and test vqRes_Status once at the end.
 * Borrows hand out a pointer instead of filling a buffer; one may be open at a time, and
 * vqRes_Unmap closes it.
 */
#include "resforge/vqcommon/vqres.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "resforge/vqcommon/vqcdebug.h"

#include <new>

// One past the last byte a read may reach: the range's end, capped by the
// container's size when the pack knows it.
static u64 limitOf(const vqRes* pRes)
{
    // A resident stream counts offsets within its own copy, so the container's size no longer
    // applies to it.
    if (pRes->bResident != 0) return pRes->nEnd;
    u64 nLimit = pRes->nEnd;
    const u32 nContainer = pRes->pPack->nSize;
    if (nContainer != 0 && nContainer < nLimit) nLimit = nContainer;
    return nLimit;
}

// Claims n bytes at the position: their offset in *pOffset and the position
// moved past them. A claim that does not fit sets the sticky status.
static bool claim(vqRes* pRes, u32 n, u32* pOffset)
{
    if (pRes->rc != 0) return false;
    // The sum is 64-bit so that it cannot wrap. At position 90 with limit 100, a claim of 20 gives
    // 110 and fails with the position still at 90; a claim of 10 just fits.
    if (!vqcCheck(static_cast<u64>(pRes->nPos) + n <= limitOf(pRes), "vqRes: read past the end of the range")) {
        pRes->rc = vqErr_InvResource;
        return false;
    }
    *pOffset = pRes->nPos;
    pRes->nPos += n;
    return true;
}

// Copies the n bytes at the position to pDst and moves past them; zeros
// and false when they do not fit.
static bool readRange(vqRes* pRes, void* pDst, u32 n)
{
    u32 nOffset = 0;
    // The null test must come first, since claim reads the stream's status.
    if (!vqcCheck(pRes != nullptr, "vqRes: null stream") || !claim(pRes, n, &nOffset)) {
        vqMemZero(pDst, n);
        return false;
    }
    if (pRes->bResident != 0) {
        vqMemCopy(pDst, pRes->pBase + nOffset, n);
        return true;
    }
    const u32 rc = vqResPack_Read(pRes->pPack, pDst, nOffset, n);
    if (rc != 0) {
        pRes->rc = rc;
        // Clears whatever the failed read may have left in the destination, so callers see zeros
        // and not partial data.
        vqMemZero(pDst, n);
        return false;
    }
    return true;
}

// Bytes of n values of nWidth bytes, or false when they pass 4 GiB.
static bool bytesOf(u32 n, u32 nWidth, u32* pBytes)
{
    // For example, 0x80000000 values of 2 bytes make 0x100000000, which would be 0 in 32 bits.
    const u64 nBytes = static_cast<u64>(n) * nWidth;
    if (nBytes > 0xFFFFFFFFu) return false;
    *pBytes = static_cast<u32>(nBytes);
    return true;
}

// Tries the cheapest source first: a pointer into the resident copy, then the pack's own mapping
// if bAskPack is set, then a scratch copy at the heap's bottom end. The fields set here tell
// vqRes_Unmap which of these to undo.
static const u8* borrow(vqHeapHolder* pHolder, vqRes* pRes, u32 nBytes, bool bAskPack)
{
    if (!vqcCheck(pHolder != nullptr && pRes != nullptr, "vqRes_Map: null holder or stream")) return nullptr;
    if (!vqcCheck(nBytes != 0, "vqRes_Map: zero count")) return nullptr;
    // The stream has just one set of mapping fields, so a second borrow would overwrite what is
    // needed to release the first.
    if (!vqcCheck(pRes->bBorrowed == 0, "vqRes_Map: a borrow is already open")) return nullptr;
    u32 nOffset = 0;
    if (!claim(pRes, nBytes, &nOffset)) return nullptr;

    if (pRes->bResident != 0) {
        pRes->pMapped = pRes->pBase + nOffset;
        pRes->nMappedSize = 0;
        pRes->bBorrowed = 1;
        return pRes->pMapped;
    }
    if (bAskPack) {
        const u8* p = vqResPack_Map(pRes->pPack, nOffset, nBytes);
        if (p != nullptr) {
            // pMapped stays null on this path, which is how vqRes_Unmap knows that the pointer
            // belongs to the pack.
            pRes->bBorrowed = 1;
            return p;
        }
    }
    u8* pCopy = static_cast<u8*>(vqHeap_AllocTemp(pHolder->pHeap, nBytes));
    if (pCopy == nullptr) {
        // Takes the claim back. The status stays 0, so the same borrow can be tried again after
        // scratch space has been released.
        pRes->nPos = nOffset;
        return nullptr;
    }
    const u32 rc = vqResPack_Read(pRes->pPack, pCopy, nOffset, nBytes);
    if (rc != 0) {
        vqHeap_FreeTemp(pHolder->pHeap, pCopy, nBytes);
        // The position is restored here too, but the read error is kept and makes later claims
        // fail.
        pRes->nPos = nOffset;
        pRes->rc = rc;
        return nullptr;
    }
    pRes->pMapped = pCopy;
    pRes->nMappedSize = nBytes;
    pRes->bBorrowed = 1;
    return pCopy;
}

// A non-null result only means that the record was allocated. A bad range still yields a stream,
// with the error in vqRes_Status.
vqRes* vqRes_Create(vqHeapHolder* pHolder, vqResPack* pPack, u32 nStart, u32 nSize)
{
    if (!vqcCheck(pHolder != nullptr && pPack != nullptr, "vqRes_Create: null holder or pack")) return nullptr;
    void* pBlock = vqHeap_Alloc(pHolder->pHeap, sizeof(vqRes));
    if (pBlock == nullptr) return nullptr;
    vqRes* pRes = new (pBlock) vqRes{};
    vqRes_Init(pRes, pPack, nStart, nSize);
    return pRes;
}

void vqRes_Init(vqRes* pRes, vqResPack* pPack, u32 nStart, u32 nSize)
{
    if (!vqcCheck(pRes != nullptr, "vqRes_Init: null stream")) return;
    *pRes = {};
    if (!vqcCheck(pPack != nullptr, "vqRes_Init: null pack")) {
        pRes->rc = vqErr_InvArg;  // every read fails before it would reach the pack
        return;
    }
    pRes->pPack = pPack;
    pRes->nStart = nStart;
    pRes->nPos = nStart;
    pRes->nEnd = kResUnbounded;
    // A size of 0 means no end of its own; limitOf then applies the container's size if that is
    // known.
    if (nSize != 0) {
        const u64 nEnd = static_cast<u64>(nStart) + nSize;
        if (!vqcCheck(nEnd <= 0xFFFFFFFFu, "vqRes_Init: range wraps past 4 GiB")) {
            // Leaves an empty range behind along with the error.
            pRes->nEnd = nStart;
            pRes->rc = vqErr_InvResource;
            return;
        }
        pRes->nEnd = static_cast<u32>(nEnd);
    }
    const u32 nContainer = pPack->nSize;
    // In a container of 100 bytes, start 90 with size 20 ends at 110 and is refused. Start 100
    // with size 0 is accepted as an empty range.
    const bool bInside = nContainer == 0 || (nStart <= nContainer && (nSize == 0 || pRes->nEnd <= nContainer));
    if (!vqcCheck(bInside, "vqRes_Init: range passes the container's end")) pRes->rc = vqErr_InvResource;
}

void vqRes_Destroy(vqHeapHolder* pHolder, vqRes* pRes)
{
    if (!vqcCheck(pHolder != nullptr && pRes != nullptr, "vqRes_Destroy: null holder or stream")) return;
    vqcCheck(pRes->bBorrowed == 0, "vqRes_Destroy: a borrow is still open");
    // The record must be the latest top-end block, so streams are destroyed in the reverse order
    // of their creation.
    vqHeap_Free(pHolder->pHeap, pRes, sizeof(vqRes));
}

// Unlike the read functions, this one needs a non-null stream.
u32 vqRes_Status(const vqRes* pRes)
{
    return pRes->rc;
}

// A failed read returns 0, which a stored 0 also gives; only the status tells them apart.
u8 vqRes_ReadU8(vqRes* pRes)
{
    u8 b[1];
    readRange(pRes, b, 1);
    return b[0];
}

u16 vqRes_ReadU16(vqRes* pRes)
{
    u8 b[2];
    readRange(pRes, b, 2);
    // The bytes 34 12 (hex) give 0x1234 whatever the host's byte order.
    return vqRdU16Le(b);
}

u32 vqRes_ReadU32(vqRes* pRes)
{
    u8 b[4];
    readRange(pRes, b, 4);
    return vqRdU32Le(b);
}

void vqRes_ReadBytes(vqRes* pRes, void* pDst, u32 n)
{
    if (!vqcCheck(pRes != nullptr, "vqRes_ReadBytes: null stream")) return;
    if (!vqcCheck(pDst != nullptr, "vqRes_ReadBytes: null destination")) {
        // An earlier error is kept, so the status names the first failure.
        if (pRes->rc == 0) pRes->rc = vqErr_InvArg;
        return;
    }
    readRange(pRes, pDst, n);
}

void vqRes_ReadU16Array(vqRes* pRes, u16* pDst, u32 n)
{
    u32 nBytes = 0;
    if (!vqcCheck(pRes != nullptr, "vqRes_ReadU16Array: null stream")) return;
    if (!vqcCheck(pDst != nullptr && bytesOf(n, 2, &nBytes), "vqRes_ReadU16Array: null destination or count")) {
        if (pRes->rc == 0) pRes->rc = vqErr_InvArg;
        return;
    }
    // Decoded in place by the engine's decoder: the stored values are
    // little-endian.
    if (readRange(pRes, pDst, nBytes)) vqDecodeU16Array(pDst, reinterpret_cast<const u8*>(pDst), n, 1);
}

void vqRes_ReadU32Array(vqRes* pRes, u32* pDst, u32 n)
{
    u32 nBytes = 0;
    if (!vqcCheck(pRes != nullptr, "vqRes_ReadU32Array: null stream")) return;
    if (!vqcCheck(pDst != nullptr && bytesOf(n, 4, &nBytes), "vqRes_ReadU32Array: null destination or count")) {
        if (pRes->rc == 0) pRes->rc = vqErr_InvArg;
        return;
    }
    // The raw bytes are read into pDst itself and decoded there, so no second buffer is needed.
    // After a failed read the array holds zeros and decoding is skipped.
    if (readRange(pRes, pDst, nBytes)) vqDecodeU32Array(pDst, reinterpret_cast<const u8*>(pDst), n, 1);
}

const u8* vqRes_MapBytes(vqHeapHolder* pHolder, vqRes* pRes, u32 n)
{
    return borrow(pHolder, pRes, n, true);
}

const u8* vqRes_MapU16(vqHeapHolder* pHolder, vqRes* pRes, u32 n)
{
    u32 nBytes = 0;
    if (!vqcCheck(bytesOf(n, 2, &nBytes), "vqRes_MapU16: count passes 4 GiB")) return nullptr;
    return borrow(pHolder, pRes, nBytes, true);
}

const u8* vqRes_MapU32(vqHeapHolder* pHolder, vqRes* pRes, u32 n)
{
    u32 nBytes = 0;
    if (!vqcCheck(bytesOf(n, 4, &nBytes), "vqRes_MapU32: count passes 4 GiB")) return nullptr;
    // Passing false skips the pack's mapping, so a stream that is not resident always gets a heap
    // copy here.
    return borrow(pHolder, pRes, nBytes, false);
}

void vqRes_Unmap(vqHeapHolder* pHolder, vqRes* pRes)
{
    if (!vqcCheck(pHolder != nullptr && pRes != nullptr, "vqRes_Unmap: null holder or stream")) return;
    if (!vqcCheck(pRes->bBorrowed != 0, "vqRes_Unmap: no open borrow")) return;
    if (pRes->pMapped != nullptr) {
        if (pRes->bResident == 0) {
            // The copy must be the latest bottom-end block again by now, so scratch blocks taken
            // during the borrow have to be released before this call.
            vqHeap_FreeTemp(pHolder->pHeap, const_cast<u8*>(pRes->pMapped), pRes->nMappedSize);
        }
        pRes->pMapped = nullptr;
        pRes->nMappedSize = 0;
    } else {
        vqResPack_Unmap(pRes->pPack);
    }
    pRes->bBorrowed = 0;
}

// Returns the same stream whether or not it was converted. If it is refused or memory is short,
// the stream stays as it was and goes on reading from the pack.
vqRes* vqRes_MakeResident(vqHeapHolder* pHolder, vqRes* pRes)
{
    if (!vqcCheck(pHolder != nullptr && pRes != nullptr, "vqRes_MakeResident: null holder or stream")) return pRes;
    if (pRes->bResident != 0 || pRes->rc != 0) return pRes;
    // Setting bResident during a borrow would send vqRes_Unmap down its resident path, and a
    // scratch copy would never be released.
    if (!vqcCheck(pRes->bBorrowed == 0, "vqRes_MakeResident: a borrow is open")) return pRes;

    const u64 nLimit = limitOf(pRes);
    // A range without an end in a container of unknown size would ask for
    // up to 4 GiB; it stays where it is.
    const bool bKnownEnd = pRes->nEnd != kResUnbounded || pRes->pPack->nSize != 0;
    // The second test also guards the subtraction below, which would wrap for a start beyond the
    // limit.
    if (!vqcCheck(bKnownEnd && nLimit > pRes->nStart, "vqRes_MakeResident: range has no known end")) return pRes;
    // A range that starts at 40 without an end, in a container of 100 bytes, copies 100 - 40 = 60
    // bytes.
    const u32 nLength = static_cast<u32>(nLimit - pRes->nStart);
    u8* pCopy = static_cast<u8*>(vqHeap_AllocTemp(pHolder->pHeap, nLength));
    if (pCopy == nullptr) return pRes;
    (void)pRes->pPack->lpfnRead(pRes->pPack->pUser, pCopy, pRes->nStart, nLength);  // no status to check

    // From here on offsets count from the start of the copy, so all four fields change together
    // with the flag. Reading starts again at the beginning of the range, wherever the position was
    // before.
    pRes->pBase = pCopy;
    pRes->nStart = 0;
    pRes->nPos = 0;
    pRes->nEnd = nLength;
    pRes->bResident = 1;
    return pRes;
}
