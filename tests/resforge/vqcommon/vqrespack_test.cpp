#include "resforge/vqcommon/vqrespack.h"

#include "common/vqerrorcode.h"
#include "support/memorypack.h"
#include "support/rescontainer.h"
#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Reads = std::vector<std::pair<u32, u32>>;

void* readNothing(void*, void* pDst, u32, u32)
{
    return pDst;
}

struct ConfigCase {
    const char* name;
    bool bTags, bCache, bRead;
    u32 nBlockSize, nBlockCount, nSpare;
    u32 nExpected;
};

static const ConfigCase kConfigs[] = {
    {"no cache", false, false, true, 0, 0, 0, 0xFFFFFFFFu},
    {"cache", true, true, true, 16, 4, 2, 0xFFFFFFFFu},
    {"cache without spares", true, true, true, 1, 1, 0, 0xFFFFFFFFu},
    {"tags without buffer", true, false, true, 16, 4, 2, 0},
    {"buffer without tags", false, true, true, 16, 4, 2, 0},
    {"block size 0", true, true, true, 0, 4, 2, 0},
    {"block size 3", true, true, true, 3, 4, 2, 0},
    {"block count 0", true, true, true, 16, 0, 2, 0},
    {"block count 6", true, true, true, 16, 6, 2, 0},
    {"more slots than a u16 numbers", true, true, true, 1, 65536, 0, 0},
    {"window over 2^31 bytes", true, true, true, 65536, 65536, 0, 0},
    {"no read callback", false, false, false, 0, 0, 0, 0},
};

TEST(VqResPackCheckConfig, AcceptsNoCacheOrAPowerOfTwoCache)
{
    u8 tags[4];
    u8 cache[4];
    for (const ConfigCase& c : kConfigs) {
        SCOPED_TRACE(c.name);
        vqResPackConfig config{};
        config.lpfnRead = c.bRead ? readNothing : nullptr;
        config.pTags = c.bTags ? tags : nullptr;
        config.pCache = c.bCache ? cache : nullptr;
        config.nBlockSize = c.nBlockSize;
        config.nBlockCount = c.nBlockCount;
        config.nSpareBlocks = c.nSpare;
        EXPECT_EQ(vqResPack_CheckConfig(&config), c.nExpected);
    }
}

// Blocks of 16 bytes, a ring of 4 (a window of 64 bytes) and 2 spares.
class CachedPackTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_source.bytes = PatternBytes(kContainerBytes, 1);
        const vqResPackConfig config = m_source.CachedConfig(kContainerBytes, m_tags, m_cache, 16, 4, 2);
        ASSERT_NE(vqResPack_CheckConfig(&config), 0u);
        vqResPack_Init(&m_pack, &config);
    }

    std::vector<u8> read(u32 nOffset, u32 nSize)
    {
        std::vector<u8> out(nSize, 0xEE);
        EXPECT_EQ(vqResPack_Read(&m_pack, out.data(), nOffset, nSize), 0u);
        return out;
    }

    std::vector<u8> expected(u32 nOffset, u32 nSize) const
    {
        return {m_source.bytes.begin() + nOffset, m_source.bytes.begin() + nOffset + nSize};
    }

    static constexpr u32 kContainerBytes = 20000;
    MemoryPack m_source;
    std::vector<u8> m_tags, m_cache;
    vqResPack m_pack{};
};

// A new pack's cache is locked: reads go straight through the callback
// until the first vqResPack_Unmap. Then each missing block is read once.
TEST_F(CachedPackTest, CacheServesOnlyAfterTheFirstUnmap)
{
    EXPECT_EQ(read(5, 3), expected(5, 3));
    EXPECT_EQ(m_source.reads, (Reads{{5, 3}}));

    vqResPack_Unmap(&m_pack);
    m_source.reads.clear();
    EXPECT_EQ(read(20, 8), expected(20, 8));  // block 1
    EXPECT_EQ(read(28, 12), expected(28, 12));  // blocks 1 and 2: only block 2 is new
    EXPECT_EQ(read(16, 4), expected(16, 4));  // block 1 again: no read
    EXPECT_EQ(m_source.reads, (Reads{{16, 16}, {32, 16}}));
}

// A run that starts in the ring's last slot continues into the spare slots
// and comes out contiguous. The spare slots' tags started as 0, the wanted
// window: unless the pack cleared them, they would serve the buffer's
// unread bytes.
TEST_F(CachedPackTest, RunsContinueIntoTheSpareSlots)
{
    vqResPack_Unmap(&m_pack);
    EXPECT_EQ(read(50, 40), expected(50, 40));  // slots 3, 4, 5: offsets 48, 64, 80
    EXPECT_EQ(m_source.reads, (Reads{{48, 16}, {64, 16}, {80, 16}}));

    const u8* p = vqResPack_Map(&m_pack, 60, 30);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<u8>(p, p + 30), expected(60, 30));
    EXPECT_EQ(m_source.reads.size(), 3u);  // all three blocks were cached
    vqResPack_Unmap(&m_pack);

    // A run too long for the slots from its first one bypasses the cache.
    m_source.reads.clear();
    EXPECT_EQ(read(40, 100), expected(40, 100));
    EXPECT_EQ(m_source.reads, (Reads{{40, 100}}));
}

// Window numbers from 255 on have no tag of their own (255 means empty,
// 256 would alias window 0), so their runs bypass the cache.
TEST_F(CachedPackTest, HighWindowsBypassTheCache)
{
    vqResPack_Unmap(&m_pack);
    EXPECT_EQ(read(0, 16), expected(0, 16));          // window 0, slot 0
    EXPECT_EQ(read(256 * 64, 16), expected(256 * 64, 16));  // window 256, slot 0
    EXPECT_EQ(read(255 * 64, 16), expected(255 * 64, 16));  // window 255, slot 0
    EXPECT_EQ(read(254 * 64, 16), expected(254 * 64, 16));  // window 254: cached
    EXPECT_EQ(read(0, 16), expected(0, 16));          // window 0 again: evicted by 254
    EXPECT_EQ(m_source.reads, (Reads{{0, 16}, {16384, 16}, {16320, 16}, {16256, 16}, {0, 16}}));
}

// A mapped cache range stays put: the cache is locked until the unmap, and
// reads meanwhile go straight through the callback.
TEST_F(CachedPackTest, MapLocksTheCache)
{
    vqResPack_Unmap(&m_pack);
    const u8* p = vqResPack_Map(&m_pack, 4, 8);
    ASSERT_NE(p, nullptr);
    m_source.reads.clear();
    EXPECT_EQ(read(64 + 4, 8), expected(68, 8));  // same slot, another window
    EXPECT_EQ(m_source.reads, (Reads{{68, 8}}));
    EXPECT_EQ(std::vector<u8>(p, p + 8), expected(4, 8));
    EXPECT_EQ(m_source.nMapCalls, 0u);
    vqResPack_Unmap(&m_pack);
    EXPECT_EQ(m_pack.bLocked, 0u);
}

// With the container's size known, nothing past it is read: requests that
// pass it are refused, and a block that straddles the end is read only up
// to the end (the rest of the slot is zero).
TEST(VqResPack, KnownSizeBoundsEveryRead)
{
    ReportCapture reports;
    MemoryPack source;
    source.bytes = PatternBytes(100, 9);
    std::vector<u8> tags, cache;
    const vqResPackConfig config = source.CachedConfig(100, tags, cache, 16, 4, 2);
    vqResPack pack;
    vqResPack_Init(&pack, &config);
    vqResPack_Unmap(&pack);

    u8 out[8] = {};
    EXPECT_EQ(vqResPack_Read(&pack, out, 96, 4), 0u);
    EXPECT_EQ(std::vector<u8>(out, out + 4), std::vector<u8>(source.bytes.begin() + 96, source.bytes.end()));
    EXPECT_EQ(source.reads, (Reads{{96, 4}}));
    EXPECT_EQ(cache[2 * 16 + 4], 0u);  // slot 2 holds 96..99, then zeros

    source.reads.clear();
    EXPECT_EQ(vqResPack_Read(&pack, out, 97, 4), static_cast<u32>(vqErr_InvResource));
    EXPECT_EQ(vqResPack_Read(&pack, out, 0xFFFFFFFFu, 2), static_cast<u32>(vqErr_InvResource));
    EXPECT_EQ(vqResPack_Map(&pack, 99, 2), nullptr);
    EXPECT_EQ(vqResPack_Read(&pack, nullptr, 0, 2), static_cast<u32>(vqErr_InvArg));
    EXPECT_TRUE(source.reads.empty());
    EXPECT_EQ(reports.Take().size(), 4u);
}

// A pack without a cache never touches one, also once its lock flag is
// cleared: maps go to the map callback, or give null without one.
TEST(VqResPack, WithoutACacheMapsComeFromTheCallback)
{
    MemoryPack source;
    source.bytes = PatternBytes(64);
    vqResPackConfig config = source.Config(64);
    vqResPack pack;
    vqResPack_Init(&pack, &config);
    vqResPack_Unmap(&pack);

    EXPECT_EQ(vqResPack_Map(&pack, 8, 4), nullptr);
    EXPECT_EQ(source.nMapCalls, 1u);
    source.bCanMap = true;
    EXPECT_EQ(vqResPack_Map(&pack, 8, 4), source.bytes.data() + 8);

    config.lpfnMap = nullptr;
    vqResPack_Init(&pack, &config);
    vqResPack_Unmap(&pack);
    EXPECT_EQ(vqResPack_Map(&pack, 8, 4), nullptr);
    EXPECT_EQ(source.nMapCalls, 2u);
    EXPECT_EQ(vqResPack_FillCache(&pack, 0, 0, 1), nullptr);
}

} // namespace
