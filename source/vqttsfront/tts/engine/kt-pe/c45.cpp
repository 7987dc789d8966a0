#include "vqttsfront/tts/engine/kt-pe/c45.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqres.h"

static u32 valueBytes(u32 nValues) { return ((nValues - 1) >> 3) + 1; }

static bool inBitmap(const C45Tree* pTree, u32 nBitmap, u32 v)
{
    return (pTree->pBytes[nBitmap + (v >> 3)] >> (v & 7) & 1) != 0;
}

// Reads the header of the nBytes tree bytes at p in the reader's byte
// order (bLittle) into *pTree. False when it is damaged.
static bool readHeader(C45Tree* pTree, const u8* p, u32 nBytes, bool bLittle)
{
    auto u32At = [&](u32 at) { return bLittle ? vqRdU32Le(p + at) : vqRdU32Be(p + at); };
    if (nBytes < 8) return false;
    const u32 nAttributes = u32At(4);
    if (nAttributes < 1 || nAttributes > kC45MaxAttributes || 8 + 4 * nAttributes >= nBytes) return false;
    for (u32 i = 0; i < nAttributes; i++) {
        pTree->aValueCounts[i] = u32At(8 + 4 * i);
        if (pTree->aValueCounts[i] > kC45MaxValues) return false;
    }
    pTree->pBytes = p;
    pTree->nBytes = nBytes;
    pTree->bWide = u32At(0) != 0 ? 1 : 0;
    pTree->nAttributes = nAttributes;
    pTree->nFirstNode = 8 + 4 * nAttributes;
    return true;
}

u32 C45Tree_Attach(C45Tree* pTree, const u8* pBytes, u32 nBytes)
{
    *pTree = {};
    if (pBytes == nullptr || !readHeader(pTree, pBytes, nBytes, true)) {
        *pTree = {};
        return vqErr_InvArg;
    }
    return 0;
}

u32 C45Tree_Open(TtsHeapHolder*, C45Tree* pTree, vqResGroup* pGroup, const vqResID* pId)
{
    *pTree = {};
    ResReader* pStream = vqResGroup_OpenResource(pGroup, pId);
    if (pStream == nullptr) return 0;
    ResReader_LoadResident(pStream);
    const u32 nBytes = pStream->nEnd - pStream->nStart;
    if (nBytes < 8) {
        ResReader_Destroy(pStream);
        return 0;
    }
    if (pStream->pBase == nullptr) {
        // Without memory for a resident copy the tree cannot be read.
        ResReader_Destroy(pStream);
        return vqErr_OutOfMemory;
    }
    if (!readHeader(pTree, pStream->pBase, nBytes, pStream->bDataLittleEndian != 0)) {
        ResReader_Destroy(pStream);
        *pTree = {};
        return 0;
    }
    pTree->pStream = pStream;
    return 0;
}

void C45Tree_Close(TtsHeapHolder*, C45Tree* pTree)
{
    if (pTree == nullptr) return;
    if (pTree->pStream != nullptr) ResReader_Destroy(pTree->pStream);
    *pTree = {};
}

namespace {

// A reference read in place: a leaf (class and second byte) or a jump.
struct Ref {
    bool bLeaf;
    bool bOnFail;  // a leaf byte of 0xE0 and up: taken when the test fails
    u8 nClass;
    u8 nSecond;
    u32 nTarget;
};

}  // namespace

// Reads the reference at *pnPos of a node that starts at nNode and steps
// past it. False when it runs past the tree's bytes or is a jump that does
// not land after the node's start and inside the stream.
static bool readRef(const C45Tree* pTree, u32* pnPos, u32 nNode, Ref* pRef)
{
    const u8* p = pTree->pBytes;
    const u32 nBytes = pTree->nBytes;
    u32 nPos = *pnPos;
    if (nPos >= nBytes) return false;
    const u8 b = p[nPos++];
    if (b >= 0xC0) {
        pRef->bLeaf = true;
        pRef->bOnFail = b >= 0xE0;
        pRef->nClass = static_cast<u8>(b & 31);
        pRef->nSecond = kC45NoSecondByte;
        if (pTree->bWide != 0) {
            if (nPos >= nBytes) return false;
            pRef->nSecond = p[nPos++];
        }
    } else {
        if (nPos >= nBytes) return false;
        pRef->bLeaf = false;
        pRef->nTarget = static_cast<u32>(b) << 8 | p[nPos++];
        if (pRef->nTarget <= nNode || pRef->nTarget >= nBytes) return false;
    }
    *pnPos = nPos;
    return true;
}

u32 C45Tree_Classify(const C45Tree* pTree, const u8* pFeatures, u32 nFeatures, u8* pSecond)
{
    *pSecond = kC45NoSecondByte;
    if (pTree == nullptr || pTree->pBytes == nullptr) return kC45NoClass;
    const u8* p = pTree->pBytes;
    const u32 nBytes = pTree->nBytes;
    const u32 nAttributes = pTree->nAttributes < nFeatures ? pTree->nAttributes : nFeatures;
    u32 nPos = pTree->nFirstNode;
    // Every jump goes forward, so the walk ends within nBytes nodes.
    for (;;) {
        if (nPos >= nBytes) return kC45NoClass;
        const u32 nNode = nPos;
        const u8 b = p[nPos++];
        const u32 a = b & 31, kind = b & 0xE0;
        if (kind == 0xE0) {
            if (pTree->bWide == 0) return a;
            if (nPos >= nBytes) {
                *pSecond = 0;  // a wide leaf cut short: its second byte reads as 0, and no class
                return kC45NoClass;
            }
            *pSecond = p[nPos];
            return a;
        }
        if (kind == 0 || a >= nAttributes) return kC45NoClass;
        const u32 nValues = pTree->aValueCounts[a];
        const u32 v = pFeatures[a];
        if (nValues != 0 && v >= nValues) return kC45NoClass;

        bool bTake = false;  // the reference decides
        Ref ref{};
        switch (kind) {
        case 0x20:
        case 0x40:
        case 0x60: {
            const u32 k = kind >> 5;
            if (nValues == 0 && k != 1) return kC45NoClass;
            if (k > nBytes - nPos) return kC45NoClass;
            bool bHolds = false;
            for (u32 i = 0; i < k; i++) bHolds = bHolds || (nValues == 0 ? v > p[nPos + i] : v == p[nPos + i]);
            nPos += k;
            if (!readRef(pTree, &nPos, nNode, &ref)) return kC45NoClass;
            bTake = ref.bLeaf && ref.bOnFail ? !bHolds : bHolds;
            break;
        }
        case 0x80: {
            if (nValues == 0) return kC45NoClass;
            const u32 nBitmap = nPos;
            nPos += valueBytes(nValues);
            if (!readRef(pTree, &nPos, nNode, &ref)) return kC45NoClass;
            bTake = inBitmap(pTree, nBitmap, v);
            break;
        }
        case 0xC0: {
            if (nValues == 0 || nPos >= nBytes) return kC45NoClass;
            const u32 K = p[nPos++];
            if (K < 2) return kC45NoClass;
            for (u32 i = 0; i < K; i++) {
                const u32 nBitmap = nPos;
                nPos += valueBytes(nValues);
                Ref row{};
                if (!readRef(pTree, &nPos, nNode, &row)) return kC45NoClass;
                if (!bTake && inBitmap(pTree, nBitmap, v)) {
                    bTake = true;
                    ref = row;
                }
            }
            break;
        }
        case 0xA0: {
            if (nValues < 2) return kC45NoClass;
            for (u32 i = 1; i < nValues; i++) {
                Ref row{};
                if (!readRef(pTree, &nPos, nNode, &row)) return kC45NoClass;
                if (nValues == 2 && row.bLeaf && row.bOnFail) {
                    // Two values, one leaf of the "on fail" kind: value 0 takes it.
                    bTake = v == 0;
                    ref = row;
                } else if (i == v) {
                    bTake = true;
                    ref = row;
                }
            }
            break;
        }
        default:
            return kC45NoClass;
        }
        if (!bTake) continue;  // the next node follows in the stream
        if (ref.bLeaf) {
            *pSecond = ref.nSecond;
            return ref.nClass;
        }
        nPos = ref.nTarget;
    }
}
