#include "common/vqresid.h"

u32 vqGuidEqual(const vqResID* pA, const vqResID* pB)
{
    if (pA->nData1 != pB->nData1 || pA->nData2 != pB->nData2 || pA->nData3 != pB->nData3) return 0;
    for (u32 i = 0; i < 8; i++) {
        if (pA->aData4[i] != pB->aData4[i]) return 0;
    }
    return 0xFFFFFFFFu;
}
