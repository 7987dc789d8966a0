#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include "common/vqbyteorder.h"
#include "common/vqsort.h"

#include <cstring>

// Word record layout inside the area.
static constexpr u32 kRecStatesAt = 0, kRecCountAt = 4, kRecIndexAt = 6;
static_assert(kRecIndexAt + 2 == kGrmM0LexRecordBytes);

// Ranges of fewer records are sorted by exchange passes.
static constexpr u32 kQuickSortMinRange = 10;
static_assert(kGrmM0LexWorkStackBytes % sizeof(vqSortRange) == 0);

namespace {

// A view of one word record.
struct WordRef {
    const u8* pStates; // the word's states, u16 most significant byte first
    u32 nCount;        // state count
};

inline u8* record(const GrmM0Lex* p, u32 i) { return p->pBase + kGrmM0LexRecordBytes * i; }

inline WordRef wordAt(const GrmM0Lex* p, u32 i)
{
    const u8* r = record(p, i);
    return {p->pBase + vqRdU32Le(r + kRecStatesAt), vqRdU16Le(r + kRecCountAt)};
}

// States are kept most significant byte first inside the area, so that
// comparing the bytes of two state arrays orders them as unsigned 16-bit
// values; nothing outside this file sees them.
inline u32 stateOf(const WordRef& w, u32 k) { return vqRdU16Be(w.pStates + 2 * k); }

// Orders two words by their states as unsigned 16-bit values; a word that
// is a leading part of the other comes first. <0, 0 or >0.
int compareWords(const WordRef& a, const WordRef& b)
{
    const u32 n = a.nCount < b.nCount ? a.nCount : b.nCount;
    const int c = memcmp(a.pStates, b.pStates, 2 * n);
    if (c != 0) return c;
    if (a.nCount == b.nCount) return 0;
    return a.nCount < b.nCount ? -1 : 1;
}

// The records of the area as the common sort reaches them.
struct WordSorter {
    GrmM0Lex* p;
    WordRef Pivot(u32 i) const { return wordAt(p, i); } // the states stay put while records move
    int Compare(u32 i, u32 j) const { return compareWords(wordAt(p, i), wordAt(p, j)); }
    int CompareToPivot(u32 i, const WordRef& pivot) const { return compareWords(wordAt(p, i), pivot); }
    void Swap(u32 i, u32 j)
    {
        u8 t[kGrmM0LexRecordBytes];
        memcpy(t, record(p, i), kGrmM0LexRecordBytes);
        memcpy(record(p, i), record(p, j), kGrmM0LexRecordBytes);
        memcpy(record(p, j), t, kGrmM0LexRecordBytes);
    }
};

// Sorts the word records with the common sort; its stack of ranges lives
// in the area's work stack.
GrmM0Result sortWords(GrmM0Lex* p)
{
    WordSorter sorter{p};
    auto* pStack = reinterpret_cast<vqSortRange*>(p->pWorkStack);
    const u32 nRanges = kGrmM0LexWorkStackBytes / sizeof(vqSortRange);
    return vqSortRecords(sorter, p->nWordNum, kQuickSortMinRange, pStack, nRanges) ? kGrmM0Ok : kGrmM0LexFull;
}

// Where the group that starts at word `start` of a frame at level k ends:
// a longest run of words with the same state at k, which ends right after a
// word of length k + 1 (such a word, the shortest of its run, forms a group
// of its own).
u32 groupEnd(const GrmM0Lex* p, u32 start, u32 end, u32 k)
{
    const WordRef first = wordAt(p, start);
    if (first.nCount == k + 1) return start + 1;
    const u32 nState = stateOf(first, k);
    u32 e = start + 1;
    while (e < end) {
        const WordRef w = wordAt(p, e);
        if (stateOf(w, k) != nState) break;
        e++;
        if (w.nCount == k + 1) break;
    }
    return e;
}

// The walk's output: where nodes go (null when only counting), their count
// and, per level below the flag depth, the nodes that end no word.
struct WalkOut {
    u8* pNodes = nullptr;   // first node of the output, or null
    u32 nNodeRoom = 0;      // nodes pNodes has room for
    u32 nNodeNum = 0;
    u32 aNoWord[kGrmM0LexMaxFlagDepth] = {};
};

// Enters a frame at level k over the words [lo, hi): counts its groups and
// reserves that many consecutive node indexes after the nodes so far.
GrmM0Result enterFrame(GrmM0Lex* p, WalkOut* pOut, u32 depth, u32 lo, u32 hi, u32 nParent)
{
    if (depth >= kGrmM0LexMaxFrames) return kGrmM0LexFull;
    const u32 k = depth;
    u32 nGroups = 0;
    for (u32 s = lo; s < hi; s = groupEnd(p, s, hi, k)) nGroups++;
    if (pOut->nNodeNum + nGroups > kGrmM0LexMaxNodes) return kGrmM0LexFull;
    if (pOut->pNodes && pOut->nNodeNum + nGroups > pOut->nNodeRoom) return kGrmM0OutOfMemory;
    p->aFrame[depth] = {lo, hi, pOut->nNodeNum, nParent};
    pOut->nNodeNum += nGroups;
    return kGrmM0Ok;
}

// Builds the tree over the sorted words, depth first: after a node is made
// its frame is entered at once. Counts the nodes and, with an output, writes
// them without level flags.
GrmM0Result walkTree(GrmM0Lex* p, WalkOut* pOut)
{
    if (p->nWordNum == 0) return kGrmM0Ok;
    GrmM0Result rc = enterFrame(p, pOut, 0, 0, p->nWordNum, 0);
    if (rc != 0) return rc;
    u32 nDepth = 1;
    while (nDepth > 0) {
        GrmM0LexFrame* f = &p->aFrame[nDepth - 1];
        const u32 k = nDepth - 1;
        if (f->nNext == f->nEnd) {
            nDepth--;
            continue;
        }
        const u32 start = f->nNext;
        const u32 end = groupEnd(p, start, f->nEnd, k);
        f->nNext = end;
        const u32 nNode = f->nNodeBase++;
        const WordRef first = wordAt(p, start);
        const bool bLeaf = end == start + 1 && first.nCount == k + 1;
        const u32 nWord = bLeaf ? vqRdU16Le(record(p, start) + kRecIndexAt) + 1u : 0u;
        if (pOut->pNodes) {
            u8* q = pOut->pNodes + kLexNodeBytes * nNode;
            vqWrU16Le(q + kLexNodeWordAt, static_cast<u16>(nWord));
            vqWrU16Le(q + kLexNodeParentAt, static_cast<u16>(f->nParent));
            vqWrU16Le(q + kLexNodeLevelAt, static_cast<u16>(k));
            vqWrU16Le(q + kLexNodeStateAt, static_cast<u16>(stateOf(first, k)));
        }
        if (nWord == 0 && k < kGrmM0LexMaxFlagDepth) pOut->aNoWord[k]++;
        if (!bLeaf) {
            rc = enterFrame(p, pOut, nDepth, start, end, nNode + 1);
            if (rc != 0) return rc;
            nDepth++;
        }
    }
    return kGrmM0Ok;
}

} // namespace

GrmM0Result GrmM0LexInit(GrmM0Lex* pLex, u8* pArea, u32 nAreaSize, const void* pIdBlock)
{
    if (!pLex || !pArea) return kGrmM0InvArg;
    if (nAreaSize < kGrmM0LexWorkStackBytes + kGrmM0LexRecordBytes + kGrmM0LexStateSlotBytes) return kGrmM0InvArg;
    pLex->pBase = pArea;
    pLex->nTop = nAreaSize - kGrmM0LexWorkStackBytes;
    pLex->nUsed = 0;
    pLex->pWorkStack = pArea + pLex->nTop;
    pLex->nWordNum = 0;
    pLex->pIdBlock = pIdBlock;
    return kGrmM0Ok;
}

GrmM0Result GrmM0LexAddOne(GrmM0Lex* pLex, const u16* pStates, u16 nCount, u16 nWordIndex)
{
    if (!pLex || !pLex->pBase || !pStates || nCount == 0) return kGrmM0InvArg;
    if (pLex->nWordNum >= kGrmM0LexMaxWords || nWordIndex >= kGrmM0LexMaxWords) return kGrmM0LexFull;
    const u32 nStateBytes = kGrmM0LexStateSlotBytes * nCount;
    if (nStateBytes > pLex->nTop) return kGrmM0LexFull;
    const u32 nUsed = pLex->nUsed + kGrmM0LexRecordBytes;
    const u32 nTop = pLex->nTop - nStateBytes;
    if (nUsed >= nTop) return kGrmM0LexFull;
    u8* r = record(pLex, pLex->nWordNum);
    vqWrU32Le(r + kRecStatesAt, nTop);
    vqWrU16Le(r + kRecCountAt, nCount);
    vqWrU16Le(r + kRecIndexAt, nWordIndex);
    u8* q = pLex->pBase + nTop;
    for (u32 k = 0; k < nCount; k++) vqWrU16Be(q + 2 * k, pStates[k]);
    pLex->nUsed = nUsed;
    pLex->nTop = nTop;
    pLex->nWordNum++;
    return kGrmM0Ok;
}

GrmM0Result GrmM0LexGetSize(GrmM0Lex* pLex, u32* pnSize)
{
    if (!pLex || !pLex->pBase || !pnSize) return kGrmM0InvArg;
    GrmM0Result rc = sortWords(pLex);
    if (rc != 0) return rc;
    WalkOut out;
    rc = walkTree(pLex, &out);
    if (rc != 0) return rc;
    *pnSize = kLexHdrBytes + kLexNodeBytes * out.nNodeNum;
    return kGrmM0Ok;
}

GrmM0Result GrmM0LexWrite(GrmM0Lex* pLex, u8* pOut, u32 nOutSize)
{
    if (!pLex || !pLex->pBase || !pOut) return kGrmM0InvArg;
    if (nOutSize < kLexHdrBytes) return kGrmM0OutOfMemory;
    GrmM0Result rc = sortWords(pLex);
    if (rc != 0) return rc;
    WalkOut out;
    out.pNodes = pOut + kLexHdrBytes;
    out.nNodeRoom = (nOutSize - kLexHdrBytes) / kLexNodeBytes;
    rc = walkTree(pLex, &out);
    if (rc != 0) return rc;

    // The deepest flag depth d (8 down to 1) whose flagged nodes are fewer
    // than half of all nodes; the flags depend only on level and word, so the
    // counts per level choose d without writing the nodes once per depth.
    u32 nDepth = 1;
    u32 nFlagged = out.aNoWord[0];
    for (u32 d = kGrmM0LexMaxFlagDepth; d >= 1; d--) {
        u32 n = 0;
        for (u32 k = 0; k < d; k++) n += out.aNoWord[k];
        if (out.nNodeNum > 2 * n) {
            nDepth = d;
            nFlagged = n;
            break;
        }
    }
    for (u32 i = 0; i < out.nNodeNum; i++) {
        u8* q = out.pNodes + kLexNodeBytes * i;
        const u16 nWord = vqRdU16Le(q + kLexNodeWordAt);
        if (vqRdU16Le(q + kLexNodeLevelAt) < nDepth && nWord == 0) vqWrU16Le(q + kLexNodeWordAt, kLexNodeLevelFlag);
    }

    vqWrU16Le(pOut + kLexHdrNodeNumAt, static_cast<u16>(out.nNodeNum));
    vqWrU16Le(pOut + kLexHdrFlagNumAt, static_cast<u16>(nFlagged));
    vqWrU32Le(pOut + kLexHdrMagicAt, kGrmM0LexMagic);
    vqWrU32Le(pOut + kLexHdrWordNumAt, 0);
    vqWrU32Le(pOut + kLexHdrNodeOffsetAt, kLexHdrBytes);
    vqWrU32Le(pOut + kLexHdrCmdDescAt, 0);
    return kGrmM0Ok;
}

bool GrmM0LexBlockIsValid(const u8* pBlock, u32 nSize)
{
    if (!pBlock || nSize < kLexHdrBytes) return false;
    if (vqRdU32Le(pBlock + kLexHdrMagicAt) != kGrmM0LexMagic) return false;
    if (vqRdU32Le(pBlock + kLexHdrNodeOffsetAt) != kLexHdrBytes) return false;
    const u32 nNodes = vqRdU16Le(pBlock + kLexHdrNodeNumAt);
    return kLexHdrBytes + kLexNodeBytes * nNodes <= nSize;
}
