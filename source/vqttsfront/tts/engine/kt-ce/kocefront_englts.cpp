#include "vqttsfront/tts/engine/kt-ce/kocefront_englts.h"

#include "common/vqbyteorder.h"
#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"
#include "vqttsfront/tts/engine/kt-pe/c45.h"

// Outputs 0-35 and 37-43 give one phone (s to r, zh to w, aa to ax, ow to
// uh, uw; the engine's ids, dr, tr, el and ur left out), 36 none, 44-55 two
// (g z, y ax, y uh, y uw, w ah, ay ax, ax m, ax l, uw ax, k s, k w, k sh).
const u8 kCeLtsOutputs[kCeLtsOutputCount][2] = {
    {81, 0},   {82, 0},   {83, 0},   {84, 0},   {85, 0},   {86, 0},   {87, 0},   {88, 0},   {89, 0},   {90, 0},
    {93, 0},   {94, 0},   {95, 0},   {96, 0},   {97, 0},   {98, 0},   {99, 0},   {100, 0},  {101, 0},  {102, 0},
    {103, 0},  {104, 0},  {105, 0},  {106, 0},  {108, 0},  {109, 0},  {110, 0},  {111, 0},  {112, 0},  {113, 0},
    {114, 0},  {115, 0},  {116, 0},  {117, 0},  {118, 0},  {119, 0},  {0, 0},    {120, 0},  {121, 0},  {122, 0},
    {123, 0},  {124, 0},  {125, 0},  {127, 0},  {100, 95}, {105, 119}, {105, 125}, {105, 127}, {106, 109}, {111, 119},
    {119, 101}, {119, 103}, {127, 119}, {88, 81}, {88, 106}, {88, 83},
};

namespace {

// A block of the model: its outputs (letter blocks) and its tree, if any.
struct Block {
    const u8* pOutputs;
    u32 nOutputs;
    const u8* pTree;
    u32 nTree;
};

u8 fold(u8 c) { return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 32) : c; }

// Block k (0-25 letters, 26 stress) of the model; false when it does not
// lie inside the model or a letter block has no output or a bad one.
bool blockOf(const CeEnglishLts* pLts, u32 k, Block* pBlock)
{
    *pBlock = {};
    if (pLts->pBytes == nullptr) return false;
    const u32 nAt = vqRdU32Le(pLts->pBytes + 4 * k);
    if (nAt < kCeLtsHeaderBytes || nAt > pLts->nBytes || pLts->nBytes - nAt < 4) return false;
    const u32 nTree = vqRdU32Le(pLts->pBytes + nAt);
    u32 nPos = nAt + 4;
    if (k < 26) {
        if (nPos >= pLts->nBytes) return false;
        const u32 nOutputs = pLts->pBytes[nPos++];
        if (nOutputs == 0 || nOutputs > kCeLtsOutputCount || pLts->nBytes - nPos < nOutputs) return false;
        for (u32 i = 0; i < nOutputs; i++)
            if (pLts->pBytes[nPos + i] >= kCeLtsOutputCount) return false;
        pBlock->pOutputs = pLts->pBytes + nPos;
        pBlock->nOutputs = nOutputs;
        nPos += nOutputs;
    }
    if (nTree > pLts->nBytes - nPos) return false;
    pBlock->pTree = nTree != 0 ? pLts->pBytes + nPos : nullptr;
    pBlock->nTree = nTree;
    return true;
}

// The class of a block's tree for the features, or kC45NoClass.
u32 classify(const Block& b, const u8* aFeatures, u32 nFeatures)
{
    if (b.pTree == nullptr) return kC45NoClass;
    C45Tree tree;
    if (C45Tree_Attach(&tree, b.pTree, b.nTree) != 0) return kC45NoClass;
    u8 nSecond = 0;
    return C45Tree_Classify(&tree, aFeatures, nFeatures, &nSecond);
}

}  // namespace

u8 CeLts_PhoneClass(u8 nPhone)
{
    if (nPhone < kEnS || nPhone > kEnUw) return kCeLtsPhoneClasses;
    if (nPhone == 91) return CeLts_PhoneClass(kEnD);  // dr
    if (nPhone == 92) return CeLts_PhoneClass(kEnT);  // tr
    if (nPhone == kEnEl) return CeLts_PhoneClass(kEnL);
    // s to r are 0-9; from zh on two ids less, from aa on three.
    u32 n = nPhone - kEnS;
    if (nPhone > 92) n -= 2;
    if (nPhone > kEnEl) n -= 1;
    return static_cast<u8>(n);
}

void CeEnglishLts_Open(TtsHeapHolder* /*pHolder*/, CeEnglishLts* pLts, vqResGroup* pGroup)
{
    *pLts = {};
    if (pGroup == nullptr) return;
    ResReader* r = vqResGroup_OpenResource(pGroup, &CeEnglishLtsModelId);
    if (r == nullptr) return;
    // The trees are read in place, as the letter-to-sound trees of the
    // English front end are.
    ResReader_LoadResident(r);
    if (r->pBase == nullptr || r->bDataLittleEndian == 0 || !CeEnglishLts_Attach(pLts, r->pBase, r->nEnd - r->nStart)) {
        ResReader_Destroy(r);
        *pLts = {};
        return;
    }
    pLts->pReader = r;
}

bool CeEnglishLts_Attach(CeEnglishLts* pLts, const u8* pBytes, u32 nBytes)
{
    *pLts = {};
    if (pBytes == nullptr || nBytes < kCeLtsHeaderBytes) return false;
    pLts->pBytes = pBytes;
    pLts->nBytes = nBytes;
    Block b;
    for (u32 k = 0; k < 27; k++) {
        if (!blockOf(pLts, k, &b)) {
            *pLts = {};
            return false;
        }
    }
    return true;
}

void CeEnglishLts_Close(TtsHeapHolder* /*pHolder*/, CeEnglishLts* pLts)
{
    if (pLts->pReader != nullptr) ResReader_Destroy(pLts->pReader);
    *pLts = {};
}

u32 CeEnglishLts_Read(TtsHeapHolder* /*pHolder*/, const CeEnglishLts* pLts, const u8* pLetters, u32 nCount, u8* aPhones)
{
    if (pLts == nullptr || pLts->pBytes == nullptr || pLetters == nullptr) return 0;
    u8 aLetters[kCeLtsMaxLetters];
    u32 nLetters = 0;
    for (u32 i = 0; i < nCount && nLetters < kCeLtsMaxLetters; i++) {
        const u8 c = fold(pLetters[i]);
        if (c >= 'a' && c <= 'z') aLetters[nLetters++] = static_cast<u8>(c - 'a');
    }
    u8 aDecisions[kCeLtsMaxLetters];
    u32 nPhones = 0;
    for (u32 i = 0; i < nLetters; i++) {
        Block b;
        if (!blockOf(pLts, aLetters[i], &b)) return 0;
        u8 aFeatures[kCeLtsLetterFeatures];
        static constexpr int kOffsets[8] = {-4, -3, -2, -1, 1, 2, 3, 4};
        for (u32 k = 0; k < 8; k++) {
            const int j = static_cast<int>(i) + kOffsets[k];
            aFeatures[k] = j >= 0 && j < static_cast<int>(nLetters) ? aLetters[j] : kCeLtsEdgeLetter;
        }
        for (u32 k = 0; k < 3; k++) aFeatures[8 + k] = i >= 3 - k ? aDecisions[i - (3 - k)] : kCeLtsNoOutput;
        const u32 c = classify(b, aFeatures, kCeLtsLetterFeatures);
        const u8 nOutput = b.pOutputs[c < b.nOutputs ? c : 0];
        aDecisions[i] = nOutput;
        for (u8 ph : kCeLtsOutputs[nOutput])
            if (ph != 0) aPhones[nPhones++] = ph;
    }
    return nPhones;
}

void CeEnglishLts_Stress(TtsHeapHolder* /*pHolder*/, const CeEnglishLts* pLts, const u8* aPhones, u32 nPhones,
                         u8* aMarks, u32 nSyllables)
{
    if (nSyllables > kCeLtsMaxSyllables) nSyllables = kCeLtsMaxSyllables;
    if (nSyllables == 0) return;
    Block b{};
    const bool bTree = pLts != nullptr && blockOf(pLts, 26, &b) && b.pTree != nullptr;
    u32 nBest = 0, nBestScore = 0, s = 0;
    for (u32 i = 0; i < nPhones && s < nSyllables; i++) {
        if (PhoneClass_Nucleus(aPhones[i]) == 0) continue;
        u32 nScore = 0;
        if (bTree) {
            u8 aFeatures[kCeLtsStressFeatures];
            for (u32 k = 0; k < kCeLtsStressFeatures; k++) {
                const int j = static_cast<int>(i + k) - 4;
                aFeatures[k] = j >= 0 && j < static_cast<int>(nPhones) ? CeLts_PhoneClass(aPhones[j])
                                                                        : static_cast<u8>(kCeLtsPhoneClasses);
            }
            const u32 c = classify(b, aFeatures, kCeLtsStressFeatures);
            nScore = c != kC45NoClass ? c : 0;
        }
        if (s == 0 || nScore > nBestScore) {
            nBest = s;
            nBestScore = nScore;
        }
        s++;
    }
    for (u32 k = 0; k < nSyllables; k++) aMarks[k] = k == nBest ? 2 : 1;
}
