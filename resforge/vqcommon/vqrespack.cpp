#include "resforge/vqcommon/vqrespack.h"

#include "common/vqerrorcode.h"
#include "common/vqmemory.h"
#include "resforge/vqcommon/vqcdebug.h"

static constexpr u32 kMaxCacheSlots = 0xFFFF;  // slot numbers travel as u16
static constexpr u32 kMaxWindowShift = 31;     // windows up to 2^31 bytes keep the shifts defined
static constexpr u64 kWindowLimit = kResCacheEmptyTag;  // windows from 255 on have no tag of their own

static inline bool isPowerOfTwo(u32 n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

static inline u8 log2Of(u32 n)
{
    u8 nShift = 0;
    while ((1u << nShift) < n) nShift++;
    return nShift;
}

// True when the container's size is known and [nOffset, nOffset + nSize)
// passes its end.
static inline bool outOfRange(const vqResPack* pPack, u32 nOffset, u32 nSize)
{
    return pPack->nSize != 0 && (nOffset > pPack->nSize || nSize > pPack->nSize - nOffset);
}

// Where the run (nOffset, nSize) lies in the cache, when the cache can
// serve it: a cache exists and is unlocked, the window has a tag, and the
// run's blocks fit the slots from its first slot on.
static bool cacheRun(const vqResPack* pPack, u32 nOffset, u32 nSize, u8* pTag, u16* pFirstSlot, u16* pBlocks)
{
    if (pPack->pTags == nullptr || pPack->bLocked != 0) return false;
    const u64 nWindow = static_cast<u64>(nOffset) >> pPack->nWindowShift;
    if (nWindow >= kWindowLimit) return false;
    const u32 nFirst = (nOffset >> pPack->nBlockShift) & pPack->nSlotMask;
    const u64 nBlocks =
        (static_cast<u64>(nOffset & pPack->nBlockMask) + nSize + pPack->nBlockSize - 1) >> pPack->nBlockShift;
    if (nFirst + nBlocks > pPack->nRunLimit) return false;
    *pTag = static_cast<u8>(nWindow);
    *pFirstSlot = static_cast<u16>(nFirst);
    *pBlocks = static_cast<u16>(nBlocks);
    return true;
}

u32 vqResPack_CheckConfig(const vqResPackConfig* pConfig)
{
    if (pConfig == nullptr || pConfig->lpfnRead == nullptr) return 0;
    if (pConfig->pTags == nullptr && pConfig->pCache == nullptr) return 0xFFFFFFFFu;
    if (pConfig->pTags == nullptr || pConfig->pCache == nullptr) return 0;
    if (!isPowerOfTwo(pConfig->nBlockSize) || !isPowerOfTwo(pConfig->nBlockCount)) return 0;
    const u64 nSlots = static_cast<u64>(pConfig->nBlockCount) + pConfig->nSpareBlocks;
    if (nSlots > kMaxCacheSlots) return 0;
    if (log2Of(pConfig->nBlockSize) + log2Of(pConfig->nBlockCount) > kMaxWindowShift) return 0;
    if (nSlots * pConfig->nBlockSize > 0xFFFFFFFFu) return 0;
    return 0xFFFFFFFFu;
}

void vqResPack_Init(vqResPack* pPack, const vqResPackConfig* pConfig)
{
    *pPack = {};
    pPack->pUser = pConfig->pUser;
    pPack->nSize = pConfig->nSize;
    pPack->lpfnRead = pConfig->lpfnRead;
    pPack->lpfnMap = pConfig->lpfnMap;
    pPack->bLocked = kResPackLocked;
    if (!vqcCheck(vqResPack_CheckConfig(pConfig) != 0, "vqResPack_Init: unusable description")) return;
    if (pConfig->pTags == nullptr) return;

    const u32 nSlots = pConfig->nBlockCount + pConfig->nSpareBlocks;
    // Every slot starts empty, the spare ones too: a stale tag there could
    // match a wanted window and serve bytes that were never read.
    for (u32 i = 0; i < nSlots; i++) pConfig->pTags[i] = kResCacheEmptyTag;
    pPack->pTags = pConfig->pTags;
    pPack->pCache = pConfig->pCache;
    pPack->nBlockShift = log2Of(pConfig->nBlockSize);
    pPack->nWindowShift = static_cast<u8>(pPack->nBlockShift + log2Of(pConfig->nBlockCount));
    pPack->nBlockMask = pConfig->nBlockSize - 1;
    pPack->nSlotMask = pConfig->nBlockCount - 1;
    pPack->nBlockSize = pConfig->nBlockSize;
    pPack->nRunLimit = nSlots;
}

u32 vqResPack_Read(vqResPack* pPack, void* pDst, u32 nOffset, u32 nSize)
{
    if (!vqcCheck(pPack != nullptr && pDst != nullptr, "vqResPack_Read: null pack or destination")) {
        return vqErr_InvArg;
    }
    if (!vqcCheck(!outOfRange(pPack, nOffset, nSize), "vqResPack_Read: range passes the container's end")) {
        return vqErr_InvResource;
    }
    if (nSize == 0) return 0;
    u8 nTag = 0;
    u16 nFirst = 0;
    u16 nBlocks = 0;
    if (cacheRun(pPack, nOffset, nSize, &nTag, &nFirst, &nBlocks)) {
        const u8* pBlock = vqResPack_FillCache(pPack, nTag, nFirst, nBlocks);
        vqMemCopy(pDst, pBlock + (nOffset & pPack->nBlockMask), nSize);
        return 0;
    }
    (void)pPack->lpfnRead(pPack->pUser, pDst, nOffset, nSize);  // its result carries no status
    return 0;
}

const u8* vqResPack_Map(vqResPack* pPack, u32 nOffset, u32 nSize)
{
    if (!vqcCheck(pPack != nullptr, "vqResPack_Map: null pack")) return nullptr;
    if (!vqcCheck(!outOfRange(pPack, nOffset, nSize), "vqResPack_Map: range passes the container's end")) {
        return nullptr;
    }
    u8 nTag = 0;
    u16 nFirst = 0;
    u16 nBlocks = 0;
    if (nSize != 0 && cacheRun(pPack, nOffset, nSize, &nTag, &nFirst, &nBlocks)) {
        const u8* pBlock = vqResPack_FillCache(pPack, nTag, nFirst, nBlocks);
        // Locked until vqResPack_Unmap: reads meanwhile bypass the cache and
        // cannot evict the mapped blocks.
        pPack->bLocked = kResPackLocked;
        return pBlock + (nOffset & pPack->nBlockMask);
    }
    if (pPack->lpfnMap == nullptr) return nullptr;
    return static_cast<const u8*>(pPack->lpfnMap(pPack->pUser, nOffset, nSize));
}

void vqResPack_Unmap(vqResPack* pPack)
{
    if (!vqcCheck(pPack != nullptr, "vqResPack_Unmap: null pack")) return;
    pPack->bLocked = 0;
}

u8* vqResPack_FillCache(vqResPack* pPack, u8 nTag, u16 nFirstSlot, u16 nBlocks)
{
    if (!vqcCheck(pPack != nullptr && pPack->pTags != nullptr, "vqResPack_FillCache: pack without a cache")) {
        return nullptr;
    }
    if (!vqcCheck(static_cast<u32>(nFirstSlot) + nBlocks <= pPack->nRunLimit, "vqResPack_FillCache: run past the last slot")) {
        return nullptr;
    }
    const u32 nBlockSize = pPack->nBlockSize;
    // Container offsets are 64-bit: a spare slot of the last window may lie
    // beyond 4 GiB, where no container byte exists.
    const u64 nLimit = pPack->nSize != 0 ? pPack->nSize : 0x100000000ull;
    for (u32 s = nFirstSlot; s < static_cast<u32>(nFirstSlot) + nBlocks; s++) {
        if (pPack->pTags[s] == nTag) continue;
        u8* pSlot = pPack->pCache + static_cast<u64>(s) * nBlockSize;
        const u64 nAt = (static_cast<u64>(nTag) << pPack->nWindowShift) + static_cast<u64>(s) * nBlockSize;
        // Only the bytes inside the container are read, so the callback is
        // never asked past its end; the rest of the block is zeroed.
        u32 nRead = 0;
        if (nAt < nLimit) nRead = static_cast<u32>(nLimit - nAt < nBlockSize ? nLimit - nAt : nBlockSize);
        if (nRead != 0) (void)pPack->lpfnRead(pPack->pUser, pSlot, static_cast<u32>(nAt), nRead);
        if (nRead < nBlockSize) vqMemZero(pSlot + nRead, nBlockSize - nRead);
        pPack->pTags[s] = nTag;
    }
    return pPack->pCache + static_cast<u64>(nFirstSlot) * nBlockSize;
}
