#include "resforge/checksum16.h"

void CalcCheckSum16(const void* pData, u32 nBytes, u32* pnSum, u32* pnCount)
{
    const u8* p = static_cast<const u8*>(pData);
    u32 nSum = *pnSum;
    u32 nCount = *pnCount;
    for (u32 i = 0; i + 1 < nBytes; i += 2) {
        // The signed word widened to 32 bits; unsigned arithmetic gives the
        // same bits modulo 2^32 as the signed products would.
        u32 w = static_cast<u32>(static_cast<i32>(static_cast<i16>(p[i] | (p[i + 1] << 8))));
        nSum += (w * (nCount + 1)) << (nCount & 15);
        nSum += w;
        nCount++;
    }
    *pnSum = nSum;
    *pnCount = nCount;
}
