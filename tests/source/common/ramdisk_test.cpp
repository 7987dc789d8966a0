#include "common/ramdisk.h"

#include "support/checksumref.h"
#include "support/rescontainer.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Entry sizes below: a 64-byte head in front of the data, the data rounded
// up to 8; the disk's own head is 24 bytes.
static_assert(kRamEntryHeadBytes == 64 && sizeof(RamDisk) == 24);

namespace {

// A disk over an 8-aligned buffer of nSize bytes.
class Disk {
public:
    explicit Disk(u32 nSize, u32 bKeep = 0) : m_bytes(nSize + 16), m_nSize(nSize)
    {
        m_p = m_bytes.data() + (8 - reinterpret_cast<uintptr_t>(m_bytes.data()) % 8) % 8;
        m_pDisk = RamDisk_Init(m_p, nSize, bKeep);
    }
    RamDisk* operator->() const { return m_pDisk; }
    RamDisk* Get() const { return m_pDisk; }
    u8* Bytes() const { return m_p; }
    RamDisk* Reinit(u32 bKeep) { return m_pDisk = RamDisk_Init(m_p, m_nSize, bKeep); }
    u32 Used() const { return m_pDisk->nUsedEnd - m_pDisk->nFirstAt; }

    bool Write(const char* szName, const std::vector<u8>& data)
    {
        return RamDisk_Write(m_pDisk, U16Name(szName), data.data(), static_cast<u32>(data.size())) == 0xFFFFFFFFu;
    }
    std::vector<u8> Find(const char* szName) const
    {
        u32 nSize = 0;
        const u8* p = RamDisk_Find(m_pDisk, U16Name(szName), &nSize);
        return p != nullptr ? std::vector<u8>(p, p + nSize) : std::vector<u8>{};
    }
    // The entries as "A:10/80 B:5/72*": name, data size, length, * for lent, - for dead.
    std::string Dump() const
    {
        std::ostringstream out;
        for (u32 at = m_pDisk->nFirstAt; at < m_pDisk->nUsedEnd;) {
            const RamDiskEntry* e = reinterpret_cast<const RamDiskEntry*>(reinterpret_cast<const u8*>(m_pDisk) + at);
            if (at != m_pDisk->nFirstAt) out << ' ';
            for (const u16* c = e->szName; *c != 0; c++) out << static_cast<char>(*c);
            out << ':' << e->nDataSize << '/' << e->block.nSize;
            if (e->nFlags & kRamEntryBorrowed) out << '*';
            if (e->nFlags & kRamEntryDead) out << '-';
            at += e->block.nSize;
        }
        return out.str();
    }

private:
    std::vector<u8> m_bytes;
    u8* m_p;
    u32 m_nSize;
    RamDisk* m_pDisk;
};

std::vector<u8> bytesOf(size_t n, u8 seed) { return PatternBytes(n, seed); }

} // namespace

TEST(RamDisk, InitPlacesTheHeadAndStartsEmpty)
{
    std::vector<u8> buffer(200);
    u8* p = buffer.data() + (8 - reinterpret_cast<uintptr_t>(buffer.data()) % 8) % 8;
    RamDisk* pDisk = RamDisk_Init(p + 5, 150, 0);  // 3 bytes skipped to the boundary
    ASSERT_EQ(reinterpret_cast<u8*>(pDisk), p + 8);
    EXPECT_EQ(pDisk->nFirstAt, 24u);
    EXPECT_EQ(pDisk->nUsedEnd, 24u);
    EXPECT_EQ(pDisk->nEnd, 147u);
    EXPECT_EQ(RamDisk_Init(p, 23, 0), nullptr) << "no room for the head";
    EXPECT_EQ(RamDisk_Init(p + 1, 30, 0), nullptr) << "no room once aligned";
    EXPECT_EQ(RamDisk_Init(nullptr, 1000, 0), nullptr);
}

TEST(RamDisk, EntryLayout)
{
    Disk d(1000);
    const std::vector<u8> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(d.Write("vqAM.vrf", data));
    // 10 bytes round to 16, plus the 64-byte head: 80
    EXPECT_EQ(d.Used(), 80u);
    const u8* e = d.Bytes() + 24;
    const u16 kName[] = {'v', 'q', 'A', 'M', '.', 'v', 'r', 'f'};
    EXPECT_EQ(std::memcmp(e, kName, sizeof(kName)), 0);
    EXPECT_TRUE(std::all_of(e + sizeof(kName), e + 40, [](u8 b) { return b == 0; })) << "name zero-filled";
    const RamDiskEntry* pEntry = reinterpret_cast<const RamDiskEntry*>(e);
    EXPECT_EQ(pEntry->nDataSize, 10u);
    EXPECT_EQ(pEntry->block.nTag, vqMemTag_Borrowed);
    EXPECT_EQ(pEntry->block.nSize, 80u) << "the block header holds the entry's length";
    EXPECT_EQ(std::vector<u8>(e + 64, e + 74), data);
    EXPECT_TRUE(std::all_of(e + 74, e + 80, [](u8 b) { return b == 0; })) << "padding zeroed";
    u32 nSize = 99;
    EXPECT_EQ(RamDisk_Find(d.Get(), U16Name("vqAM.vrf"), &nSize), e + 64);
    EXPECT_EQ(nSize, 10u);
    EXPECT_EQ(RamDisk_Find(d.Get(), U16Name("vqFM.vrf"), &nSize), nullptr);
    EXPECT_EQ(nSize, 0u);
    EXPECT_EQ(RamDisk_Find(d.Get(), U16Name("vqAM.vr"), nullptr), nullptr) << "a prefix is another name";
}

TEST(RamDisk, RewritesInPlaceOrReplaces)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, size_t>> saves;  // name and size, in order
        std::string after;
    };
    const Case kCases[] = {
        {"a new name appends", {{"A", 10}}, "A:10/80"},
        {"same size twice keeps one entry", {{"A", 10}, {"A", 10}}, "A:10/80"},
        // 12 bytes: the old entry goes, a new one (16 + 64) comes at the end
        {"other size replaces", {{"A", 10}, {"A", 12}}, "A:12/80"},
        {"replaced entries move to the end", {{"A", 10}, {"B", 20}, {"A", 30}}, "B:20/88 A:30/96"},
        {"an empty entry", {{"E", 0}}, "E:0/64"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Disk d(1000);
        u8 seed = 1;
        for (const auto& [name, size] : c.saves) ASSERT_TRUE(d.Write(name, bytesOf(size, seed++)));
        EXPECT_EQ(d.Dump(), c.after);
        seed = 1;
        std::map<std::string, std::vector<u8>> last;
        for (const auto& [name, size] : c.saves) last[name] = bytesOf(size, seed++);
        for (const auto& [name, data] : last) EXPECT_EQ(d.Find(name.c_str()), data) << name;
    }
}

TEST(RamDisk, SameSizeRewriteKeepsTheAddress)
{
    Disk d(1000);
    ASSERT_TRUE(d.Write("A", bytesOf(10, 1)));
    const u8* p = RamDisk_Find(d.Get(), U16Name("A"), nullptr);
    ASSERT_TRUE(d.Write("A", bytesOf(10, 2)));
    EXPECT_EQ(RamDisk_Find(d.Get(), U16Name("A"), nullptr), p);
    EXPECT_EQ(d.Find("A"), bytesOf(10, 2));
}

TEST(RamDisk, ResaveThatDoesNotFitKeepsTheOldData)
{
    Disk d(24 + 200);
    ASSERT_TRUE(d.Write("A", bytesOf(100, 1)));  // 104 + 64 = 168
    // 150 bytes need 152 + 64 = 216 > 200, even with the old entry gone
    EXPECT_FALSE(d.Write("A", bytesOf(150, 2)));
    EXPECT_EQ(d.Find("A"), bytesOf(100, 1));
    EXPECT_EQ(d.Dump(), "A:100/168");
    // 130 bytes (136 + 64 = 200) fit once the old entry is gone
    EXPECT_TRUE(d.Write("A", bytesOf(130, 3)));
    EXPECT_EQ(d.Find("A"), bytesOf(130, 3));
    EXPECT_FALSE(d.Write("B", bytesOf(1, 4))) << "full";
}

TEST(RamDisk, LentDataNeverMoves)
{
    Disk d(2000);
    ASSERT_TRUE(d.Write("A", bytesOf(100, 1)));
    ASSERT_TRUE(d.Write("B", bytesOf(50, 2)));
    ASSERT_TRUE(d.Write("C", bytesOf(30, 3)));
    u32 nSize = 0;
    const u8* pB = RamDisk_Lend(d.Get(), U16Name("B"), &nSize);
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(nSize, 50u);
    const std::vector<u8> lent(pB, pB + 50);
    // A lies in front of B: it cannot be squeezed out, it dies in place
    ASSERT_TRUE(d.Write("A", bytesOf(120, 4)));
    EXPECT_EQ(d.Dump(), "A:100/168- B:50/120* C:30/96 A:120/184");
    RamDisk_Remove(d.Get(), U16Name("C"));  // C sits behind B: C itself may go
    EXPECT_EQ(d.Dump(), "A:100/168- B:50/120* A:120/184");
    EXPECT_EQ(RamDisk_Find(d.Get(), U16Name("B"), nullptr), pB);
    EXPECT_EQ(std::vector<u8>(pB, pB + 50), lent);
    EXPECT_EQ(d.Find("A"), bytesOf(120, 4));
    // the lent entry itself replaced: it dies, its bytes stay for the borrower
    ASSERT_TRUE(d.Write("B", bytesOf(60, 5)));
    EXPECT_EQ(std::vector<u8>(pB, pB + 50), lent);
    EXPECT_EQ(d.Find("B"), bytesOf(60, 5));
    // once the borrowers are gone the dead entries are squeezed out
    RamDisk_EndBorrows(d.Get());
    EXPECT_EQ(d.Dump(), "A:120/184 B:60/128");
    EXPECT_EQ(d.Find("A"), bytesOf(120, 4));
    EXPECT_EQ(d.Find("B"), bytesOf(60, 5));
}

TEST(RamDisk, DeadRoomIsReusedWhenTheEndIsFull)
{
    // A (168) and B (168) fill all but 50 bytes.
    Disk d(24 + 168 + 168 + 50);
    ASSERT_TRUE(d.Write("A", bytesOf(100, 1)));
    ASSERT_TRUE(d.Write("B", bytesOf(100, 2)));
    ASSERT_NE(RamDisk_Lend(d.Get(), U16Name("B"), nullptr), nullptr);
    // A again with 90 bytes (96 + 64 = 160): the end has 50, but A's own
    // room (168) takes it in place
    ASSERT_TRUE(d.Write("A", bytesOf(90, 3)));
    EXPECT_EQ(d.Dump(), "A:90/168 B:100/168*");
    EXPECT_EQ(d.Find("A"), bytesOf(90, 3));
    // C in the room of a dead entry: kill A by saving it elsewhere first
    RamDisk_Remove(d.Get(), U16Name("A"));
    EXPECT_EQ(d.Dump(), "A:90/168- B:100/168*");
    ASSERT_TRUE(d.Write("C", bytesOf(40, 4)));
    EXPECT_EQ(d.Dump(), "C:40/168 B:100/168*");
    EXPECT_EQ(d.Find("C"), bytesOf(40, 4));
    EXPECT_EQ(d.Find("B"), bytesOf(100, 2));
}

TEST(RamDisk, RefusedNamesAndSizes)
{
    Disk d(1000);
    const std::vector<u8> data = bytesOf(8, 1);
    EXPECT_TRUE(d.Write("abcdefghijklmnopqrs", data)) << "19 characters";
    EXPECT_FALSE(d.Write("abcdefghijklmnopqrst", data)) << "20 characters";
    EXPECT_FALSE(d.Write("", data));
    EXPECT_TRUE(d.Find("abcdefghijklmnopqrst").empty());
    EXPECT_EQ(d.Find("abcdefghijklmnopqrs"), data);
    // a size whose entry would pass 4 GiB: refused without touching the data
    EXPECT_EQ(RamDisk_Write(d.Get(), U16Name("huge"), data.data(), 0xFFFFFFF0u), 0u);
    EXPECT_EQ(RamDisk_Write(nullptr, U16Name("x"), data.data(), 8), 0u);
    EXPECT_EQ(d.Dump(), "abcdefghijklmnopqrs:8/72");
}

TEST(RamDisk, KeptContentsSurviveOnlyWhenIntact)
{
    struct Case {
        const char* name;
        void (*spoil)(u8* pDisk);  // after the checksum was refreshed
        bool bKeep;                // the second start keeps
        bool bSurvives;
    };
    static const Case kCases[] = {
        {"untouched", [](u8*) {}, true, true},
        {"not kept", [](u8*) {}, false, false},
        {"one data byte changed", [](u8* p) { p[24 + 64 + 3] ^= 1; }, true, false},
        {"used end past the buffer", [](u8* p) { reinterpret_cast<RamDisk*>(p)->nUsedEnd = 5000; }, true, false},
        // an entry length that would walk past the used area, with the checksum made to match
        {"entry length damaged, sum refreshed",
         [](u8* p) {
             reinterpret_cast<RamDiskEntry*>(p + 24)->block.nSize = 0;
             RamDisk_UpdateCRC(reinterpret_cast<RamDisk*>(p));
         },
         true, false},
        {"data size beyond its entry, sum refreshed",
         [](u8* p) {
             reinterpret_cast<RamDiskEntry*>(p + 24)->nDataSize = 500;
             RamDisk_UpdateCRC(reinterpret_cast<RamDisk*>(p));
         },
         true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Disk d(1000, 1);
        ASSERT_TRUE(d.Write("A", bytesOf(10, 1)));
        ASSERT_TRUE(d.Write("B", bytesOf(20, 2)));
        RamDisk_UpdateCRC(d.Get());
        u32 nSum = 0, nCount = 0;
        CheckSumReference(std::span<const u8>(d.Bytes() + 24, d.Used()), &nSum, &nCount);
        EXPECT_EQ(d->nCheckSum, nSum);
        c.spoil(d.Bytes());
        d.Reinit(c.bKeep ? 1 : 0);
        if (c.bSurvives) {
            EXPECT_EQ(d.Dump(), "A:10/80 B:20/88");
            EXPECT_EQ(d.Find("B"), bytesOf(20, 2));
        } else {
            EXPECT_EQ(d.Dump(), "");
        }
    }
}

// A kept buffer whose last entry is dead: its room is given back when the
// disk starts, so the next save goes where the dead entry was and stays
// inside the buffer. A dead entry before a live one keeps waiting.
TEST(RamDisk, KeptDeadEntriesAtTheEndAreGivenBack)
{
    Disk d(200, 1);
    ASSERT_TRUE(d.Write("A", bytesOf(10, 1)));  // 24 .. 104
    ASSERT_TRUE(d.Write("B", bytesOf(20, 2)));  // 104 .. 192
    reinterpret_cast<RamDiskEntry*>(d.Bytes() + 104)->nFlags = kRamEntryDead;
    RamDisk_UpdateCRC(d.Get());
    d.Reinit(1);
    EXPECT_EQ(d.Dump(), "A:10/80");
    ASSERT_TRUE(d.Write("C", bytesOf(20, 3)));
    EXPECT_EQ(d.Dump(), "A:10/80 C:20/88");
    EXPECT_EQ(d->nUsedEnd, 192u);

    reinterpret_cast<RamDiskEntry*>(d.Bytes() + 24)->nFlags = kRamEntryDead;
    RamDisk_UpdateCRC(d.Get());
    d.Reinit(1);
    EXPECT_EQ(d.Dump(), "A:10/80- C:20/88");
}

TEST(RamDisk, ChecksumIsKeptOnlyForKeptDisks)
{
    Disk d(1000, 0);
    ASSERT_TRUE(d.Write("A", bytesOf(10, 1)));
    RamDisk_UpdateCRC(d.Get());
    EXPECT_EQ(d->nCheckSum, 0u);
}
