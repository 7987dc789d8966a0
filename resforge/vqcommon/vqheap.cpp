/*
 * Manages one buffer as two stacks growing towards each other, with the control records stored
 * inside the buffer itself. Bottom-end calls move only pBottom; top-end calls move pTop of the
 * heap, or of the current frame when one is pushed. A frame is an ordinary top-end block, so the
 * order is new, push, allocate, pop, free, and the pop must come before the free. Failed checks
 * are reported through vqcCheck, and a refused allocation or release leaves the marks as they
 * were.
 */
#include "resforge/vqcommon/vqheap.h"

#include "common/vqerrorcode.h"
#include "resforge/vqcommon/vqcdebug.h"

#include <new>

// Blocks start on grain boundaries, so this is what makes the placement news in this code validly
// aligned.
static_assert(alignof(vqHeap) <= kHeapGrain && alignof(vqHeapFrame) <= kHeapGrain &&
              alignof(vqHeapHolder) <= kHeapGrain);

// Sizes are rounded in 64-bit arithmetic, so a request near 4 GiB cannot
// wrap to a small block.
static inline u64 roundUp(u64 n)
{
    // With a grain of 8, 13 becomes 20 and is masked down to 16, while 16 stays 16. The mask is
    // widened before it is inverted; a 32-bit inverse would clear the upper half of the sum.
    return (n + kHeapGrain - 1) & ~static_cast<u64>(kHeapGrain - 1);
}

static inline uintptr_t addressOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Needs pLow <= pHigh. A negative distance would turn into a huge unsigned one and let any request
// pass the fit checks.
static inline u64 gap(const u8* pLow, const u8* pHigh)
{
    return static_cast<u64>(pHigh - pLow);
}

static inline u8* heapArea(vqHeap* pHeap)
{
    return reinterpret_cast<u8*>(pHeap) + roundUp(sizeof(vqHeap));
}

static inline u8* frameArea(vqHeapFrame* pFrame)
{
    return reinterpret_cast<u8*>(pFrame) + roundUp(sizeof(vqHeapFrame));
}

static inline const u8* frameArea(const vqHeapFrame* pFrame)
{
    return reinterpret_cast<const u8*>(pFrame) + roundUp(sizeof(vqHeapFrame));
}

// True when pFrame is on the chain of pushed frames.
static bool isPushed(const vqHeap* pHeap, const vqHeapFrame* pFrame)
{
    for (const vqHeapFrame* p = pHeap->pFrame; p != nullptr; p = p->pLink) {
        if (p == pFrame) return true;
    }
    return false;
}

// Example with a grain of 8 and 8-byte pointers: 100 bytes at address 0x1003 skip 5 to 0x1008 and
// leave 95, of which 88 are usable. The heap record takes 32 and the holder the top 32, so 24
// bytes remain free.
u32 vqHeapHolder_Create(vqHeapHolder** ppHolder, void* pBuffer, u32 nSize)
{
    if (!vqcCheck(ppHolder != nullptr, "vqHeapHolder_Create: null out-pointer")) return vqErr_InvArg;
    *ppHolder = nullptr;
    if (!vqcCheck(pBuffer != nullptr, "vqHeapHolder_Create: null buffer")) return vqErr_InvArg;

    // Start at the first grain boundary; what is skipped comes off the size.
    const uintptr_t nStart = addressOf(pBuffer);
    const uintptr_t nAligned = (nStart + kHeapGrain - 1) & ~static_cast<uintptr_t>(kHeapGrain - 1);
    const u64 nSkipped = nAligned - nStart;
    if (!vqcCheck(nSkipped <= nSize, "vqHeapHolder_Create: buffer too small")) return vqErr_InvArg;
    vqHeap* pHeap = reinterpret_cast<vqHeap*>(static_cast<u8*>(pBuffer) + nSkipped);
    u32 rc = vqHeap_Init(pHeap, static_cast<u32>(nSize - nSkipped));
    if (rc != 0) return rc;

    // No frame exists yet, so the holder lands at the very top of the heap and has to be the last
    // top-end block released.
    void* pBlock = vqHeap_Alloc(pHeap, sizeof(vqHeapHolder));
    if (pBlock == nullptr) return vqErr_OutOfMemory;
    *ppHolder = new (pBlock) vqHeapHolder{.pHeap = pHeap, .aOwner = {0, 0, 0}};
    return 0;
}

void vqHeapHolder_Destroy(vqHeapHolder* pHolder)
{
    if (!vqcCheck(pHolder != nullptr, "vqHeapHolder_Destroy: null holder")) return;
    // Read before the release, because the holder lives inside the heap it points to.
    vqHeap* pHeap = pHolder->pHeap;
    // This check only reports. With a frame still pushed, the release below is tested against that
    // frame's marks and not the heap's.
    vqcCheck(pHeap->pFrame == nullptr, "vqHeapHolder_Destroy: a frame is still pushed");
    vqHeap_Free(pHeap, pHolder, sizeof(vqHeapHolder));
    vqHeap_Uninit(pHeap);
}

u32 vqHeap_Init(vqHeap* pHeap, u32 nSize)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_Init: null heap")) return vqErr_InvArg;
    if (!vqcCheck(addressOf(pHeap) % kHeapGrain == 0, "vqHeap_Init: heap not aligned")) return vqErr_InvArg;
    // The end is rounded down, so the heap never reaches past the caller's bytes.
    const u64 nUsable = nSize & ~static_cast<u64>(kHeapGrain - 1);
    if (!vqcCheck(nUsable >= roundUp(sizeof(vqHeap)), "vqHeap_Init: size smaller than the heap record")) {
        return vqErr_InvArg;
    }
    u8* pStart = reinterpret_cast<u8*>(pHeap);
    new (pHeap) vqHeap{.pFrame = nullptr, .pBottom = heapArea(pHeap), .pTop = pStart + nUsable,
                       .pEnd = pStart + nUsable};
    return 0;
}

void vqHeap_Uninit(vqHeap* pHeap)
{
    (void)pHeap;
}

void* vqHeap_AllocTemp(vqHeap* pHeap, u32 n)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_AllocTemp: null heap")) return nullptr;
    if (!vqcCheck(n != 0, "vqHeap_AllocTemp: zero size")) return nullptr;
    // Even the largest n, 0xFFFFFFFF, rounds to 0x100000000 here and fails the fit check instead
    // of becoming a request for 0 bytes.
    const u64 r = roundUp(n);
    if (!vqcCheck(r <= gap(pHeap->pBottom, pHeap->pTop), "vqHeap_AllocTemp: request does not fit")) {
        return nullptr;
    }
    // The heap's pTop is the limit even while a frame is pushed: the frame's block lies at or
    // above that mark, so scratch blocks cannot run into it.
    u8* p = pHeap->pBottom;
    pHeap->pBottom += r;
    return p;
}

void vqHeap_FreeTemp(vqHeap* pHeap, void* p, u32 n)
{
    if (!vqcCheck(pHeap != nullptr && p != nullptr, "vqHeap_FreeTemp: null heap or block")) return;
    const u64 r = roundUp(n);
    // Tested first so that pBottom - r is formed only when it stays at or above the start of the
    // heap's area. Without block headers, the position and the given size are the only evidence
    // that p is the latest block.
    const bool bFits = r <= gap(heapArea(pHeap), pHeap->pBottom);
    if (!vqcCheck(bFits && static_cast<u8*>(p) == pHeap->pBottom - r,
                  "vqHeap_FreeTemp: not the most recent bottom-end block")) {
        return;
    }
    pHeap->pBottom -= r;
}

u32 vqHeap_TempFree(const vqHeap* pHeap)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_TempFree: null heap")) return 0;
    return static_cast<u32>(gap(pHeap->pBottom, pHeap->pTop));
}

void* vqHeap_Alloc(vqHeap* pHeap, u32 n)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_Alloc: null heap")) return nullptr;
    if (!vqcCheck(n != 0, "vqHeap_Alloc: zero size")) return nullptr;
    const u64 r = roundUp(n);
    vqHeapFrame* pFrame = pHeap->pFrame;
    // A pushed frame takes over completely: when it is full the request fails and does not fall
    // back to the heap's own free space.
    if (pFrame != nullptr) {
        if (!vqcCheck(r <= gap(frameArea(pFrame), pFrame->pTop), "vqHeap_Alloc: request does not fit the frame")) {
            return nullptr;
        }
        pFrame->pTop -= r;
        return pFrame->pTop;
    }
    if (!vqcCheck(r <= gap(pHeap->pBottom, pHeap->pTop), "vqHeap_Alloc: request does not fit")) return nullptr;
    pHeap->pTop -= r;
    return pHeap->pTop;
}

void vqHeap_Free(vqHeap* pHeap, void* p, u32 n)
{
    if (!vqcCheck(pHeap != nullptr && p != nullptr, "vqHeap_Free: null heap or block")) return;
    const u64 r = roundUp(n);
    vqHeapFrame* pFrame = pHeap->pFrame;
    // A block must be released with the same frame current as when it was allocated; otherwise it
    // is compared with another arena's top and refused.
    u8** ppTop = pFrame != nullptr ? &pFrame->pTop : &pHeap->pTop;
    u8* pEnd = pFrame != nullptr ? pFrame->pEnd : pHeap->pEnd;
    // The second test keeps a size that is too large from moving the mark past the end. It also
    // refuses a release from an empty arena, where top and end coincide.
    if (!vqcCheck(static_cast<u8*>(p) == *ppTop && r <= gap(*ppTop, pEnd),
                  "vqHeap_Free: not the most recent top-end block")) {
        return;
    }
    *ppTop += r;
}

u32 vqHeap_FreeSize(const vqHeap* pHeap)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_FreeSize: null heap")) return 0;
    const vqHeapFrame* pFrame = pHeap->pFrame;
    if (pFrame != nullptr) return static_cast<u32>(gap(frameArea(pFrame), pFrame->pTop));
    return static_cast<u32>(gap(pHeap->pBottom, pHeap->pTop));
}

// Taken through vqHeap_Alloc, so a frame made while another is pushed is nested inside that one.
// For n = 100 with a grain of 8 and a 24-byte record, the block is 104 + 24 = 128 bytes.
vqHeapFrame* vqHeap_NewFrame(vqHeap* pHeap, u32 n)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_NewFrame: null heap")) return nullptr;
    if (!vqcCheck(n != 0, "vqHeap_NewFrame: zero size")) return nullptr;
    const u64 nBlock = roundUp(n) + roundUp(sizeof(vqHeapFrame));
    // Keeps the total within 32 bits, since the cast for vqHeap_Alloc would otherwise cut it to a
    // small size.
    if (!vqcCheck(nBlock <= 0xFFFFFFFFu, "vqHeap_NewFrame: request does not fit")) return nullptr;
    u8* pBlock = static_cast<u8*>(vqHeap_Alloc(pHeap, static_cast<u32>(nBlock)));
    if (pBlock == nullptr) return nullptr;
    // Top and end start equal, and allocations move the top down towards the record at the start
    // of the block.
    return new (pBlock) vqHeapFrame{.pLink = nullptr, .pTop = pBlock + nBlock, .pEnd = pBlock + nBlock};
}

void vqHeap_PushFrame(vqHeap* pHeap, vqHeapFrame* pFrame)
{
    if (!vqcCheck(pHeap != nullptr && pFrame != nullptr, "vqHeap_PushFrame: null heap or frame")) return;
    // A second push could link the frame back to itself, and the walk in isPushed would then never
    // reach null.
    if (!vqcCheck(!isPushed(pHeap, pFrame), "vqHeap_PushFrame: frame already pushed")) return;
    pFrame->pLink = pHeap->pFrame;
    pHeap->pFrame = pFrame;
}

void vqHeap_PopFrame(vqHeap* pHeap)
{
    if (!vqcCheck(pHeap != nullptr, "vqHeap_PopFrame: null heap")) return;
    if (!vqcCheck(pHeap->pFrame != nullptr, "vqHeap_PopFrame: no current frame")) return;
    // The popped frame keeps its top and its blocks, so it can be pushed again and continue where
    // it stopped.
    pHeap->pFrame = pHeap->pFrame->pLink;
}

void vqHeap_FreeFrame(vqHeap* pHeap, vqHeapFrame* pFrame)
{
    if (!vqcCheck(pHeap != nullptr && pFrame != nullptr, "vqHeap_FreeFrame: null heap or frame")) return;
    // Releasing a pushed frame would release into the frame itself.
    if (!vqcCheck(!isPushed(pHeap, pFrame), "vqHeap_FreeFrame: frame still pushed")) return;
    // An empty 128-byte frame gives back all 128 bytes. With 40 bytes still allocated inside, pTop
    // is 88 above the start and only those 88 are released. The frame must also be the latest
    // block of the arena it came from, or vqHeap_Free refuses it.
    vqHeap_Free(pHeap, pFrame, static_cast<u32>(gap(reinterpret_cast<u8*>(pFrame), pFrame->pTop)));
}
