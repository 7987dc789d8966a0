#include "tools/kores/koreswriter.h"

#include "common/vqerrorcode.h"
#include "resforge/vqcommon/vqresgroup.h"
#include "support/memorypack.h"
#include "support/rescontainer.h"
#include "support/reportcapture.h"
#include "tools/kores/koresreader.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace {

using kores::Entry;
using kores::Layout;

// Identifiers whose bytes all differ, so a swapped or shifted field shows.
const vqResID kId1 = MakeResId(0x04030201, 0x0605, 0x0807, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10});
const vqResID kId2 = MakeResId(0xA1A2A3A4, 0xB1B2, 0xC1C2, {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8});

std::vector<Entry> TwoEntries()
{
    return {{kId1, {'a', 'b', 'c'}, "one"}, {kId2, {0xEE, 0xFF}, "two"}};
}

struct GoldenCase {
    const char* name;
    Layout layout;
    std::vector<u8> bytes;
};

static const GoldenCase kGolden[] = {
    {"tool layout",
     Layout::Tool,
     {
         'K', 'o', 'R', 'e', 's', 'V', '4', 0,  // 0: magic
         0, 0, 0, 0,                            // 8: not read
         2, 0, 0, 0,                            // 12: count 2
         // 16: entry 0: data1, data2, data3 little-endian, data4, offset 64, size 3
         0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
         0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
         64, 0, 0, 0, 3, 0, 0, 0,
         // 40: entry 1: offset 68 (64 + 3 rounded up to 4), size 2
         0xA4, 0xA3, 0xA2, 0xA1, 0xB2, 0xB1, 0xC2, 0xC1,
         0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
         68, 0, 0, 0, 2, 0, 0, 0,
         'a', 'b', 'c', 0,  // 64: entry 0's data, one byte of padding
         0xEE, 0xFF,        // 68: entry 1's data
     }},
    {"engine layout",
     Layout::Engine,
     {
         'K', 'o', 'R', 'e', 's', 'V', '4', 0,  // 0: magic
         0, 0, 0, 0, 0, 0, 0, 0,                // 8: not read
         2, 0, 0, 0,                            // 16: count 2
         // 20: entry 0: offset 68 (20 + 2 * 24), size 3
         0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
         0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
         68, 0, 0, 0, 3, 0, 0, 0,
         // 44: entry 1: offset 72, size 2
         0xA4, 0xA3, 0xA2, 0xA1, 0xB2, 0xB1, 0xC2, 0xC1,
         0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
         72, 0, 0, 0, 2, 0, 0, 0,
         'a', 'b', 'c', 0,  // 68
         0xEE, 0xFF,        // 72
     }},
    {"engine layout, big-endian",
     Layout::EngineSwapped,
     {
         'K', 'o', 'R', 'e', 's', 'V', '4', 0,  // 0: magic, bytes as they are
         0, 0, 0, 0, 0, 0, 0, 0,                // 8: not read
         0, 0, 0, 2,                            // 16: count 2, big-endian
         // 20: entry 0: the numbers big-endian, data4 as it is
         0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07,
         0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
         0, 0, 0, 68, 0, 0, 0, 3,
         // 44: entry 1
         0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xC1, 0xC2,
         0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
         0, 0, 0, 72, 0, 0, 0, 2,
         'a', 'b', 'c', 0,  // 68: data as given
         0xEE, 0xFF,        // 72
     }},
};

TEST(KoresWrite, ContainerBytesFollowTheLayout)
{
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kores::WriteContainer(TwoEntries(), c.layout), c.bytes);
    }
}

// An empty engine container (20 bytes: the magic, zeros) in the data-file
// header. Its checksum over "KoResV4" (the zero bytes add nothing):
//   'K' 75:  (75*1 << 0) + 75      =    150
//   'o' 111: (111*2 << 1) + 111    =    555
//   'R' 82:  (82*3 << 2) + 82      =   1066
//   'e' 101: (101*4 << 3) + 101    =   3333
//   's' 115: (115*5 << 4) + 115    =   9315
//   'V' 86:  (86*6 << 5) + 86      =  16598
//   '4' 52:  (52*7 << 6) + 52      =  23348
//   total                          =  54365 = 0x0000D45D
static const u8 kEmptyEngine[20] = {'K', 'o', 'R', 'e', 's', 'V', '4', 0};

struct HeaderCase {
    const char* name;
    bool bSwapped, bCheckSum;
    std::vector<u8> header;
};

static const HeaderCase kHeaders[] = {
    {"native, with checksum", false, true,
     {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e',
      0xFF, 0, 0, 0,           // 12: written in the engine's own order
      0xAA, 0x55, 0xFE, 0xFF,  // 16: mark 0xFFFE55AA
      20, 0, 0, 0,             // 20: payload size
      0x5D, 0xD4, 0, 0}},      // 24: checksum 0xD45D
    {"big-endian, with checksum", true, true,
     {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e',
      0, 0, 0, 0,              // 12: convertible by a reader of the other order
      0xFF, 0xFE, 0x55, 0xAA,  // 16: the mark reversed
      0, 0, 0, 20,             // 20
      0, 0, 0xD4, 0x5D}},      // 24
    {"native, no checksum", false, false,
     {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e',
      0xFF, 0, 0, 0, 0xAA, 0x55, 0xFE, 0xFF, 20, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(KoresWrite, DataFileHeaderBytes)
{
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.name);
        std::vector<u8> expected = c.header;
        expected.insert(expected.end(), std::begin(kEmptyEngine), std::end(kEmptyEngine));
        const Layout layout = c.bSwapped ? Layout::EngineSwapped : Layout::Engine;
        const std::vector<u8> container = kores::WriteContainer({}, layout);
        EXPECT_EQ(kores::WrapDataFile(container, c.bSwapped, c.bCheckSum), expected);
    }
}

TEST(KoresWrite, RefusesEmptyData)
{
    try {
        kores::WriteContainer({{kId1, {}, "empty.bin"}}, Layout::Tool);
        FAIL() << "an empty entry was written";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("empty.bin"), std::string::npos);
    }
}

// Entries of many sizes, including ones that straddle cache blocks.
std::vector<Entry> ManyEntries()
{
    std::vector<Entry> entries;
    static const size_t kSizes[] = {1, 3, 17, 100, 1000, 5000, 4, 257};
    u32 n = 0;
    for (size_t nSize : kSizes) {
        n++;
        entries.push_back({MakeResId(0x10000000u * n + n, static_cast<u16>(n), 0x4000, {1, 2, 3, 4, 5, 6, 7, static_cast<u8>(n)}),
                           PatternBytes(nSize, static_cast<u8>(n * 13)), "entry " + std::to_string(n)});
    }
    return entries;
}

// What was written reads back the same through the container reader, in
// every layout, bare and in a data file.
TEST(KoresWrite, ReadsBackInEveryLayout)
{
    const std::vector<Entry> entries = ManyEntries();
    static const Layout kLayouts[] = {Layout::Tool, Layout::Engine, Layout::EngineSwapped};
    for (Layout layout : kLayouts) {
        for (int bDataFile = 0; bDataFile < 2; bDataFile++) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout) << " data file " << bDataFile);
            if (bDataFile && layout == Layout::Tool) continue;
            std::vector<u8> image = kores::WriteContainer(entries, layout);
            if (bDataFile) image = kores::WrapDataFile(image, layout == Layout::EngineSwapped, true);
            const kores::Container c = kores::ReadContainer(image);
            EXPECT_EQ(c.layout, layout);
            EXPECT_EQ(c.bDataFile, bDataFile != 0);
            ASSERT_EQ(c.entries.size(), entries.size());
            for (size_t i = 0; i < entries.size(); i++) {
                EXPECT_EQ(vqGuidEqual(&c.entries[i].id, &entries[i].id), 0xFFFFFFFFu);
                EXPECT_EQ(c.entries[i].nOffset % kores::kEntryDataAlign, 0u);
                const std::span<const u8> data = c.Data(c.entries[i]);
                EXPECT_EQ(std::vector<u8>(data.begin(), data.end()), entries[i].data);
            }
        }
    }
}

// --- Read back by the build tool's own reader (packs, streams, groups) ---

struct CacheCase {
    const char* name;
    u32 nBlockSize, nBlockCount, nSpare;  // 0 block size: no cache
};

static const CacheCase kCaches[] = {
    {"no cache", 0, 0, 0},
    {"16-byte blocks, ring of 4, 2 spares", 16, 4, 2},
    {"64-byte blocks, ring of 8, 4 spares", 64, 8, 4},
    {"256-byte blocks, ring of 16, 1 spare", 256, 16, 1},
    {"4-byte blocks, ring of 2, no spares", 4, 2, 0},
};

class ToolReaderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vqHeapHolder_Create(&m_pHolder, m_heap.data(), kHeapBytes), 0u); }

    // Sets up the pack over m_source with the cache of c, told nSize.
    void initPack(const CacheCase& c, u32 nSize)
    {
        vqResPackConfig config = m_source.Config(nSize);
        if (c.nBlockSize != 0) {
            config = m_source.CachedConfig(nSize, m_tags, m_cache, c.nBlockSize, c.nBlockCount, c.nSpare);
        }
        vqResPack_Init(&m_pack, &config);
        vqResPack_Unmap(&m_pack);  // a new pack's cache starts locked
    }

    static constexpr u32 kHeapBytes = 64 * 1024;
    std::vector<u8> m_heap = std::vector<u8>(kHeapBytes + 16);
    vqHeapHolder* m_pHolder = nullptr;
    MemoryPack m_source;
    std::vector<u8> m_tags, m_cache;
    vqResPack m_pack{};
};

TEST_F(ToolReaderTest, ReadsEveryEntryWithTheCacheOnAndOff)
{
    const std::vector<Entry> entries = ManyEntries();
    m_source.bytes = kores::WriteContainer(entries, Layout::Tool);
    const u32 nFree = vqHeap_TempFree(m_pHolder->pHeap);
    for (const CacheCase& c : kCaches) {
        SCOPED_TRACE(c.name);
        initPack(c, static_cast<u32>(m_source.bytes.size()));
        vqResStreamGroup* pGroup = vqResStreamGroup_Open(m_pHolder, &m_pack, 1);
        ASSERT_NE(pGroup, nullptr);
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.source);
            vqRes* pRes = vqResStreamGroup_Find(m_pHolder, pGroup, &e.id);
            ASSERT_NE(pRes, nullptr);
            EXPECT_EQ(pRes->nEnd - pRes->nStart, e.data.size());
            // In two reads, so the second starts inside a block.
            const u32 nHalf = static_cast<u32>(e.data.size() / 2);
            std::vector<u8> data(e.data.size());
            vqRes_ReadBytes(pRes, data.data(), nHalf);
            vqRes_ReadBytes(pRes, data.data() + nHalf, static_cast<u32>(data.size()) - nHalf);
            EXPECT_EQ(data, e.data);
            EXPECT_EQ(vqRes_ReadU8(pRes), 0u);  // nothing past the entry
            EXPECT_EQ(vqRes_Status(pRes), static_cast<u32>(vqErr_InvResource));
            // A borrow of the whole entry, from the cache when it fits.
            pRes->rc = 0;
            pRes->nPos = pRes->nStart;
            const u8* p = vqRes_MapBytes(m_pHolder, pRes, static_cast<u32>(e.data.size()));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::vector<u8>(p, p + e.data.size()), e.data);
            vqRes_Unmap(m_pHolder, pRes);
            vqRes_Destroy(m_pHolder, pRes);
        }
        vqResStreamGroup_Close(m_pHolder, pGroup);
        EXPECT_EQ(vqHeap_TempFree(m_pHolder->pHeap), nFree);
    }
}

// Every truncation of a written container is refused at open, with the
// cache on and off, and nothing past the truncated bytes is ever read
// (MemoryPack fails the test on any such read; the sanitizer build checks
// the copies). A length of 0 is not among them: to a pack it means that
// the size is unknown.
TEST_F(ToolReaderTest, RefusesEveryTruncation)
{
    ReportCapture reports;
    const std::vector<u8> full = kores::WriteContainer(ManyEntries(), Layout::Tool);
    for (const CacheCase& c : kCaches) {
        SCOPED_TRACE(c.name);
        for (u32 n = 1; n < full.size(); n += (n < 300 ? 1 : 97)) {
            SCOPED_TRACE(n);
            m_source.bytes.assign(full.begin(), full.begin() + n);
            initPack(c, n);
            EXPECT_EQ(vqResStreamGroup_Open(m_pHolder, &m_pack, 1), nullptr);
            ASSERT_FALSE(testing::Test::HasFailure());
        }
    }
}

// Random damage to the header and directory: the container is refused or,
// when the damage leaves it well formed, every entry it finds reads inside
// the container.
TEST_F(ToolReaderTest, DamagedDirectoriesNeverReadOutside)
{
    ReportCapture reports;
    const std::vector<Entry> entries = ManyEntries();
    const std::vector<u8> good = kores::WriteContainer(entries, Layout::Tool);
    const u32 nDirectoryEnd = 16 + 24 * static_cast<u32>(entries.size());
    std::mt19937 random(2024);
    u32 nRefused = 0;
    for (int nTrial = 0; nTrial < 3000; nTrial++) {
        m_source.bytes = good;
        const int nFlips = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < nFlips; i++) m_source.bytes[random() % nDirectoryEnd] ^= static_cast<u8>(1u << (random() % 8));
        initPack(kCaches[nTrial % std::size(kCaches)], static_cast<u32>(good.size()));
        vqResStreamGroup* pGroup = vqResStreamGroup_Open(m_pHolder, &m_pack, 1);
        if (pGroup == nullptr) {
            nRefused++;
            continue;
        }
        for (const Entry& e : entries) {
            vqRes* pRes = vqResStreamGroup_Find(m_pHolder, pGroup, &e.id);
            if (pRes == nullptr) continue;
            std::vector<u8> data(e.data.size() + 8);
            vqRes_ReadBytes(pRes, data.data(), static_cast<u32>(data.size()));
            vqRes_Destroy(m_pHolder, pRes);
        }
        vqResStreamGroup_Close(m_pHolder, pGroup);
        ASSERT_FALSE(testing::Test::HasFailure()) << "trial " << nTrial;
    }
    EXPECT_GT(nRefused, 0u);
}

} // namespace
