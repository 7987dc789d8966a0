#include "common/ramdisk.h"

#include "common/vqchecksum.h"
#include "common/vqmemory.h"
#include "common/vqstring.h"

#include <cstdint>

static u8* diskBytes(RamDisk* pDisk) { return reinterpret_cast<u8*>(pDisk); }
static const u8* diskBytes(const RamDisk* pDisk) { return reinterpret_cast<const u8*>(pDisk); }
static RamDiskEntry* entryAt(RamDisk* pDisk, u32 nAt) { return reinterpret_cast<RamDiskEntry*>(diskBytes(pDisk) + nAt); }
static const RamDiskEntry* entryAt(const RamDisk* pDisk, u32 nAt)
{
    return reinterpret_cast<const RamDiskEntry*>(diskBytes(pDisk) + nAt);
}
static u32 entryLength(const RamDiskEntry* pEntry) { return pEntry->block.nSize; }
static u8* entryData(RamDiskEntry* pEntry) { return reinterpret_cast<u8*>(pEntry + 1); }
static const u8* entryData(const RamDiskEntry* pEntry) { return reinterpret_cast<const u8*>(pEntry + 1); }
static bool isDead(const RamDiskEntry* pEntry) { return (pEntry->nFlags & kRamEntryDead) != 0; }
static bool isLent(const RamDiskEntry* pEntry) { return (pEntry->nFlags & kRamEntryBorrowed) != 0; }

// Units of a valid entry name (1 to 19), or 0 for a null, empty or
// overlong name.
static u32 nameUnits(const u16* szName)
{
    if (szName == nullptr) return 0;
    for (u32 i = 0; i < kRamDiskNameUnits; i++) {
        if (szName[i] == 0) return i;
    }
    return 0;
}

static u32 usedSum(const RamDisk* pDisk)
{
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(diskBytes(pDisk) + pDisk->nFirstAt, pDisk->nUsedEnd - pDisk->nFirstAt, &nSum, &nCount);
    return nSum;
}

// Whether a disk found in a kept buffer of nEnd bytes is intact: its head,
// checksum and every entry (length, data size, name, tag) make sense, so
// walking it cannot leave the used area.
static bool storedDiskIntact(const RamDisk* pDisk, u32 nEnd)
{
    if (pDisk->nFirstAt != sizeof(RamDisk) || pDisk->nUsedEnd < pDisk->nFirstAt || pDisk->nUsedEnd > nEnd) return false;
    if (usedSum(pDisk) != pDisk->nCheckSum) return false;
    for (u32 nAt = pDisk->nFirstAt; nAt < pDisk->nUsedEnd;) {
        if (pDisk->nUsedEnd - nAt < kRamEntryHeadBytes) return false;
        const RamDiskEntry* pEntry = entryAt(pDisk, nAt);
        const u32 nLength = entryLength(pEntry);
        if (nLength < kRamEntryHeadBytes || nLength % kMemAlign != 0 || nLength > pDisk->nUsedEnd - nAt) return false;
        if (pEntry->nDataSize > nLength - kRamEntryHeadBytes) return false;
        if (nameUnits(pEntry->szName) == 0 || (pEntry->nFlags & ~u32(kRamEntryDead)) != 0) return false;
        if (pEntry->block.nTag != vqMemTag_Borrowed) return false;
        nAt += nLength;
    }
    return true;
}

static void trimTail(RamDisk* pDisk);

RamDisk* RamDisk_Init(void* pBuffer, u32 nSize, u32 bKeep)
{
    if (pBuffer == nullptr) return nullptr;
    const u32 nSkip = static_cast<u32>(-reinterpret_cast<uintptr_t>(pBuffer) & (kMemAlign - 1));
    if (nSize < nSkip || nSize - nSkip < sizeof(RamDisk)) return nullptr;
    RamDisk* pDisk = reinterpret_cast<RamDisk*>(static_cast<u8*>(pBuffer) + nSkip);
    const u32 nEnd = nSize - nSkip;
    const bool bIntact = bKeep != 0 && storedDiskIntact(pDisk, nEnd);
    pDisk->bKeep = bKeep;
    pDisk->nFirstAt = sizeof(RamDisk);
    pDisk->nEnd = nEnd;
    pDisk->nUnused = 0;
    if (!bIntact) {
        pDisk->nUsedEnd = pDisk->nFirstAt;
        pDisk->nCheckSum = 0;
    } else {
        // A kept buffer may end in dead entries, which a running disk never
        // does: a save counts their room as free and writes at the used
        // end, so that room is given back before the first save.
        trimTail(pDisk);
    }
    return pDisk;
}

// The offset of the live entry named szName, or 0.
static u32 findEntry(const RamDisk* pDisk, const u16* szName)
{
    if (pDisk == nullptr || nameUnits(szName) == 0) return 0;
    for (u32 nAt = pDisk->nFirstAt; nAt < pDisk->nUsedEnd; nAt += entryLength(entryAt(pDisk, nAt))) {
        const RamDiskEntry* pEntry = entryAt(pDisk, nAt);
        if (!isDead(pEntry) && vqWcsCmp(pEntry->szName, szName) == 0) return nAt;
    }
    return 0;
}

const u8* RamDisk_Find(const RamDisk* pDisk, const u16* szName, u32* pnSize)
{
    const u32 nAt = findEntry(pDisk, szName);
    if (pnSize != nullptr) *pnSize = nAt != 0 ? entryAt(pDisk, nAt)->nDataSize : 0;
    return nAt != 0 ? entryData(entryAt(pDisk, nAt)) : nullptr;
}

const u8* RamDisk_Lend(RamDisk* pDisk, const u16* szName, u32* pnSize)
{
    const u32 nAt = findEntry(pDisk, szName);
    if (nAt != 0) entryAt(pDisk, nAt)->nFlags |= kRamEntryBorrowed;
    return RamDisk_Find(pDisk, szName, pnSize);
}

// Whether the entry at nAt and every entry behind it may move: none of
// them is lent.
static bool mayMoveFrom(RamDisk* pDisk, u32 nAt)
{
    for (; nAt < pDisk->nUsedEnd; nAt += entryLength(entryAt(pDisk, nAt))) {
        if (isLent(entryAt(pDisk, nAt))) return false;
    }
    return true;
}

// Whether an entry still holds its room: live entries and lent ones.
static bool holdsRoom(const RamDiskEntry* pEntry) { return !isDead(pEntry) || isLent(pEntry); }

// The used end that removing the entry at nOld would leave (0: no entry to
// remove), with bSqueeze when the entries behind it move down over it.
static u32 usedEndAfterRemoval(RamDisk* pDisk, u32 nOld, bool bSqueeze)
{
    const u32 nOldLength = nOld != 0 ? entryLength(entryAt(pDisk, nOld)) : 0;
    u32 nLastEnd = pDisk->nFirstAt;
    for (u32 nAt = pDisk->nFirstAt; nAt < pDisk->nUsedEnd; nAt += entryLength(entryAt(pDisk, nAt))) {
        const RamDiskEntry* pEntry = entryAt(pDisk, nAt);
        const bool bKept = nAt == nOld ? isLent(pEntry) : holdsRoom(pEntry);
        if (bKept) nLastEnd = nAt + entryLength(pEntry) - (bSqueeze && nAt > nOld ? nOldLength : 0);
    }
    return nLastEnd;
}

// Gives back the room of dead, unlent entries at the end of the used area.
static void trimTail(RamDisk* pDisk)
{
    u32 nLastEnd = pDisk->nFirstAt;
    for (u32 nAt = pDisk->nFirstAt; nAt < pDisk->nUsedEnd; nAt += entryLength(entryAt(pDisk, nAt))) {
        if (holdsRoom(entryAt(pDisk, nAt))) nLastEnd = nAt + entryLength(entryAt(pDisk, nAt));
    }
    pDisk->nUsedEnd = nLastEnd;
}

static void removeEntry(RamDisk* pDisk, u32 nAt, bool bSqueeze)
{
    RamDiskEntry* pEntry = entryAt(pDisk, nAt);
    if (bSqueeze) {
        const u32 nLength = entryLength(pEntry);
        vqMemMove(pEntry, diskBytes(pDisk) + nAt + nLength, pDisk->nUsedEnd - nAt - nLength);
        pDisk->nUsedEnd -= nLength;
    } else {
        pEntry->nFlags |= kRamEntryDead;
    }
    trimTail(pDisk);
}

static void fillEntry(RamDiskEntry* pEntry, const u16* szName, const void* pData, u32 nSize, u32 nLength)
{
    vqMemZero(pEntry->szName, sizeof(pEntry->szName));
    vqMemCopy(pEntry->szName, szName, nameUnits(szName) * 2);
    pEntry->nDataSize = nSize;
    pEntry->nFlags = 0;
    pEntry->block.nTag = vqMemTag_Borrowed;
    pEntry->block.nPad = 0;
    pEntry->block.nUnused = 0;
    pEntry->block.nSize = nLength;
    pEntry->block.pNext = nullptr;
    vqMemCopy(entryData(pEntry), pData, nSize);
    vqMemZero(entryData(pEntry) + nSize, nLength - kRamEntryHeadBytes - nSize);
}

u32 RamDisk_Write(RamDisk* pDisk, const u16* szName, const void* pData, u32 nSize)
{
    if (pDisk == nullptr || nameUnits(szName) == 0 || (pData == nullptr && nSize != 0)) return 0;
    const u32 nOld = findEntry(pDisk, szName);
    if (nOld != 0 && entryAt(pDisk, nOld)->nDataSize == nSize) {
        vqMemMove(entryData(entryAt(pDisk, nOld)), pData, nSize);
        return 0xFFFFFFFFu;
    }
    const u64 nNeed64 = RamDisk_EntryBytes(nSize);
    if (nNeed64 > pDisk->nEnd - pDisk->nFirstAt) return 0;
    const u32 nNeed = static_cast<u32>(nNeed64);

    // Room at the end once the old entry is gone.
    const bool bSqueeze = nOld != 0 && mayMoveFrom(pDisk, nOld);
    if (pDisk->nEnd - usedEndAfterRemoval(pDisk, nOld, bSqueeze) >= nNeed) {
        if (nOld != 0) removeEntry(pDisk, nOld, bSqueeze);
        fillEntry(entryAt(pDisk, pDisk->nUsedEnd), szName, pData, nSize, nNeed);
        pDisk->nUsedEnd += nNeed;
        return 0xFFFFFFFFu;
    }

    // Else the old entry's own room, or the room of a dead one, when it fits.
    u32 nSlot = 0;
    if (nOld != 0 && !isLent(entryAt(pDisk, nOld)) && entryLength(entryAt(pDisk, nOld)) >= nNeed) {
        nSlot = nOld;
    } else {
        for (u32 nAt = pDisk->nFirstAt; nAt < pDisk->nUsedEnd && nSlot == 0; nAt += entryLength(entryAt(pDisk, nAt))) {
            const RamDiskEntry* pEntry = entryAt(pDisk, nAt);
            if (!holdsRoom(pEntry) && entryLength(pEntry) >= nNeed) nSlot = nAt;
        }
    }
    if (nSlot == 0) return 0;
    // The slot lies in front of something that holds room, so marking the
    // old entry dead cannot trim it away.
    if (nOld != 0 && nOld != nSlot) removeEntry(pDisk, nOld, false);
    RamDiskEntry* pSlot = entryAt(pDisk, nSlot);
    fillEntry(pSlot, szName, pData, nSize, entryLength(pSlot));
    return 0xFFFFFFFFu;
}

void RamDisk_Remove(RamDisk* pDisk, const u16* szName)
{
    const u32 nAt = findEntry(pDisk, szName);
    if (nAt != 0) removeEntry(pDisk, nAt, mayMoveFrom(pDisk, nAt));
}

void RamDisk_UpdateCRC(RamDisk* pDisk)
{
    if (pDisk != nullptr && pDisk->bKeep != 0) pDisk->nCheckSum = usedSum(pDisk);
}

void RamDisk_EndBorrows(RamDisk* pDisk)
{
    if (pDisk == nullptr) return;
    u32 nTo = pDisk->nFirstAt;
    for (u32 nAt = pDisk->nFirstAt; nAt < pDisk->nUsedEnd;) {
        RamDiskEntry* pEntry = entryAt(pDisk, nAt);
        const u32 nLength = entryLength(pEntry);
        if (!isDead(pEntry)) {
            pEntry->nFlags = 0;
            if (nTo != nAt) vqMemMove(diskBytes(pDisk) + nTo, pEntry, nLength);
            nTo += nLength;
        }
        nAt += nLength;
    }
    pDisk->nUsedEnd = nTo;
}
