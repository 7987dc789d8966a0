#include "common/vqmem.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vquseroswrapper.h"
#include "support/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Sizes below follow the 64-bit block: a 16-byte header, payloads in
// multiples of 8 with a floor of 32.
static_assert(kMemHeaderBytes == 16 && kMemAlign == 8 && kMemMinPayload == 32);

namespace {

// The arena as "F880 M104": one letter per block (F free, M main, H host,
// S fast) and its payload size.
std::string dump(const MemBlockHeader* pArena)
{
    static const char kTags[] = "FMHSB";
    std::ostringstream out;
    for (const MemBlockHeader* p = pArena; p != nullptr; p = p->pNext) {
        if (p != pArena) out << ' ';
        out << (p->nTag < 5 ? kTags[p->nTag] : '?') << p->nSize;
    }
    return out.str();
}

// The first broken arena invariant, or "": blocks follow each other
// without gaps up to the buffer's end, payloads are multiples of 8 and at
// least 32, no two free blocks are neighbours.
std::string brokenInvariant(const MemBlockHeader* pArena, const u8* pEnd)
{
    for (const MemBlockHeader* p = pArena; p != nullptr; p = p->pNext) {
        const u8* pAfter = reinterpret_cast<const u8*>(p) + kMemHeaderBytes + p->nSize;
        if (p->nSize % kMemAlign != 0 || p->nSize < kMemMinPayload) return "bad payload size";
        if (p->pNext != nullptr && reinterpret_cast<const u8*>(p->pNext) != pAfter) return "gap or overlap";
        if (p->pNext == nullptr && pAfter > pEnd) return "last block passes the buffer";
        if (p->pNext != nullptr && p->nTag == vqMemTag_Free && p->pNext->nTag == vqMemTag_Free)
            return "two free neighbours";
    }
    return "";
}

// An arena over a buffer whose first free block has exactly nPayload bytes.
class Arena {
public:
    explicit Arena(u32 nPayload) : m_bytes(nPayload + kMemHeaderBytes + 16)
    {
        u8* p = m_bytes.data();
        p += (8 - reinterpret_cast<uintptr_t>(p) % 8) % 8;
        m_pFirst = vqArenaInit(p, nPayload + kMemHeaderBytes);
        m_pEnd = p + nPayload + kMemHeaderBytes;
    }
    MemBlockHeader* First() const { return m_pFirst; }
    const u8* Start() const { return reinterpret_cast<const u8*>(m_pFirst); }
    const u8* End() const { return m_pEnd; }
    MemBlockHeader* Alloc(u32 n) { return vqArenaAlloc(m_pFirst, n, vqMemTag_Main); }
    std::string Dump() const { return dump(m_pFirst); }
    std::string Broken() const { return brokenInvariant(m_pFirst, m_pEnd); }

private:
    std::vector<u8> m_bytes;
    MemBlockHeader* m_pFirst;
    const u8* m_pEnd;
};

u32 offsetOf(const Arena& a, const void* p)
{
    return static_cast<u32>(static_cast<const u8*>(p) - a.Start());
}

} // namespace

TEST(VqArena, InitLaysOneFreeBlockAtTheFirstBoundary)
{
    std::vector<u8> bytes(256);
    u8* p = bytes.data() + (8 - reinterpret_cast<uintptr_t>(bytes.data()) % 8) % 8;
    // 3 bytes past a boundary: 5 are skipped, then (200 - 5 - 16) = 179 rounds down to 176
    MemBlockHeader* pFirst = vqArenaInit(p + 3, 200);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(reinterpret_cast<u8*>(pFirst), p + 8);
    EXPECT_EQ(dump(pFirst), "F176");
    // too small for a header and a 32-byte payload
    EXPECT_EQ(vqArenaInit(p, 47), nullptr);
    EXPECT_NE(vqArenaInit(p, 48), nullptr);
    EXPECT_EQ(vqArenaInit(nullptr, 1000), nullptr);
}

TEST(VqArena, AllocationSizesAndPlacement)
{
    struct Case {
        const char* name;
        u32 nFree;       // payload of the single free block
        u32 nRequest;
        std::string after;
        u32 nPayloadAt;  // where the allocation's payload starts, from the arena start
    };
    static const Case kCases[] = {
        // 1 byte takes the 32-byte floor, cut from the end: 1000 - 32 - 16 = 952 left
        {"one byte takes 32", 1000, 1, "F952 M32", 16 + 952 + 16},
        // 33 rounds to 40: 1000 - 40 - 16 = 944
        {"33 bytes take 40", 1000, 33, "F944 M40", 16 + 944 + 16},
        // 100 rounds to 104, the top 104 bytes: 1000 - 104 - 16 = 880 stay free at the start
        {"small request from the end", 1000, 100, "F880 M104", 16 + 880 + 16},
        // 104 + min(104, 1024) + 16 = 224: a free block of 224 is handed out whole
        {"whole block at the threshold", 224, 100, "M224", 16},
        // 232 is over the threshold: split, 232 - 104 - 16 = 112
        {"split just above the threshold", 232, 100, "F112 M104", 16 + 112 + 16},
        // above 128 KiB the start is taken: 1000000 - 200000 - 16 = 799984 behind it
        {"large request from the start", 1000000, 200000, "M200000 F799984", 16},
        // 131072 is still a small request: cut from the end
        {"128 KiB from the end", 300000, 131072, "F168912 M131072", 16 + 168912 + 16},
        // the split slack is capped at 1024: 2000 + 1024 + 16 = 3040 is kept whole
        {"slack capped at 1024", 3040, 2000, "M3040", 16},
        {"slack capped at 1024, split above", 3048, 2000, "F1032 M2000", 16 + 1032 + 16},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Arena a(c.nFree);
        MemBlockHeader* pBlock = a.Alloc(c.nRequest);
        ASSERT_NE(pBlock, nullptr);
        EXPECT_EQ(pBlock->nTag, vqMemTag_Main);
        EXPECT_EQ(a.Dump(), c.after);
        EXPECT_EQ(offsetOf(a, vqMemPayload(pBlock)), c.nPayloadAt);
        EXPECT_EQ(a.Broken(), "");
    }
}

TEST(VqArena, BestFitPicksTheSmallestFreeBlockThatFits)
{
    Arena a(2000);
    // From the end: [F | 200 | 104 | 304 | 104]; F = 2000 - 120 - 320 - 120 - 216 = 1224.
    MemBlockHeader* pTail = a.Alloc(104);
    MemBlockHeader* p300 = a.Alloc(300);
    MemBlockHeader* p104 = a.Alloc(104);
    MemBlockHeader* p200 = a.Alloc(200);
    ASSERT_TRUE(pTail && p300 && p104 && p200);
    EXPECT_EQ(a.Dump(), "F1224 M200 M104 M304 M104");
    ASSERT_TRUE(vqArenaFree(a.First(), p300));
    ASSERT_TRUE(vqArenaFree(a.First(), p200));  // merges with F: 1224 + 16 + 200
    EXPECT_EQ(a.Dump(), "F1440 M104 F304 M104");
    // 250 takes 256: the 304 block is the smallest that fits, and within
    // 256 + 256 + 16 it is handed out whole
    EXPECT_EQ(a.Alloc(250), p300);
    EXPECT_EQ(a.Dump(), "F1440 M104 M304 M104");
    EXPECT_EQ(a.Broken(), "");
}

TEST(VqArena, BestFitTakesTheFirstOfEqualBlocks)
{
    Arena a(2000);
    MemBlockHeader* pD = a.Alloc(104);
    MemBlockHeader* pC = a.Alloc(104);
    MemBlockHeader* pB = a.Alloc(104);
    MemBlockHeader* pA = a.Alloc(104);
    ASSERT_TRUE(pA && pB && pC && pD);
    ASSERT_TRUE(vqArenaFree(a.First(), pD));
    ASSERT_TRUE(vqArenaFree(a.First(), pB));
    // F = 2000 - 4 * 120 = 1520
    EXPECT_EQ(a.Dump(), "F1520 M104 F104 M104 F104");
    EXPECT_EQ(a.Alloc(100), pB);
    EXPECT_EQ(a.Alloc(100), pD);
}

TEST(VqArena, FreeMergesNeighboursInEveryOrder)
{
    // [X 640 | C 104 | B 104 | A 104]: freeing A, B and C in any order
    // leaves one free block of 3 * 104 + 2 * 16 = 344 behind X.
    static const std::array<int, 3> kOrders[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : kOrders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        Arena a(1000);
        MemBlockHeader* abc[3] = {a.Alloc(100), a.Alloc(100), a.Alloc(100)};
        MemBlockHeader* pX = a.Alloc(600);  // 640 <= 600 + 600 + 16: the rest whole
        ASSERT_NE(pX, nullptr);
        ASSERT_EQ(a.Dump(), "M640 M104 M104 M104");
        for (int i : order) ASSERT_TRUE(vqArenaFree(a.First(), abc[i]));
        EXPECT_EQ(a.Dump(), "M640 F344");
        EXPECT_EQ(a.Broken(), "");
        ASSERT_TRUE(vqArenaFree(a.First(), pX));
        EXPECT_EQ(a.Dump(), "F1000");
    }
}

TEST(VqArena, FreeRefusesBlocksItDoesNotHold)
{
    Arena a(1000), b(1000);
    MemBlockHeader* pBlock = a.Alloc(100);
    EXPECT_FALSE(vqArenaFree(b.First(), pBlock));  // another arena's block
    ASSERT_TRUE(vqArenaFree(a.First(), pBlock));
    EXPECT_FALSE(vqArenaFree(a.First(), a.First()));  // already free
    EXPECT_EQ(a.Dump(), "F1000");
}

TEST(VqArena, ReallocGrowsIntoTheSmallerNeighbourOrMoves)
{
    struct Case {
        const char* name;
        u32 nPrev;   // payload of the free block in front of the target
        u32 nNext;   // payload of the free block behind it
        u32 nGrowTo;
        std::string after;
        int nMoved;  // -1 down into the predecessor, 0 in place, 1 into the large free block
    };
    // Built from the end: [F | S 104 | P | T 104 | N | tail 104], then P
    // and N are freed and T grows. S keeps P apart from F.
    static const Case kCases[] = {
        // pred 400 + 16 + 104 = 520, succ 104 + 16 + 104 = 224 >= 152: the successor, kept
        // whole (224 <= 152 + 152 + 16); F = 2000 - 120 - 416 - 120 - 120 - 120 = 1104
        {"successor is smaller", 400, 104, 152, "F1104 M104 F400 M224 M104", 0},
        // pred 224 beats succ 520: T slides down into P
        {"predecessor is smaller", 104, 400, 152, "F1104 M104 M224 F400 M104", -1},
        // 224 against 224: the predecessor; F = 2000 - 5 * 120 = 1400
        {"tie goes to the predecessor", 104, 104, 152, "F1400 M104 M224 F104 M104", -1},
        // succ 104 + 16 + 800 = 920 > 200 + 200 + 16: split, 920 - 200 - 16 = 704 stays free;
        // F = 2000 - 120 - 816 - 120 - 56 - 120 = 768
        {"successor split", 40, 800, 200, "F768 M104 F40 M200 F704 M104", 0},
        // pred 800 + 16 + 104 = 920 (succ 160 is too small): split, and the rest 704 merges
        // with the free successor: 704 + 16 + 40 = 760
        {"predecessor split, rest merged", 800, 40, 200, "F768 M104 M200 F760 M104", -1},
        // pred and succ 160 < 600: a new block from F's end (F = 2000 - 120 - 56 - 120 - 56 - 120
        // = 1528, 1528 - 616 = 912), and T's room merges with both: 40 + 16 + 104 + 16 + 40 = 216
        {"neither fits", 40, 40, 600, "F912 M600 M104 F216 M104", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Arena a(2000);
        MemBlockHeader* pTail = a.Alloc(104);
        MemBlockHeader* pN = a.Alloc(c.nNext);
        MemBlockHeader* pT = a.Alloc(104);
        MemBlockHeader* pP = a.Alloc(c.nPrev);
        MemBlockHeader* pS = a.Alloc(104);
        ASSERT_TRUE(pTail && pN && pT && pP && pS);
        std::memset(vqMemPayload(pT), 0x5A, 104);
        ASSERT_TRUE(vqArenaFree(a.First(), pP));
        ASSERT_TRUE(vqArenaFree(a.First(), pN));
        MemBlockHeader* pGrown = vqArenaRealloc(a.First(), pT, c.nGrowTo);
        ASSERT_NE(pGrown, nullptr);
        const MemBlockHeader* pExpected = c.nMoved == 0 ? pT : c.nMoved == -1 ? pP : nullptr;
        if (pExpected != nullptr) {
            EXPECT_EQ(pGrown, pExpected);
        } else {
            EXPECT_LT(pGrown, pS) << "taken from the large free block at the start";
        }
        EXPECT_EQ(pGrown->nTag, vqMemTag_Main);
        const u8* pData = static_cast<const u8*>(vqMemPayload(pGrown));
        EXPECT_TRUE(std::all_of(pData, pData + 104, [](u8 b) { return b == 0x5A; })) << "payload kept";
        EXPECT_EQ(a.Dump(), c.after);
        EXPECT_EQ(a.Broken(), "");
    }
}

TEST(VqArena, ReallocKeepsLargeEnoughBlocksAndFailsCleanly)
{
    Arena a(1000);
    MemBlockHeader* pBlock = a.Alloc(100);
    EXPECT_EQ(vqArenaRealloc(a.First(), pBlock, 50), pBlock) << "no shrinking";
    EXPECT_EQ(vqArenaRealloc(a.First(), pBlock, 104), pBlock);
    const std::string before = a.Dump();
    EXPECT_EQ(vqArenaRealloc(a.First(), pBlock, 5000), nullptr);
    EXPECT_EQ(a.Dump(), before) << "a failed resize changes nothing";
    EXPECT_EQ(vqArenaRealloc(a.First(), pBlock, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(vqArenaAlloc(a.First(), 0xFFFFFFFDu, vqMemTag_Main), nullptr) << "no wrap to a tiny block";
    EXPECT_EQ(a.Dump(), before);
}

// A random sequence of allocations, resizes and releases keeps the arena
// whole, every block's bytes intact, and ends with the arena as it began.
TEST(VqArena, RandomSequenceKeepsTheInvariants)
{
    Arena a(64 * 1024);
    std::mt19937 rng(12345);
    struct Live {
        MemBlockHeader* p;
        u32 n;
        u8 fill;
    };
    std::vector<Live> live;
    auto intact = [](const Live& l) {
        const u8* d = static_cast<const u8*>(vqMemPayload(l.p));
        return std::all_of(d, d + l.n, [&](u8 b) { return b == l.fill; });
    };
    for (int step = 0; step < 4000; step++) {
        const int op = static_cast<int>(rng() % 3);
        if (op == 0 || live.empty()) {
            const u32 n = 1 + rng() % (rng() % 8 == 0 ? 9000 : 300);
            MemBlockHeader* p = a.Alloc(n);
            if (p != nullptr) {
                const u8 fill = static_cast<u8>(rng());
                std::memset(vqMemPayload(p), fill, n);
                live.push_back({p, n, fill});
            }
        } else if (op == 1) {
            const size_t i = rng() % live.size();
            const u32 n = 1 + rng() % 2000;
            MemBlockHeader* p = vqArenaRealloc(a.First(), live[i].p, n);
            if (p != nullptr) {
                live[i].p = p;
                ASSERT_TRUE(intact({p, std::min(n, live[i].n), live[i].fill})) << "step " << step;
                std::memset(vqMemPayload(p), live[i].fill, n);
                live[i].n = n;
            }
        } else {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(vqArenaFree(a.First(), live[i].p));
            live.erase(live.begin() + static_cast<long>(i));
        }
        ASSERT_EQ(a.Broken(), "") << "step " << step << ": " << a.Dump();
        for (const Live& l : live) ASSERT_TRUE(intact(l)) << "step " << step;
    }
    for (const Live& l : live) ASSERT_TRUE(vqArenaFree(a.First(), l.p));
    EXPECT_EQ(a.Dump(), "F65536");
}

// ---- Through the platform state

namespace {

// An engine over a TestHost that saves through its writer (no RAM disks).
class MemTest : public testing::Test {
protected:
    void StartWith(u32 nRam, bool bHostBlocks, u32 nFastRam = 0)
    {
        if (nRam != 0) host.SetRam(nRam);
        if (nFastRam != 0) host.SetFastRam(nFastRam);
        host.bRealloc = bHostBlocks;
        ASSERT_EQ(host.Start(&pSys, 0, 4321), vqErr_Success);
        nBaseCount = pSys->nAllocCount;
        nBaseBytes = pSys->nBytesInUse;
        host.ClearMessages();
    }
    void TearDown() override
    {
        if (pSys != nullptr) host.Stop(pSys);
    }
    std::vector<std::string> OutOfMemoryLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& l : host.LogLines())
            if (l == "Error! Out of memory!") lines.push_back(l);
        return lines;
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
    u32 nBaseCount = 0, nBaseBytes = 0;
};

} // namespace

TEST_F(MemTest, MainArenaFirstThenHostBlocks)
{
    StartWith(8192, true);
    void* pSmall = vqMalloc(pSys, 100);
    ASSERT_NE(pSmall, nullptr);
    EXPECT_EQ(vqMemHeader(pSmall)->nTag, vqMemTag_Main);
    void* pBig = vqMalloc(pSys, 20000);  // more than the arena holds
    ASSERT_NE(pBig, nullptr);
    EXPECT_EQ(vqMemHeader(pBig)->nTag, vqMemTag_Host);
    EXPECT_EQ(pSys->nAllocCount, nBaseCount + 2);
    EXPECT_EQ(pSys->nBytesInUse, nBaseBytes + 104 + 20000);
    vqFree(pSys, pBig);
    vqFree(pSys, pSmall);
    EXPECT_EQ(pSys->nAllocCount, nBaseCount);
    EXPECT_EQ(pSys->nBytesInUse, nBaseBytes);
    EXPECT_EQ(pSys->nPeakBytes, nBaseBytes + 104 + 20000);
    EXPECT_TRUE(host.Asserts().empty());
}

TEST_F(MemTest, EveryAllocationAndReleaseRunsUnderTheLock)
{
    StartWith(8192, true);
    void* p = vqMalloc(pSys, 10);
    p = vqRealloc(pSys, p, 50);
    vqFree(pSys, p);
    void* pFast = vqMallocFast(pSys, 10);
    vqFree(pSys, pFast);
    const std::vector<u32> kPairs = {vqMsg_Lock, vqMsg_Unlock, vqMsg_Lock, vqMsg_Unlock, vqMsg_Lock,
                                     vqMsg_Unlock, vqMsg_Lock, vqMsg_Unlock, vqMsg_Lock, vqMsg_Unlock};
    EXPECT_EQ(host.MessageIds(), kPairs);
    vqFree(pSys, nullptr);  // nothing at all
    EXPECT_EQ(host.MessageIds().size(), kPairs.size());
}

TEST_F(MemTest, FastArenaFirstAndItsLargestFreeBlock)
{
    StartWith(8192, false, 2048);
    // The engine object came from the fast arena's end: 2048 - 16 = 2032
    // free at first, less the object and its header.
    const u32 nObject = (kUserObjectMinBytes + 7) & ~7u;
    const u32 nFree = 2032 - nObject - 16;
    EXPECT_EQ(vqMemHeader(pSys)->nTag, vqMemTag_Fast);
    EXPECT_EQ(vqFastRAMMaxFree(pSys), nFree);
    void* pFast = vqMallocFast(pSys, 600);
    ASSERT_NE(pFast, nullptr);
    EXPECT_EQ(vqMemHeader(pFast)->nTag, vqMemTag_Fast);
    EXPECT_EQ(vqFastRAMMaxFree(pSys), nFree - 600 - 16);
    void* pSpill = vqMallocFast(pSys, 1500);  // no longer fits: the main arena
    ASSERT_NE(pSpill, nullptr);
    EXPECT_EQ(vqMemHeader(pSpill)->nTag, vqMemTag_Main);
    // a fast block cannot be resized: null, nothing changes, a report
    const u32 nBytes = pSys->nBytesInUse;
    EXPECT_EQ(vqRealloc(pSys, pFast, 2000), nullptr);
    EXPECT_EQ(pSys->nBytesInUse, nBytes);
    EXPECT_EQ(host.Asserts().size(), 1u);
    vqFree(pSys, pSpill);
    vqFree(pSys, pFast);
    EXPECT_EQ(vqFastRAMMaxFree(pSys), nFree);
}

TEST_F(MemTest, NoFastArenaGivesZeroFree)
{
    StartWith(8192, false);
    EXPECT_EQ(vqFastRAMMaxFree(pSys), 0u);
}

TEST_F(MemTest, OutOfMemoryIsLoggedAndNull)
{
    StartWith(8192, false);
    EXPECT_EQ(vqMalloc(pSys, 100000), nullptr);
    EXPECT_EQ(vqMalloc(pSys, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(OutOfMemoryLines().size(), 2u);
    EXPECT_EQ(pSys->nAllocCount, nBaseCount);
}

TEST_F(MemTest, FailedResizeKeepsTheBlockAndTheStatistics)
{
    StartWith(8192, false);
    u8* p = static_cast<u8*>(vqMalloc(pSys, 100));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x77, 100);
    const u32 nBytes = pSys->nBytesInUse;
    EXPECT_EQ(vqRealloc(pSys, p, 100000), nullptr);
    EXPECT_EQ(pSys->nBytesInUse, nBytes) << "bytes in use do not drift after a failed resize";
    EXPECT_TRUE(std::all_of(p, p + 100, [](u8 b) { return b == 0x77; }));
    EXPECT_EQ(OutOfMemoryLines().size(), 1u);
    vqFree(pSys, p);
}

TEST_F(MemTest, ArenaBlockMovesToAHostBlockWhenTheArenaIsFull)
{
    StartWith(8192, true);
    const std::string before = dump(pSys->pMainArena);
    u8* p = static_cast<u8*>(vqMalloc(pSys, 100));
    std::memset(p, 0x42, 100);
    u8* pGrown = static_cast<u8*>(vqRealloc(pSys, p, 50000));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_EQ(vqMemHeader(pGrown)->nTag, vqMemTag_Host);
    EXPECT_TRUE(std::all_of(pGrown, pGrown + 100, [](u8 b) { return b == 0x42; }));
    EXPECT_EQ(pSys->nAllocCount, nBaseCount + 1);
    EXPECT_EQ(pSys->nBytesInUse, nBaseBytes + 50000);
    vqFree(pSys, pGrown);
    EXPECT_EQ(dump(pSys->pMainArena), before) << "the arena block was given back";
}

// Host blocks: the header sits at the first 8-byte boundary of what the
// host handed out, and resizes bring header and payload along wherever the
// host puts the new block.
TEST_F(MemTest, HostBlocksFollowTheHostsAlignment)
{
    struct Case {
        const char* name;
        std::vector<u32> misalign;  // of the first block, then of the resized one
        bool bRefuseResize;         // the host cannot resize: a fresh block and a copy
        bool bInPlace;              // the host shrinks in place
        u32 nFrom, nTo;
    };
    static const Case kCases[] = {
        {"aligned, grown and moved", {0, 0}, false, false, 100, 3000},
        {"aligned to 3 past", {0, 3}, false, false, 100, 3000},
        {"3 past to aligned", {3, 0}, false, false, 100, 3000},
        {"5 past to 5 past", {5, 5}, false, false, 100, 3000},
        {"2 past to 7 past, shrunk", {2, 7}, false, false, 3000, 100},
        {"fresh block, 1 past to 6 past", {1, 6}, true, false, 100, 3000},
        {"shrunk in place", {4}, false, true, 3000, 100},
    };
    StartWith(0, true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        host.SetMisalign(c.misalign);
        host.bRefuseResize = c.bRefuseResize;
        host.bResizeInPlace = c.bInPlace;
        u8* p = static_cast<u8*>(vqMalloc(pSys, c.nFrom));
        ASSERT_NE(p, nullptr);
        MemBlockHeader* pHeader = vqMemHeader(p);
        // the host's pointer is misalign bytes past a boundary: the pad reaches the next one
        EXPECT_EQ(pHeader->nPad, (8 - c.misalign[0]) % 8);
        EXPECT_TRUE(host.OwnsBlock(reinterpret_cast<u8*>(pHeader) - pHeader->nPad));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        for (u32 i = 0; i < c.nFrom; i++) p[i] = static_cast<u8>(i * 7);
        u8* q = static_cast<u8*>(vqRealloc(pSys, p, c.nTo));
        ASSERT_NE(q, nullptr);
        MemBlockHeader* pNew = vqMemHeader(q);
        EXPECT_EQ(pNew->nTag, vqMemTag_Host);
        EXPECT_EQ(pNew->nSize, c.nTo);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 8, 0u);
        EXPECT_TRUE(host.OwnsBlock(reinterpret_cast<u8*>(pNew) - pNew->nPad));
        for (u32 i = 0; i < std::min(c.nFrom, c.nTo); i++) ASSERT_EQ(q[i], static_cast<u8>(i * 7)) << "byte " << i;
        std::memset(q, 0xEE, c.nTo);  // the whole payload is the engine's: guards catch an overrun
        vqFree(pSys, q);
        host.SetMisalign({});
    }
    host.bRefuseResize = false;
    EXPECT_EQ(pSys->nAllocCount, nBaseCount);
    EXPECT_TRUE(host.Asserts().empty());
}

TEST_F(MemTest, HostChainStaysWholeWhenMiddleBlocksAreResizedAndFreed)
{
    StartWith(0, true);
    host.SetMisalign({1, 2, 3, 4, 5, 6, 7, 0});
    std::vector<u8*> blocks;
    for (u32 i = 0; i < 8; i++) {
        blocks.push_back(static_cast<u8*>(vqMalloc(pSys, 40 + i)));
        std::memset(blocks.back(), static_cast<int>(i), 40 + i);
    }
    blocks[3] = static_cast<u8*>(vqRealloc(pSys, blocks[3], 5000));
    blocks[6] = static_cast<u8*>(vqRealloc(pSys, blocks[6], 10));
    for (u32 i : {0u, 7u, 3u}) vqFree(pSys, blocks[i]);
    for (u32 i : {1u, 2u, 4u, 5u, 6u}) {
        const u32 n = i == 6 ? 10 : 40 + i;
        EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + n, [&](u8 b) { return b == i; })) << "block " << i;
        vqFree(pSys, blocks[i]);
    }
    EXPECT_EQ(pSys->pHostBlocks, vqMemHeader(pSys)) << "only the engine object is left on the chain";
}

TEST_F(MemTest, HostFailuresGiveNullAndKeepTheOldBlock)
{
    StartWith(0, true);
    u8* p = static_cast<u8*>(vqMalloc(pSys, 64));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x31, 64);
    const u32 nBytes = pSys->nBytesInUse;
    // the resize and the fresh block both fail
    host.FailAllocCalls(host.AllocCalls(), 2);
    EXPECT_EQ(vqRealloc(pSys, p, 4000), nullptr);
    EXPECT_EQ(pSys->nBytesInUse, nBytes);
    EXPECT_TRUE(std::all_of(p, p + 64, [](u8 b) { return b == 0x31; }));
    // only the resize fails: the fresh block takes over
    host.FailAllocCalls(host.AllocCalls(), 1);
    u8* q = static_cast<u8*>(vqRealloc(pSys, p, 4000));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(std::all_of(q, q + 64, [](u8 b) { return b == 0x31; }));
    host.FailAllocCalls(host.AllocCalls(), 1);
    EXPECT_EQ(vqMalloc(pSys, 10), nullptr);
    EXPECT_EQ(OutOfMemoryLines().size(), 2u);
    vqFree(pSys, q);
    EXPECT_EQ(pSys->nAllocCount, nBaseCount);
}

TEST_F(MemTest, FreeOfAStrangeBlockIsReportedAndIgnored)
{
    StartWith(8192, true);
    // a block that claims the main arena but is not in it
    alignas(8) u8 aFake[kMemHeaderBytes + 32] = {};
    MemBlockHeader* pFake = reinterpret_cast<MemBlockHeader*>(aFake);
    pFake->nTag = vqMemTag_Main;
    pFake->nSize = 32;
    vqFree(pSys, vqMemPayload(pFake));
    pFake->nTag = vqMemTag_Host;
    vqFree(pSys, vqMemPayload(pFake));
    pFake->nTag = vqMemTag_Borrowed;  // borrowed data: silently nothing
    vqFree(pSys, vqMemPayload(pFake));
    EXPECT_EQ(host.Asserts().size(), 2u);
    EXPECT_EQ(pSys->nAllocCount, nBaseCount);
}

// The lock the host maps its messages onto keeps the arena whole when
// several threads allocate and free at once.
TEST_F(MemTest, ThreadsShareOneEngineThroughTheHostLock)
{
    StartWith(1 << 20, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([this, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            std::vector<u8*> mine;
            for (int i = 0; i < 2000; i++) {
                if (mine.empty() || rng() % 2 == 0) {
                    const u32 n = 1 + rng() % 400;
                    u8* p = static_cast<u8*>(vqMalloc(pSys, n));
                    if (p != nullptr) {
                        std::memset(p, t, n);
                        mine.push_back(p);
                    }
                } else {
                    const size_t k = rng() % mine.size();
                    vqFree(pSys, mine[k]);
                    mine.erase(mine.begin() + static_cast<long>(k));
                }
            }
            for (u8* p : mine) vqFree(pSys, p);
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(pSys->nAllocCount, nBaseCount);
    EXPECT_EQ(pSys->nBytesInUse, nBaseBytes);
    EXPECT_EQ(brokenInvariant(pSys->pMainArena, static_cast<const u8*>(host.Record().pRAM) + (1 << 20)), "");
    EXPECT_EQ(host.LockDepth(), 0);
}
