/*
 * Exercises opening a group of streams over one or more resource containers and searching it by
 * 16-byte identifier. Each test wraps byte vectors in packs and opens a group on them; Find then
 * gives a stream on the first match, while FindAll gives a new group of all matches that can
 * itself be searched. Groups and found streams take memory from one small heap, so most tests end
 * by comparing its free bytes with the count taken at the start. Streams point at their packs, so
 * the packs must outlive them.
 */
#include "resforge/vqcommon/vqresgroup.h"

#include "support/bytebuilder.h"
#include "support/memorypack.h"
#include "support/rescontainer.h"
#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

const vqResID kIdA = MakeResId(0xE55B3796, 0x3165, 0x49B7, {0x82, 0xDB, 0x4B, 0x30, 0x0A, 0x59, 0x3B, 0xD4});
// Stored in a container, with its three numbers little-endian, this identifier is the bytes 1, 2,
// 3 and so on up to 16.
const vqResID kIdB = MakeResId(0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16});
const vqResID kIdC = MakeResId(0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4});

std::vector<u8> Data(std::initializer_list<u8> bytes)
{
    return bytes;
}

class GroupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(vqHeapHolder_Create(&m_pHolder, m_buffer.data(), sizeof(m_buffer)), 0u);
        m_nInitialFree = vqHeap_TempFree(m_pHolder->pHeap);
    }

    // Sets up one pack per container, each told its size (or 0).
    void usePacks(const std::vector<std::vector<u8>>& containers, bool bKnownSize = true)
    {
        // Both vectors get their full size before the loop, because a config refers back to its
        // source and a stream to its pack; growing either vector later would leave stale pointers.
        // A second call replaces both, so close any open group first.
        m_sources.assign(containers.size(), MemoryPack{});
        m_packs.assign(containers.size(), vqResPack{});
        for (size_t i = 0; i < containers.size(); i++) {
            m_sources[i].bytes = containers[i];
            const vqResPackConfig config = m_sources[i].Config(bKnownSize ? static_cast<u32>(containers[i].size()) : 0);
            vqResPack_Init(&m_packs[i], &config);
        }
    }

    vqResStreamGroup* open() { return vqResStreamGroup_Open(m_pHolder, m_packs.data(), static_cast<u32>(m_packs.size())); }

    u32 freeBytes() const { return vqHeap_TempFree(m_pHolder->pHeap); }

    // The status is checked after the read, so running past the end fails the test here. Tests
    // that overrun an entry on purpose do so after this call.
    std::vector<u8> readAll(vqRes* pRes, u32 n)
    {
        std::vector<u8> out(n);
        vqRes_ReadBytes(pRes, out.data(), n);
        EXPECT_EQ(vqRes_Status(pRes), 0u);
        return out;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with a fresh heap over
    // its own buffer.
    alignas(16) std::array<u8, 2048> m_buffer{};
    vqHeapHolder* m_pHolder = nullptr;
    u32 m_nInitialFree = 0;
    std::vector<MemoryPack> m_sources;
    std::vector<vqResPack> m_packs;
    ReportCapture m_reports;
};

TEST_F(GroupTest, FindsAnEntryByIdentifier)
{
    usePacks({BuildToolContainer({{kIdB, Data({1, 2, 3})}, {kIdA, Data({0x10, 0x20, 0x30, 0x40, 0x50})}})});
    vqResStreamGroup* pGroup = open();
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->pStreams[0].nPos, 8u);  // just after the magic

    vqRes* pRes = vqResStreamGroup_Find(m_pHolder, pGroup, &kIdA);
    ASSERT_NE(pRes, nullptr);
    // The header's 16 bytes, two directory entries of 24 and the 3 data bytes of kIdB put the data
    // of kIdA at offset 67.
    EXPECT_EQ(pRes->nStart, 16u + 2 * 24 + 3);
    EXPECT_EQ(vqRes_ReadU32(pRes), 0x40302010u);
    EXPECT_EQ(vqRes_ReadU8(pRes), 0x50u);
    EXPECT_EQ(vqRes_ReadU8(pRes), 0u);  // the entry ends there
    EXPECT_EQ(vqResStreamGroup_Find(m_pHolder, pGroup, &kIdC), nullptr);

    vqRes_Destroy(m_pHolder, pRes);
    vqResStreamGroup_Close(m_pHolder, pGroup);
    EXPECT_EQ(freeBytes(), m_nInitialFree);
}

TEST_F(GroupTest, FirstContainerWins)
{
    // kIdA has different data in each container, so the byte read shows which one answered. kIdC
    // is only in the second, which makes the search go on past the first.
    usePacks({BuildToolContainer({{kIdB, Data({1})}, {kIdA, Data({0xA1})}}),
              BuildToolContainer({{kIdA, Data({0xA2})}, {kIdC, Data({0xC2})}})});
    vqResStreamGroup* pGroup = open();
    ASSERT_NE(pGroup, nullptr);
    vqRes* pA = vqResStreamGroup_Find(m_pHolder, pGroup, &kIdA);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->pPack, &m_packs[0]);
    EXPECT_EQ(vqRes_ReadU8(pA), 0xA1u);
    vqRes* pC = vqResStreamGroup_Find(m_pHolder, pGroup, &kIdC);
    ASSERT_NE(pC, nullptr);
    EXPECT_EQ(pC->pPack, &m_packs[1]);
    EXPECT_EQ(vqRes_ReadU8(pC), 0xC2u);
    vqRes_Destroy(m_pHolder, pC);
    vqRes_Destroy(m_pHolder, pA);
    vqResStreamGroup_Close(m_pHolder, pGroup);
    EXPECT_EQ(freeBytes(), m_nInitialFree);
}

// Every match, in container and directory order, also when one container
// holds the identifier twice; no match allocates nothing.
TEST_F(GroupTest, FindAllCollectsEveryMatch)
{
    usePacks({BuildToolContainer({{kIdA, Data({0xA1})}, {kIdB, Data({0xB1})}, {kIdA, Data({0xA2})}}),
              BuildToolContainer({{kIdC, Data({0xC1})}}),
              BuildToolContainer({{kIdA, Data({0xA3, 0xA4})}})});
    vqResStreamGroup* pGroup = open();
    ASSERT_NE(pGroup, nullptr);
    // The open group holds heap memory itself, so FindAll is measured against this count and not
    // against m_nInitialFree.
    const u32 nAfterOpen = freeBytes();

    vqResStreamGroup* pAll = vqResStreamGroup_FindAll(m_pHolder, pGroup, &kIdA);
    ASSERT_NE(pAll, nullptr);
    // Two matches come from the first container, none from the second and one from the third.
    ASSERT_EQ(pAll->nCount, 3u);
    EXPECT_EQ(readAll(&pAll->pStreams[0], 1), Data({0xA1}));
    EXPECT_EQ(readAll(&pAll->pStreams[1], 1), Data({0xA2}));
    EXPECT_EQ(readAll(&pAll->pStreams[2], 2), Data({0xA3, 0xA4}));
    EXPECT_EQ(pAll->pStreams[2].pPack, &m_packs[2]);
    vqResStreamGroup_Close(m_pHolder, pAll);
    EXPECT_EQ(freeBytes(), nAfterOpen);

    const vqResID kMissing = MakeResId(1, 2, 3, {});
    EXPECT_EQ(vqResStreamGroup_FindAll(m_pHolder, pGroup, &kMissing), nullptr);
    EXPECT_EQ(freeBytes(), nAfterOpen);
    vqResStreamGroup_Close(m_pHolder, pGroup);
    EXPECT_EQ(freeBytes(), m_nInitialFree);
}

// A nested container: a group over the outer entry, then a search inside
// it, whose offsets count from the nested container's first byte.
TEST_F(GroupTest, FindsInsideANestedContainer)
{
    // The data of kIdC is at 16 + 2 * 24 + 2 = 66 in the inner container, which itself starts at
    // 67 in the outer one. The byte 0xC0 is therefore at 133 in the pack, and a search that forgot
    // the inner start would read at 66.
    const std::vector<u8> inner = BuildToolContainer({{kIdB, Data({0xB0, 0xB1})}, {kIdC, Data({0xC0})}});
    usePacks({BuildToolContainer({{kIdA, Data({1, 2, 3})}, {kIdB, inner}})});
    vqResStreamGroup* pGroup = open();
    vqResStreamGroup* pInner = vqResStreamGroup_FindAll(m_pHolder, pGroup, &kIdB);
    ASSERT_NE(pInner, nullptr);
    vqRes* pC = vqResStreamGroup_Find(m_pHolder, pInner, &kIdC);
    ASSERT_NE(pC, nullptr);
    EXPECT_EQ(readAll(pC, 1), Data({0xC0}));
    EXPECT_EQ(vqRes_ReadU8(pC), 0u);  // the nested entry ends there
    vqRes_Destroy(m_pHolder, pC);
    vqResStreamGroup_Close(m_pHolder, pInner);
    vqResStreamGroup_Close(m_pHolder, pGroup);
    EXPECT_EQ(freeBytes(), m_nInitialFree);
}

struct BadCase {
    const char* name;
    std::vector<u8> bytes;
};

// Containers built from a good one with a single fault each.
std::vector<BadCase> BadContainers()
{
    // The good container has 70 bytes: header 0 to 15, directory 16 to 63, data of kIdA at 64 and
    // of kIdB at 68. The faults below are chosen against these numbers.
    const std::vector<u8> good = BuildToolContainer({{kIdA, Data({1, 2, 3, 4})}, {kIdB, Data({5, 6})}});
    std::vector<BadCase> cases;
    // Each change works on a new copy of the good bytes, so faults never add up.
    auto with = [&](const char* name, auto change) {
        std::vector<u8> bytes = good;
        change(bytes);
        cases.push_back({name, bytes});
    };
    with("last magic byte not zero: KoResV4X", [](std::vector<u8>& b) { b[7] = 'X'; });
    with("other version: KoResV3", [](std::vector<u8>& b) { b[6] = '3'; });
    with("shorter than the header", [](std::vector<u8>& b) { b.resize(12); });
    with("directory cut short", [](std::vector<u8>& b) { b.resize(16 + 24 + 10); });
    with("last entry's data cut short", [](std::vector<u8>& b) { b.pop_back(); });
    // Three entries would need 16 + 3 * 24 = 88 bytes, more than the 70 there are.
    with("count larger than the directory", [](std::vector<u8>& b) { b[12] = 3; });
    // The count becomes 0x80000002. Times 24 in 32 bits that wraps to 48, the size of the real
    // directory, so a check on the wrapped product would pass.
    with("huge count", [](std::vector<u8>& b) { b[15] = 0x80; });
    // Low byte of the first entry's offset: 64 becomes 255.
    with("entry offset past the end", [](std::vector<u8>& b) { b[16 + 16] = 0xFF; });
    with("entry size past the end", [](std::vector<u8>& b) { b[16 + 20] = 0x40; });
    // With size 0xFFFFFFFF, 64 + size wraps to 63 in 32 bits, which looks as if it lay inside the
    // 70 bytes.
    with("entry offset + size wraps", [](std::vector<u8>& b) {
        b[16 + 20] = 0xFF; b[16 + 21] = 0xFF; b[16 + 22] = 0xFF; b[16 + 23] = 0xFF;
    });
    return cases;
}

// Each is refused at open, also as the second container of a group, and
// the group gives back everything it took.
TEST_F(GroupTest, RefusesDamagedContainers)
{
    const std::vector<u8> good = BuildToolContainer({{kIdC, Data({7})}});
    for (const BadCase& c : BadContainers()) {
        SCOPED_TRACE(c.name);
        usePacks({c.bytes});
        EXPECT_EQ(open(), nullptr);
        // Here the first container opens well, so the refusal must also undo what was already set
        // up for it.
        usePacks({good, c.bytes});
        EXPECT_EQ(open(), nullptr);
        EXPECT_EQ(freeBytes(), m_nInitialFree);
    }
    // Reports are looked at once for the whole loop: this proves that at least one was made, not
    // one per case.
    EXPECT_FALSE(m_reports.Take().empty());
}

// With the size unknown only the magic can be checked; entries are still
// found.
TEST_F(GroupTest, UnknownSizeChecksTheMagicOnly)
{
    std::vector<u8> container = BuildToolContainer({{kIdA, Data({9, 8, 7})}});
    usePacks({container}, false);
    vqResStreamGroup* pGroup = open();
    ASSERT_NE(pGroup, nullptr);
    vqRes* pRes = vqResStreamGroup_Find(m_pHolder, pGroup, &kIdA);
    ASSERT_NE(pRes, nullptr);
    EXPECT_EQ(readAll(pRes, 3), Data({9, 8, 7}));
    vqRes_Destroy(m_pHolder, pRes);
    vqResStreamGroup_Close(m_pHolder, pGroup);

    container[7] = 'X';
    usePacks({container}, false);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(freeBytes(), m_nInitialFree);
}

// An entry of size 0 gives a stream that runs to the container's end.
TEST_F(GroupTest, SizeZeroEntryRunsToTheEnd)
{
    ByteBuilder b;
    b.Text("KoResV4").U8(0).Zeros(4).U32Le(1);
    // Offset 40 is the first byte after the 16-byte header and the single 24-byte directory entry;
    // the size field is 0.
    b.U32Le(kIdA.nData1).U16Le(kIdA.nData2).U16Le(kIdA.nData3).Bytes(kIdA.aData4).U32Le(40).U32Le(0);
    b.Text("0123");
    usePacks({b.Data()});
    vqResStreamGroup* pGroup = open();
    ASSERT_NE(pGroup, nullptr);
    vqRes* pRes = vqResStreamGroup_Find(m_pHolder, pGroup, &kIdA);
    ASSERT_NE(pRes, nullptr);
    // The entry sets no end of its own. The pack's known size of 44 stops the stream after four
    // bytes, and unlike at a sized entry's end the test also expects an error status.
    EXPECT_EQ(pRes->nEnd, kResUnbounded);
    EXPECT_EQ(readAll(pRes, 4), Data({'0', '1', '2', '3'}));
    EXPECT_EQ(vqRes_ReadU8(pRes), 0u);
    EXPECT_NE(vqRes_Status(pRes), 0u);
    vqRes_Destroy(m_pHolder, pRes);
    vqResStreamGroup_Close(m_pHolder, pGroup);
}

TEST_F(GroupTest, OpenRefusesNoPacksAndAFullHeap)
{
    usePacks({BuildToolContainer({{kIdA, Data({1})}})});
    EXPECT_EQ(vqResStreamGroup_Open(m_pHolder, m_packs.data(), 0), nullptr);
    // Leaves a single grain free, too little for a group. The free below must be given the same
    // size.
    void* pFill = vqHeap_Alloc(m_pHolder->pHeap, m_nInitialFree - kHeapGrain);
    EXPECT_EQ(open(), nullptr);
    vqHeap_Free(m_pHolder->pHeap, pFill, m_nInitialFree - kHeapGrain);
    EXPECT_EQ(freeBytes(), m_nInitialFree);
}

} // namespace
