#include "common/vqchecksum.h"

// The byte with running count c adds b * (c + 1) << (c & 15), plus b. The
// shift repeats every 16 counts, so the bytes are taken in blocks of 16
// whose first count c0 is a multiple of 16. Byte k (0-15) of block j
// (count c0 + 16j + k) adds
//   ((c0 + 16j) << k) * b  +  (((k + 1) << k) + 1) * b,
// so, per byte position k, with X_k the sum over all blocks of their byte k
// and Y_k the sum of j times that byte, the whole run adds
//   sum over k of ((c0 * X_k + 16 * Y_k) << k) + kLaneWeight[k] * X_k.
// X and Y are plain sums of bytes, which the compiler computes 16 lanes at
// a time. They are gathered in two levels: within a group of at most 16
// blocks in 16-bit lanes (S, the sum, and P, the sum of the running sums,
// which gives the in-group sum of r * b as L * S - P), then across groups
// in 32-bit lanes the same way. All arithmetic wraps modulo 2^32, as the
// checksum itself does, and every step is linear, so the wrap is harmless.
static constexpr u32 kLanes = 16;
static constexpr u32 kGroupBlocks = 16;  // P <= 255 * (16 + 15 + ... + 1) = 34680 fits 16 bits

static constexpr u32 laneWeight(u32 k)
{
    return ((k + 1) << k) + 1;
}

static constexpr u32 kLaneWeight[kLanes] = {
    laneWeight(0),  laneWeight(1),  laneWeight(2),  laneWeight(3),
    laneWeight(4),  laneWeight(5),  laneWeight(6),  laneWeight(7),
    laneWeight(8),  laneWeight(9),  laneWeight(10), laneWeight(11),
    laneWeight(12), laneWeight(13), laneWeight(14), laneWeight(15),
};
static_assert(kLaneWeight[0] == 2 && kLaneWeight[1] == 5 && kLaneWeight[15] == 0x80001);
static_assert(255u * kGroupBlocks * (kGroupBlocks + 1) / 2 <= 0xFFFF);

static inline void addByte(u8 b, u32& nSum, u32& nCount)
{
    nSum += (static_cast<u32>(b) * (nCount + 1)) << (nCount & 15);
    nSum += b;
    nCount += 1;
}

// Sum of nBlocks whole blocks at p whose first count is nCount (a multiple
// of 16).
static u32 sumBlocks(const u8* p, u32 nBlocks, u32 nCount)
{
    u32 aX[kLanes] = {};    // sum of b per lane, over all groups
    u32 aXX[kLanes] = {};   // sum of the running aX: gives sum of group index * group sum
    u32 aIn[kLanes] = {};   // sum of (block index within its group) * b
    u32 nGroups = 0;
    for (u32 j = 0; j < nBlocks; nGroups++) {
        const u32 nLen = nBlocks - j < kGroupBlocks ? nBlocks - j : kGroupBlocks;
        u16 aS[kLanes] = {};  // sum of b per lane within the group
        u16 aP[kLanes] = {};  // sum of the running aS: sum of (nLen - r) * b
        for (u32 r = 0; r < nLen; r++, p += kLanes) {
            for (u32 k = 0; k < kLanes; k++) {
                aS[k] = static_cast<u16>(aS[k] + p[k]);
                aP[k] = static_cast<u16>(aP[k] + aS[k]);
            }
        }
        for (u32 k = 0; k < kLanes; k++) {
            aX[k] += aS[k];
            aXX[k] += aX[k];
            aIn[k] += nLen * aS[k] - aP[k];
        }
        j += nLen;
    }
    u32 nSum = 0;
    for (u32 k = 0; k < kLanes; k++) {
        // Block index = kGroupBlocks * group + index within the group; the
        // groups' part is nGroups * X - XX (XX sums (nGroups - g) * S_g).
        const u32 nY = kGroupBlocks * (nGroups * aX[k] - aXX[k]) + aIn[k];
        nSum += ((nCount * aX[k] + kLanes * nY) << k) + kLaneWeight[k] * aX[k];
    }
    return nSum;
}

void CalcCheckSum(const u8* pData, u32 n, u32* pSum, u32* pCount)
{
    u32 nSum = *pSum;
    u32 nCount = *pCount;
    u32 i = 0;

    // Bytes up to the next count that is a multiple of 16.
    while (i < n && (nCount & 15) != 0) addByte(pData[i++], nSum, nCount);

    const u32 nBlocks = (n - i) / kLanes;
    if (nBlocks != 0) {
        nSum += sumBlocks(pData + i, nBlocks, nCount);
        nCount += nBlocks * kLanes;
        i += nBlocks * kLanes;
    }

    while (i < n) addByte(pData[i++], nSum, nCount);

    *pSum = nSum;
    *pCount = nCount;
}
