#pragma once
// The sort both prefix-tree lexicon builders use (the engine's and the build
// tool's): an iterative quicksort that partitions every range of at least
// nPartitionMin records around a copy of its middle record and finishes the
// smaller ones by exchange passes. Which of two equal records ends up first
// depends on these exact steps, and the lexicons' bytes depend on that
// order, so both builders sort through this one routine.
//
// The records are reached through a sorter object s with:
//   Pivot s.Pivot(u32 i)                  a copy of record i (or a view that stays valid while records move)
//   int s.Compare(u32 i, u32 j)           <0, 0 or >0 for records i and j
//   int s.CompareToPivot(u32 i, const Pivot& p)
//   void s.Swap(u32 i, u32 j)

#include "common/vqtypes.h"

// One range [nLo, nHi] waiting on the sort stack.
struct vqSortRange {
    u32 nLo;
    u32 nHi;
};

// Partitions [nLo, nHi] (nLo < nHi) around its middle record: j scans down
// from nHi + 1 to a record not above the pivot, i up from nLo - 1 to one
// not below it, and they are swapped until j <= i. Returns the split point
// p, nLo <= p < nHi: [nLo, p] and [p + 1, nHi] are left to sort.
template <typename Sorter>
u32 vqSortPartition(Sorter& s, u32 nLo, u32 nHi)
{
    const auto pivot = s.Pivot(nLo + (nHi - nLo) / 2);
    i64 i = static_cast<i64>(nLo) - 1;
    i64 j = static_cast<i64>(nHi) + 1;
    for (;;) {
        do --j;
        while (s.CompareToPivot(static_cast<u32>(j), pivot) > 0);
        do ++i;
        while (s.CompareToPivot(static_cast<u32>(i), pivot) < 0);
        if (j <= i) break;
        s.Swap(static_cast<u32>(i), static_cast<u32>(j));
    }
    return static_cast<u32>(j) == nHi ? nHi - 1 : static_cast<u32>(j);
}

// Passes over [nLo, nHi] swapping neighbours out of order, each pass one
// shorter at the top, until a pass swaps nothing.
template <typename Sorter>
void vqSortExchange(Sorter& s, u32 nLo, u32 nHi)
{
    for (u32 nTop = nHi; nTop > nLo; --nTop) {
        bool bSwapped = false;
        for (u32 k = nLo; k < nTop; ++k)
            if (s.Compare(k, k + 1) > 0) {
                s.Swap(k, k + 1);
                bSwapped = true;
            }
        if (!bSwapped) break;
    }
}

// Sorts the nCount records. The ranges waiting to be sorted go on pStack
// (nStackRanges entries, the caller's memory); the smaller part of every
// split is sorted first, so the stack holds at most about log2(nCount)
// ranges. The parts of a split are sorted independently, so the order in
// which they are finished does not change the result. Returns false, with
// the records partly sorted, only when the stack is full.
template <typename Sorter>
[[nodiscard]] bool vqSortRecords(Sorter& s, u32 nCount, u32 nPartitionMin, vqSortRange* pStack, u32 nStackRanges)
{
    if (nCount < 2) return true;
    if (nStackRanges == 0) return false;
    u32 nTop = 0;
    pStack[nTop++] = vqSortRange{0, nCount - 1};
    while (nTop > 0) {
        vqSortRange r = pStack[--nTop];
        while (r.nHi - r.nLo + 1 >= nPartitionMin) {
            const u32 nSplit = vqSortPartition(s, r.nLo, r.nHi);
            if (nTop == nStackRanges) return false;
            if (nSplit - r.nLo >= r.nHi - nSplit - 1) {
                pStack[nTop++] = vqSortRange{r.nLo, nSplit};
                r.nLo = nSplit + 1;
            } else {
                pStack[nTop++] = vqSortRange{nSplit + 1, r.nHi};
                r.nHi = nSplit;
            }
        }
        vqSortExchange(s, r.nLo, r.nHi);
    }
    return true;
}
