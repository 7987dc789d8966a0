/*
 * Carries both totals on from the caller's values, so consecutive pieces sum like one whole.
 */
#include "support/checksumref.h"

void CheckSumReference(std::span<const u8> bytes, u32* pSum, u32* pCount)
{
    for (u8 b : bytes) {
        const u32 c = *pCount;
        *pSum += (static_cast<u32>(b) * (c + 1)) << (c & 15);
        *pSum += b;
        *pCount = c + 1;
    }
}
