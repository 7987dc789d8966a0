// The RAM disk kept in the host's buffer from one engine to the next: the
// input is the buffer as the last engine left it. A disk that passes its
// checks is then used (found, lent, written, removed) as an engine would.

#include "common/ramdisk.h"
#include "common/vqchecksum.h"
#include "support/fuzzbytes.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
volatile u32 g_nSink; // keeps the reads of found data from being optimised away
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 1 << 20) return 0;
    // The buffer as the host keeps it: 8-byte aligned, exactly the input.
    std::vector<u64> storage(nSize / 8 + 1);
    u8* pBuffer = reinterpret_cast<u8*>(storage.data());
    if (nSize != 0) std::memcpy(pBuffer, pData, nSize);
    // A checksum is out of the fuzzer's reach: when the head's spare word is
    // odd, the stored checksum is made right for the used area the head
    // claims, so that the entry checks behind it are reached.
    RamDisk* pHead = reinterpret_cast<RamDisk*>(pBuffer);
    if (nSize >= sizeof(RamDisk) && (pHead->nUnused & 1) != 0 && pHead->nFirstAt <= pHead->nUsedEnd &&
        pHead->nUsedEnd <= nSize) {
        u32 nSum = 0, nCount = 0;
        CalcCheckSum(pBuffer + pHead->nFirstAt, pHead->nUsedEnd - pHead->nFirstAt, &nSum, &nCount);
        pHead->nCheckSum = nSum;
    }
    RamDisk* pDisk = RamDisk_Init(pBuffer, static_cast<u32>(nSize), 1);
    if (pDisk == nullptr) return 0;

    // The first entry's name as stored, and two fixed names.
    std::u16string szStored;
    const size_t nNameAt = sizeof(RamDisk);
    for (size_t i = 0; i + 1 < kRamDiskNameUnits && nNameAt + 2 * i + 1 < nSize; i++) {
        const u16 c = static_cast<u16>(pBuffer[nNameAt + 2 * i] | pBuffer[nNameAt + 2 * i + 1] << 8);
        if (c == 0) break;
        szStored.push_back(c);
    }
    const std::u16string names[] = {szStored, FuzzU16("vqTag.vrf"), FuzzU16("a")};
    for (const std::u16string& szName : names) {
        const u16* sz = reinterpret_cast<const u16*>(szName.c_str());
        u32 nFound = 0;
        const u8* p = RamDisk_Find(pDisk, sz, &nFound);
        if (p != nullptr && nFound != 0) g_nSink = p[0] + p[nFound - 1];
        p = RamDisk_Lend(pDisk, sz, &nFound);
        if (p != nullptr && nFound != 0) g_nSink = p[0] + p[nFound - 1];
    }
    const u8 aData[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    (void)RamDisk_Write(pDisk, reinterpret_cast<const u16*>(names[1].c_str()), aData, sizeof aData);
    RamDisk_Remove(pDisk, reinterpret_cast<const u16*>(names[0].c_str()));
    (void)RamDisk_Write(pDisk, reinterpret_cast<const u16*>(names[2].c_str()), aData, 9);
    RamDisk_EndBorrows(pDisk);
    RamDisk_UpdateCRC(pDisk);
    return 0;
}
