#include "resforge/vqcommon/vqresgroup.h"

#include "common/vqkoreslayout.h"
#include "common/vqmemory.h"
#include "resforge/vqcommon/vqcdebug.h"

#include <new>

// The directory entry at the stream's position (all zeros when it cannot
// be read; the stream's status then tells).
static vqResEntry readEntry(vqRes* pRes)
{
    u8 aEntry[kResEntryBytes];
    vqRes_ReadBytes(pRes, aEntry, kResEntryBytes);
    return vqDecodeResEntry(aEntry, 1);
}

// Bytes of the container behind pRes: the stream's range, capped by the
// pack's known size; 0xFFFFFFFF when neither is known.
static u64 containerBytes(const vqRes* pRes)
{
    u64 nEnd = pRes->nEnd;
    const u32 nPackSize = pRes->pPack->nSize;
    if (nPackSize != 0 && nPackSize < nEnd) nEnd = nPackSize;
    return nEnd - pRes->nStart;
}

static bool entryFits(const vqRes* pRes, const vqResEntry& e)
{
    const u64 nBytes = containerBytes(pRes);
    return e.nOffset <= nBytes && e.nSize <= nBytes - e.nOffset;
}

// Checks the magic of the container behind pRes and, when its size is
// known, that the count and every entry fit it. The position is left just
// after the magic.
static bool checkContainer(vqRes* pRes)
{
    u8 magic[kKoResMagicBytes];
    vqRes_ReadBytes(pRes, magic, kKoResMagicBytes);
    if (vqRes_Status(pRes) != 0 || vqMemCmp(magic, kKoResMagic, kKoResMagicBytes) != 0) return false;
    if (pRes->pPack->nSize != 0 || pRes->nEnd != kResUnbounded) {
        const u64 nBytes = containerBytes(pRes);
        if (nBytes < kToolResEntriesAt) return false;
        pRes->nPos = pRes->nStart + kToolResCountAt;
        const u32 nCount = vqRes_ReadU32(pRes);
        if (nCount > (nBytes - kToolResEntriesAt) / kResEntryBytes) return false;
        for (u32 i = 0; i < nCount; i++) {
            const vqResEntry e = readEntry(pRes);
            if (vqRes_Status(pRes) != 0 || !entryFits(pRes, e)) return false;
        }
    }
    pRes->nPos = pRes->nStart + kKoResMagicBytes;
    return true;
}

// Walks the directory of every stream of pGroup in order and calls
// onMatch(stream, entry) for each entry with identifier *pId until it
// returns false. Returns false when a directory could not be read or an
// entry does not fit its container.
template <typename OnMatch>
static bool walkMatches(vqResStreamGroup* pGroup, const vqResID* pId, OnMatch onMatch)
{
    for (u32 i = 0; i < pGroup->nCount; i++) {
        vqRes* pRes = &pGroup->pStreams[i];
        pRes->nPos = pRes->nStart + kToolResCountAt;
        const u32 nCount = vqRes_ReadU32(pRes);
        for (u32 k = 0; k < nCount; k++) {
            const vqResEntry e = readEntry(pRes);
            if (!vqcCheck(vqRes_Status(pRes) == 0, "vqResStreamGroup: directory unreadable")) return false;
            if (vqGuidEqual(&e.id, pId) == 0) continue;
            if (!vqcCheck(entryFits(pRes, e), "vqResStreamGroup: entry passes its container's end")) return false;
            if (!onMatch(pRes, e)) return true;
        }
    }
    return true;
}

// Takes a group record and its n streams from the heap's top; null (with
// nothing taken) when they do not fit.
static vqResStreamGroup* newGroup(vqHeapHolder* pHolder, u32 n)
{
    const u64 nStreamBytes = static_cast<u64>(n) * sizeof(vqRes);
    if (!vqcCheck(nStreamBytes <= 0xFFFFFFFFu, "vqResStreamGroup: too many streams")) return nullptr;
    void* pRecord = vqHeap_Alloc(pHolder->pHeap, sizeof(vqResStreamGroup));
    if (pRecord == nullptr) return nullptr;
    void* pStreams = vqHeap_Alloc(pHolder->pHeap, static_cast<u32>(nStreamBytes));
    if (pStreams == nullptr) {
        vqHeap_Free(pHolder->pHeap, pRecord, sizeof(vqResStreamGroup));
        return nullptr;
    }
    vqRes* pFirst = static_cast<vqRes*>(pStreams);
    for (u32 i = 0; i < n; i++) new (pFirst + i) vqRes{};
    return new (pRecord) vqResStreamGroup{.pStreams = pFirst, .nCount = n};
}

vqResStreamGroup* vqResStreamGroup_Open(vqHeapHolder* pHolder, vqResPack* pPacks, u32 n)
{
    if (!vqcCheck(pHolder != nullptr && pPacks != nullptr && n != 0, "vqResStreamGroup_Open: no packs")) {
        return nullptr;
    }
    vqResStreamGroup* pGroup = newGroup(pHolder, n);
    if (pGroup == nullptr) return nullptr;
    for (u32 i = 0; i < n; i++) {
        vqRes* pRes = &pGroup->pStreams[i];
        vqRes_Init(pRes, &pPacks[i], 0, pPacks[i].nSize);
        if (!vqcCheck(checkContainer(pRes), "vqResStreamGroup_Open: not a KoResV4 container")) {
            vqResStreamGroup_Close(pHolder, pGroup);
            return nullptr;
        }
    }
    return pGroup;
}

vqRes* vqResStreamGroup_Find(vqHeapHolder* pHolder, vqResStreamGroup* pGroup, const vqResID* pId)
{
    if (!vqcCheck(pHolder != nullptr && pGroup != nullptr && pId != nullptr, "vqResStreamGroup_Find: null argument")) {
        return nullptr;
    }
    vqRes* pFound = nullptr;
    walkMatches(pGroup, pId, [&](vqRes* pRes, const vqResEntry& e) {
        pFound = vqRes_Create(pHolder, pRes->pPack, pRes->nStart + e.nOffset, e.nSize);
        return false;
    });
    return pFound;
}

vqResStreamGroup* vqResStreamGroup_FindAll(vqHeapHolder* pHolder, vqResStreamGroup* pGroup, const vqResID* pId)
{
    if (!vqcCheck(pHolder != nullptr && pGroup != nullptr && pId != nullptr,
                  "vqResStreamGroup_FindAll: null argument")) {
        return nullptr;
    }
    // Count first, so the new group has exactly one stream per match however
    // many a container holds.
    u32 nMatches = 0;
    const bool bOk = walkMatches(pGroup, pId, [&](vqRes*, const vqResEntry&) {
        nMatches++;
        return true;
    });
    if (!bOk || nMatches == 0) return nullptr;

    vqResStreamGroup* pFound = newGroup(pHolder, nMatches);
    if (pFound == nullptr) return nullptr;
    u32 k = 0;
    walkMatches(pGroup, pId, [&](vqRes* pRes, const vqResEntry& e) {
        vqRes_Init(&pFound->pStreams[k++], pRes->pPack, pRes->nStart + e.nOffset, e.nSize);
        return k < nMatches;
    });
    return pFound;
}

void vqResStreamGroup_Close(vqHeapHolder* pHolder, vqResStreamGroup* pGroup)
{
    if (!vqcCheck(pHolder != nullptr && pGroup != nullptr, "vqResStreamGroup_Close: null holder or group")) return;
    vqHeap_Free(pHolder->pHeap, pGroup->pStreams, static_cast<u32>(pGroup->nCount * sizeof(vqRes)));
    vqHeap_Free(pHolder->pHeap, pGroup, sizeof(vqResStreamGroup));
}
