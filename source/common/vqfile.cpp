/*
 * Turns a headed file supplied by the host into a record through which payload bytes are read or
 * written by offset. Opening for reading validates the header first, then picks one data source
 * from the payload size and the requested mode, and lays the record and its buffer out in one
 * allocation. Reads try memory, then cached pages, then the host, so a returned pointer may lie in
 * the record's own memory rather than in the caller's buffer. The open records are linked through
 * the platform state, and closing a written file is what gives it a header, so a write is complete
 * only after CloseFile.
 */
#include "common/vqfile.h"

#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqfileheader.h"
#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"

// Units of a valid file name (1 to 16), or 0.
static u32 fileNameUnits(const u16* szName)
{
    if (szName == nullptr) return 0;
    // The bound is inclusive because the terminator of a 16-unit name sits at index 16. A name
    // with no terminator in those 17 units gives 0, the same as an empty one, so callers test a
    // single value.
    for (u32 i = 0; i <= kUserFileNameUnits; i++) {
        if (szName[i] == 0) return i;
    }
    return 0;
}

// Gives back what OpenFileHeader acquired.
static void releaseSource(UserSystemState* pSys, void* hFile, const u8* pImage)
{
    // Callers pass null for whatever they do not hold, so one call serves the mapped and the
    // handle case alike.
    if (hFile != nullptr) (void)vqHost_CloseFile(pSys, hFile);
    if (pImage != nullptr) vqHost_UnmapFile(pSys, pImage);
}

// Whether the nSize payload bytes behind the header sum to nExpected: over
// the image in place, or read from the host in chunks. *pnErr receives 7
// when there is no memory for the chunks, else 8.
static bool payloadSumMatches(UserSystemState* pSys, void* hFile, const u8* pPayload, u32 nSize, u32 nExpected,
                              u32* pnErr)
{
    *pnErr = vqErr_InvResource;
    // Sum and count run on from chunk to chunk. The chunks must therefore be summed in file order,
    // since a byte's weight depends on its position.
    u32 nSum = 0, nCount = 0;
    if (pPayload != nullptr) {
        CalcCheckSum(pPayload, nSize, &nSum, &nCount);
        return nSum == nExpected;
    }
    u8* pChunk = static_cast<u8*>(vqMalloc(pSys, kFileCheckChunk));
    if (pChunk == nullptr) {
        *pnErr = vqErr_OutOfMemory;
        return false;
    }
    bool bRead = true;
    // A payload of 10000 bytes is read as 4096, 4096 and 1808. A failed read ends the loop through
    // bRead, and the partial sum is then ignored.
    for (u32 nDone = 0; nDone < nSize && bRead;) {
        const u32 n = nSize - nDone < kFileCheckChunk ? nSize - nDone : kFileCheckChunk;
        bRead = vqHost_ReadFile(pSys, hFile, pChunk, kFileHeaderBytes + nDone, n) != 0;
        if (bRead) CalcCheckSum(pChunk, n, &nSum, &nCount);
        nDone += n;
    }
    vqFree(pSys, pChunk);
    return bRead && nSum == nExpected;
}

u32 OpenFileHeader(UserSystemState* pSys, const u16* szName, u32 nDataType, UserFile* pFile)
{
    if (pSys == nullptr || pFile == nullptr || fileNameUnits(szName) == 0) return vqErr_InvArg;
    // nMapped is a request on entry and a result on exit, so it must be read before the fields are
    // cleared.
    const bool bMayMap = pFile->nMapped == 0xFF;
    pFile->hFile = nullptr;
    pFile->pData = nullptr;
    pFile->pImage = nullptr;
    pFile->nMapped = 0;
    pFile->nSize = 0;
    pFile->nByteOrder = kFileOrderNative;
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(szName, szNarrow, sizeof(szNarrow));

    u32 nImageSize = 0;
    const u8* pImage = bMayMap ? static_cast<const u8*>(vqHost_MapFile(pSys, szName, &nImageSize)) : nullptr;
    void* hFile = nullptr;
    u8 aHeader[kFileHeaderBytes];
    const u8* pHeader = aHeader;
    if (pImage != nullptr) {
        // This comes before any header field is touched, and it also keeps the later subtraction
        // nImageSize - kFileHeaderBytes from wrapping.
        if (nImageSize < kFileHeaderBytes) {
            vqLog(pSys, "Error! Read file failed: %s", szNarrow);
            releaseSource(pSys, nullptr, pImage);
            return vqErr_InvResource;
        }
        pHeader = pImage;
    } else {
        hFile = vqHost_OpenFile(pSys, szName, vqFileAccess_Read, nDataType);
        if (hFile == nullptr) {
            vqLog(pSys, "Error! Can NOT find file: %s", szNarrow);
            return vqErr_NotFound;
        }
        if (vqHost_ReadFile(pSys, hFile, aHeader, 0, kFileHeaderBytes) == 0) {
            vqLog(pSys, "Error! Read file failed: %s", szNarrow);
            releaseSource(pSys, hFile, nullptr);
            return vqErr_InvResource;
        }
    }

    if (vqMemCmp(pHeader + kFileMagicAt, kFileMagic, kFileMagicBytes) != 0) {
        vqLog(pSys, "Error! File is NOT Correct Corvane File: %s", szNarrow);
        releaseSource(pSys, hFile, pImage);
        return vqErr_InvResource;
    }
    u8 nOrder = kFileOrderNative;
    // The three fields are read as if the file had the host's byte order. The mark then shows
    // whether that was right: read as 0xAA55FEFF, it becomes 0xFFFE55AA when swapped, so size and
    // checksum need swapping too.
    u32 nMark = vqRdU32Host(pSys, pHeader + kFileMarkAt);
    u32 nSize = vqRdU32Host(pSys, pHeader + kFileSizeAt);
    u32 nSum = vqRdU32Host(pSys, pHeader + kFileCheckSumAt);
    if (nMark != kFileMark) {
        // Both the order byte and the swapped mark must agree. Only the header values are
        // converted here; the payload keeps the file's order, and nByteOrder 0 tells the caller
        // so.
        if (pHeader[kFileOrderAt] == kFileOrderConvertible && vqByteSwap32(nMark) == kFileMark) {
            nOrder = 0;
            nSize = vqByteSwap32(nSize);
            nSum = vqByteSwap32(nSum);
        } else {
            vqLog(pSys, "Error! File Endian NOT Correct: %s", szNarrow);
            releaseSource(pSys, hFile, pImage);
            return vqErr_InvResource;
        }
    }
    // Host reads address the file with 32-bit offsets, header included.
    if (nSize > 0xFFFFFFFFu - kFileHeaderBytes) {
        vqLog(pSys, "Error! File is NOT Correct Corvane File: %s", szNarrow);
        releaseSource(pSys, hFile, pImage);
        return vqErr_InvResource;
    }
    if (pImage != nullptr && nSize > nImageSize - kFileHeaderBytes) {
        vqLog(pSys, "Error! Read file failed: %s", szNarrow);
        releaseSource(pSys, hFile, pImage);
        return vqErr_InvResource;
    }
    // A stored checksum of 0 means there is nothing to compare. CloseFile writes 0, so files
    // produced by WriteUserFile skip this step even when the host asks for checking.
    if (pSys->host.bCheckCRC != 0 && nSum != 0) {
        u32 nErr = 0;
        const u8* pPayload = pImage != nullptr ? pImage + kFileHeaderBytes : nullptr;
        if (!payloadSumMatches(pSys, hFile, pPayload, nSize, nSum, &nErr)) {
            if (nErr != vqErr_OutOfMemory)
                vqLog(pSys, "Error! File CRC check NOT correct, It may be Damaged: %s", szNarrow);
            releaseSource(pSys, hFile, pImage);
            return nErr;
        }
    }

    // The record is filled only after every check has passed. From here on the caller owns the
    // handle or the image and must give it back.
    pFile->hFile = hFile;
    pFile->nSize = nSize;
    pFile->pImage = pImage;
    pFile->pData = pImage != nullptr ? pImage + kFileHeaderBytes : nullptr;
    pFile->nMapped = pImage != nullptr ? 1 : 0;
    pFile->nByteOrder = nOrder;
    return vqErr_Success;
}

// Where reads of an opened file come from.
constexpr u32 kSourcePages = 3;
// The result of settleSource. Automatic mode is already resolved here, so OpenFile has just three
// cases to handle.
struct ReadSource {
    u32 nMode;   // vqCache_Direct, vqCache_Whole, or kSourcePages
    u32 nPages;  // page count (a power of two) for kSourcePages
};

// Gives 128 for 100, and 1 for 0. n must not exceed 2^31, or p would shift out to zero and the
// loop would not end; settleSource passes at most 2048.
static u32 roundUpPow2(u32 n)
{
    u32 p = 1;
    while (p < n) p <<= 1;
    return p;
}

static ReadSource settleSource(UserSystemState* pSys, u32 nSize, u32 nMode, bool bMapped)
{
    // A mapped image overrides the requested mode, since its bytes can be used in place without a
    // buffer.
    if (bMapped || nMode == vqCache_Direct) return {vqCache_Direct, 0};
    // Automatic mode is replaced by a page count and then follows the same rules as an explicit
    // one. A payload of 10485760 bytes gives 1048576 >> 10 = 1024 pages; one of 200000 bytes gives
    // 19, raised to 64.
    if (nMode == vqCache_Auto) {
        if (nSize <= kFileAutoWholeLimit) return {vqCache_Whole, 0};
        const u32 nPages = (nSize / 10) >> kFilePageShift;
        nMode = nPages < kFileAutoMinPages ? kFileAutoMinPages : nPages;
    }
    if (nMode == vqCache_Whole) return {vqCache_Whole, 0};
    // Page tags are single bytes holding offset / window size. This minimum makes the window grow
    // with the file, so that a tag fits its byte and cannot equal kFilePageEmpty.
    const u32 nMinPages = nSize / kFileBytesPerMinPage;
    u32 nPages = nMode < nMinPages ? nMinPages : nMode;
    if (nMinPages > kFileMaxPages) {
        VQ_CHECK(pSys, false, "page cache fits 2048 pages");
        return {vqCache_Direct, 0};
    }
    // The product is taken in 64 bits because the caller's page count can be any u32. With 64
    // pages, a payload of 50000 bytes is below 65536 and is read whole.
    if (u64(nPages) * kFilePageBytes >= nSize) return {vqCache_Whole, 0};
    if (!VQ_CHECK(pSys, nPages >= kFileMinPages, "page count is at least 32")) nPages = kFileMinPages;
    if (!VQ_CHECK(pSys, nPages <= kFileMaxPages, "page count is at most 2048")) nPages = kFileMaxPages;
    // The power of two lets ReadUserFile find slot and tag with a mask and a shift. Rounding up
    // cannot pass the upper limit, which is itself a power of two.
    return {kSourcePages, roundUpPow2(nPages)};
}

// Exact for powers of two: 64 gives 6.
static u8 log2Of(u32 nPow2)
{
    u8 n = 0;
    while ((1u << n) < nPow2) n++;
    return n;
}

u32 OpenFile(UserSystemState* pSys, const u16* szName, u32 nAccess, u32 nDataType, u32 nCacheMode, UserFile** ppFile)
{
    if (ppFile == nullptr || pSys == nullptr) return vqErr_InvArg;
    *ppFile = nullptr;
    const u32 nUnits = fileNameUnits(szName);
    if (!VQ_CHECK(pSys, nUnits != 0, "file name has 1 to 16 units") ||
        !VQ_CHECK(pSys, nDataType >= vqDataType_Resource && nDataType <= vqDataType_Built, "data type is 1 to 3"))
        return vqErr_InvArg;
    // The result is not used, so another count still goes on: 100 pages become 128 in settleSource
    // if the payload is larger than the pages.
    VQ_CHECK(pSys, (nCacheMode & (nCacheMode - 1)) == 0, "cache mode is 0 or a power of two");
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(szName, szNarrow, sizeof(szNarrow));

    UserFile* pFile = nullptr;
    if (nAccess == vqFileAccess_Read) {
        UserFile header{};
        header.nMapped = 0xFF;
        const u32 nErr = OpenFileHeader(pSys, szName, nDataType, &header);
        if (nErr != vqErr_Success) return nErr;
        const ReadSource source = settleSource(pSys, header.nSize, nCacheMode, header.nMapped != 0);
        // The whole payload is allocated at the size the header claims: the
        // file must hold it first.
        if (source.nMode == vqCache_Whole && !vqFileHasPayload(pSys, header.hFile, header.nSize)) {
            vqLog(pSys, "Error! Read file failed: %s", szNarrow);
            releaseSource(pSys, header.hFile, nullptr);
            return vqErr_InvResource;
        }
        // Record and buffer share one block, so a single vqFree releases both. Each slot costs a
        // page plus one tag byte: 64 pages need 66 * 1025 = 67650 bytes behind the record. The
        // 64-bit total keeps a huge payload from wrapping to a small request.
        u64 nBytes = sizeof(UserFile);
        if (source.nMode == vqCache_Whole) nBytes += header.nSize;
        if (source.nMode == kSourcePages) nBytes += u64(source.nPages + kFileSpareSlots) * (kFilePageBytes + 1);
        if (nBytes <= kMemMaxRequest) pFile = static_cast<UserFile*>(vqMalloc(pSys, static_cast<u32>(nBytes)));
        if (pFile == nullptr) {
            // Logged here only when the request was too big to be passed to vqMalloc at all.
            if (nBytes > kMemMaxRequest) vqLog(pSys, "Error! Out of memory!");
            releaseSource(pSys, header.hFile, header.pImage);
            return vqErr_OutOfMemory;
        }
        vqMemZero(pFile, sizeof(UserFile));
        pFile->nSize = header.nSize;
        pFile->nByteOrder = header.nByteOrder;
        pFile->nMapped = header.nMapped;
        pFile->pImage = header.pImage;
        pFile->pData = header.pData;
        pFile->hFile = header.hFile;
        u8* pBuffer = reinterpret_cast<u8*>(pFile + 1);
        if (source.nMode == vqCache_Whole) {
            // An empty payload needs no host read, but pData is still set below, so zero-length
            // reads are served from memory.
            if (header.nSize != 0 &&
                vqHost_ReadFile(pSys, header.hFile, pBuffer, kFileHeaderBytes, header.nSize) == 0) {
                vqLog(pSys, "Error! Read file failed: %s", szNarrow);
                vqFree(pSys, pFile);
                releaseSource(pSys, header.hFile, nullptr);
                return vqErr_InvResource;
            }
            (void)vqHost_CloseFile(pSys, header.hFile);
            // The handle is cleared because the host file is already closed; CloseFile would
            // otherwise close it a second time.
            pFile->hFile = nullptr;
            pFile->pData = pBuffer;
            pFile->bBuffered = 0xFF;
        } else if (source.nMode == kSourcePages) {
            const u32 nSlots = source.nPages + kFileSpareSlots;
            // The slots come first and the tags follow the last slot. The buffer itself was not
            // zeroed, so each tag is marked empty to make the first use of a slot load it.
            pFile->pSlots = pBuffer;
            pFile->pTags = pBuffer + nSlots * kFilePageBytes;
            for (u32 i = 0; i < nSlots; i++) pFile->pTags[i] = kFilePageEmpty;
            pFile->bBuffered = 0xFF;
            pFile->nSlots = static_cast<u16>(nSlots);
            // For 64 pages the shift is 6 + 10 = 16, a window of 65536 bytes, and the mask is 63.
            pFile->nWindowShift = static_cast<u8>(log2Of(source.nPages) + kFilePageShift);
            pFile->nPageMask = source.nPages - 1;
        }
    } else if (nAccess == vqFileAccess_Write) {
        // Nothing is written at this point. The header area stays unwritten until CloseFile knows
        // the payload size.
        if (!VQ_CHECK(pSys, nDataType != vqDataType_Resource, "resources are not written")) return vqErr_InvArg;
        void* hFile = vqHost_OpenFile(pSys, szName, vqFileAccess_Write, nDataType);
        if (hFile == nullptr) {
            vqLog(pSys, "Error! Can NOT open file: %s", szNarrow);
            return vqErr_NotFound;
        }
        pFile = static_cast<UserFile*>(vqMalloc(pSys, sizeof(UserFile)));
        if (pFile == nullptr) {
            (void)vqHost_CloseFile(pSys, hFile);
            return vqErr_OutOfMemory;
        }
        vqMemZero(pFile, sizeof(UserFile));
        pFile->hFile = hFile;
        pFile->nByteOrder = kFileOrderNative;
    } else {
        VQ_CHECK(pSys, false, "access is read or write");
        return vqErr_NotSupport;
    }

    pFile->pOwner = pSys;
    pFile->nAccess = static_cast<u8>(nAccess);
    pFile->nPos = 0;
    // The terminator is not copied; it comes from the zeroed record, whose name array has one unit
    // to spare.
    vqMemCopy(pFile->szName, szName, nUnits * 2);
    // The record is linked in only after nothing can fail any more, so the error paths above never
    // have to unlink it.
    pFile->pNext = pSys->pOpenFiles;
    pSys->pOpenFiles = pFile;
    pSys->nOpenFiles++;
    if (pSys->nOpenFiles > pSys->nPeakOpenFiles) {
        pSys->nPeakOpenFiles = pSys->nOpenFiles;
        vqLog(pSys, "Open files peak value : %d", static_cast<int>(pSys->nPeakOpenFiles));
        vqLog(pSys, " ");
    }
    vqLogData(pSys, pFile->szName, nUnits * 2, vqLogCode_Utf16, vqLogKind_Platform);
    vqLog(pSys, "OpenFile: Mod:%d......OK!", static_cast<int>(nAccess));
    vqLogData(pSys, " ", 1, vqLogCode_Text, vqLogKind_Platform);
    *ppFile = pFile;
    return vqErr_Success;
}

static void logReadFailed(UserFile* pFile)
{
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(pFile->szName, szNarrow, sizeof(szNarrow));
    vqLog(pFile->pOwner, "Error! Read file failed: %s", szNarrow);
}

// The sources are tried from cheapest to dearest, and the position moves only on success. A
// pointer into page slots lasts only until a later read refills those slots, so callers must use
// or copy the bytes before reading again.
const u8* ReadUserFile(UserFile* pFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    if (pFile == nullptr) return nullptr;
    UserSystemState* pSys = pFile->pOwner;
    if (!VQ_CHECK(pSys, pFile->nAccess == vqFileAccess_Read, "file is open for reading")) return nullptr;
    if (nOffset == kFileCurrentPos) nOffset = pFile->nPos;
    // Testing nCount first keeps the subtraction from wrapping, and no offset plus count is formed
    // that could overflow. With 100 payload bytes, 20 bytes may start at 80 at the latest; a
    // zero-length read at 100 passes.
    if (nCount > pFile->nSize || nOffset > pFile->nSize - nCount) {
        char szNarrow[kNarrowNameBytes];
        vqNarrowName(pFile->szName, szNarrow, sizeof(szNarrow));
        vqLog(pSys, "Error! Read file out of range: %s\n\tReadPos 0x%08x, tReadSize 0x%08x", szNarrow, nOffset,
              nCount);
        return nullptr;
    }
    if (pFile->pData != nullptr) {
        pFile->nPos = nOffset + nCount;
        return pFile->pData + nOffset;
    }
    if (pFile->pTags != nullptr) {
        // With 64 pages, offset 70000 is page 68, hence slot 68 & 63 = 4, with tag 70000 >> 16 = 1
        // and 368 bytes into the page. Reading 1000 bytes there needs (368 + 1000 + 1023) >> 10 =
        // 2 slots.
        const u32 nFirst = (nOffset >> kFilePageShift) & pFile->nPageMask;
        const u64 nNeeded = (u64(nOffset & (kFilePageBytes - 1)) + nCount + kFilePageBytes - 1) >> kFilePageShift;
        // The run does not wrap round to slot 0: it may extend into the spare slots, which hold
        // copies of the next window's first pages under the current tag. A range too long even for
        // that falls through to the direct read below.
        if (nFirst + nNeeded <= pFile->nSlots) {
            const u32 nTag = nOffset >> pFile->nWindowShift;
            for (u32 i = nFirst; i < nFirst + nNeeded; i++) {
                if (pFile->pTags[i] == nTag) continue;
                // The last page of the payload may be short: read only what
                // the file has.
                const u32 nPageAt = (nTag << pFile->nWindowShift) + i * kFilePageBytes;
                // This cannot wrap: the range check above ensures that each page visited starts
                // before the end of the payload.
                const u32 nLeft = pFile->nSize - nPageAt;
                const u32 nRead = nLeft < kFilePageBytes ? nLeft : kFilePageBytes;
                // The tag is cleared before the host overwrites the slot, so a failed read leaves
                // the slot empty instead of passing damaged bytes off as the old page.
                pFile->pTags[i] = kFilePageEmpty;
                if (vqHost_ReadFile(pSys, pFile->hFile, pFile->pSlots + i * kFilePageBytes,
                                    kFileHeaderBytes + nPageAt, nRead) == 0) {
                    logReadFailed(pFile);
                    return nullptr;
                }
                pFile->pTags[i] = static_cast<u8>(nTag);
            }
            pFile->nPos = nOffset + nCount;
            return pFile->pSlots + nFirst * kFilePageBytes + (nOffset & (kFilePageBytes - 1));
        }
    }
    // Reached without a page cache, or when the range needs more slots than remain from its first
    // one. The cached pages are left as they are.
    if (pBuffer == nullptr) return nullptr;
    if (vqHost_ReadFile(pSys, pFile->hFile, pBuffer, kFileHeaderBytes + nOffset, nCount) == 0) {
        logReadFailed(pFile);
        return nullptr;
    }
    pFile->nPos = nOffset + nCount;
    return static_cast<const u8*>(pBuffer);
}

u32 WriteUserFile(UserFile* pFile, const void* pData, u32 nOffset, u32 nCount)
{
    if (pFile == nullptr) return 0;
    UserSystemState* pSys = pFile->pOwner;
    if (!VQ_CHECK(pSys, pFile->nAccess == vqFileAccess_Write, "file is open for writing")) return pFile->nSize;
    if (nOffset == kFileCurrentPos) nOffset = pFile->nPos;
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(pFile->szName, szNarrow, sizeof(szNarrow));
    // The first test bounds nCount so that the subtraction in the second cannot wrap. Together
    // they keep header, offset and count within a 32-bit file position.
    if (nCount > 0xFFFFFFFFu - kFileHeaderBytes || nOffset > 0xFFFFFFFFu - kFileHeaderBytes - nCount) {
        vqLog(pSys, "Error! Write file failed: %s", szNarrow);
        return pFile->nSize;
    }
    if (vqHost_WriteFile(pSys, pFile->hFile, pData, kFileHeaderBytes + nOffset, nCount) == 0)
        vqLog(pSys, "Error! Write file failed: %s", szNarrow);
    pFile->nPos = nOffset + nCount;
    // Rewriting earlier bytes does not shrink the payload: with 100 bytes written, 20 more at
    // offset 10 move the position to 30 and leave the size at 100.
    if (pFile->nPos > pFile->nSize) pFile->nSize = pFile->nPos;
    return pFile->nSize;
}

void CloseFile(UserFile* pFile)
{
    if (pFile == nullptr) return;
    UserSystemState* pSys = pFile->pOwner;
    char szNarrow[kNarrowNameBytes];
    vqNarrowName(pFile->szName, szNarrow, sizeof(szNarrow));
    if (pFile->nMapped != 0) vqHost_UnmapFile(pSys, pFile->pImage);
    if (pFile->hFile != nullptr) {
        if (pFile->nAccess == vqFileAccess_Write) {
            u8 aHeader[kFileHeaderBytes];
            // The header goes in last because only now is the size final. It must be written
            // before the host handle is closed.
            vqWriteFileHeader(pSys, aHeader, pFile->nSize, 0);
            if (vqHost_WriteFile(pSys, pFile->hFile, aHeader, 0, kFileHeaderBytes) == 0)
                vqLog(pSys, "Error! Write file failed: %s", szNarrow);
        }
        (void)vqHost_CloseFile(pSys, pFile->hFile);
    }
    // Files close newest first; another order is reported, and the file is
    // unlinked wherever it is so that the newer ones stay on the list.
    VQ_CHECK(pSys, pSys->pOpenFiles == pFile, "files are closed newest first");
    // Walking the links rather than the records lets the head and inner records be removed by the
    // same assignment. If the record is not found, list and count stay unchanged.
    UserFile** ppLink = &pSys->pOpenFiles;
    while (*ppLink != nullptr && *ppLink != pFile) ppLink = &(*ppLink)->pNext;
    if (VQ_CHECK(pSys, *ppLink != nullptr, "closed file is open")) {
        *ppLink = pFile->pNext;
        pSys->nOpenFiles--;
    }
    // The name lives in the record, so it is logged before the record is freed.
    vqLogData(pSys, pFile->szName, fileNameUnits(pFile->szName) * 2, vqLogCode_Utf16, vqLogKind_Platform);
    vqLog(pSys, "CloseFile: ......OK!");
    vqLogData(pSys, " ", 1, vqLogCode_Text, vqLogKind_Platform);
    vqFree(pSys, pFile);
}

bool vqFileHasPayload(UserSystemState* pSys, void* hFile, u32 nSize)
{
    if (nSize == 0) return true;
    // Keeps the offset below from wrapping to a position near the start of the file, where a read
    // could succeed and give a false yes.
    if (nSize > 0xFFFFFFFFu - kFileHeaderBytes) return false;
    // For 100 payload bytes the byte read is at file offset 28 + 99 = 127.
    u8 nLast = 0;
    return vqHost_ReadFile(pSys, hFile, &nLast, kFileHeaderBytes + nSize - 1, 1) != 0;
}

// pHeader must have room for the whole header. The numbers are stored in the host's order, as the
// order byte says, so OpenFileHeader on the same kind of host finds the mark without swapping.
void vqWriteFileHeader(const UserSystemState* pSys, u8* pHeader, u32 nSize, u32 nCheckSum)
{
    vqMemCopy(pHeader + kFileMagicAt, kFileMagic, kFileMagicBytes);
    pHeader[kFileOrderAt] = kFileOrderNative;
    pHeader[kFileOrderAt + 1] = 0;
    pHeader[kFileOrderAt + 2] = 0;
    pHeader[kFileOrderAt + 3] = 0;
    vqWrU32Host(pSys, pHeader + kFileMarkAt, kFileMark);
    vqWrU32Host(pSys, pHeader + kFileSizeAt, nSize);
    vqWrU32Host(pSys, pHeader + kFileCheckSumAt, nCheckSum);
}
