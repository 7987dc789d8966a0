#include "common/vqres.h"

#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vquseroswrapper.h"
#include "support/bytebuilder.h"
#include "support/rescontainer.h"
#include "support/testhost.h"
#include "tools/kores/koreswriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const vqResID kValues = MakeResId(0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8});
const vqResID kOdd = MakeResId(0x0DD0DD0D, 0x0DD0, 0x0DD1, {9, 9, 9, 9, 9, 9, 9, 9});
const vqResID kTwice = MakeResId(0x22222222, 0x1, 0x2, {0, 0, 0, 0, 0, 0, 0, 1});
const vqResID kBig = MakeResId(0xB16B16B1, 0x6B16, 0xB16B, {1, 6, 1, 6, 1, 6, 1, 6});
const vqResID kSpeaker = MakeResId(0x5EA4E250, 0x5EA4, 0xE250, {0x53, 0x50, 0x4B, 0x52, 0, 0, 0, 0});
const vqResID kInner = MakeResId(0x1AAE0001, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 1});
const vqResID kInnerOnly2 = MakeResId(0x1AAE0002, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 2});
const vqResID kMissing = MakeResId(0xDEADBEEF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0});

// Values written in one byte order, as a writer of that order stores them.
class Values {
public:
    explicit Values(bool bBigEndian) : m_bBig(bBigEndian) {}
    Values& U8(u8 v)
    {
        m_b.U8(v);
        return *this;
    }
    Values& U16(u16 v)
    {
        if (m_bBig) m_b.U16Be(v);
        else m_b.U16Le(v);
        return *this;
    }
    Values& U32(u32 v)
    {
        if (m_bBig) m_b.U32Be(v);
        else m_b.U32Le(v);
        return *this;
    }
    Values& Text(std::string_view t)
    {
        m_b.Text(t);
        return *this;
    }
    std::vector<u8> Data() const { return m_b.Data(); }

private:
    bool m_bBig;
    ByteBuilder m_b;
};

kores::Layout layoutOf(bool bSwapped) { return bSwapped ? kores::Layout::EngineSwapped : kores::Layout::Engine; }

kores::Entry entry(const vqResID& id, std::vector<u8> data) { return {id, std::move(data), "test"}; }

// The test container in one byte order:
//   kValues  0: u8 0x11, u8 0x99, u16 0x2233, u32 0x44556677, u16 0x0102 0x0304 0x0506,
//           14: u16 0xEEEE, u32 0x0A0B0C0D 0x10203040, "xyz", one pad byte
//   kOdd     0: u8 0xAA, u16 0x1234 0x5678 (from offset 1), u8 0xBB, u32 0x9ABCDEF0 0x0FEDCBA9 (from 6)
//   kTwice   "first", then kTwice again "second"
//   kSpeaker twice: nested containers; the first holds kInner = u32 0xCAFE0001,
//            the second kInner = u32 0xCAFE0002 and kInnerOnly2 = u32 0xCAFE0022
//   kBig     (paged files only) 70000 bytes, so that the payload passes 64 KiB
std::vector<u8> testContainer(bool bSwapped, bool bLarge)
{
    const std::vector<u8> values = Values(bSwapped)
                                       .U8(0x11)
                                       .U8(0x99)
                                       .U16(0x2233)
                                       .U32(0x44556677)
                                       .U16(0x0102)
                                       .U16(0x0304)
                                       .U16(0x0506)
                                       .U16(0xEEEE)
                                       .U32(0x0A0B0C0D)
                                       .U32(0x10203040)
                                       .Text("xyz")
                                       .U8(0)
                                       .Data();
    const std::vector<u8> odd =
        Values(bSwapped).U8(0xAA).U16(0x1234).U16(0x5678).U8(0xBB).U32(0x9ABCDEF0).U32(0x0FEDCBA9).Data();
    const std::vector<u8> pack1 =
        kores::WriteContainer({entry(kInner, Values(bSwapped).U32(0xCAFE0001).Data())}, layoutOf(bSwapped));
    const std::vector<u8> pack2 = kores::WriteContainer(
        {entry(kInner, Values(bSwapped).U32(0xCAFE0002).Data()), entry(kInnerOnly2, Values(bSwapped).U32(0xCAFE0022).Data())},
        layoutOf(bSwapped));
    std::vector<kores::Entry> entries = {
        entry(kValues, values),
        entry(kOdd, odd),
        entry(kTwice, {'f', 'i', 'r', 's', 't'}),
        entry(kTwice, {'s', 'e', 'c', 'o', 'n', 'd'}),
        entry(kSpeaker, pack1),
        entry(kSpeaker, pack2),
    };
    if (bLarge) entries.push_back(entry(kBig, PatternBytes(70000, 3)));
    return kores::WriteContainer(entries, layoutOf(bSwapped));
}

std::vector<u8> testFile(bool bSwapped, bool bLarge)
{
    return kores::WrapDataFile(testContainer(bSwapped, bLarge), bSwapped, true);
}

// Where the group's readers get their bytes from.
struct Source {
    const char* name;
    bool bSwapped;  // the container was written in the other byte order
    bool bMap;      // the host maps the file
    bool bLarge;    // over 64 KiB: a page cache instead of the whole payload
};
const Source kSources[] = {
    {"native, mapped", false, true, false},
    {"native, read whole", false, false, false},
    {"native, page cache", false, false, true},
    {"other order, mapped", true, true, false},
    {"other order, read whole", true, false, false},
    {"other order, page cache", true, false, true},
};

class ResTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (pSys != nullptr) host.Stop(pSys);
    }
    void StartWith(const Source& s)
    {
        host.bMap = s.bMap;
        host.bCheckCRC = 1;
        ASSERT_EQ(host.Start(&pSys), vqErr_Success);
        host.PutFile("grm.vrf", testFile(s.bSwapped, s.bLarge));
    }
    vqResGroup* Open(std::vector<const char*> names, u32* pnErr = nullptr)
    {
        std::vector<U16Name> wide;
        for (const char* n : names) wide.emplace_back(n);
        std::vector<const u16*> ptrs;
        for (const U16Name& w : wide) ptrs.push_back(w.Get());
        vqResGroup* pGroup = reinterpret_cast<vqResGroup*>(1);
        const u32 nErr = vqResGroup_Create(pSys, ptrs.data(), static_cast<u32>(ptrs.size()), &pGroup);
        if (pnErr != nullptr) *pnErr = nErr;
        return pGroup;
    }

    TestHost host;
    UserSystemState* pSys = nullptr;
};

} // namespace

TEST_F(ResTest, ValuesReadTheSameFromEverySource)
{
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        TestHost h;
        h.bMap = s.bMap;
        h.bCheckCRC = 1;
        UserSystemState* sys = nullptr;
        ASSERT_EQ(h.Start(&sys), vqErr_Success);
        h.PutFile("grm.vrf", testFile(s.bSwapped, s.bLarge));
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        vqResGroup* pGroup = nullptr;
        ASSERT_EQ(vqResGroup_Create(sys, names, 1, &pGroup), vqErr_Success);
        EXPECT_EQ(pGroup->pReaders[0].bDirect, s.bLarge ? 0u : 0xFFFFFFFFu);
        EXPECT_EQ(pGroup->pReaders[0].pFile->nByteOrder, s.bSwapped ? 0 : 0xFF);

        ResReader* r = vqResGroup_OpenResource(pGroup, &kValues);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nEnd - r->nStart, 28u);
        EXPECT_EQ(ResReader_ReadU8(r), 0x11);
        EXPECT_EQ(ResReader_ReadU8(r), 0x99);
        EXPECT_EQ(ResReader_ReadU16(r), 0x2233);
        EXPECT_EQ(ResReader_ReadU32(r), 0x44556677u);
        u16 a16[3] = {};
        ResReader_ReadU16Array(r, a16, 3);
        EXPECT_EQ(std::vector<u16>(a16, a16 + 3), (std::vector<u16>{0x0102, 0x0304, 0x0506}));
        EXPECT_EQ(ResReader_ReadU16(r), 0xEEEE);
        u32 a32[2] = {};
        ResReader_ReadU32Array(r, a32, 2);
        EXPECT_EQ(a32[0], 0x0A0B0C0Du);
        EXPECT_EQ(a32[1], 0x10203040u);
        char aText[3];
        ResReader_ReadBytes(r, aText, 3);
        EXPECT_EQ(std::string(aText, 3), "xyz");
        ResReader_Destroy(r);

        // the first of two entries with one identifier
        r = vqResGroup_OpenResource(pGroup, &kTwice);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nEnd - r->nStart, 5u);
        EXPECT_EQ(ResReader_ReadU8(r), 'f');
        ResReader_Destroy(r);
        EXPECT_EQ(vqResGroup_OpenResource(pGroup, &kMissing), nullptr);
        // Whether an entry is there, told without allocating.
        const size_t nAllocs = h.AllocCalls();
        const u32 nArena = sys->nAllocCount;
        EXPECT_TRUE(vqResGroup_HasResource(pGroup, &kValues));
        EXPECT_TRUE(vqResGroup_HasResource(pGroup, &kTwice));
        EXPECT_FALSE(vqResGroup_HasResource(pGroup, &kMissing));
        EXPECT_FALSE(vqResGroup_HasResource(nullptr, &kValues));
        EXPECT_EQ(h.AllocCalls(), nAllocs);
        EXPECT_EQ(sys->nAllocCount, nArena);

        vqResGroup_Destroy(pGroup);
        EXPECT_TRUE(h.Asserts().empty());
        EXPECT_EQ(h.Stop(sys), 0u);
    }
}

TEST_F(ResTest, MapsLendMemoryInPlaceOnlyWhenTheyCan)
{
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        TestHost h;
        h.bMap = s.bMap;
        UserSystemState* sys = nullptr;
        ASSERT_EQ(h.Start(&sys), vqErr_Success);
        h.PutFile("grm.vrf", testFile(s.bSwapped, s.bLarge));
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        vqResGroup* pGroup = nullptr;
        ASSERT_EQ(vqResGroup_Create(sys, names, 1, &pGroup), vqErr_Success);
        // in place: the file is in memory and in the host's byte order
        const bool bInPlace = !s.bSwapped && !s.bLarge;

        ResReader* r = vqResGroup_OpenResource(pGroup, &kValues);
        ASSERT_NE(r, nullptr);
        const u8* pEntry = r->pBase;  // null for a page-cached file
        // u32 values at entry offset 16: aligned
        r->nPos = r->nStart + 16;
        const u32* p32 = ResReader_MapU32(r, 2);
        ASSERT_NE(p32, nullptr);
        EXPECT_EQ(p32[0], 0x0A0B0C0Du);
        EXPECT_EQ(p32[1], 0x10203040u);
        EXPECT_EQ(pEntry != nullptr && reinterpret_cast<const u8*>(p32) == pEntry + 16, bInPlace);
        EXPECT_EQ(reinterpret_cast<const u8*>(p32) == r->pScratch, !bInPlace);
        EXPECT_EQ(r->nPos, r->nStart + 24);
        ResReader_FreeScratch(r);
        // bytes are never converted: in place whenever the file is in memory
        const u8* pText = ResReader_MapBytes(r, 3);
        ASSERT_NE(pText, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pText), 3), "xyz");
        EXPECT_EQ(pEntry != nullptr && pText == pEntry + 24, !s.bLarge);
        ResReader_FreeScratch(r);
        ResReader_Destroy(r);

        // u16 values at an odd address and u32 values two bytes off: always a copy
        r = vqResGroup_OpenResource(pGroup, &kOdd);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ResReader_ReadU8(r), 0xAA);
        const u16* p16 = ResReader_MapU16(r, 2);
        ASSERT_NE(p16, nullptr);
        EXPECT_EQ(p16[0], 0x1234);
        EXPECT_EQ(p16[1], 0x5678);
        EXPECT_EQ(reinterpret_cast<const u8*>(p16), r->pScratch);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p16) % 2, 0u);
        ResReader_FreeScratch(r);
        EXPECT_EQ(ResReader_ReadU8(r), 0xBB);
        p32 = ResReader_MapU32(r, 2);
        ASSERT_NE(p32, nullptr);
        EXPECT_EQ(p32[0], 0x9ABCDEF0u);
        EXPECT_EQ(p32[1], 0x0FEDCBA9u);
        EXPECT_EQ(reinterpret_cast<const u8*>(p32), r->pScratch);
        ResReader_FreeScratch(r);
        // past the range's end: null, the position stays
        const u32 nPos = r->nPos;
        EXPECT_EQ(ResReader_MapU32(r, 1), nullptr);
        EXPECT_EQ(r->nPos, nPos);
        ResReader_Destroy(r);

        vqResGroup_Destroy(pGroup);
        EXPECT_EQ(h.Asserts().size(), 1u) << "only the map past the end is reported";
        h.Stop(sys);
    }
}

// A map from a page-cached file stays valid while other reads of the same
// file reload the cache slots it came from.
TEST_F(ResTest, LentMemoryOutlivesCacheReloads)
{
    StartWith(kSources[2]);
    vqResGroup* pGroup = Open({"grm.vrf"});
    ASSERT_NE(pGroup, nullptr);
    ResReader* r = vqResGroup_OpenResource(pGroup, &kValues);
    ResReader* big = vqResGroup_OpenResource(pGroup, &kBig);
    ASSERT_TRUE(r && big);
    r->nPos = r->nStart + 8;
    const u16* p16 = ResReader_MapU16(r, 3);
    ASSERT_NE(p16, nullptr);
    // read the big entry from end to end: every slot of the ring is reloaded
    u8 aChunk[1000];
    while (big->nPos < big->nEnd) ResReader_ReadBytes(big, aChunk, std::min<u32>(1000, big->nEnd - big->nPos));
    EXPECT_EQ(p16[0], 0x0102);
    EXPECT_EQ(p16[1], 0x0304);
    EXPECT_EQ(p16[2], 0x0506);
    ResReader_FreeScratch(r);
    ResReader_Destroy(big);
    ResReader_Destroy(r);
    vqResGroup_Destroy(pGroup);
}

TEST_F(ResTest, SubGroupsResolveInsideTheirOwnContainer)
{
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        TestHost h;
        h.bMap = s.bMap;
        UserSystemState* sys = nullptr;
        ASSERT_EQ(h.Start(&sys), vqErr_Success);
        h.PutFile("grm.vrf", testFile(s.bSwapped, s.bLarge));
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        vqResGroup* pGroup = nullptr;
        ASSERT_EQ(vqResGroup_Create(sys, names, 1, &pGroup), vqErr_Success);

        vqResGroup* pSub = vqResGroup_SubGroup(pGroup, &kSpeaker);
        ASSERT_NE(pSub, nullptr);
        EXPECT_EQ(pSub->nCount, 2u);
        EXPECT_EQ(pSub->bOwnsFiles, 0u);
        // the first pack's kInner, and kInnerOnly2 from the second: offsets
        // in a nested directory count from the nested container
        ResReader* r = vqResGroup_OpenResource(pSub, &kInner);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ResReader_ReadU32(r), 0xCAFE0001u);
        ResReader_Destroy(r);
        r = vqResGroup_OpenResource(pSub, &kInnerOnly2);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ResReader_ReadU32(r), 0xCAFE0022u);
        ResReader_Destroy(r);
        EXPECT_EQ(vqResGroup_OpenResource(pSub, &kValues), nullptr) << "only the packs' own entries";
        vqResGroup_Destroy(pSub);

        // no match: null, and nothing allocated
        const u32 nCount = sys->nAllocCount;
        EXPECT_EQ(vqResGroup_SubGroup(pGroup, &kMissing), nullptr);
        EXPECT_EQ(sys->nAllocCount, nCount);
        // entries that are no containers: null
        EXPECT_EQ(vqResGroup_SubGroup(pGroup, &kTwice), nullptr);
        EXPECT_EQ(sys->nAllocCount, nCount);

        vqResGroup_Destroy(pGroup);
        EXPECT_EQ(h.OpenHandles(), 0u);
        h.Stop(sys);
    }
}

TEST_F(ResTest, SubGroupHoldsAtMostSixteenContainers)
{
    StartWith(kSources[1]);
    std::vector<kores::Entry> packs;
    for (u32 i = 0; i < 17; i++) {
        packs.push_back(entry(kSpeaker, kores::WriteContainer({entry(kInner, Values(false).U32(0xCAFE0000 + i).Data())},
                                                              kores::Layout::Engine)));
    }
    host.PutFile("many.vrf", kores::WrapDataFile(kores::WriteContainer(packs, kores::Layout::Engine), false, true));
    vqResGroup* pGroup = Open({"many.vrf"});
    ASSERT_NE(pGroup, nullptr);
    vqResGroup* pSub = vqResGroup_SubGroup(pGroup, &kSpeaker);
    ASSERT_NE(pSub, nullptr);
    EXPECT_EQ(pSub->nCount, 16u);
    EXPECT_EQ(host.Asserts().size(), 1u) << "the 17th is reported and left out";
    ResReader* r = vqResGroup_OpenResource(pSub, &kInner);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ResReader_ReadU32(r), 0xCAFE0000u);
    ResReader_Destroy(r);
    vqResGroup_Destroy(pSub);
    vqResGroup_Destroy(pGroup);
}

TEST_F(ResTest, SecondContainerIsSearchedAfterTheFirst)
{
    StartWith(kSources[1]);
    host.PutFile("two.vrf", kores::WrapDataFile(kores::WriteContainer({entry(kTwice, {'t', 'w', 'o'}),
                                                                        entry(kMissing, {'m'})},
                                                                       kores::Layout::Engine),
                                                false, true));
    vqResGroup* pGroup = Open({"grm.vrf", "two.vrf"});
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->nCount, 2u);
    ResReader* r = vqResGroup_OpenResource(pGroup, &kTwice);
    EXPECT_EQ(ResReader_ReadU8(r), 'f') << "the first container wins";
    ResReader_Destroy(r);
    r = vqResGroup_OpenResource(pGroup, &kMissing);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ResReader_ReadU8(r), 'm');
    ResReader_Destroy(r);
    vqResGroup_Destroy(pGroup);
    EXPECT_EQ(pSys->nOpenFiles, 0u);
    EXPECT_TRUE(host.Asserts().empty()) << "closed newest first";
}

TEST_F(ResTest, GroupFailures)
{
    struct Case {
        const char* name;
        std::vector<const char*> files;
        u32 nExpected;
        std::vector<std::string> errors;
    };
    const Case kCases[] = {
        {"second file missing", {"grm.vrf", "none.vrf"}, vqErr_NotFound, {"Error: none.vrf...........not found!!\n"}},
        {"second file no container", {"grm.vrf", "plain.vrf"}, vqErr_InvResource,
         {"Resource file plain.vrf is invalid or damaged!\n"}},
        {"second file damaged", {"grm.vrf", "bad.vrf"}, vqErr_InvResource,
         {"Error: bad.vrf...........not found!!\n"}},
        {"17 files", std::vector<const char*>(17, "grm.vrf"), vqErr_InvCall, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestHost h;
        UserSystemState* sys = nullptr;
        ASSERT_EQ(h.Start(&sys), vqErr_Success);
        h.PutFile("grm.vrf", testFile(false, false));
        h.PutFile("plain.vrf", kores::WrapDataFile(std::vector<u8>(40, 'K'), false, true));
        std::vector<u8> bad = testFile(false, false);
        bad[0] = 'X';
        h.PutFile("bad.vrf", bad);
        std::vector<U16Name> wide;
        for (const char* n : c.files) wide.emplace_back(n);
        std::vector<const u16*> names;
        for (const U16Name& w : wide) names.push_back(w.Get());
        vqResGroup* pGroup = reinterpret_cast<vqResGroup*>(1);
        EXPECT_EQ(vqResGroup_Create(sys, names.data(), static_cast<u32>(names.size()), &pGroup), c.nExpected);
        EXPECT_EQ(pGroup, nullptr);
        EXPECT_EQ(h.Errors(), c.errors);
        EXPECT_EQ(sys->nOpenFiles, 0u);
        EXPECT_EQ(sys->nAllocCount, 1u);
        EXPECT_EQ(h.OpenHandles(), 0u);
        h.Stop(sys);
    }
}

// Each allocation of a group's life is failed in turn: creation gives 7
// ("Error: Resource access is out of memory" for the record itself) or
// OpenFile's 7, lookups give null, and nothing is left behind.
TEST_F(ResTest, OutOfMemoryAnywhere)
{
    for (const Source& s : {kSources[0], kSources[2]}) {
        bool bDone = false;
        for (size_t n = 0; n < 12 && !bDone; n++) {
            SCOPED_TRACE(testing::Message() << s.name << ", call " << n);
            TestHost h;
            h.bMap = s.bMap;
            UserSystemState* sys = nullptr;
            ASSERT_EQ(h.Start(&sys), vqErr_Success);
            h.PutFile("grm.vrf", testFile(s.bSwapped, s.bLarge));
            const size_t nBase = h.AllocCalls();
            h.FailAllocCalls(nBase + n);
            const U16Name name("grm.vrf");
            const u16* names[] = {name.Get()};
            vqResGroup* pGroup = nullptr;
            const u32 nErr = vqResGroup_Create(sys, names, 1, &pGroup);
            if (nErr != vqErr_Success) {
                EXPECT_EQ(nErr, vqErr_OutOfMemory);
                if (n == 0) {
                    EXPECT_EQ(h.Errors(), std::vector<std::string>{"Error: Resource access is out of memory\n"});
                }
            } else {
                ResReader* r = vqResGroup_OpenResource(pGroup, &kOdd);
                vqResGroup* pSub = vqResGroup_SubGroup(pGroup, &kSpeaker);
                if (r != nullptr) {
                    (void)ResReader_ReadU8(r);
                    const u16* p = ResReader_MapU16(r, 2);
                    if (p != nullptr) {
                        EXPECT_EQ(p[0], 0x1234);
                    }
                    ResReader_FreeScratch(r);
                    ResReader_Destroy(r);
                }
                vqResGroup_Destroy(pSub);
                bDone = h.AllocCalls() - nBase <= n;  // call n was never made: nothing failed
                vqResGroup_Destroy(pGroup);
            }
            EXPECT_EQ(sys->nAllocCount, 1u);
            EXPECT_EQ(h.OpenHandles(), 0u);
            EXPECT_EQ(h.ImagesOutstanding(), 0u);
            h.Stop(sys);
        }
        EXPECT_TRUE(bDone);
    }
}

TEST_F(ResTest, DamagedDirectoriesFindNothing)
{
    StartWith(kSources[1]);
    // count larger than the container holds
    std::vector<u8> container = kores::WriteContainer({entry(kValues, {1, 2, 3, 4})}, kores::Layout::Engine);
    container[16] = 200;
    host.PutFile("count.vrf", kores::WrapDataFile(container, false, true));
    // an entry whose data lies past the container's end
    container = kores::WriteContainer({entry(kValues, {1, 2, 3, 4}), entry(kOdd, {5})}, kores::Layout::Engine);
    container[20 + 16] = 0xF0;  // first entry's offset: 0xF0 + ...
    container[20 + 17] = 0xFF;
    host.PutFile("offset.vrf", kores::WrapDataFile(container, false, true));
    for (const char* name : {"count.vrf", "offset.vrf"}) {
        SCOPED_TRACE(name);
        host.ClearMessages();
        vqResGroup* pGroup = Open({name});
        ASSERT_NE(pGroup, nullptr);
        EXPECT_EQ(vqResGroup_OpenResource(pGroup, &kValues), nullptr);
        EXPECT_EQ(host.Asserts().size(), 1u);
        vqResGroup_Destroy(pGroup);
    }
    // the good entry behind a bad one is still found
    vqResGroup* pGroup = Open({"offset.vrf"});
    ResReader* r = vqResGroup_OpenResource(pGroup, &kOdd);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ResReader_ReadU8(r), 5);
    ResReader_Destroy(r);
    vqResGroup_Destroy(pGroup);
}

// A 48-byte file served through host reads whose header claims a payload
// of nearly 4 GiB and whose container claims 0x0AAAAAA8 entries: both fit
// the claimed size, so only the failed read of the first entry tells that
// the file has ended. The search stops there, and the next container is
// still searched.
TEST_F(ResTest, DirectoryPastTheRealFileEndsTheSearch)
{
    StartWith(kSources[1]);
    const std::vector<u8> shortFile = ByteBuilder()
                                          .Text("Corvane File")
                                          .U8(0xFF)
                                          .Zeros(3)
                                          .U32Le(0xFFFE55AA)  // byte-order mark
                                          .U32Le(0xFFFFFFE3)  // payload size: the largest a 32-bit offset reaches
                                          .U32Le(0)           // no checksum
                                          .Text("KoResV4")
                                          .Zeros(1 + 8)
                                          .U32Le(0x0AAAAAA8)  // entry count
                                          .Data();
    ASSERT_EQ(shortFile.size(), 48u);
    host.PutFile("short.vrf", shortFile);
    for (bool bWithGood : {false, true}) {
        SCOPED_TRACE(bWithGood ? "before a good container" : "alone");
        vqResGroup* pGroup = bWithGood ? Open({"short.vrf", "grm.vrf"}) : Open({"short.vrf"});
        ASSERT_NE(pGroup, nullptr);
        host.ClearMessages();
        host.ClearReads();
        ResReader* r = vqResGroup_OpenResource(pGroup, &kValues);
        EXPECT_LE(host.Reads().size(), 2u) << "one failed read ends the directory";
        ASSERT_EQ(host.Asserts().size(), 1u);
        EXPECT_NE(host.Asserts()[0].find("directory can be read"), std::string::npos) << host.Asserts()[0];
        if (bWithGood) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(ResReader_ReadU8(r), 0x11);
        } else {
            EXPECT_EQ(r, nullptr);
        }
        ResReader_Destroy(r);
        vqResGroup_Destroy(pGroup);
    }
}

// A file served through host reads whose header claims 0xBFFFFFE3 payload
// bytes (read directly: too large for a page cache) and whose one entry
// reaches to the container's claimed end. Neither a resident copy of the
// entry nor a map of a claimed count is allocated before the file is seen
// to hold the bytes; the bytes it does hold still read.
TEST_F(ResTest, ClaimedRangesAreNotAllocatedBeforeTheFileHoldsThem)
{
    StartWith(kSources[1]);
    std::vector<u8> file =
        kores::WrapDataFile(kores::WriteContainer({entry(kValues, PatternBytes(200, 7))}, kores::Layout::Engine), false,
                            false);
    ByteBuilder b;
    b.Bytes(file);
    b.PatchU32Le(20, 0xBFFFFFE3);   // header: the payload size
    b.PatchU32Le(28 + 20 + 20, 0);  // the entry's size: to the container's end
    host.PutFile("claim.vrf", b.Data());
    vqResGroup* pGroup = Open({"claim.vrf"});
    ASSERT_NE(pGroup, nullptr);
    ResReader* r = vqResGroup_OpenResource(pGroup, &kValues);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pBase, nullptr);
    host.ResetLargestRequest();
    ResReader_LoadResident(r);
    EXPECT_EQ(r->pBase, nullptr) << "not made resident";
    EXPECT_EQ(ResReader_MapBytes(r, 0x40000000), nullptr);
    EXPECT_LT(host.LargestRequest(), 4096u) << "nothing of the claimed size is asked for";
    r->nPos = r->nStart;
    EXPECT_EQ(ResReader_ReadU8(r), PatternBytes(1, 7)[0]);
    ResReader_Destroy(r);
    vqResGroup_Destroy(pGroup);
}

TEST_F(ResTest, ReadsPastTheEndGiveZerosAndStay)
{
    StartWith(kSources[0]);
    vqResGroup* pGroup = Open({"grm.vrf"});
    ResReader* r = vqResGroup_OpenResource(pGroup, &kTwice);  // 5 bytes
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ResReader_ReadU32(r), 0x73726966u);  // "firs", little-endian
    EXPECT_EQ(ResReader_ReadU16(r), 0) << "1 byte left";
    EXPECT_EQ(r->nPos, 4u);
    u32 a[2] = {7, 7};
    ResReader_ReadU32Array(r, a, 2);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[1], 0u);
    EXPECT_EQ(ResReader_ReadU8(r), 't');
    EXPECT_EQ(ResReader_ReadU8(r), 0);
    EXPECT_EQ(host.Asserts().size(), 3u);
    ResReader_Destroy(r);
    vqResGroup_Destroy(pGroup);
}

TEST_F(ResTest, ResidentCopyOfAPageCachedRegion)
{
    StartWith(kSources[5]);
    vqResGroup* pGroup = Open({"grm.vrf"});
    ResReader* r = vqResGroup_OpenResource(pGroup, &kValues);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pBase, nullptr);
    EXPECT_EQ(ResReader_ReadU8(r), 0x11);
    ResReader_LoadResident(r);
    ASSERT_NE(r->pBase, nullptr);
    EXPECT_EQ(r->nStart, 0u);
    EXPECT_EQ(r->nPos, 1u);
    EXPECT_EQ(r->nEnd, 28u);
    host.ClearReads();
    EXPECT_EQ(ResReader_ReadU8(r), 0x99);
    EXPECT_EQ(ResReader_ReadU16(r), 0x2233);
    r->nPos = 16;
    const u32* p = ResReader_MapU32(r, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1], 0x10203040u);
    ResReader_FreeScratch(r);
    EXPECT_TRUE(host.Reads().empty()) << "read from memory now";
    ResReader_Destroy(r);  // frees the resident copy
    vqResGroup_Destroy(pGroup);
}

TEST(VqDecodeArrays, BothByteOrders)
{
    static const u8 kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    u16 a16[4];
    vqDecodeU16Array(a16, kBytes, 4, 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<u16>(a16, a16 + 4), (std::vector<u16>{0x0201, 0x0403, 0x0605, 0x0807}));
    vqDecodeU16Array(a16, kBytes, 4, 0);
    EXPECT_EQ(std::vector<u16>(a16, a16 + 4), (std::vector<u16>{0x0102, 0x0304, 0x0506, 0x0708}));
    u32 a32[2];
    vqDecodeU32Array(a32, kBytes, 2, 0xFFFFFFFFu);
    EXPECT_EQ(a32[0], 0x04030201u);
    EXPECT_EQ(a32[1], 0x08070605u);
    vqDecodeU32Array(a32, kBytes, 2, 0);
    EXPECT_EQ(a32[0], 0x01020304u);
    EXPECT_EQ(a32[1], 0x05060708u);
    // in place
    alignas(4) u8 aInPlace[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    vqDecodeU32Array(reinterpret_cast<u32*>(aInPlace), aInPlace, 2, 0);
    u32 v;
    std::memcpy(&v, aInPlace, 4);
    EXPECT_EQ(v, 0x01020304u);
}
