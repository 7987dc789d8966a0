/*
 * Serves memory from arenas laid over fixed buffers and from blocks got through the host's
 * callback, both behind the same header. Requests enter at the bottom of the file, where the lock
 * is taken, the block's tag picks the arena or host routine, and the counters in UserSystemState
 * are updated. The arena and host routines above neither lock nor count. An arena is named by its
 * first header, whose address stays the same through splits, merges and moves, so the stored arena
 * pointer never needs updating.
 */
#include "common/vqmem.h"

#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqmemory.h"

static u8* blockBytes(MemBlockHeader* pBlock) { return reinterpret_cast<u8*>(pBlock); }
static MemBlockHeader* headerAt(u8* p) { return reinterpret_cast<MemBlockHeader*>(p); }

static void initHeader(MemBlockHeader* pBlock, u8 nTag, u32 nSize, MemBlockHeader* pNext)
{
    pBlock->nTag = nTag;
    pBlock->nPad = 0;
    pBlock->nUnused = 0;
    pBlock->nSize = nSize;
    pBlock->pNext = pNext;
}

// The payload an arena gives for n bytes: n rounded up to 8, at least 32.
// The caller has refused n above kMemMaxRequest, so nothing wraps.
static u32 arenaRequest(u32 n)
{
    // 33 becomes 40, while 0 and 5 are both raised to 32.
    const u32 r = (n + kMemAlign - 1) & ~(kMemAlign - 1);
    return r < kMemMinPayload ? kMemMinPayload : r;
}

// Whether a free payload of nPayload bytes is handed out whole for a
// request of r bytes: a rest below min(r, 1024) plus a header is not worth
// a block of its own.
static bool keepsWhole(u32 nPayload, u32 r)
{
    // With r = 40 the limit is 40 + 40 + 16 = 96: a payload of 96 stays whole, one of 104 is split
    // and leaves 48. A split therefore always leaves more than 32 bytes. The sum is 64-bit because
    // r near kMemMaxRequest would wrap it.
    const u64 nSlack = r < kMemSplitSlack ? r : kMemSplitSlack;
    return nPayload <= u64(r) + nSlack + kMemHeaderBytes;
}

// Cuts the payload of an allocated block down to r bytes when the rest is
// worth a free block of its own; the rest merges with a free successor.
static void splitTail(MemBlockHeader* pBlock, u32 r)
{
    if (keepsWhole(pBlock->nSize, r)) return;
    MemBlockHeader* pRest = headerAt(blockBytes(pBlock) + kMemHeaderBytes + r);
    // Takes the old size and link of pBlock, so it must run before both are overwritten below.
    initHeader(pRest, vqMemTag_Free, pBlock->nSize - r - kMemHeaderBytes, pBlock->pNext);
    pBlock->pNext = pRest;
    pBlock->nSize = r;
    MemBlockHeader* pNext = pRest->pNext;
    // One merge is enough, since release and splitting never leave two free blocks side by side.
    if (pNext != nullptr && pNext->nTag == vqMemTag_Free) {
        pRest->nSize += pNext->nSize + kMemHeaderBytes;
        pRest->pNext = pNext->pNext;
    }
}

// Finds pBlock in the arena: true with its predecessor (null for the first
// block) in *ppPrev.
static bool findInArena(MemBlockHeader* pArena, const MemBlockHeader* pBlock, MemBlockHeader** ppPrev)
{
    MemBlockHeader* pPrev = nullptr;
    // Compares addresses only, so a pointer from elsewhere is refused without its header being
    // read here.
    for (MemBlockHeader* p = pArena; p != nullptr; p = p->pNext) {
        if (p == pBlock) {
            *ppPrev = pPrev;
            return true;
        }
        pPrev = p;
    }
    return false;
}

MemBlockHeader* vqArenaInit(void* pBuffer, u32 nBytes)
{
    if (pBuffer == nullptr) return nullptr;
    // An address ending in 5 skips 3 bytes.
    const u32 nSkip = static_cast<u32>(-reinterpret_cast<uintptr_t>(pBuffer) & (kMemAlign - 1));
    if (nBytes < nSkip + kMemHeaderBytes + kMemMinPayload) return nullptr;
    // Rounding down leaves up to 7 bytes at the buffer's end unused: 100 aligned bytes give a
    // payload of 80.
    const u32 nPayload = (nBytes - nSkip - kMemHeaderBytes) & ~(kMemAlign - 1);
    MemBlockHeader* pFirst = headerAt(static_cast<u8*>(pBuffer) + nSkip);
    initHeader(pFirst, vqMemTag_Free, nPayload, nullptr);
    return pFirst;
}

MemBlockHeader* vqArenaAlloc(MemBlockHeader* pArena, u32 nSize, u8 nTag)
{
    if (nSize > kMemMaxRequest) return nullptr;
    const u32 r = arenaRequest(nSize);
    MemBlockHeader* pBest = nullptr;
    for (MemBlockHeader* p = pArena; p != nullptr; p = p->pNext) {
        if (p->nTag == vqMemTag_Free && p->nSize >= r && (pBest == nullptr || p->nSize < pBest->nSize)) pBest = p;
    }
    if (pBest == nullptr) return nullptr;
    if (keepsWhole(pBest->nSize, r)) {
        // nSize keeps the full payload, which may exceed r. The counters use this value and not
        // the request, so allocation and release balance.
        pBest->nTag = nTag;
        return pBest;
    }
    if (r <= kMemSmallRequest) {
        // Cut from the end: the free block stays in front and shrinks.
        u8* pEnd = blockBytes(pBest) + kMemHeaderBytes + pBest->nSize;
        // With a free payload of 1000 and r = 40, the new header lies at payload offset 944 and
        // the free block shrinks to 944.
        MemBlockHeader* pNew = headerAt(pEnd - r - kMemHeaderBytes);
        initHeader(pNew, nTag, r, pBest->pNext);
        pBest->pNext = pNew;
        pBest->nSize -= r + kMemHeaderBytes;
        return pNew;
    }
    // Cut from the start: the rest becomes a free block behind it.
    MemBlockHeader* pRest = headerAt(blockBytes(pBest) + kMemHeaderBytes + r);
    initHeader(pRest, vqMemTag_Free, pBest->nSize - r - kMemHeaderBytes, pBest->pNext);
    pBest->pNext = pRest;
    pBest->nSize = r;
    pBest->nTag = nTag;
    return pBest;
}

bool vqArenaFree(MemBlockHeader* pArena, MemBlockHeader* pBlock)
{
    MemBlockHeader* pPrev = nullptr;
    // The search comes before the tag is read. Releasing a block twice ends here, either because
    // its tag is free or because a merge has removed it from the list.
    if (pBlock == nullptr || !findInArena(pArena, pBlock, &pPrev) || pBlock->nTag == vqMemTag_Free) return false;
    pBlock->nTag = vqMemTag_Free;
    MemBlockHeader* pNext = pBlock->pNext;
    // The successor is absorbed first so that the predecessor then takes both in one step: free
    // 32, block 40, free 64 gives 120, then 168.
    if (pNext != nullptr && pNext->nTag == vqMemTag_Free) {
        pBlock->nSize += pNext->nSize + kMemHeaderBytes;
        pBlock->pNext = pNext->pNext;
    }
    if (pPrev != nullptr && pPrev->nTag == vqMemTag_Free) {
        pPrev->nSize += pBlock->nSize + kMemHeaderBytes;
        pPrev->pNext = pBlock->pNext;
    }
    return true;
}

MemBlockHeader* vqArenaRealloc(MemBlockHeader* pArena, MemBlockHeader* pBlock, u32 nSize)
{
    if (nSize > kMemMaxRequest || pBlock == nullptr) return nullptr;
    const u32 r = arenaRequest(nSize);
    MemBlockHeader* pPrev = nullptr;
    if (!findInArena(pArena, pBlock, &pPrev) || pBlock->nTag == vqMemTag_Free) return nullptr;
    // Shrinking gives nothing back to the arena.
    if (pBlock->nSize >= r) return pBlock;

    MemBlockHeader* pNext = pBlock->pNext;
    const bool bPrevFree = pPrev != nullptr && pPrev->nTag == vqMemTag_Free;
    const bool bNextFree = pNext != nullptr && pNext->nTag == vqMemTag_Free;
    const u64 nWithPrev = bPrevFree ? u64(pPrev->nSize) + kMemHeaderBytes + pBlock->nSize : 0;
    const u64 nWithNext = bNextFree ? u64(pBlock->nSize) + kMemHeaderBytes + pNext->nSize : 0;
    // Each neighbour is weighed alone. A block that would fit only by joining both goes on to the
    // move below.
    const bool bPrevFits = bPrevFree && nWithPrev >= r;
    const bool bNextFits = bNextFree && nWithNext >= r;

    if (bPrevFits && (!bNextFits || nWithPrev <= nWithNext)) {
        // Slide the header and the payload down into the predecessor's place.
        vqMemMove(pPrev, pBlock, kMemHeaderBytes + pBlock->nSize);
        // The header came along with its tag and its link past the old block, so only the size is
        // wrong. It comes from the sum taken before the move overwrote the predecessor's header.
        MemBlockHeader* pMoved = pPrev;
        pMoved->nSize = static_cast<u32>(nWithPrev);
        splitTail(pMoved, r);
        return pMoved;
    }
    if (bNextFits) {
        pBlock->pNext = pNext->pNext;
        pBlock->nSize = static_cast<u32>(nWithNext);
        splitTail(pBlock, r);
        return pBlock;
    }
    // Move: the new block takes the old tag before the old one is freed, so
    // that the release cannot merge it.
    MemBlockHeader* pNew = vqArenaAlloc(pArena, nSize, pBlock->nTag);
    if (pNew == nullptr) return nullptr;
    // The old payload is smaller than r here, so all of it fits in the new block.
    vqMemCopy(vqMemPayload(pNew), vqMemPayload(pBlock), pBlock->nSize);
    (void)vqArenaFree(pArena, pBlock);
    return pNew;
}

MemBlockHeader* vqHostAlloc(UserSystemState* pSys, u32 nSize)
{
    // The size limit also keeps nSize + kMemHostExtra from wrapping.
    if (nSize > kMemMaxRequest || pSys->host.lpfnRealloc == nullptr) return nullptr;
    u8* pRaw = static_cast<u8*>(vqHost_Realloc(pSys, nullptr, nSize + kMemHostExtra));
    if (pRaw == nullptr) return nullptr;
    // A raw address ending in 4 gives a pad of 4. The pad is at most 7, which the extra bytes
    // cover.
    const u8 nPad = static_cast<u8>(-reinterpret_cast<uintptr_t>(pRaw) & (kMemAlign - 1));
    MemBlockHeader* pBlock = headerAt(pRaw + nPad);
    // Unlike in an arena, nSize is the request as given, without rounding.
    initHeader(pBlock, vqMemTag_Host, nSize, pSys->pHostBlocks);
    pBlock->nPad = nPad;
    pSys->pHostBlocks = pBlock;
    return pBlock;
}

// The chain link that points at pBlock, or null when it is not on the chain.
static MemBlockHeader** hostLink(UserSystemState* pSys, const MemBlockHeader* pBlock)
{
    // Working on the link instead of the node lets callers unlink or replace the head and later
    // blocks alike.
    MemBlockHeader** ppLink = &pSys->pHostBlocks;
    while (*ppLink != nullptr && *ppLink != pBlock) ppLink = &(*ppLink)->pNext;
    return *ppLink != nullptr ? ppLink : nullptr;
}

bool vqHostFree(UserSystemState* pSys, MemBlockHeader* pBlock)
{
    MemBlockHeader** ppLink = hostLink(pSys, pBlock);
    if (ppLink == nullptr) return false;
    *ppLink = pBlock->pNext;  // unlink before the memory goes back
    // Stepping back over the pad restores the pointer the host handed out.
    vqHost_Free(pSys, blockBytes(pBlock) - pBlock->nPad);
    return true;
}

MemBlockHeader* vqHostRealloc(UserSystemState* pSys, MemBlockHeader* pBlock, u32 nSize)
{
    if (nSize > kMemMaxRequest || pSys->host.lpfnRealloc == nullptr) return nullptr;
    // The link lies in the platform state or in another block's header, so it stays valid when the
    // host moves this block.
    MemBlockHeader** ppLink = hostLink(pSys, pBlock);
    if (ppLink == nullptr) return nullptr;
    // Pad and sizes are read now because the old header may be gone after the host call.
    u8* pOldRaw = blockBytes(pBlock) - pBlock->nPad;
    const u32 nOldPad = pBlock->nPad;
    const u32 nKeep = pBlock->nSize < nSize ? pBlock->nSize : nSize;

    bool bFresh = false;
    u8* pRaw = static_cast<u8*>(vqHost_Realloc(pSys, pOldRaw, nSize + kMemHostExtra));
    if (pRaw == nullptr) {
        // This path relies on a refused resize leaving the old block intact, as its contents are
        // copied below.
        pRaw = static_cast<u8*>(vqHost_Realloc(pSys, nullptr, nSize + kMemHostExtra));
        if (pRaw == nullptr) return nullptr;
        bFresh = true;
    }
    const u8 nPad = static_cast<u8>(-reinterpret_cast<uintptr_t>(pRaw) & (kMemAlign - 1));
    MemBlockHeader* pNew = headerAt(pRaw + nPad);
    if (bFresh) {
        // The header is copied too, which carries the chain link over; pad and size are set
        // afterwards.
        vqMemCopy(pNew, pBlock, kMemHeaderBytes + nKeep);
    } else if (nPad != nOldPad) {
        // The host kept or moved the bytes from its own pointer on; bring
        // them to the new block's alignment.
        vqMemMove(pNew, pRaw + nOldPad, kMemHeaderBytes + nKeep);
    }
    pNew->nPad = nPad;
    pNew->nSize = nSize;
    *ppLink = pNew;
    // The old memory goes back only after its contents are copied and the chain points at the new
    // block.
    if (bFresh) vqHost_Free(pSys, pOldRaw);
    return pNew;
}

static void countAlloc(UserSystemState* pSys, u32 nSize)
{
    // Counts payload bytes only, not headers. vqFree must subtract the same block size.
    pSys->nAllocCount++;
    pSys->nBytesInUse += nSize;
    if (pSys->nBytesInUse > pSys->nPeakBytes) pSys->nPeakBytes = pSys->nBytesInUse;
}

static void* outOfMemory(UserSystemState* pSys)
{
    vqLog(pSys, "Error! Out of memory!");
    return nullptr;
}

void* vqReallocUnlocked(UserSystemState* pSys, void* p, u32 nSize)
{
    if (pSys == nullptr) return nullptr;
    if (p == nullptr) {
        MemBlockHeader* pBlock = nullptr;
        if (pSys->pMainArena != nullptr) pBlock = vqArenaAlloc(pSys->pMainArena, nSize, vqMemTag_Main);
        if (pBlock == nullptr) pBlock = vqHostAlloc(pSys, nSize);
        if (pBlock == nullptr) return outOfMemory(pSys);
        countAlloc(pSys, pBlock->nSize);
        return vqMemPayload(pBlock);
    }

    MemBlockHeader* pOld = vqMemHeader(p);
    // Saved first, because resizing may overwrite or release the old header.
    const u32 nOldSize = pOld->nSize;
    MemBlockHeader* pNew = nullptr;
    if (pOld->nTag == vqMemTag_Main) {
        pNew = vqArenaRealloc(pSys->pMainArena, pOld, nSize);
        if (pNew == nullptr) {
            pNew = vqHostAlloc(pSys, nSize);
            if (pNew != nullptr) {
                vqMemCopy(vqMemPayload(pNew), p, nOldSize < nSize ? nOldSize : nSize);
                // Calls the arena directly: vqFree would take the lock again and lower the
                // allocation count, which a resize leaves alone.
                VQ_CHECK(pSys, vqArenaFree(pSys->pMainArena, pOld), "resized block is in the main arena");
            }
        }
    } else if (pOld->nTag == vqMemTag_Host) {
        pNew = vqHostRealloc(pSys, pOld, nSize);
    } else {
        VQ_CHECK(pSys, false, "only main-arena and host blocks can be resized");
        return nullptr;
    }
    if (pNew == nullptr) return outOfMemory(pSys);
    // With 1000 bytes in use, growing a block from 40 to 96 gives 1056.
    pSys->nBytesInUse = pSys->nBytesInUse - nOldSize + pNew->nSize;
    if (pSys->nBytesInUse > pSys->nPeakBytes) pSys->nPeakBytes = pSys->nBytesInUse;
    return vqMemPayload(pNew);
}

void* vqRealloc(UserSystemState* pSys, void* p, u32 nSize)
{
    if (pSys == nullptr) return nullptr;
    vqLock(pSys);
    void* pResult = vqReallocUnlocked(pSys, p, nSize);
    vqUnlock(pSys);
    return pResult;
}

void* vqMalloc(UserSystemState* pSys, u32 nSize) { return vqRealloc(pSys, nullptr, nSize); }

void* vqMallocFast(UserSystemState* pSys, u32 nSize)
{
    if (pSys == nullptr) return nullptr;
    vqLock(pSys);
    void* pResult = nullptr;
    MemBlockHeader* pBlock =
        pSys->pFastArena != nullptr ? vqArenaAlloc(pSys->pFastArena, nSize, vqMemTag_Fast) : nullptr;
    if (pBlock != nullptr) {
        countAlloc(pSys, pBlock->nSize);
        pResult = vqMemPayload(pBlock);
    } else {
        // The lock is already held, so the unlocked variant is used. The block then carries a main
        // or host tag, which vqFree follows.
        pResult = vqReallocUnlocked(pSys, nullptr, nSize);
    }
    vqUnlock(pSys);
    return pResult;
}

void vqFree(UserSystemState* pSys, void* p)
{
    if (pSys == nullptr || p == nullptr) return;
    MemBlockHeader* pBlock = vqMemHeader(p);
    // Leaves before the lock and the counters, which no borrowed block has entered.
    if (pBlock->nTag == vqMemTag_Borrowed) return;
    vqLock(pSys);
    // Read before the release, since merging changes the size and a host block's header is given
    // back.
    const u32 nSize = pBlock->nSize;
    bool bFreed = false;
    switch (pBlock->nTag) {
    case vqMemTag_Main: bFreed = vqArenaFree(pSys->pMainArena, pBlock); break;
    case vqMemTag_Fast: bFreed = vqArenaFree(pSys->pFastArena, pBlock); break;
    case vqMemTag_Host: bFreed = vqHostFree(pSys, pBlock); break;
    // A free or unknown tag leaves bFreed false, so the check below reports it and the counters
    // stay as they are.
    default: break;
    }
    if (VQ_CHECK(pSys, bFreed, "freed block is allocated")) {
        pSys->nAllocCount--;
        pSys->nBytesInUse -= nSize;
    }
    vqUnlock(pSys);
}

u32 vqFastRAMMaxFree(UserSystemState* pSys)
{
    u32 nMax = 0;
    if (pSys == nullptr) return 0;
    for (const MemBlockHeader* p = pSys->pFastArena; p != nullptr; p = p->pNext) {
        // Payloads are multiples of 8 and at least 32, so rounding cannot push a request of
        // exactly nMax bytes past this block.
        if (p->nTag == vqMemTag_Free && p->nSize > nMax) nMax = p->nSize;
    }
    return nMax;
}
