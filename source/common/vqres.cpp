#include "common/vqres.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqhost.h"
#include "common/vqkoreslayout.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"

#include <cstdint>

static UserSystemState* ownerOf(const ResReader* pReader) { return pReader->pFile->pOwner; }

static u16 decodeU16(const ResReader* pReader, const u8* p)
{
    return pReader->bDataLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
}

static u32 decodeU32(const ResReader* pReader, const u8* p)
{
    return pReader->bDataLittleEndian != 0 ? vqRdU32Le(p) : vqRdU32Be(p);
}

void vqDecodeU16Array(u16* pDst, const u8* pSrc, u32 n, u32 bLittleEndian)
{
    for (u32 i = 0; i < n; i++) {
        const u8* p = pSrc + 2 * i;
        pDst[i] = bLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
    }
}

void vqDecodeU32Array(u32* pDst, const u8* pSrc, u32 n, u32 bLittleEndian)
{
    for (u32 i = 0; i < n; i++) {
        const u8* p = pSrc + 4 * i;
        pDst[i] = bLittleEndian != 0 ? vqRdU32Le(p) : vqRdU32Be(p);
    }
}

void ResReader_Init(ResReader* pReader, UserFile* pFile, u32 nStart, u32 nSize)
{
    UserSystemState* pSys = pFile->pOwner;
    pReader->pFile = pFile;
    pReader->pScratch = nullptr;
    pReader->nFileOrder = pFile->nByteOrder;
    pReader->bDataLittleEndian = pFile->nByteOrder == 0xFF ? pSys->bLittleEndian : ~pSys->bLittleEndian;
    if (!VQ_CHECK(pSys, nStart <= pFile->nSize, "resource starts inside its file")) nStart = pFile->nSize;
    u32 nLength = nSize != 0 ? nSize : pFile->nSize - nStart;
    if (!VQ_CHECK(pSys, nLength <= pFile->nSize - nStart, "resource ends inside its file"))
        nLength = pFile->nSize - nStart;
    pReader->nOrigin = nStart;
    if (pFile->pData != nullptr) {
        pReader->pBase = pFile->pData + nStart;
        pReader->bDirect = 0xFFFFFFFFu;
        pReader->nStart = pReader->nPos = 0;
        pReader->nEnd = nLength;
    } else {
        pReader->pBase = nullptr;
        pReader->bDirect = 0;
        pReader->nStart = pReader->nPos = nStart;
        pReader->nEnd = nStart + nLength;
    }
}

ResReader* ResReader_Create(UserFile* pFile, u32 nStart, u32 nSize)
{
    if (pFile == nullptr) return nullptr;
    ResReader* pReader = static_cast<ResReader*>(vqMalloc(pFile->pOwner, sizeof(ResReader)));
    if (pReader != nullptr) ResReader_Init(pReader, pFile, nStart, nSize);
    return pReader;
}

// Whether nBytes more stay inside the reader's range.
static bool fits(const ResReader* pReader, u64 nBytes)
{
    return pReader->nPos <= pReader->nEnd && nBytes <= pReader->nEnd - pReader->nPos;
}

// The nBytes at the position, from memory or from the file (into pLocal
// when the file has no memory for them), and advances. Null past the range
// (the position stays) or when the file read fails.
static const u8* fetch(ResReader* pReader, u32 nBytes, void* pLocal)
{
    if (!VQ_CHECK(ownerOf(pReader), fits(pReader, nBytes), "read stays inside the resource")) return nullptr;
    const u8* p = pReader->pBase != nullptr ? pReader->pBase + pReader->nPos
                                            : ReadUserFile(pReader->pFile, pLocal, pReader->nPos, nBytes);
    pReader->nPos += nBytes;
    return p;
}

u8 ResReader_ReadU8(ResReader* pReader)
{
    u8 aLocal[1];
    const u8* p = fetch(pReader, 1, aLocal);
    return p != nullptr ? p[0] : 0;
}

u16 ResReader_ReadU16(ResReader* pReader)
{
    u8 aLocal[2];
    const u8* p = fetch(pReader, 2, aLocal);
    return p != nullptr ? decodeU16(pReader, p) : 0;
}

u32 ResReader_ReadU32(ResReader* pReader)
{
    u8 aLocal[4];
    const u8* p = fetch(pReader, 4, aLocal);
    return p != nullptr ? decodeU32(pReader, p) : 0;
}

// Reads n values of nWidth bytes into pDst; bConvert: decode them from the
// file's byte order.
static void readArray(ResReader* pReader, void* pDst, u32 n, u32 nWidth, bool bConvert)
{
    const u64 nBytes64 = u64(n) * nWidth;
    if (nBytes64 > 0xFFFFFFFFu) {
        VQ_CHECK(ownerOf(pReader), false, "read stays inside the resource");
        return;
    }
    const u32 nBytes = static_cast<u32>(nBytes64);
    const u8* p = fetch(pReader, nBytes, pDst);
    if (p == nullptr) {
        vqMemZero(pDst, nBytes);
        return;
    }
    if (bConvert && pReader->nFileOrder != 0xFF) {
        if (nWidth == 2) vqDecodeU16Array(static_cast<u16*>(pDst), p, n, pReader->bDataLittleEndian);
        else vqDecodeU32Array(static_cast<u32*>(pDst), p, n, pReader->bDataLittleEndian);
    } else if (p != pDst) {
        vqMemMove(pDst, p, nBytes);
    }
}

void ResReader_ReadU16Array(ResReader* pReader, u16* pDst, u32 n) { readArray(pReader, pDst, n, 2, true); }
void ResReader_ReadU32Array(ResReader* pReader, u32* pDst, u32 n) { readArray(pReader, pDst, n, 4, true); }
void ResReader_ReadBytes(ResReader* pReader, void* pDst, u32 n) { readArray(pReader, pDst, n, 1, false); }

void ResReader_FreeScratch(ResReader* pReader)
{
    if (pReader == nullptr || pReader->pScratch == nullptr) return;
    vqFree(ownerOf(pReader), pReader->pScratch);
    pReader->pScratch = nullptr;
}

// Whether the file behind a reader that is not on memory holds the nBytes
// at nAt, asked by reading the last of them. A header may claim more than
// the file holds, and a region of a file served through host reads is
// allocated only once the file is seen to have it.
static bool fileHasRegion(ResReader* pReader, u32 nAt, u32 nBytes)
{
    u8 aLast[1];
    return nBytes == 0 || ReadUserFile(pReader->pFile, aLast, nAt + nBytes - 1, 1) != nullptr;
}

// Lends n values of nWidth bytes in the host's order.
static const u8* mapValues(ResReader* pReader, u32 n, u32 nWidth)
{
    UserSystemState* pSys = ownerOf(pReader);
    if (!VQ_CHECK(pSys, pReader->pScratch == nullptr, "scratch is given back before the next map"))
        ResReader_FreeScratch(pReader);
    const u64 nBytes64 = u64(n) * nWidth;
    if (!VQ_CHECK(pSys, fits(pReader, nBytes64), "map stays inside the resource")) return nullptr;
    const u32 nBytes = static_cast<u32>(nBytes64);
    const bool bConvert = nWidth > 1 && pReader->nFileOrder != 0xFF;

    if (pReader->pBase != nullptr) {
        const u8* p = pReader->pBase + pReader->nPos;
        pReader->nPos += nBytes;
        if (!bConvert && reinterpret_cast<uintptr_t>(p) % nWidth == 0) return p;
        pReader->pScratch = static_cast<u8*>(vqMalloc(pSys, nBytes));
        if (pReader->pScratch == nullptr) return nullptr;
        if (!bConvert) vqMemCopy(pReader->pScratch, p, nBytes);
        else if (nWidth == 2) vqDecodeU16Array(reinterpret_cast<u16*>(pReader->pScratch), p, n, pReader->bDataLittleEndian);
        else vqDecodeU32Array(reinterpret_cast<u32*>(pReader->pScratch), p, n, pReader->bDataLittleEndian);
        return pReader->pScratch;
    }

    // A file without memory of its own: always a private copy, since page
    // slots change with the next read of the file.
    u8* pScratch = fileHasRegion(pReader, pReader->nPos, nBytes) ? static_cast<u8*>(vqMalloc(pSys, nBytes)) : nullptr;
    const u8* p = pScratch != nullptr ? ReadUserFile(pReader->pFile, pScratch, pReader->nPos, nBytes) : nullptr;
    pReader->nPos += nBytes;
    if (p == nullptr) {
        vqFree(pSys, pScratch);
        return nullptr;
    }
    if (p != pScratch) vqMemCopy(pScratch, p, nBytes);
    if (bConvert && nWidth == 2) vqDecodeU16Array(reinterpret_cast<u16*>(pScratch), pScratch, n, pReader->bDataLittleEndian);
    if (bConvert && nWidth == 4) vqDecodeU32Array(reinterpret_cast<u32*>(pScratch), pScratch, n, pReader->bDataLittleEndian);
    pReader->pScratch = pScratch;
    return pScratch;
}

const u8* ResReader_MapBytes(ResReader* pReader, u32 n) { return mapValues(pReader, n, 1); }

const u16* ResReader_MapU16(ResReader* pReader, u32 n)
{
    return reinterpret_cast<const u16*>(mapValues(pReader, n, 2));
}

const u32* ResReader_MapU32(ResReader* pReader, u32 n)
{
    return reinterpret_cast<const u32*>(mapValues(pReader, n, 4));
}

void ResReader_LoadResident(ResReader* pReader)
{
    if (pReader == nullptr || pReader->pBase != nullptr) return;
    UserSystemState* pSys = ownerOf(pReader);
    const u32 nLength = pReader->nEnd - pReader->nStart;
    if (!fileHasRegion(pReader, pReader->nStart, nLength)) return;
    u8* pBuffer = static_cast<u8*>(vqMalloc(pSys, nLength));
    if (pBuffer == nullptr) return;
    const u8* p = ReadUserFile(pReader->pFile, pBuffer, pReader->nStart, nLength);
    if (p == nullptr) {
        vqFree(pSys, pBuffer);
        return;
    }
    if (p != pBuffer) vqMemCopy(pBuffer, p, nLength);
    pReader->nEnd -= pReader->nStart;
    pReader->nPos -= pReader->nStart;
    pReader->nStart = 0;
    pReader->pBase = pBuffer;
}

void ResReader_Destroy(ResReader* pReader)
{
    if (pReader == nullptr) return;
    UserSystemState* pSys = ownerOf(pReader);
    if (!VQ_CHECK(pSys, pReader->pScratch == nullptr, "scratch is given back before the reader ends"))
        ResReader_FreeScratch(pReader);
    if (pReader->pBase != nullptr && pReader->bDirect == 0) vqFree(pSys, const_cast<u8*>(pReader->pBase));
    vqFree(pSys, pReader);
}

namespace {

// A directory entry that matched: its range as payload offsets of the file.
struct ResMatch {
    UserFile* pFile;
    u32 nAt;
    u32 nSize;
};

} // namespace

// Collects the entries with the identifier *pId, in container and
// directory order, into aMatches, up to nMax of them. Entries whose range
// leaves their container are skipped; a container whose directory cannot
// be read yields nothing.
static u32 findEntries(vqResGroup* pGroup, const vqResID* pId, ResMatch* aMatches, u32 nMax)
{
    UserSystemState* pSys = pGroup->pSys;
    u32 nFound = 0;
    for (u32 r = 0; r < pGroup->nCount; r++) {
        ResReader* pReader = &pGroup->pReaders[r];
        const u32 nLength = pReader->nEnd - pReader->nStart;
        if (nLength < kEngineResEntriesAt) continue;
        pReader->nPos = pReader->nStart + kEngineResCountAt;
        const u32 nCount = ResReader_ReadU32(pReader);
        if (!VQ_CHECK(pSys, nCount <= (nLength - kEngineResEntriesAt) / kResEntryBytes, "directory fits its container"))
            continue;
        const u32 nFoundBefore = nFound;
        for (u32 e = 0; e < nCount; e++) {
            u8 aLocal[kResEntryBytes];
            // A file served through host reads can end before the payload
            // size its header claims; the first read that fails ends the
            // search of this container, instead of walking the rest of a
            // huge count over zeros.
            const u8* pEntry = fetch(pReader, kResEntryBytes, aLocal);
            if (!VQ_CHECK(pSys, pEntry != nullptr, "directory can be read")) {
                nFound = nFoundBefore;
                break;
            }
            const vqResEntry entry = vqDecodeResEntry(pEntry, pReader->bDataLittleEndian);
            if (vqGuidEqual(&entry.id, pId) == 0) continue;
            const u32 nOffset = entry.nOffset;
            u32 nSize = entry.nSize;
            // A size of 0 reaches to the container's end.
            if (nOffset <= nLength && nSize == 0) nSize = nLength - nOffset;
            if (!VQ_CHECK(pSys, nOffset <= nLength && nSize != 0 && nSize <= nLength - nOffset,
                         "entry lies inside its container"))
                continue;
            aMatches[nFound++] = {pReader->pFile, pReader->nOrigin + nOffset, nSize};
            if (nFound == nMax) return nFound;
        }
    }
    return nFound;
}

// Whether the reader's range begins with the KoResV4 magic (the engine
// checks its first four bytes).
static bool startsWithMagic(ResReader* pReader)
{
    u8 aMagic[kKoResMagicBytes];
    if (!fits(pReader, kKoResMagicBytes)) return false;
    ResReader_ReadBytes(pReader, aMagic, kKoResMagicBytes);
    return vqMemCmp(aMagic, kKoResMagic, kKoResEngineMagicCheckBytes) == 0;
}

static vqResGroup* allocGroup(UserSystemState* pSys, u32 nReaders)
{
    const u32 nBytes = static_cast<u32>(sizeof(vqResGroup) + nReaders * sizeof(ResReader));
    vqResGroup* pGroup = static_cast<vqResGroup*>(vqMalloc(pSys, nBytes));
    if (pGroup == nullptr) return nullptr;
    pGroup->pReaders = reinterpret_cast<ResReader*>(pGroup + 1);
    pGroup->nCount = 0;
    pGroup->bOwnsFiles = 0;
    pGroup->pSys = pSys;
    return pGroup;
}

// Closes the files of the first nOpened readers, newest first, and frees
// the group.
static void closeAndFree(vqResGroup* pGroup, u32 nOpened)
{
    while (nOpened != 0) CloseFile(pGroup->pReaders[--nOpened].pFile);
    vqFree(pGroup->pSys, pGroup);
}

u32 vqResGroup_Create(UserSystemState* pSys, const u16* const* szNames, u32 nCount, vqResGroup** ppGroup)
{
    if (ppGroup == nullptr) return vqErr_InvArg;
    *ppGroup = nullptr;
    if (pSys == nullptr || szNames == nullptr || nCount == 0) return vqErr_InvArg;
    if (!VQ_CHECK(pSys, nCount <= kResGroupMaxFiles, "at most 16 resource files")) return vqErr_InvCall;
    vqResGroup* pGroup = allocGroup(pSys, nCount);
    if (pGroup == nullptr) {
        vqPrintError(pSys, "Error: Resource access is out of memory");
        return vqErr_OutOfMemory;
    }
    for (u32 i = 0; i < nCount; i++) {
        char szNarrow[kNarrowNameBytes];
        vqNarrowName(szNames[i], szNarrow, sizeof(szNarrow));
        UserFile* pFile = nullptr;
        const u32 nErr = OpenFile(pSys, szNames[i], vqFileAccess_Read, vqDataType_Resource, vqCache_Auto, &pFile);
        if (nErr != vqErr_Success) {
            vqPrintError(pSys, "Error: %s...........not found!!", szNarrow);
            closeAndFree(pGroup, i);
            return nErr;
        }
        ResReader* pReader = &pGroup->pReaders[i];
        ResReader_Init(pReader, pFile, 0, 0);
        if (!startsWithMagic(pReader)) {
            vqPrintError(pSys, "Resource file %s is invalid or damaged!", szNarrow);
            closeAndFree(pGroup, i + 1);
            return vqErr_InvResource;
        }
    }
    pGroup->nCount = nCount;
    pGroup->bOwnsFiles = 0xFFFFFFFFu;
    *ppGroup = pGroup;
    return vqErr_Success;
}

ResReader* vqResGroup_OpenResource(vqResGroup* pGroup, const vqResID* pId)
{
    if (pGroup == nullptr || pId == nullptr) return nullptr;
    ResMatch match;
    if (findEntries(pGroup, pId, &match, 1) == 0) return nullptr;
    return ResReader_Create(match.pFile, match.nAt, match.nSize);
}

bool vqResGroup_HasResource(vqResGroup* pGroup, const vqResID* pId)
{
    if (pGroup == nullptr || pId == nullptr) return false;
    ResMatch match;
    return findEntries(pGroup, pId, &match, 1) != 0;
}

vqResGroup* vqResGroup_SubGroup(vqResGroup* pGroup, const vqResID* pId)
{
    if (pGroup == nullptr || pId == nullptr) return nullptr;
    // One slot more than a group holds tells that there were too many.
    ResMatch aMatches[kResGroupMaxFiles + 1];
    u32 nFound = findEntries(pGroup, pId, aMatches, kResGroupMaxFiles + 1);
    if (!VQ_CHECK(pGroup->pSys, nFound <= kResGroupMaxFiles, "at most 16 matching containers"))
        nFound = kResGroupMaxFiles;
    if (nFound == 0) return nullptr;
    vqResGroup* pSub = allocGroup(pGroup->pSys, nFound);
    if (pSub == nullptr) return nullptr;
    for (u32 i = 0; i < nFound; i++) {
        ResReader* pReader = &pSub->pReaders[i];
        ResReader_Init(pReader, aMatches[i].pFile, aMatches[i].nAt, aMatches[i].nSize);
        if (!VQ_CHECK(pGroup->pSys, startsWithMagic(pReader), "nested entry is a container")) {
            vqFree(pGroup->pSys, pSub);
            return nullptr;
        }
    }
    pSub->nCount = nFound;
    return pSub;
}

void vqResGroup_Destroy(vqResGroup* pGroup)
{
    if (pGroup == nullptr) return;
    closeAndFree(pGroup, pGroup->bOwnsFiles != 0 ? pGroup->nCount : 0);
}
