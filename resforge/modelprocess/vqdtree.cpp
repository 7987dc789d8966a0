#include "resforge/modelprocess/vqdtree.h"

#include "resforge/console.h"
#include "common/vqbyteorder.h"
#include "resforge/modelprocess/dtreereader.h"

#include <cstdlib>
#include <cstring>
#include <iterator>


// Phone map 1 of the mixed model: model phone per front-end phone id 0..128.
// It presupposes the sorted phone list of the model sets built for this
// recogniser: "~sil" 0, the no-initial units 1..6, the Chinese phones 7..66,
// the English phones 67..110 and "garbage" 111.
static constexpr u8 kMap1Mixed[kDTreeFrontIds] = {
    0,   65,  13,  48,  37,  46,  64,  66,  14,  49,  47,  12,  45,  21,  15,  50,  22,  38,  23,  40,  41,  39,
    7,   42,  59,  16,  24,  51,  60,  8,   17,  56,  11,  44,  36,  29,  62,  20,  9,   26,  54,  61,  18,  33,
    57,  63,  10,  27,  55,  19,  34,  43,  35,  58,  30,  31,  25,  28,  52,  53,  16,  21,  21,  21,  36,  11,
    7,   28,  28,  29,  36,  36,  42,  44,  51,  51,  51,  51,  60,  62,  25,  99,  76,  100, 102, 82,  97,  101,
    89,  84,  98,  77,  101, 110, 78,  109, 88,  106, 75,  77,  83,  91,  92,  90,  93,  108, 107, 79,  67,  69,
    72,  74,  94,  96,  70,  68,  79,  81,  71,  73,  95,  80,  85,  86,  87,  103, 104, 105, 111,
};
static_assert(std::size(kMap1Mixed) == kDTreeFrontIds);

static constexpr u32 kLastChineseId = 80;    // front-end ids 1..80 are Chinese phones, 81..127 English
static constexpr u32 kGarbageId = 128;       // the tool's garbage id
static constexpr u8 kGarbageChinese = 67;    // "garbage" after the 67 phones of a Chinese model
static constexpr u8 kGarbageEnglish = 45;    // "garbage" after "~sil" and the 44 English phones
static constexpr u8 kEnglishShift = 66;      // English phones start at 67 in the mixed model, at 1 alone

static u8 map1(u32 nModelType, u32 nId)
{
    switch (nModelType) {
    case kModelTypeChinese:
        return nId <= kLastChineseId ? kMap1Mixed[nId] : nId == kGarbageId ? kGarbageChinese : 0;
    case kModelTypeEnglish:
        return nId <= kLastChineseId ? 0 : nId == kGarbageId ? kGarbageEnglish : static_cast<u8>(kMap1Mixed[nId] - kEnglishShift);
    default:
        return kMap1Mixed[nId];
    }
}

// Phone map 2: the finals of a, e, i, o, u and v take the no-initial units 1..6.
static u8 map2(u32 nPhone)
{
    struct Range { u8 nFirst, nLast, nUnit; };
    static constexpr Range kRanges[] = {{7, 11, 1}, {16, 20, 2}, {24, 36, 3}, {42, 44, 4}, {51, 59, 5}, {60, 63, 6}};
    for (const Range& r : kRanges)
        if (nPhone >= r.nFirst && nPhone <= r.nLast) return r.nUnit;
    return 0;
}

i32 TransformDecisionTree(u32 nModelType, const DTInfo* pInfo, u8** ppDTree, u32* pnDTreeSize)
{
    if (nModelType < kModelTypeMixed || nModelType > kModelTypeEnglish) {
        ConPrintf("Error:unknown model type %u; the decision tree has phone maps for 1, 2 and 3.\r\n", nModelType);
        return 0;
    }
    const u32 nPhones = static_cast<u32>(pInfo->rootStart.size());
    if (nPhones > kDTreeMaxPhones || pInfo->stateCount.size() != nPhones) {
        ConPrintf("Error:the model has %u phones; the decision tree holds at most %u.\r\n", nPhones, kDTreeMaxPhones);
        return 0;
    }
    const u32 nBitmapAt = kDTreeHdrBytes + kDTreeNodeBytes * pInfo->nNodeNum;
    const u32 nSize = nBitmapAt + kQuesBitmapBytes * pInfo->nQuesNum;
    u8* p = static_cast<u8*>(calloc(nSize, 1));
    if (!p) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(nSize));
        return 0;
    }
    vqWrU32Le(p + kDTreeNodeOffsetAt, kDTreeHdrBytes);
    vqWrU32Le(p + kDTreeBitmapOffsetAt, nBitmapAt);
    vqWrU32Le(p + kDTreeNodeNumAt, pInfo->nNodeNum);
    vqWrU32Le(p + kDTreeQuesNumAt, pInfo->nQuesNum);
    for (u32 i = 0; i < nPhones; i++) {
        vqWrU16Le(p + kDTreeRootStartAt + 2 * i, pInfo->rootStart[i]);
        vqWrU16Le(p + kDTreeStateCountAt + 2 * i, pInfo->stateCount[i]);
    }
    for (u32 id = 0; id < kDTreeFrontIds; id++) p[kDTreeMap1At + id] = map1(nModelType, id);
    for (u32 i = 0; i < kDTreeMaxPhones; i++) p[kDTreeMap2At + i] = map2(i);
    for (u32 n = 0; n < pInfo->nNodeNum; n++) {
        u8* q = p + kDTreeHdrBytes + kDTreeNodeBytes * n;
        vqWrU16Le(q, pInfo->nodes[n].nQues);
        vqWrU16Le(q + 2, static_cast<u16>(pInfo->nodes[n].nNo));
        vqWrU16Le(q + 4, static_cast<u16>(pInfo->nodes[n].nYes));
    }
    if (pInfo->nQuesNum > 0) memcpy(p + nBitmapAt, pInfo->quesBitmap.data(), kQuesBitmapBytes * pInfo->nQuesNum);
    free(*ppDTree);
    *ppDTree = p;
    *pnDTreeSize = nSize;
    return -1;
}
