#include "resforge/vqcommon/vqheap.h"

#include "common/vqerrorcode.h"
#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr u32 roundGrain(u32 n)
{
    return (n + kHeapGrain - 1) / kHeapGrain * kHeapGrain;
}

constexpr u32 kRecordBytes = roundGrain(sizeof(vqHeap));
constexpr u32 kHolderBytes = roundGrain(sizeof(vqHeapHolder));
constexpr u32 kFrameBytes = roundGrain(sizeof(vqHeapFrame));

class HeapTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(vqHeapHolder_Create(&m_pHolder, m_buffer.data(), kSize), 0u);
        m_pHeap = m_pHolder->pHeap;
        m_nInitialFree = vqHeap_TempFree(m_pHeap);
    }

    static constexpr u32 kSize = 512;
    alignas(16) std::array<u8, kSize> m_buffer{};
    vqHeapHolder* m_pHolder = nullptr;
    vqHeap* m_pHeap = nullptr;
    u32 m_nInitialFree = 0;
    ReportCapture m_reports;
};

// The holder is the heap's first top-end block, so an aligned buffer of N
// bytes leaves (N rounded down to the grain) - record - holder free; an
// unaligned start or an odd size never puts the heap past the buffer.
TEST(HeapHolder, CreateStaysInsideTheBuffer)
{
    struct Case {
        u32 nStartAt;  // offset of the buffer from a 16-byte boundary
        u32 nSize;
    };
    static const Case kCases[] = {{0, 256}, {0, 257}, {0, 263}, {1, 256}, {3, 255}, {5, 100}, {7, 90}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "start +" << c.nStartAt << " size " << c.nSize);
        alignas(16) std::array<u8, 300> buffer{};
        u8* pBuffer = buffer.data() + c.nStartAt;
        vqHeapHolder* pHolder = nullptr;
        ASSERT_EQ(vqHeapHolder_Create(&pHolder, pBuffer, c.nSize), 0u);
        const vqHeap* pHeap = pHolder->pHeap;
        const u8* pStart = reinterpret_cast<const u8*>(pHeap);
        const u32 nSkipped = static_cast<u32>(pStart - pBuffer);
        EXPECT_LT(nSkipped, kHeapGrain);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pStart) % kHeapGrain, 0u);
        EXPECT_LE(pHeap->pEnd, pBuffer + c.nSize);
        const u32 nUsable = (c.nSize - nSkipped) / kHeapGrain * kHeapGrain;
        EXPECT_EQ(vqHeap_TempFree(pHeap), nUsable - kRecordBytes - kHolderBytes);
        EXPECT_EQ(reinterpret_cast<u8*>(pHolder), pHeap->pEnd - kHolderBytes);
        vqHeapHolder_Destroy(pHolder);
    }
}

TEST(HeapHolder, RefusesBuffersTooSmall)
{
    ReportCapture reports;
    alignas(16) std::array<u8, 128> buffer{};
    vqHeapHolder* pHolder = reinterpret_cast<vqHeapHolder*>(&buffer);  // any non-null value
    EXPECT_EQ(vqHeapHolder_Create(&pHolder, buffer.data(), kRecordBytes - 1), static_cast<u32>(vqErr_InvArg));
    EXPECT_EQ(pHolder, nullptr);
    EXPECT_EQ(vqHeapHolder_Create(&pHolder, buffer.data(), kRecordBytes + kHolderBytes - 1),
              static_cast<u32>(vqErr_OutOfMemory));
    EXPECT_EQ(pHolder, nullptr);
    EXPECT_EQ(vqHeapHolder_Create(&pHolder, nullptr, 128), static_cast<u32>(vqErr_InvArg));
    EXPECT_EQ(vqHeapHolder_Create(&pHolder, buffer.data() + 1, 2), static_cast<u32>(vqErr_InvArg));
    EXPECT_EQ(vqHeap_Init(reinterpret_cast<vqHeap*>(buffer.data() + 4), 64), static_cast<u32>(vqErr_InvArg));
    EXPECT_EQ(vqHeap_Init(nullptr, 64), static_cast<u32>(vqErr_InvArg));
}

// A request that exactly fills the gap succeeds; one grain more fails and
// leaves the marks alone, at either end.
TEST_F(HeapTest, ExactFitSucceedsAndOneMoreFails)
{
    u8* pTop = static_cast<u8*>(vqHeap_Alloc(m_pHeap, m_nInitialFree));
    ASSERT_NE(pTop, nullptr);
    EXPECT_EQ(pTop, m_pHeap->pBottom);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), 0u);
    EXPECT_EQ(vqHeap_Alloc(m_pHeap, 1), nullptr);
    EXPECT_EQ(vqHeap_AllocTemp(m_pHeap, 1), nullptr);
    EXPECT_EQ(m_pHeap->pTop, pTop);
    vqHeap_Free(m_pHeap, pTop, m_nInitialFree);

    u8* pBottom = static_cast<u8*>(vqHeap_AllocTemp(m_pHeap, m_nInitialFree - kHeapGrain));
    ASSERT_NE(pBottom, nullptr);
    EXPECT_EQ(vqHeap_Alloc(m_pHeap, kHeapGrain + 1), nullptr);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), kHeapGrain);
    EXPECT_NE(vqHeap_Alloc(m_pHeap, kHeapGrain), nullptr);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), 0u);
    EXPECT_FALSE(m_reports.Take().empty());  // the refused requests were reported
}

// Requests near 4 GiB must not wrap to a small block.
TEST_F(HeapTest, HugeRequestsAreRefused)
{
    static const u32 kSizes[] = {0xFFFFFFFFu, 0xFFFFFFFDu, 0xFFFFFFF9u, 0x80000000u, m_nInitialFree + 1};
    for (u32 n : kSizes) {
        SCOPED_TRACE(n);
        EXPECT_EQ(vqHeap_Alloc(m_pHeap, n), nullptr);
        EXPECT_EQ(vqHeap_AllocTemp(m_pHeap, n), nullptr);
        EXPECT_EQ(vqHeap_NewFrame(m_pHeap, n), nullptr);
        EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
    }
    EXPECT_EQ(vqHeap_Alloc(m_pHeap, 0), nullptr);
    EXPECT_EQ(vqHeap_AllocTemp(m_pHeap, 0), nullptr);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
}

// Every size from 1 to the grain takes one grain, and a release with any
// size that rounds alike restores the mark.
TEST_F(HeapTest, SizesRoundToTheGrain)
{
    for (u32 n = 1; n <= kHeapGrain; n++) {
        SCOPED_TRACE(n);
        void* pTop = vqHeap_Alloc(m_pHeap, n);
        void* pBottom = vqHeap_AllocTemp(m_pHeap, n);
        ASSERT_NE(pTop, nullptr);
        ASSERT_NE(pBottom, nullptr);
        EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree - 2 * kHeapGrain);
        vqHeap_Free(m_pHeap, pTop, kHeapGrain + 1 - n);
        vqHeap_FreeTemp(m_pHeap, pBottom, kHeapGrain + 1 - n);
        EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
    }
    EXPECT_TRUE(m_reports.Take().empty());
}

// Releases out of stack order, or past an end, are refused: the marks stay.
TEST_F(HeapTest, ReleasesOutOfOrderAreRefused)
{
    void* pOld = vqHeap_Alloc(m_pHeap, 16);
    void* pNew = vqHeap_Alloc(m_pHeap, 8);
    void* pTemp1 = vqHeap_AllocTemp(m_pHeap, 8);
    void* pTemp2 = vqHeap_AllocTemp(m_pHeap, 24);
    const u32 nFree = vqHeap_TempFree(m_pHeap);

    vqHeap_Free(m_pHeap, pOld, 16);                  // not the newest
    vqHeap_Free(m_pHeap, pNew, 8 + 16 + kHolderBytes + 64);  // passes the heap's end
    vqHeap_FreeTemp(m_pHeap, pTemp1, 8);             // not the newest
    vqHeap_FreeTemp(m_pHeap, pTemp2, 40);            // does not match the block
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), nFree);
    EXPECT_EQ(m_reports.Take().size(), 4u);

    vqHeap_FreeTemp(m_pHeap, pTemp2, 24);
    vqHeap_FreeTemp(m_pHeap, pTemp1, 8);
    vqHeap_Free(m_pHeap, pNew, 8);
    vqHeap_Free(m_pHeap, pOld, 16);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
    EXPECT_TRUE(m_reports.Take().empty());
}

// While a frame is pushed, top-end requests come out of it: the heap's own
// free space (vqHeap_TempFree) does not move, vqHeap_FreeSize reports the
// frame's, and a request larger than the frame fails although the heap has
// room. Popping and releasing the frame restores the heap.
TEST_F(HeapTest, FramesAreNestedArenas)
{
    vqHeapFrame* pFrame = vqHeap_NewFrame(m_pHeap, 64);
    ASSERT_NE(pFrame, nullptr);
    const u32 nAfterFrame = vqHeap_TempFree(m_pHeap);
    EXPECT_EQ(nAfterFrame, m_nInitialFree - 64 - kFrameBytes);
    vqHeap_PushFrame(m_pHeap, pFrame);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 64u);

    void* pA = vqHeap_Alloc(m_pHeap, 40);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 24u);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), nAfterFrame);
    EXPECT_EQ(vqHeap_Alloc(m_pHeap, 32), nullptr);  // the heap has room, the frame has not
    void* pB = vqHeap_Alloc(m_pHeap, 24);           // exact fit inside the frame
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 0u);
    vqHeap_Free(m_pHeap, pB, 24);
    vqHeap_Free(m_pHeap, pA, 40);

    vqHeap_PopFrame(m_pHeap);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), nAfterFrame);
    vqHeap_FreeFrame(m_pHeap, pFrame);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
    EXPECT_EQ(m_reports.Take().size(), 1u);  // the request that did not fit the frame
}

// A block still live in a frame stays reserved when the frame is released,
// and is released on its own afterwards.
TEST_F(HeapTest, LiveBlocksOutlastTheirFrame)
{
    vqHeapFrame* pFrame = vqHeap_NewFrame(m_pHeap, 64);
    vqHeap_PushFrame(m_pHeap, pFrame);
    void* pLive = vqHeap_Alloc(m_pHeap, 16);
    vqHeap_PopFrame(m_pHeap);
    vqHeap_FreeFrame(m_pHeap, pFrame);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree - 16);
    vqHeap_Free(m_pHeap, pLive, 16);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
}

// Frames nest: the inner frame comes out of the outer one.
TEST_F(HeapTest, FramesNest)
{
    vqHeapFrame* pOuter = vqHeap_NewFrame(m_pHeap, 128);
    vqHeap_PushFrame(m_pHeap, pOuter);
    vqHeapFrame* pInner = vqHeap_NewFrame(m_pHeap, 32);
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 128 - 32 - kFrameBytes);
    vqHeap_PushFrame(m_pHeap, pInner);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 32u);
    EXPECT_EQ(vqHeap_Alloc(m_pHeap, 40), nullptr);
    vqHeap_PopFrame(m_pHeap);
    vqHeap_FreeFrame(m_pHeap, pInner);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 128u);
    vqHeap_PopFrame(m_pHeap);
    vqHeap_FreeFrame(m_pHeap, pOuter);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
}

// Misuse is reported and changes nothing: releasing a frame that is still
// pushed, popping with no frame, pushing a frame twice.
TEST_F(HeapTest, FrameMisuseIsRefused)
{
    vqHeapFrame* pFrame = vqHeap_NewFrame(m_pHeap, 32);
    vqHeap_PushFrame(m_pHeap, pFrame);
    vqHeap_FreeFrame(m_pHeap, pFrame);
    vqHeap_PushFrame(m_pHeap, pFrame);
    EXPECT_EQ(m_pHeap->pFrame, pFrame);
    EXPECT_EQ(pFrame->pLink, nullptr);
    EXPECT_EQ(vqHeap_FreeSize(m_pHeap), 32u);
    vqHeap_PopFrame(m_pHeap);
    vqHeap_PopFrame(m_pHeap);
    EXPECT_EQ(m_pHeap->pFrame, nullptr);
    EXPECT_EQ(m_reports.Take().size(), 3u);
    vqHeap_FreeFrame(m_pHeap, pFrame);
    EXPECT_EQ(vqHeap_TempFree(m_pHeap), m_nInitialFree);
}

} // namespace
