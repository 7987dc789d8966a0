#include "common/vqchecksum.h"

// The shift uses the count modulo 16, so the weights repeat in blocks of 16
// bytes. For a block whose first byte has count c0 (a multiple of 16), byte
// k adds b * (((c0 + k + 1) << k) + 1), which splits into
//   c0 * (b << k)  +  b * (((k + 1) << k) + 1).
// Per block that is c0 * A + B with A = sum of (b_k << k) and B = sum of
// b_k * kBlockWeight[k]: two fixed-length dot products that the compiler
// can vectorise, instead of a chain of dependent additions per byte.
static constexpr u32 kBlockBytes = 16;

static constexpr u32 blockWeight(u32 k)
{
    return ((k + 1) << k) + 1;
}

static constexpr u32 kBlockWeight[kBlockBytes] = {
    blockWeight(0),  blockWeight(1),  blockWeight(2),  blockWeight(3),
    blockWeight(4),  blockWeight(5),  blockWeight(6),  blockWeight(7),
    blockWeight(8),  blockWeight(9),  blockWeight(10), blockWeight(11),
    blockWeight(12), blockWeight(13), blockWeight(14), blockWeight(15),
};
static_assert(kBlockWeight[0] == 2 && kBlockWeight[1] == 5 && kBlockWeight[15] == 0x80001);

static inline void addByte(u8 b, u32& nSum, u32& nCount)
{
    nSum += (static_cast<u32>(b) * (nCount + 1)) << (nCount & 15);
    nSum += b;
    nCount += 1;
}

void CalcCheckSum(const u8* pData, u32 n, u32* pSum, u32* pCount)
{
    u32 nSum = *pSum;
    u32 nCount = *pCount;
    u32 i = 0;

    // Bytes up to the next count that is a multiple of 16.
    while (i < n && (nCount & 15) != 0) addByte(pData[i++], nSum, nCount);

    for (; n - i >= kBlockBytes; i += kBlockBytes) {
        const u8* p = pData + i;
        u32 nShifted = 0;
        u32 nWeighted = 0;
        for (u32 k = 0; k < kBlockBytes; k++) {
            nShifted += static_cast<u32>(p[k]) << k;
            nWeighted += static_cast<u32>(p[k]) * kBlockWeight[k];
        }
        nSum += nCount * nShifted + nWeighted;
        nCount += kBlockBytes;
    }

    while (i < n) addByte(pData[i++], nSum, nCount);

    *pSum = nSum;
    *pCount = nCount;
}
