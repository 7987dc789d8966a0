/*
 * Saves and loads named blocks of engine data, choosing between host files and the two RAM disks.
 * A save becomes a file when the host can write files, and otherwise goes to the first RAM disk
 * that accepts it. A load tries the RAM disks and then vqLoadFile, which hands out a block only
 * after the header, length and checksum have passed. The caller ends up with either a block of its
 * own or data borrowed from a RAM disk, and vqMakeOwnCopy turns the second kind into the first.
 */
#include "common/vqloadsave.h"

#include "common/ramdisk.h"
#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqfileheader.h"
#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqmemory.h"
#include "common/vqstring.h"

static u32 saveAsFile(UserSystemState* pSys, const u16* szName, u32 nDataType, const void* pData, u32 nSize)
{
    if (!VQ_CHECK(pSys, nDataType != vqDataType_Resource, "resources are not saved")) return 0;
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(szName, szNarrow, sizeof(szNarrow));
    void* hFile = vqHost_OpenFile(pSys, szName, vqFileAccess_Write, nDataType);
    if (hFile == nullptr) {
        vqLog(pSys, "Error! Can NOT open file: %s", szNarrow);
        return 0;
    }
    u32 nSum = 0, nCount = 0;
    // The header is written first and carries the sum, so the whole payload is summed before any
    // byte goes out.
    CalcCheckSum(static_cast<const u8*>(pData), nSize, &nSum, &nCount);
    u8 aHeader[kFileHeaderBytes];
    vqWriteFileHeader(pSys, aHeader, nSize, nSum);
    if (vqHost_WriteFile(pSys, hFile, aHeader, 0, kFileHeaderBytes) == 0) {
        vqLog(pSys, "Error! Write file failed: %s", szNarrow);
        (void)vqHost_CloseFile(pSys, hFile);
        return 0;
    }
    // An empty payload skips the second write, which leaves a file of just the 28 header bytes.
    // Otherwise the payload starts at offset 28, directly after the header.
    const bool bWritten = nSize == 0 || vqHost_WriteFile(pSys, hFile, pData, kFileHeaderBytes, nSize) != 0;
    // The close runs even after a failed write, so the handle is released on every path, and a
    // failed close also makes the save fail.
    const bool bClosed = vqHost_CloseFile(pSys, hFile) != 0;
    if (bWritten && bClosed) return 0xFFFFFFFFu;
    static constexpr char kFailed[] = "Error! Write or Close file failed!";
    // Name and message go out as two records because a record carries one content code: UTF-16 for
    // the name, narrow text for the message. The size is in bytes, hence the length times 2.
    vqLogData(pSys, szName, vqWcsLen(szName) * 2, vqLogCode_Utf16, vqLogKind_SaveFailure);
    vqLogData(pSys, kFailed, sizeof(kFailed) - 1, vqLogCode_Text, vqLogKind_SaveFailure);
    return 0;
}

u32 vqSaveData(UserSystemState* pSys, const u16* szName, u32 nDataType, const void* pData, u32 nSize)
{
    // A null pData is accepted only together with size 0.
    if (pSys == nullptr || szName == nullptr || (pData == nullptr && nSize != 0)) return 0;
    // The presence of the write slot alone decides the route: a file save that fails is returned
    // as a failure and is not retried on the RAM disks.
    if (pSys->host.lpfnWriteFile != nullptr) return saveAsFile(pSys, szName, nDataType, pData, nSize);
    // Whichever disk takes the data, an older copy under the name in the
    // other one goes, so that a load never finds stale data first.
    if (RamDisk_Write(pSys->pUserDisk, szName, pData, nSize) != 0) {
        RamDisk_Remove(pSys->pInternalDisk, szName);
        return 0xFFFFFFFFu;
    }
    if (RamDisk_Write(pSys->pInternalDisk, szName, pData, nSize) != 0) {
        RamDisk_Remove(pSys->pUserDisk, szName);
        return 0xFFFFFFFFu;
    }
    return 0;
}

// Looks szName up in the user disk, then the internal one; with bLend the
// entry found is lent out in place.
static const u8* findInRamDisks(UserSystemState* pSys, const u16* szName, bool bLend, u32* pnSize)
{
    // The same order as in vqSaveData. A name present in both disks would resolve to the user
    // disk's copy, which is why a save removes the name from the disk it did not use.
    RamDisk* const aDisks[2] = {pSys->pUserDisk, pSys->pInternalDisk};
    for (RamDisk* pDisk : aDisks) {
        if (pDisk == nullptr) continue;
        const u8* pData = bLend ? RamDisk_Lend(pDisk, szName, pnSize) : RamDisk_Find(pDisk, szName, pnSize);
        if (pData != nullptr) return pData;
    }
    return nullptr;
}

static u32 loadData(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData, bool bInPlace)
{
    if (ppData == nullptr) return vqErr_InvArg;
    *ppData = nullptr;
    // The outputs are cleared before the remaining arguments are checked, so an early return also
    // leaves a null pointer and size 0.
    if (pnSize != nullptr) *pnSize = 0;
    if (pSys == nullptr || szName == nullptr) return vqErr_InvArg;
    // Held across the lookup, the copy and the file read. Every branch below sets nErr and falls
    // through to the one vqUnlock; a return added in between would leave the host lock taken.
    vqLock(pSys);
    u32 nSize = 0;
    const u8* pHit = findInRamDisks(pSys, szName, bInPlace, &nSize);
    u32 nErr = vqErr_Success;
    if (pHit != nullptr && bInPlace) {
        *ppData = const_cast<u8*>(pHit);
        if (pnSize != nullptr) *pnSize = nSize;
    } else if (pHit != nullptr) {
        // The unlocked allocator is used because this function already holds the lock.
        void* pCopy = vqReallocUnlocked(pSys, nullptr, nSize);
        if (pCopy == nullptr) {
            vqPrintError(pSys, "Error: Load data is Out of memory!");
            nErr = vqErr_OutOfMemory;
        } else {
            vqMemCopy(pCopy, pHit, nSize);
            *ppData = pCopy;
            if (pnSize != nullptr) *pnSize = nSize;
        }
    } else {
        // Reached only when neither disk has the name. vqLoadFile sets both outputs itself, so its
        // results pass straight to the caller.
        nErr = vqLoadFile(pSys, szName, nDataType, pnSize, ppData);
    }
    vqUnlock(pSys);
    return nErr;
}

u32 vqLoadData(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData)
{
    return loadData(pSys, szName, nDataType, pnSize, ppData, false);
}

u32 vqLoadDataC(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData)
{
    return loadData(pSys, szName, nDataType, pnSize, ppData, true);
}

u32 vqLoadFile(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData)
{
    if (ppData == nullptr) return vqErr_InvArg;
    *ppData = nullptr;
    if (pnSize != nullptr) *pnSize = 0;
    if (pSys == nullptr || szName == nullptr) return vqErr_InvArg;
    // One code stands for every kind of damaged file, chosen by data type: resources report
    // vqErr_InvResource, everything else vqErr_InvGrmr.
    const u32 nDamaged = nDataType == vqDataType_Resource ? vqErr_InvResource : vqErr_InvGrmr;
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(szName, szNarrow, sizeof(szNarrow));

    void* hFile = vqHost_OpenFile(pSys, szName, vqFileAccess_Read, nDataType);
    if (hFile == nullptr) {
        static constexpr char kNotFound[] = "Load Data: ..............NOT found!!";
        vqLogData(pSys, szName, vqWcsLen(szName) * 2, vqLogCode_Utf16, vqLogKind_Platform);
        vqLogData(pSys, kNotFound, sizeof(kNotFound) - 1, vqLogCode_Text, vqLogKind_Platform);
        vqLogData(pSys, " ", 1, vqLogCode_Text, vqLogKind_Platform);
        return vqErr_NotFound;
    }
    u8 aHeader[kFileHeaderBytes];
    const char* szError = nullptr;
    // The tests run from the most basic to the most specific and stop at the first failure, so a
    // file with the wrong magic is not reported as a byte-order problem. A mark written in the
    // other byte order reads as 0xAA55FEFF and is refused.
    if (vqHost_ReadFile(pSys, hFile, aHeader, 0, kFileHeaderBytes) == 0) szError = "Error! Read file failed: %s";
    else if (vqMemCmp(aHeader + kFileMagicAt, kFileMagic, kFileMagicBytes) != 0)
        szError = "Error! File is NOT Correct Corvane File: %s";
    else if (vqRdU32Host(pSys, aHeader + kFileMarkAt) != kFileMark) szError = "Error! File Endian NOT Correct: %s";
    const u32 nSize = vqRdU32Host(pSys, aHeader + kFileSizeAt);
    if (szError != nullptr || nSize == 0) {
        if (szError != nullptr) vqPrintError(pSys, szError, szNarrow);
        (void)vqHost_CloseFile(pSys, hFile);
        return nDamaged;
    }
    // The header's size is only a claim until the file is seen to hold that
    // many bytes; asking for the block first would let a damaged file take
    // all of a device's memory.
    if (!vqFileHasPayload(pSys, hFile, nSize)) {
        vqPrintError(pSys, "Error! Read file failed: %s", szNarrow);
        (void)vqHost_CloseFile(pSys, hFile);
        return nDamaged;
    }
    void* pData = vqReallocUnlocked(pSys, nullptr, nSize);
    if (pData == nullptr) {
        (void)vqHost_CloseFile(pSys, hFile);
        vqPrintError(pSys, "Error: Load data is out of memory");
        return vqErr_OutOfMemory;
    }
    // The handle is closed before the result is examined, so the failure paths below have only the
    // block to free.
    const bool bRead = vqHost_ReadFile(pSys, hFile, pData, kFileHeaderBytes, nSize) != 0;
    (void)vqHost_CloseFile(pSys, hFile);
    if (!bRead) {
        vqPrintError(pSys, "Error! Read file failed: %s", szNarrow);
        vqFree(pSys, pData);
        return nDamaged;
    }
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(static_cast<const u8*>(pData), nSize, &nSum, &nCount);
    // The sum is taken over the bytes as they arrived in memory, so damage that leaves the length
    // intact is still caught.
    if (nSum != vqRdU32Host(pSys, aHeader + kFileCheckSumAt)) {
        vqPrintError(pSys, "Error: File CRC check NOT correct, It may be Damaged: %s", szNarrow);
        vqFree(pSys, pData);
        return nDamaged;
    }
    // Set only after the last check has passed; on every failure the outputs keep the null and 0
    // given at the top.
    if (pnSize != nullptr) *pnSize = nSize;
    *ppData = pData;
    return vqErr_Success;
}

void* vqMakeOwnCopy(UserSystemState* pSys, void* p)
{
    // The tag is read from the memory header in front of p, so p must be null or the start of data
    // that carries such a header. Anything not borrowed comes back unchanged.
    if (p == nullptr || vqMemHeader(p)->nTag != vqMemTag_Borrowed) return p;
    // A borrowed block's entry record lies directly before its data, so stepping back by the
    // record's size reaches nDataSize.
    const RamDiskEntry* pEntry = reinterpret_cast<const RamDiskEntry*>(static_cast<u8*>(p) - sizeof(RamDiskEntry));
    const u32 nSize = pEntry->nDataSize;
    void* pCopy = vqMalloc(pSys, nSize);
    if (pCopy != nullptr) vqMemCopy(pCopy, p, nSize);
    return pCopy;
}
