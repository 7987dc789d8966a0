#include "common/vqresid.h"

#include <cstring>

u32 vqGuidEqual(const vqResID* pA, const vqResID* pB)
{
    // The record has no padding (16 bytes, checked where it is declared),
    // so comparing its bytes compares its four fields.
    return std::memcmp(pA, pB, sizeof(vqResID)) == 0 ? 0xFFFFFFFFu : 0;
}
