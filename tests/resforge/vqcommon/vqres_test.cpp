#include "resforge/vqcommon/vqres.h"

#include "common/vqerrorcode.h"
#include "support/bytebuilder.h"
#include "support/memorypack.h"
#include "support/rescontainer.h"
#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr u32 roundUpToGrain(size_t n)
{
    return static_cast<u32>((n + kHeapGrain - 1) / kHeapGrain * kHeapGrain);
}

class StreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(vqHeapHolder_Create(&m_pHolder, m_buffer.data(), sizeof(m_buffer)), 0u);
        m_nInitialFree = vqHeap_TempFree(heap());
        m_source.bytes = PatternBytes(kBytes, 1);
        useSize(kBytes);
    }

    // Re-initialises the pack, telling it the container size nSize (0 = unknown).
    void useSize(u32 nSize)
    {
        const vqResPackConfig config = m_source.Config(nSize);
        vqResPack_Init(&m_pack, &config);
    }

    vqHeap* heap() { return m_pHolder->pHeap; }

    std::vector<u8> bytesAt(u32 nOffset, u32 n) const
    {
        return {m_source.bytes.begin() + nOffset, m_source.bytes.begin() + nOffset + n};
    }

    static constexpr u32 kBytes = 200;
    alignas(16) std::array<u8, 1024> m_buffer{};
    vqHeapHolder* m_pHolder = nullptr;
    u32 m_nInitialFree = 0;
    MemoryPack m_source;
    vqResPack m_pack{};
    ReportCapture m_reports;
};

TEST_F(StreamTest, ReadsLittleEndianValuesAndArrays)
{
    ByteBuilder b;
    b.Zeros(3).U8(0x11).U16Le(0x2233).U32Le(0x44556677).U16Le(0x0102).U16Le(0x0304).U32Le(0xA1B2C3D4).Text("xyz");
    m_source.bytes = b.Data();
    useSize(static_cast<u32>(b.Size()));

    vqRes* pRes = vqRes_Create(m_pHolder, &m_pack, 3, static_cast<u32>(b.Size()) - 3);
    ASSERT_NE(pRes, nullptr);
    EXPECT_EQ(vqRes_ReadU8(pRes), 0x11u);
    EXPECT_EQ(vqRes_ReadU16(pRes), 0x2233u);
    EXPECT_EQ(vqRes_ReadU32(pRes), 0x44556677u);
    u16 units[2] = {};
    vqRes_ReadU16Array(pRes, units, 2);
    EXPECT_EQ(units[0], 0x0102u);
    EXPECT_EQ(units[1], 0x0304u);
    u32 word = 0;
    vqRes_ReadU32Array(pRes, &word, 1);
    EXPECT_EQ(word, 0xA1B2C3D4u);
    char text[3] = {};
    vqRes_ReadBytes(pRes, text, 3);
    EXPECT_EQ(std::string(text, 3), "xyz");
    EXPECT_EQ(vqRes_Status(pRes), 0u);
    EXPECT_EQ(pRes->nPos, pRes->nEnd);
    vqRes_Destroy(m_pHolder, pRes);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree);
}

// A read past the range's end reads nothing and yields zeros; the status
// sticks, so later reads fail too although their bytes exist.
TEST_F(StreamTest, ReadPastTheEndFailsAndSticks)
{
    vqRes res;
    vqRes_Init(&res, &m_pack, 10, 6);
    EXPECT_EQ(vqRes_ReadU32(&res), 0x0E0D0C0Bu);  // bytes 10..13 are 11..14
    m_source.reads.clear();
    EXPECT_EQ(vqRes_ReadU32(&res), 0u);
    EXPECT_EQ(vqRes_Status(&res), static_cast<u32>(vqErr_InvResource));
    EXPECT_EQ(vqRes_ReadU8(&res), 0u);
    u8 out[2] = {0xEE, 0xEE};
    vqRes_ReadBytes(&res, out, 2);
    EXPECT_EQ(out[0], 0u);
    EXPECT_TRUE(m_source.reads.empty());
    EXPECT_EQ(res.nPos, 14u);
}

struct InitCase {
    const char* name;
    u32 nPackSize;  // 0 = unknown
    u32 nStart, nSize;
    u32 nStatus;
};

static const InitCase kInits[] = {
    {"inside", 200, 10, 190, 0},
    {"to the end", 200, 200, 0, 0},
    {"passes the end", 200, 10, 191, vqErr_InvResource},
    {"starts past the end", 200, 201, 0, vqErr_InvResource},
    {"wraps past 4 GiB", 0, 0xFFFFFFF0u, 0x20, vqErr_InvResource},
    {"unknown size accepts any range", 0, 1000, 5000, 0},
};

TEST_F(StreamTest, InitChecksTheRange)
{
    for (const InitCase& c : kInits) {
        SCOPED_TRACE(c.name);
        useSize(c.nPackSize);
        vqRes res;
        vqRes_Init(&res, &m_pack, c.nStart, c.nSize);
        EXPECT_EQ(vqRes_Status(&res), c.nStatus);
    }
}

// An entry of size 0 has no end of its own: it reads up to the container's
// end when the pack knows it.
TEST_F(StreamTest, SizeZeroRunsToTheContainersEnd)
{
    vqRes res;
    vqRes_Init(&res, &m_pack, 190, 0);
    EXPECT_EQ(res.nEnd, kResUnbounded);
    std::vector<u8> out(10);
    vqRes_ReadBytes(&res, out.data(), 10);
    EXPECT_EQ(out, bytesAt(190, 10));
    EXPECT_EQ(vqRes_Status(&res), 0u);
    EXPECT_EQ(vqRes_ReadU8(&res), 0u);
    EXPECT_EQ(vqRes_Status(&res), static_cast<u32>(vqErr_InvResource));
}

// Without a pack map, a borrow is a copy from the heap's bottom, given back
// by the unmap; with one, it is the pack's pointer and takes no heap.
TEST_F(StreamTest, BorrowsCopyOrMap)
{
    vqRes res;
    vqRes_Init(&res, &m_pack, 20, 100);
    const u8* pCopy = vqRes_MapBytes(m_pHolder, &res, 9);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(std::vector<u8>(pCopy, pCopy + 9), bytesAt(20, 9));
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree - roundUpToGrain(9));
    EXPECT_EQ(vqRes_MapBytes(m_pHolder, &res, 1), nullptr);  // one borrow at a time
    EXPECT_EQ(res.nPos, 29u);
    vqRes_Unmap(m_pHolder, &res);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree);

    m_source.bCanMap = true;
    const u8* pMapped = vqRes_MapU16(m_pHolder, &res, 3);
    EXPECT_EQ(pMapped, m_source.bytes.data() + 29);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree);
    vqRes_Unmap(m_pHolder, &res);

    // 32-bit values never come from the pack's map.
    const u32 nMapCalls = m_source.nMapCalls;
    const u8* pWords = vqRes_MapU32(m_pHolder, &res, 2);
    ASSERT_NE(pWords, nullptr);
    EXPECT_NE(pWords, m_source.bytes.data() + 35);
    EXPECT_EQ(std::vector<u8>(pWords, pWords + 8), bytesAt(35, 8));
    EXPECT_EQ(m_source.nMapCalls, nMapCalls);
    vqRes_Unmap(m_pHolder, &res);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree);
    EXPECT_EQ(m_reports.Take().size(), 1u);  // the second borrow
}

TEST_F(StreamTest, FailedBorrowsLeaveThePosition)
{
    vqRes res;
    vqRes_Init(&res, &m_pack, 0, 150);
    void* pFill = vqHeap_Alloc(heap(), m_nInitialFree - 8);
    EXPECT_EQ(vqRes_MapBytes(m_pHolder, &res, 9), nullptr);  // heap full
    EXPECT_EQ(res.nPos, 0u);
    EXPECT_EQ(vqRes_Status(&res), 0u);
    vqHeap_Free(heap(), pFill, m_nInitialFree - 8);
    EXPECT_EQ(vqRes_MapBytes(m_pHolder, &res, 0), nullptr);   // nothing to lend
    EXPECT_EQ(vqRes_MapU16(m_pHolder, &res, 76), nullptr);    // past the end
    EXPECT_EQ(res.nPos, 0u);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree);
}

// The resident copy serves every later read without the callback, starting
// again at the range's first byte.
TEST_F(StreamTest, ResidentCopyServesLaterReads)
{
    vqRes* pRes = vqRes_Create(m_pHolder, &m_pack, 10, 20);
    vqRes_ReadBytes(pRes, std::array<u8, 5>{}.data(), 5);
    m_source.reads.clear();
    EXPECT_EQ(vqRes_MakeResident(m_pHolder, pRes), pRes);
    EXPECT_EQ(m_source.reads, (std::vector<std::pair<u32, u32>>{{10, 20}}));
    EXPECT_EQ(pRes->nPos, 0u);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree - roundUpToGrain(sizeof(vqRes)) - roundUpToGrain(20));

    std::vector<u8> out(20);
    vqRes_ReadBytes(pRes, out.data(), 20);
    EXPECT_EQ(out, bytesAt(10, 20));
    pRes->nPos = 4;
    const u8* p = vqRes_MapBytes(m_pHolder, pRes, 4);
    EXPECT_EQ(std::vector<u8>(p, p + 4), bytesAt(14, 4));
    vqRes_Unmap(m_pHolder, pRes);
    EXPECT_EQ(m_source.reads.size(), 1u);
    EXPECT_EQ(vqRes_ReadU8(pRes), bytesAt(18, 1)[0]);
    pRes->nPos = 20;
    EXPECT_EQ(vqRes_ReadU8(pRes), 0u);
    EXPECT_EQ(vqRes_Status(pRes), static_cast<u32>(vqErr_InvResource));
    vqRes_Destroy(m_pHolder, pRes);
}

// A range without an end stays where it is when the container's size is
// unknown (it would ask for up to 4 GiB); with the size known it is copied
// up to the container's end.
TEST_F(StreamTest, ResidentNeedsAKnownEnd)
{
    useSize(0);
    vqRes res;
    vqRes_Init(&res, &m_pack, 150, 0);
    EXPECT_EQ(vqRes_MakeResident(m_pHolder, &res), &res);
    EXPECT_EQ(res.bResident, 0u);
    EXPECT_EQ(vqHeap_TempFree(heap()), m_nInitialFree);
    EXPECT_EQ(m_reports.Take().size(), 1u);

    useSize(kBytes);
    vqRes_Init(&res, &m_pack, 150, 0);
    vqRes_MakeResident(m_pHolder, &res);
    EXPECT_EQ(res.bResident, 1u);
    EXPECT_EQ(res.nEnd, 50u);
}

} // namespace
