#include "vqttsfront/tts/kernel/vqheap.h"

#include "common/vqerrorcode.h"
#include "common/vqmemory.h"

static_assert(alignof(TtsHeap) <= kTtsHeapAlign && alignof(TtsHeapBlock) <= kTtsHeapAlign &&
              alignof(TtsHeapHolder) <= kTtsHeapAlign);

// Sizes are rounded in 64-bit arithmetic, so a request near 4 GiB cannot
// wrap round to a small one.
static inline u64 roundUp(u64 n)
{
    return (n + kTtsHeapAlign - 1) & ~static_cast<u64>(kTtsHeapAlign - 1);
}

static inline u64 gap(const u8* pLow, const u8* pHigh)
{
    return static_cast<u64>(pHigh - pLow);
}

static inline u8* heapArea(TtsHeap* pHeap)
{
    return reinterpret_cast<u8*>(pHeap) + roundUp(sizeof(TtsHeap));
}

static inline const u8* blockArea(const TtsHeapBlock* pBlock)
{
    return reinterpret_cast<const u8*>(pBlock) + roundUp(sizeof(TtsHeapBlock));
}

static bool isPushed(const TtsHeap* pHeap, const TtsHeapBlock* pBlock)
{
    for (const TtsHeapBlock* p = pHeap->pBlock; p != nullptr; p = p->pLink) {
        if (p == pBlock) return true;
    }
    return false;
}

u32 TtsHeapHolder_Create(TtsHeapHolder** ppHolder, void* pBuffer, u32 nSize)
{
    if (ppHolder == nullptr) return vqErr_InvArg;
    *ppHolder = nullptr;
    if (pBuffer == nullptr) return vqErr_InvArg;

    // Start at the first boundary; what is skipped comes off the size, and
    // TtsHeap_Init rounds the end down, so the heap stays inside the buffer.
    const uintptr_t nStart = reinterpret_cast<uintptr_t>(pBuffer);
    const uintptr_t nAligned = (nStart + kTtsHeapAlign - 1) & ~static_cast<uintptr_t>(kTtsHeapAlign - 1);
    const u64 nSkipped = nAligned - nStart;
    if (nSkipped > nSize) return vqErr_InvArg;
    TtsHeap* pHeap = reinterpret_cast<TtsHeap*>(static_cast<u8*>(pBuffer) + nSkipped);
    u32 rc = TtsHeap_Init(pHeap, static_cast<u32>(nSize - nSkipped));
    if (rc != 0) return rc;

    TtsHeapHolder* pHolder = static_cast<TtsHeapHolder*>(TtsHeap_Alloc(pHeap, sizeof(TtsHeapHolder)));
    if (pHolder == nullptr) return vqErr_OutOfMemory;
    vqMemZero(pHolder, sizeof(TtsHeapHolder));
    pHolder->pHeap = pHeap;
    *ppHolder = pHolder;
    return 0;
}

u32 TtsHeapHolder_Destroy(TtsHeapHolder* pHolder)
{
    if (pHolder == nullptr) return vqErr_InvArg;
    TtsHeap* pHeap = pHolder->pHeap;
    TtsHeap_Free(pHeap, pHolder, sizeof(TtsHeapHolder));
    return TtsHeap_Uninit(pHeap);
}

u32 TtsHeap_Init(TtsHeap* pHeap, u32 nSize)
{
    if (pHeap == nullptr) return vqErr_InvArg;
    if (reinterpret_cast<uintptr_t>(pHeap) % kTtsHeapAlign != 0) return vqErr_InvArg;
    if (nSize < roundUp(sizeof(TtsHeap))) return vqErr_InvArg;
    u8* pBase = reinterpret_cast<u8*>(pHeap);
    vqMemZero(pHeap, sizeof(TtsHeap));
    pHeap->pBlock = nullptr;
    pHeap->pLow = heapArea(pHeap);
    pHeap->pEnd = pBase + (nSize & ~(kTtsHeapAlign - 1));
    pHeap->pHigh = pHeap->pEnd;
    return 0;
}

u32 TtsHeap_Uninit(TtsHeap* pHeap)
{
    if (pHeap == nullptr) return vqErr_InvArg;
    if (pHeap->aGuard[0] != 0 || pHeap->aGuard[1] != 0 || pHeap->pBlock != nullptr) return vqErr_InvCall;
    return 0;
}

void* TtsHeap_AllocTemp(TtsHeap* pHeap, u32 nSize)
{
    if (pHeap == nullptr || nSize == 0) return nullptr;
    const u64 r = roundUp(nSize);
    if (r > gap(pHeap->pLow, pHeap->pHigh)) return nullptr;
    u8* p = pHeap->pLow;
    pHeap->pLow += r;
    return p;
}

void TtsHeap_FreeTemp(TtsHeap* pHeap, void* p, u32 nSize)
{
    if (pHeap == nullptr || p == nullptr) return;
    const u64 r = roundUp(nSize);
    // Only the most recent low-end allocation can go back.
    if (r > gap(heapArea(pHeap), pHeap->pLow)) return;
    if (static_cast<u8*>(p) != pHeap->pLow - r) return;
    pHeap->pLow -= r;
}

u32 TtsHeap_TempFree(const TtsHeap* pHeap)
{
    if (pHeap == nullptr) return 0;
    return static_cast<u32>(gap(pHeap->pLow, pHeap->pHigh));
}

void* TtsHeap_Alloc(TtsHeap* pHeap, u32 nSize)
{
    if (pHeap == nullptr || nSize == 0) return nullptr;
    const u64 r = roundUp(nSize);
    TtsHeapBlock* pBlock = pHeap->pBlock;
    if (pBlock != nullptr) {
        if (r > gap(blockArea(pBlock), pBlock->pTop)) return nullptr;
        pBlock->pTop -= r;
        return pBlock->pTop;
    }
    if (r > gap(pHeap->pLow, pHeap->pHigh)) return nullptr;
    pHeap->pHigh -= r;
    return pHeap->pHigh;
}

void TtsHeap_Free(TtsHeap* pHeap, void* p, u32 nSize)
{
    if (pHeap == nullptr || p == nullptr) return;
    const u64 r = roundUp(nSize);
    TtsHeapBlock* pBlock = pHeap->pBlock;
    u8** ppTop = pBlock != nullptr ? &pBlock->pTop : &pHeap->pHigh;
    u8* pEnd = pBlock != nullptr ? pBlock->pEnd : pHeap->pEnd;
    // Only the most recent allocation can go back, and never past the end.
    if (static_cast<u8*>(p) != *ppTop) return;
    if (r > gap(*ppTop, pEnd)) return;
    *ppTop += r;
}

u32 TtsHeap_FreeSize(const TtsHeap* pHeap)
{
    if (pHeap == nullptr) return 0;
    const TtsHeapBlock* pBlock = pHeap->pBlock;
    if (pBlock != nullptr) return static_cast<u32>(gap(blockArea(pBlock), pBlock->pTop));
    return static_cast<u32>(gap(pHeap->pLow, pHeap->pHigh));
}

TtsHeapBlock* TtsHeap_NewBlock(TtsHeap* pHeap, u32 nSize)
{
    if (pHeap == nullptr || nSize == 0) return nullptr;
    const u64 nTotal = roundUp(nSize) + roundUp(sizeof(TtsHeapBlock));
    if (nTotal > 0xFFFFFFFFu) return nullptr;
    TtsHeapBlock* pBlock = static_cast<TtsHeapBlock*>(TtsHeap_Alloc(pHeap, static_cast<u32>(nTotal)));
    if (pBlock == nullptr) return nullptr;
    vqMemZero(pBlock, sizeof(TtsHeapBlock));
    pBlock->pLink = nullptr;
    pBlock->pEnd = reinterpret_cast<u8*>(pBlock) + nTotal;
    pBlock->pTop = pBlock->pEnd;
    return pBlock;
}

void TtsHeap_PushBlock(TtsHeap* pHeap, TtsHeapBlock* pBlock)
{
    if (pHeap == nullptr || pBlock == nullptr) return;
    pBlock->pLink = pHeap->pBlock;
    pHeap->pBlock = pBlock;
}

void TtsHeap_PopBlock(TtsHeap* pHeap)
{
    if (pHeap == nullptr || pHeap->pBlock == nullptr) return;
    pHeap->pBlock = pHeap->pBlock->pLink;
}

u32 TtsHeap_FreeBlock(TtsHeap* pHeap, TtsHeapBlock* pBlock)
{
    if (pHeap == nullptr || pBlock == nullptr) return vqErr_InvArg;
    // A pushed block would be released from under its own allocations.
    if (isPushed(pHeap, pBlock) || pBlock->nGuard != 0) return vqErr_InvCall;
    TtsHeap_Free(pHeap, pBlock, static_cast<u32>(gap(reinterpret_cast<u8*>(pBlock), pBlock->pTop)));
    return 0;
}
