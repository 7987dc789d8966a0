/*
 * Checks a two-ended heap that lives inside a caller's buffer. TtsHeapHolder_Create lays the heap
 * record at the bottom and takes the holder from the top; after that TtsHeap_Alloc moves a high
 * mark down and TtsHeap_AllocTemp moves a low mark up until they meet. Blocks are carved from the
 * high end and, once pushed, serve the high-end requests until they are popped. Each end gives
 * memory back in reverse order of allocation, so the tests watch TtsHeap_TempFree, the gap between
 * the marks, to see whether a call moved anything.
 */
#include "vqttsfront/tts/kernel/vqheap.h"

#include "common/vqerrorcode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Mirrors the rounding expected of the heap. The sum is formed in 64 bits, so it cannot wrap for a
// 32-bit size; with an alignment of 8, for example, 100 becomes 107 / 8 * 8 = 104.
constexpr u32 roundUp(u64 n)
{
    return static_cast<u32>((n + kTtsHeapAlign - 1) / kTtsHeapAlign * kTtsHeapAlign);
}

constexpr u32 kRecordBytes = roundUp(sizeof(TtsHeap));
constexpr u32 kHolderBytes = roundUp(sizeof(TtsHeapHolder));

bool aligned(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % kTtsHeapAlign == 0;
}

// Gives each test a fresh heap and remembers its free bytes, so a test can prove it gave
// everything back by comparing with m_nStartFree.
class TtsHeapTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TtsHeapHolder_Create(&m_pHolder, m_buffer, sizeof(m_buffer)), 0u);
        m_pHeap = m_pHolder->pHeap;
        m_nStartFree = TtsHeap_TempFree(m_pHeap);
    }

    // Aligned so that the heap record lands on the first byte; a shifted buffer would lose bytes
    // at its ends and upset the exact sums in the tests.
    alignas(16) u8 m_buffer[1024] = {};
    TtsHeapHolder* m_pHolder = nullptr;
    TtsHeap* m_pHeap = nullptr;
    u32 m_nStartFree = 0;
};

TEST_F(TtsHeapTest, HolderComesFromTheTopOfAnAlignedBuffer)
{
    // 1,024 bytes less the heap record less the holder.
    EXPECT_EQ(m_nStartFree, 1024u - kRecordBytes - kHolderBytes);
    EXPECT_EQ(reinterpret_cast<u8*>(m_pHeap), m_buffer);
    EXPECT_EQ(reinterpret_cast<u8*>(m_pHolder), m_buffer + 1024 - kHolderBytes);
    EXPECT_EQ(m_pHolder->bVoiceChanged, 0u);
    EXPECT_EQ(m_pHeap->aGuard[0] | m_pHeap->aGuard[1], 0u);
}

TEST(TtsHeapHolder, StaysInsideAnUnalignedBuffer)
{
    // For every misalignment the heap starts at the first boundary inside
    // the buffer and ends at the last one, so filling it never writes past
    // the caller's bytes.
    for (u32 nOffset = 0; nOffset < kTtsHeapAlign; nOffset++) {
        SCOPED_TRACE(nOffset);
        alignas(16) u8 storage[300 + 16] = {};
        u8* pBuffer = storage + nOffset;
        // Pointer plus size comes to storage + 301 at each offset: offset 3, for example, gives
        // 298 bytes.
        const u32 nSize = 301 - nOffset;  // the end is unaligned as well for most offsets
        TtsHeapHolder* pHolder = nullptr;
        ASSERT_EQ(TtsHeapHolder_Create(&pHolder, pBuffer, nSize), 0u);
        const uintptr_t nFirst = (reinterpret_cast<uintptr_t>(pBuffer) + kTtsHeapAlign - 1) / kTtsHeapAlign * kTtsHeapAlign;
        // The start is rounded up and the end down, so the odd bytes at either side belong to no
        // allocation.
        const uintptr_t nLast = (reinterpret_cast<uintptr_t>(pBuffer) + nSize) / kTtsHeapAlign * kTtsHeapAlign;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pHolder->pHeap), nFirst);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pHolder) + kHolderBytes, nLast);
        EXPECT_EQ(TtsHeap_TempFree(pHolder->pHeap), nLast - nFirst - kRecordBytes - kHolderBytes);
        u8* pAll = static_cast<u8*>(TtsHeap_Alloc(pHolder->pHeap, TtsHeap_FreeSize(pHolder->pHeap)));
        ASSERT_NE(pAll, nullptr);
        EXPECT_GE(pAll, pBuffer);
        EXPECT_LE(reinterpret_cast<u8*>(pHolder) + kHolderBytes, pBuffer + nSize);
    }
}

TEST(TtsHeapHolder, RefusesWhatCannotHoldIt)
{
    alignas(16) u8 buffer[64] = {};
    // Starts out non-null so that the null checks below prove that a refused call clears the
    // caller's pointer.
    TtsHeapHolder* pHolder = reinterpret_cast<TtsHeapHolder*>(buffer);
    EXPECT_EQ(TtsHeapHolder_Create(&pHolder, nullptr, 64), static_cast<u32>(vqErr_InvArg));
    EXPECT_EQ(pHolder, nullptr);
    EXPECT_EQ(TtsHeapHolder_Create(&pHolder, buffer, kRecordBytes - 1), static_cast<u32>(vqErr_InvArg));
    // Enough for the record but one byte short for the holder, hence another code than for a
    // buffer that cannot even take the record.
    EXPECT_EQ(TtsHeapHolder_Create(&pHolder, buffer, kRecordBytes + kHolderBytes - 1),
              static_cast<u32>(vqErr_OutOfMemory));
    EXPECT_EQ(pHolder, nullptr);
    EXPECT_EQ(TtsHeapHolder_Create(&pHolder, buffer, kRecordBytes + kHolderBytes), 0u);
    EXPECT_EQ(TtsHeap_TempFree(pHolder->pHeap), 0u);
}

TEST_F(TtsHeapTest, SizesAreRoundedToTheAlignment)
{
    struct Case {
        u32 nSize;
        u32 nTaken;
    };
    static const Case kCases[] = {
        {1, kTtsHeapAlign},
        {kTtsHeapAlign - 1, kTtsHeapAlign},
        {kTtsHeapAlign, kTtsHeapAlign},
        {kTtsHeapAlign + 1, 2 * kTtsHeapAlign},
        {100, roundUp(100)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nSize);
        void* pHigh = TtsHeap_Alloc(m_pHeap, c.nSize);
        ASSERT_NE(pHigh, nullptr);
        EXPECT_TRUE(aligned(pHigh));
        EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - c.nTaken);
        void* pLow = TtsHeap_AllocTemp(m_pHeap, c.nSize);
        ASSERT_NE(pLow, nullptr);
        EXPECT_TRUE(aligned(pLow));
        EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - 2 * c.nTaken);
        // The releases pass the unrounded size, so the heap has to round it the same way again:
        // releasing 1 byte must give back a whole kTtsHeapAlign.
        TtsHeap_FreeTemp(m_pHeap, pLow, c.nSize);
        TtsHeap_Free(m_pHeap, pHigh, c.nSize);
        EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree);
    }
}

TEST_F(TtsHeapTest, EndsGrowTowardsEachOtherAndReleaseInStackOrder)
{
    u8* pA = static_cast<u8*>(TtsHeap_Alloc(m_pHeap, 16));
    u8* pB = static_cast<u8*>(TtsHeap_Alloc(m_pHeap, 16));
    u8* pT1 = static_cast<u8*>(TtsHeap_AllocTemp(m_pHeap, 16));
    u8* pT2 = static_cast<u8*>(TtsHeap_AllocTemp(m_pHeap, 16));
    EXPECT_EQ(pA, reinterpret_cast<u8*>(m_pHolder) - roundUp(16));
    EXPECT_EQ(pB, pA - roundUp(16));
    EXPECT_EQ(pT1, m_buffer + kRecordBytes);
    EXPECT_EQ(pT2, pT1 + roundUp(16));

    // Releases out of stack order change nothing.
    TtsHeap_Free(m_pHeap, pA, 16);
    TtsHeap_FreeTemp(m_pHeap, pT1, 16);
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - 4 * roundUp(16));

    // B lies at the high mark and T2 at the low one; only when they are gone do A and T1 become
    // the newest allocations of their ends.
    TtsHeap_Free(m_pHeap, pB, 16);
    TtsHeap_Free(m_pHeap, pA, 16);
    TtsHeap_FreeTemp(m_pHeap, pT2, 16);
    TtsHeap_FreeTemp(m_pHeap, pT1, 16);
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree);
    // A release past the end of the heap is refused too.
    TtsHeap_Free(m_pHeap, m_pHolder, 2 * kHolderBytes);
    // The holder does sit at the high mark, so its address alone would pass; the doubled size,
    // reaching kHolderBytes beyond the end, is what gets the call refused.
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree);
}

TEST_F(TtsHeapTest, ExactFillSucceedsAndOneMoreByteFails)
{
    const u32 nFree = TtsHeap_FreeSize(m_pHeap);
    void* pLow = TtsHeap_AllocTemp(m_pHeap, nFree / 2);
    ASSERT_NE(pLow, nullptr);
    // Asks for the free size again, because half of nFree may have been rounded up when it was
    // taken.
    void* pHigh = TtsHeap_Alloc(m_pHeap, TtsHeap_FreeSize(m_pHeap));
    ASSERT_NE(pHigh, nullptr);
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), 0u);
    EXPECT_EQ(TtsHeap_Alloc(m_pHeap, 1), nullptr);
    EXPECT_EQ(TtsHeap_AllocTemp(m_pHeap, 1), nullptr);
}

TEST_F(TtsHeapTest, RefusedRequestsChangeNothing)
{
    struct Case {
        const char* name;
        u32 nSize;
    };
    // The last size is the smallest whose rounding wraps: 2^32 - kTtsHeapAlign + 1, plus
    // kTtsHeapAlign - 1, is exactly 2^32, which is 0 in 32 bits and would pass for a request that
    // fits.
    const Case kCases[] = {
        {"zero bytes", 0},
        {"one more than free", m_nStartFree + 1},
        {"near 4 GiB, which would wrap when rounded", 0xFFFFFFFFu},
        {"4 GiB less the alignment", 0xFFFFFFFFu - kTtsHeapAlign + 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TtsHeap_Alloc(m_pHeap, c.nSize), nullptr);
        EXPECT_EQ(TtsHeap_AllocTemp(m_pHeap, c.nSize), nullptr);
        EXPECT_EQ(TtsHeap_NewBlock(m_pHeap, c.nSize), nullptr);
        EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree);
    }
}

TEST_F(TtsHeapTest, PushedBlockIsTheArenaOfTheHighEnd)
{
    TtsHeapBlock* pBlock = TtsHeap_NewBlock(m_pHeap, 100);
    ASSERT_NE(pBlock, nullptr);
    // A block costs its rounded payload plus its own rounded header, both taken from the high end.
    const u32 nBlockBytes = roundUp(100) + roundUp(sizeof(TtsHeapBlock));
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - nBlockBytes);
    EXPECT_EQ(pBlock->nGuard, 0u);

    TtsHeap_PushBlock(m_pHeap, pBlock);
    // From here the two measures part: the free size is that of the pushed block, while the temp
    // free size stays the gap outside it.
    EXPECT_EQ(TtsHeap_FreeSize(m_pHeap), roundUp(100));
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - nBlockBytes);  // the gap between the marks

    u8* pIn = static_cast<u8*>(TtsHeap_Alloc(m_pHeap, 40));
    ASSERT_NE(pIn, nullptr);
    EXPECT_GT(pIn, reinterpret_cast<u8*>(pBlock));
    EXPECT_EQ(TtsHeap_FreeSize(m_pHeap), roundUp(100) - roundUp(40));
    // The request is refused although the gap outside the block is larger, so a full block does
    // not fall back on the heap around it.
    EXPECT_EQ(TtsHeap_Alloc(m_pHeap, roundUp(100)), nullptr);  // more than the block has left
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - nBlockBytes);
    // Low-end allocations ignore the block.
    void* pTemp = TtsHeap_AllocTemp(m_pHeap, 8);
    EXPECT_EQ(pTemp, m_buffer + kRecordBytes);
    TtsHeap_FreeTemp(m_pHeap, pTemp, 8);

    // A pushed block cannot be freed.
    EXPECT_EQ(TtsHeap_FreeBlock(m_pHeap, pBlock), static_cast<u32>(vqErr_InvCall));
    // Released while the block is still pushed, because high-end releases work on the current
    // arena; left in place, these bytes would stay reserved after the block is freed.
    TtsHeap_Free(m_pHeap, pIn, 40);
    EXPECT_EQ(TtsHeap_FreeSize(m_pHeap), roundUp(100));
    TtsHeap_PopBlock(m_pHeap);
    EXPECT_EQ(TtsHeap_FreeBlock(m_pHeap, pBlock), 0u);
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree);
}

TEST_F(TtsHeapTest, NestedBlocksPopToTheEnclosingOne)
{
    TtsHeapBlock* pOuter = TtsHeap_NewBlock(m_pHeap, 200);
    ASSERT_NE(pOuter, nullptr);
    TtsHeap_PushBlock(m_pHeap, pOuter);
    TtsHeapBlock* pInner = TtsHeap_NewBlock(m_pHeap, 40);
    ASSERT_NE(pInner, nullptr);
    const u32 nOuterLeft = TtsHeap_FreeSize(m_pHeap);
    // The inner block, header included, was paid for out of the outer one, since the outer was
    // pushed when it was made.
    EXPECT_EQ(nOuterLeft, roundUp(200) - roundUp(40) - roundUp(sizeof(TtsHeapBlock)));

    TtsHeap_PushBlock(m_pHeap, pInner);
    EXPECT_EQ(pInner->pLink, pOuter);
    EXPECT_EQ(TtsHeap_FreeSize(m_pHeap), roundUp(40));
    TtsHeap_PopBlock(m_pHeap);
    EXPECT_EQ(TtsHeap_FreeSize(m_pHeap), nOuterLeft);
    // After the pop the outer block is current again, so the inner one's header and payload go
    // back to it and not to the heap.
    EXPECT_EQ(TtsHeap_FreeBlock(m_pHeap, pInner), 0u);
    EXPECT_EQ(TtsHeap_FreeSize(m_pHeap), roundUp(200));
    TtsHeap_PopBlock(m_pHeap);
    EXPECT_EQ(TtsHeap_FreeBlock(m_pHeap, pOuter), 0u);
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree);
}

TEST_F(TtsHeapTest, BlockWithLiveAllocationsKeepsThemReserved)
{
    TtsHeapBlock* pBlock = TtsHeap_NewBlock(m_pHeap, 64);
    ASSERT_NE(pBlock, nullptr);
    TtsHeap_PushBlock(m_pHeap, pBlock);
    ASSERT_NE(TtsHeap_Alloc(m_pHeap, 16), nullptr);
    TtsHeap_PopBlock(m_pHeap);
    // The free succeeds even though 16 bytes are in use. They sit at the top of the block, so the
    // high mark can rise only as far as their lower edge.
    ASSERT_EQ(TtsHeap_FreeBlock(m_pHeap, pBlock), 0u);
    // Only the part below the live allocation came back.
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree - roundUp(16));
}

TEST_F(TtsHeapTest, OverwrittenGuardsAreReported)
{
    TtsHeapBlock* pBlock = TtsHeap_NewBlock(m_pHeap, 16);
    ASSERT_NE(pBlock, nullptr);
    pBlock->nGuard = 1;
    // A guard is intact when it is zero. The refused call leaves the block in place, which is why
    // the same free works once the guard is restored.
    EXPECT_EQ(TtsHeap_FreeBlock(m_pHeap, pBlock), static_cast<u32>(vqErr_InvCall));
    pBlock->nGuard = 0;
    EXPECT_EQ(TtsHeap_FreeBlock(m_pHeap, pBlock), 0u);

    m_pHeap->aGuard[1] = 5;
    // Destroying the holder also checks the guards of the heap beneath it, so the damage shows up
    // here though the holder itself was not touched.
    EXPECT_EQ(TtsHeapHolder_Destroy(m_pHolder), static_cast<u32>(vqErr_InvCall));
    m_pHeap->aGuard[1] = 0;
    EXPECT_EQ(TtsHeap_Uninit(m_pHeap), 0u);
}

TEST_F(TtsHeapTest, HolderDestroyReturnsItsBytes)
{
    EXPECT_EQ(TtsHeapHolder_Destroy(m_pHolder), 0u);
    // The heap record outlives its holder and can still be queried. The starting figure was taken
    // with the holder in place, so the gap now exceeds it by kHolderBytes.
    EXPECT_EQ(TtsHeap_TempFree(m_pHeap), m_nStartFree + kHolderBytes);
}

} // namespace
