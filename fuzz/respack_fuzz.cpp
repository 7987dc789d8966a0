// The tool's resource packs and stream groups over one container (tool
// layout): told its size or not, with a block cache or without, with a map
// callback or without. The first entry's identifier is looked up, its
// stream read, lent and made resident, and every entry with it collected.
// A pack that knows its size must never ask for bytes past the end: the
// read and map callbacks stop the run when it does.

#include "resforge/vqcommon/vqcdebug.h"
#include "resforge/vqcommon/vqresgroup.h"
#include "support/fuzzbytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kFirstEntryIdAt = 16; // behind the tool layout's 16-byte head
constexpr u32 kHeapBytes = 256 * 1024;

struct Source {
    std::vector<u8> bytes;
    bool bSizeKnown;
    bool bCanMap;
};

void* readCallback(void* pUser, void* pDst, u32 nOffset, u32 nSize)
{
    const Source& s = *static_cast<const Source*>(pUser);
    const size_t nHave = s.bytes.size();
    const bool bInside = nOffset <= nHave && nSize <= nHave - nOffset;
    if (!bInside && s.bSizeKnown) {
        std::fprintf(stderr, "read of %u bytes at %u past a container of %zu\n", nSize, nOffset, nHave);
        std::abort();
    }
    // Beyond the end of a pack of unknown size the bytes read as zeros.
    std::memset(pDst, 0, nSize);
    if (nOffset < nHave) std::memcpy(pDst, s.bytes.data() + nOffset, bInside ? nSize : nHave - nOffset);
    return pDst;
}

const void* mapCallback(void* pUser, u32 nOffset, u32 nSize)
{
    const Source& s = *static_cast<const Source*>(pUser);
    const size_t nHave = s.bytes.size();
    if (!s.bCanMap || nOffset > nHave || nSize > nHave - nOffset) return nullptr;
    return s.bytes.data() + nOffset;
}

// Whether the tool layout's count (at byte 12) leaves its directory inside
// the nSize bytes.
bool directoryFits(const uint8_t* pData, size_t nSize)
{
    if (nSize < 16) return false;
    const u64 nCount = u32(pData[12]) | u32(pData[13]) << 8 | u32(pData[14]) << 16 | u32(pData[15]) << 24;
    return 16 + 24 * nCount <= nSize;
}

void readStream(vqHeapHolder* pHolder, vqRes* pRes)
{
    (void)vqRes_ReadU8(pRes);
    (void)vqRes_ReadU16(pRes);
    (void)vqRes_ReadU32(pRes);
    u32 aValues[3];
    vqRes_ReadU32Array(pRes, aValues, 3);
    if (const u8* p = vqRes_MapU16(pHolder, pRes, 4)) {
        (void)p[7];
        vqRes_Unmap(pHolder, pRes);
    }
    if (const u8* p = vqRes_MapU32(pHolder, pRes, 2)) {
        (void)p[7];
        vqRes_Unmap(pHolder, pRes);
    }
    (void)vqRes_MakeResident(pHolder, pRes);
    if (const u8* p = vqRes_MapBytes(pHolder, pRes, 3)) {
        (void)p[2];
        vqRes_Unmap(pHolder, pRes);
    }
    (void)vqRes_Status(pRes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The runtime's reports of refused reads are expected here.
    vqcSetDebugHook([](const char*, u32, const char*) {});
    const vqResID id = FuzzResIdAt(std::span<const u8>(pData, nSize), kFirstEntryIdAt);
    struct Variant {
        bool bSizeKnown, bCache, bCanMap;
    };
    static const Variant kVariants[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, false}};
    static std::vector<u8> heap(kHeapBytes); // kept from input to input: clearing it costs more than the run
    for (const Variant& v : kVariants) {
        // A size of 0 tells the pack nothing. Such a pack trusts its
        // directory's count (the build always gives the size), so it only
        // sees containers whose directory fits them.
        const bool bSizeKnown = v.bSizeKnown && nSize != 0;
        if (!bSizeKnown && !directoryFits(pData, nSize)) continue;
        Source source{std::vector<u8>(pData, pData + nSize), bSizeKnown, v.bCanMap};
        std::vector<u8> tags(8 + 2), cache((8 + 2) * 64);
        vqResPackConfig config{};
        config.pUser = &source;
        config.lpfnRead = readCallback;
        config.lpfnMap = mapCallback;
        config.nSize = bSizeKnown ? static_cast<u32>(nSize) : 0;
        if (v.bCache) {
            config.pTags = tags.data();
            config.pCache = cache.data();
            config.nBlockSize = 64;
            config.nBlockCount = 8;
            config.nSpareBlocks = 2;
        }
        vqResPack pack;
        vqResPack_Init(&pack, &config);
        vqResPack_Unmap(&pack); // the cache serves from the first unmap on
        vqHeapHolder* pHolder = nullptr;
        if (vqHeapHolder_Create(&pHolder, heap.data(), kHeapBytes) != 0) std::abort();
        if (vqResStreamGroup* pGroup = vqResStreamGroup_Open(pHolder, &pack, 1)) {
            if (vqRes* pRes = vqResStreamGroup_Find(pHolder, pGroup, &id)) {
                readStream(pHolder, pRes);
                vqRes_Destroy(pHolder, pRes);
            }
            if (vqResStreamGroup* pAll = vqResStreamGroup_FindAll(pHolder, pGroup, &id)) {
                for (u32 i = 0; i < pAll->nCount; i++) readStream(pHolder, &pAll->pStreams[i]);
                vqResStreamGroup_Close(pHolder, pAll);
            }
            vqResStreamGroup_Close(pHolder, pGroup);
        }
        vqHeapHolder_Destroy(pHolder);
    }
    return 0;
}
