#include "vqttsfront/tts/engine/kt-pe/c45.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqres.h"

namespace {

// A decoded reference.
struct Ref {
    bool bLeaf;
    u32 nClass;  // a leaf's class
    u8 nSecond;  // a leaf's second byte
    u32 nTarget; // a jump's target
};

// Reads nodes of one tree, refusing anything outside its bytes.
struct Cursor {
    const C45Tree* pTree;
    u32 nPos;
    bool bBad = false;
    u8 Byte()
    {
        if (nPos >= pTree->nBytes) {
            bBad = true;
            return 0;
        }
        return pTree->pBytes[nPos++];
    }
    // A reference of a node that starts at nNode: leaf bytes, or a jump
    // that must land after the node's start and inside the stream.
    Ref Reference(u32 nNode)
    {
        Ref r{};
        const u8 b = Byte();
        if (b >= 0xC0) {
            r.bLeaf = true;
            r.nClass = b & 31;
            r.nSecond = pTree->bWide != 0 ? Byte() : kC45NoSecondByte;
            return r;
        }
        r.nTarget = static_cast<u32>(b) << 8 | Byte();
        if (r.nTarget <= nNode || r.nTarget >= pTree->nBytes) bBad = true;
        return r;
    }
};

}  // namespace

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

u32 C45Tree_Classify(const C45Tree* pTree, const u8* pFeatures, u32 nFeatures, u8* pSecond)
{
    *pSecond = kC45NoSecondByte;
    if (pTree == nullptr || pTree->pBytes == nullptr) return kC45NoClass;
    Cursor cur{pTree, pTree->nFirstNode};
    // Every jump goes forward, so the walk ends within nBytes nodes.
    for (;;) {
        const u32 nNode = cur.nPos;
        const u8 b = cur.Byte();
        if (cur.bBad) return kC45NoClass;
        const u32 a = b & 31, kind = b & 0xE0;
        if (kind == 0xE0) {
            *pSecond = pTree->bWide != 0 ? cur.Byte() : kC45NoSecondByte;
            return cur.bBad ? kC45NoClass : a;
        }
        if (kind == 0 || a >= pTree->nAttributes || a >= nFeatures) return kC45NoClass;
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
            bool bHolds = false;
            for (u32 i = 0; i < k; i++) {
                const u8 x = cur.Byte();
                bHolds = bHolds || (nValues == 0 ? v > x : v == x);
            }
            const u32 nRefAt = cur.nPos;
            ref = cur.Reference(nNode);
            if (cur.bBad) return kC45NoClass;
            // A leaf byte of 0xE0 and up is taken when the test fails.
            const bool bOnFail = ref.bLeaf && cur.pTree->pBytes[nRefAt] >= 0xE0;
            bTake = bOnFail ? !bHolds : bHolds;
            break;
        }
        case 0x80: {
            if (nValues == 0) return kC45NoClass;
            const u32 nBitmap = cur.nPos;
            cur.nPos += valueBytes(nValues);
            ref = cur.Reference(nNode);
            if (cur.bBad) return kC45NoClass;
            bTake = inBitmap(pTree, nBitmap, v);
            break;
        }
        case 0xC0: {
            if (nValues == 0) return kC45NoClass;
            const u32 K = cur.Byte();
            if (K < 2) return kC45NoClass;
            for (u32 i = 0; i < K; i++) {
                const u32 nBitmap = cur.nPos;
                cur.nPos += valueBytes(nValues);
                const Ref row = cur.Reference(nNode);
                if (cur.bBad) return kC45NoClass;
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
                const u32 nRefAt = cur.nPos;
                const Ref row = cur.Reference(nNode);
                if (cur.bBad) return kC45NoClass;
                if (nValues == 2 && row.bLeaf && pTree->pBytes[nRefAt] >= 0xE0) {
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
        cur.nPos = ref.nTarget;
    }
}
