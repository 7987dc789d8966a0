// GrmLexBuild: sorts the collected words, measures the prefix tree of their
// state sequences, then writes it in one allocation of exactly that size
// and saves or hands out the lexicon (vqesrkernel/grmlexicon.h).

#include "vqesrkernel/grmlex.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqsort.h"
#include "common/vqstring.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmlex_internal.h"
#include "vqesrkernel/grmlexicon.h"

#include <type_traits>

// Ranges of 11 entries and more are partitioned, smaller ones sorted by
// exchange passes.
inline constexpr u32 kSortPartitionMin = 11;

// One level of the tree walk: a range of entries that share their states
// below this level and hang under one node. Six u32, so that
// kGrmLexWalkFrames of them fill the work space.
struct LexWalkFrame {
    u32 nPos;          // next entry of the range
    u32 nEnd;          // one past the range's last entry
    u32 nParent;       // node the range hangs under
    u32 nParentChain;  // states in the parent's chain
    u32 nLastChild;    // node last created in this range; 0 none (the root is nobody's child)
    u32 bAllShare;     // every entry of the range has the same state at this level
};
static_assert(sizeof(LexWalkFrame) * kGrmLexWalkFrames <= kGrmLexStackBytes);
static_assert(std::is_trivially_copyable_v<LexWalkFrame>);

static_assert(sizeof(vqSortRange) * kGrmLexSortPairs <= kGrmLexStackBytes);

// The walk's counters, and in the writing pass where its output goes.
struct LexWalk {
    u8* pNodes;       // node array, or null in the sizing pass
    u8* pStateIds;    // state-id array, or null
    u8* pLists;       // word lists, or null
    u32 nListBase;    // what a word-list offset counts from
    u64 nNodes;       // nodes made, the root included
    u64 nStateIds;    // state ids appended
    u64 nListBytes;   // word-list bytes so far, each list starting at a multiple of 4
};

[[nodiscard]] static constexpr u64 round4(u64 n) { return (n + 3) & ~u64{3}; }

static UserSystemState* sysOf(const GrmLex* pThis) { return EsrSys(pThis->pEsrObj); }

static const u8* statesOf(const GrmLex* pThis, const GrmLexEntry& e) { return pThis->pHMMStateText + e.nStatesAt; }

static const u8* textOf(const GrmLex* pThis, const GrmLexEntry& e)
{
    return pThis->pHMMStateText + e.nStatesAt + 2u * e.nStates;
}

static u16 stateAt(const GrmLex* pThis, u32 k, u32 d)
{
    return GrmLexRdU16(sysOf(pThis), statesOf(pThis, pThis->pHMMSerial[k]) + 2 * d);
}

// Order of entries: state sequences element by element as unsigned 16-bit
// values, a proper prefix first; then texts as unsigned bytes, a proper
// prefix first. Ids take no part.
static i32 compareEntries(const GrmLex* pThis, const GrmLexEntry& a, const GrmLexEntry& b)
{
    const UserSystemState* pSys = sysOf(pThis);
    const u8* pA = statesOf(pThis, a);
    const u8* pB = statesOf(pThis, b);
    const u32 n = a.nStates < b.nStates ? a.nStates : b.nStates;
    for (u32 i = 0; i < n; ++i) {
        const u16 va = GrmLexRdU16(pSys, pA + 2 * i);
        const u16 vb = GrmLexRdU16(pSys, pB + 2 * i);
        if (va != vb) return va < vb ? -1 : 1;
    }
    if (a.nStates != b.nStates) return a.nStates < b.nStates ? -1 : 1;
    return vqMemCmpLen(textOf(pThis, a), a.nTextBytes, textOf(pThis, b), b.nTextBytes);
}

// The entries as the common sort reaches them.
struct LexEntrySorter {
    GrmLex* pThis;
    GrmLexEntry Pivot(u32 i) const { return pThis->pHMMSerial[i]; }
    i32 Compare(u32 i, u32 j) const { return compareEntries(pThis, pThis->pHMMSerial[i], pThis->pHMMSerial[j]); }
    i32 CompareToPivot(u32 i, const GrmLexEntry& pivot) const
    {
        return compareEntries(pThis, pThis->pHMMSerial[i], pivot);
    }
    void Swap(u32 i, u32 j)
    {
        GrmLexEntry* p = pThis->pHMMSerial;
        const GrmLexEntry t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
};

// Sorts the entries with the common sort; its ranges wait in the work space.
static void sortEntries(GrmLex* pThis)
{
    LexEntrySorter sorter{pThis};
    auto* pStack = reinterpret_cast<vqSortRange*>(pThis->pStack);
    const bool bSorted = vqSortRecords(sorter, pThis->nEntryNum, kSortPartitionMin, pStack, kGrmLexSortPairs);
    (void)VQ_CHECK(sysOf(pThis), bSorted, "the sort stack has room");
}

// Node fields in the writing pass.
static u8* nodeAt(const LexWalk* pW, u64 nNode) { return pW->pNodes + kLexNodeBytes * nNode; }

static void setNodeU32(const GrmLex* pThis, const LexWalk* pW, u64 nNode, u32 nAt, u32 v)
{
    vqWrU32Host(sysOf(pThis), nodeAt(pW, nNode) + nAt, v);
}

static u32 nodeU32(const GrmLex* pThis, const LexWalk* pW, u64 nNode, u32 nAt)
{
    return vqRdU32Host(sysOf(pThis), nodeAt(pW, nNode) + nAt);
}

// Starts level d over the entries [nBegin, nEnd) under nParent. Entries with
// d states or fewer end above this level and are skipped.
static void startLevel(const GrmLex* pThis, LexWalkFrame* f, u32 nBegin, u32 nEnd, u32 nParent, u32 nParentChain,
                       u32 d)
{
    while (nBegin < nEnd && pThis->pHMMSerial[nBegin].nStates <= d) ++nBegin;
    const bool bAllShare = nBegin < nEnd && stateAt(pThis, nBegin, d) == stateAt(pThis, nEnd - 1, d);
    *f = LexWalkFrame{nBegin, nEnd, nParent, nParentChain, 0, bAllShare ? 0xFFFFFFFFu : 0};
}

// Whether entries a and b carry the same id and text.
static bool sameWord(const GrmLex* pThis, u32 a, u32 b)
{
    const GrmLexEntry& ea = pThis->pHMMSerial[a];
    const GrmLexEntry& eb = pThis->pHMMSerial[b];
    return ea.nId == eb.nId && ea.nTextBytes == eb.nTextBytes &&
           vqMemCmp(textOf(pThis, ea), textOf(pThis, eb), ea.nTextBytes) == 0;
}

// Makes nNode the word end of the entries [nFirst, nEnd): an entry that
// repeats the id and text of the one before it is dropped; the ids of the
// others, then their texts, each followed by a 16-bit zero, form the node's
// word list.
static u32 addWordList(const GrmLex* pThis, LexWalk* pW, u64 nNode, u32 nFirst, u32 nEnd)
{
    u32 nKept = 0;
    u64 nTextBytes = 0;
    for (u32 k = nFirst; k < nEnd; ++k) {
        if (k != nFirst && sameWord(pThis, k - 1, k)) continue;
        ++nKept;
        nTextBytes += pThis->pHMMSerial[k].nTextBytes + 2u;
    }
    // The node's word count is one byte: more words cannot be listed.
    if (nKept > kLexNodeMaxWords) {
        vqLog(sysOf(pThis), "GrmLexBuild: %u words end at one node, more than %u!\r\n", nKept, kLexNodeMaxWords);
        return vqErr_Failed;
    }
    const u64 nListAt = pW->nListBytes;
    if (pW->pNodes != nullptr) {
        const UserSystemState* pSys = sysOf(pThis);
        setNodeU32(pThis, pW, nNode, kLexNodeLinkAt, static_cast<u32>(pW->nListBase + nListAt));
        nodeAt(pW, nNode)[kLexNodeWordsAt] = static_cast<u8>(nKept);
        u8* pId = pW->pLists + nListAt;
        u8* pText = pId + 4u * nKept;
        for (u32 k = nFirst; k < nEnd; ++k) {
            if (k != nFirst && sameWord(pThis, k - 1, k)) continue;
            const GrmLexEntry& e = pThis->pHMMSerial[k];
            vqWrU32Host(pSys, pId, e.nId);
            pId += 4;
            vqMemCopy(pText, textOf(pThis, e), e.nTextBytes);
            GrmLexWrU16(pSys, pText + e.nTextBytes, 0);
            pText += e.nTextBytes + 2u;
        }
    }
    pW->nListBytes = round4(nListAt + 4u * nKept + nTextBytes);
    return vqErr_Success;
}

// The tree walk of both passes (pW->pNodes null: sizing only). Level d looks
// at state d of a range of entries that share states 0 to d - 1. It gathers
// consecutive entries with the same state d into groups; a group also
// closes after words that end at this level when longer words with the same
// state follow, so that word ends never carry children. Each group's state
// goes into a new node, or extends the parent's chain when the group is the
// whole range, the chain has room and the parent has no child yet. A group
// whose words go on descends to level d + 1; otherwise its node is a word end.
static u32 walkTree(const GrmLex* pThis, LexWalk* pW)
{
    const u32 nEntries = pThis->nEntryNum;
    if (nEntries == 0) return vqErr_Success;
    const GrmLexEntry* pE = pThis->pHMMSerial;
    LexWalkFrame* pFrames = reinterpret_cast<LexWalkFrame*>(pThis->pStack);
    const bool bWrite = pW->pNodes != nullptr;
    pW->nNodes = 1;  // the root, node 0
    u32 nDepth = 0;
    startLevel(pThis, &pFrames[0], 0, nEntries, 0, 0, 0);
    for (;;) {
        LexWalkFrame* f = &pFrames[nDepth];
        const u32 d = nDepth;
        while (f->nPos < f->nEnd && pE[f->nPos].nStates <= d) ++f->nPos;
        if (f->nPos >= f->nEnd) {
            if (nDepth == 0) break;
            --nDepth;
            continue;
        }
        const u32 nFirst = f->nPos;
        const u16 nState = stateAt(pThis, nFirst, d);
        u32 k = nFirst;
        bool bEndsBeforeLonger = false;
        while (k + 1 < f->nEnd && stateAt(pThis, k + 1, d) == nState) {
            if (pE[k].nStates == d + 1 && pE[k + 1].nStates > d + 1) {
                bEndsBeforeLonger = true;
                break;
            }
            ++k;
        }
        f->nPos = k + 1;

        u64 nNode;
        u32 nChain;
        if (d != 0 && !bEndsBeforeLonger && f->bAllShare != 0 && f->nParentChain < kLexNodeMaxChain &&
            f->nLastChild == 0) {
            nNode = f->nParent;
            nChain = ++f->nParentChain;
        } else {
            nNode = pW->nNodes++;
            if (bWrite) {
                setNodeU32(pThis, pW, nNode, kLexNodeFirstAt, static_cast<u32>(pW->nStateIds));
                if (f->nLastChild != 0) setNodeU32(pThis, pW, f->nLastChild, kLexNodeSiblingAt, static_cast<u32>(nNode));
                else setNodeU32(pThis, pW, f->nParent, kLexNodeLinkAt, static_cast<u32>(nNode));
            }
            f->nLastChild = static_cast<u32>(nNode);
            nChain = 1;
        }
        if (bWrite) {
            nodeAt(pW, nNode)[kLexNodeChainAt] = static_cast<u8>(nChain);
            nodeAt(pW, nNode)[kLexNodeWordsAt] = 0;
            GrmLexWrU16(sysOf(pThis), pW->pStateIds + 2 * pW->nStateIds, nState);
        }
        ++pW->nStateIds;

        if (pE[k].nStates > d + 1) {
            // Words have at most kGrmLexMaxStates states, one level each.
            if (!VQ_CHECK(sysOf(pThis), nDepth + 1 < kGrmLexWalkFrames, "the level stack has room"))
                return vqErr_Failed;
            ++nDepth;
            startLevel(pThis, &pFrames[nDepth], nFirst, k + 1, static_cast<u32>(nNode), nChain, nDepth);
        } else {
            const u32 rc = addWordList(pThis, pW, nNode, nFirst, k + 1);
            if (rc != vqErr_Success) return rc;
        }
    }
    return vqErr_Success;
}

// Evens out a node's chain with its only child's: when the node holds g >= 2
// states more, g / 2 of them move from the end of its chain to the front of
// the child's. A node and its only child have adjacent chains, so the
// state-id array stays as it is.
static void balanceChains(const GrmLex* pThis, LexWalk* pW)
{
    for (u64 i = 1; i < pW->nNodes; ++i) {
        u8* pNode = nodeAt(pW, i);
        if (pNode[kLexNodeWordsAt] != 0) continue;
        const u32 nChild = nodeU32(pThis, pW, i, kLexNodeLinkAt);
        if (nChild == 0 || nodeU32(pThis, pW, nChild, kLexNodeSiblingAt) != 0) continue;
        u8* pChild = nodeAt(pW, nChild);
        const i32 g = static_cast<i32>(pNode[kLexNodeChainAt]) - static_cast<i32>(pChild[kLexNodeChainAt]);
        if (g < 2) continue;
        const u32 h = static_cast<u32>(g / 2);
        pNode[kLexNodeChainAt] = static_cast<u8>(pNode[kLexNodeChainAt] - h);
        pChild[kLexNodeChainAt] = static_cast<u8>(pChild[kLexNodeChainAt] + h);
        setNodeU32(pThis, pW, nChild, kLexNodeFirstAt, nodeU32(pThis, pW, nChild, kLexNodeFirstAt) - h);
    }
}

static void writeHeader(const GrmLex* pThis, u8* pLex, u32 nNodes, u32 nStatesAt, u32 nNodesAt)
{
    const UserSystemState* pSys = sysOf(pThis);
    vqWrU32Host(pSys, pLex + kLexKindAt, kLexKindLexicon);
    for (u32 i = 0; i < kGrmLexNameUnits && pThis->szLexName[i] != 0; ++i)
        GrmLexWrU16(pSys, pLex + kLexNameAt + 2 * i, pThis->szLexName[i]);
    vqWrU32Host(pSys, pLex + kLexNodeCountAt, nNodes);
    vqWrU32Host(pSys, pLex + kLexStatesAt, nStatesAt);
    vqWrU32Host(pSys, pLex + kLexNodesAt, nNodesAt);
    vqWrU32Host(pSys, pLex + kLexCrcAt, pThis->nLexCRC);
    vqWrU32Host(pSys, pLex + kLexRateAt, EsrSampleRateTag);
    vqWrU32Host(pSys, pLex + kLexModelTypeAt, pThis->nModelType);
    if (pThis->szLexName[0] != 0) vqWrU32Host(pSys, pLex + kLexModelStampAt, pThis->pEsrObj->nModelStamp);
}

// Saves the named lexicon and then its text record; true when both were saved.
static bool saveNamed(const GrmLex* pThis, const u8* pLex, u32 nLex, const u8* pRecord, u32 nRecord)
{
    UserSystemState* pSys = sysOf(pThis);
    u16 szExtendName[kGrmLexExtNameUnits];
    vqAppendFileExt(szExtendName, pThis->szLexName, 3);
    return vqSaveData(pSys, pThis->szLexName, vqDataType_Built, pLex, nLex) != 0 &&
           vqSaveData(pSys, szExtendName, vqDataType_Built, pRecord, nRecord) != 0;
}

u32 GrmLexBuild(GrmLex* pThis, void** ppLexicon, u32* pnSize)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (ppLexicon == nullptr || pnSize == nullptr) return vqErr_InvArg;
    *ppLexicon = nullptr;
    *pnSize = 0;
    if (pThis->pEsrObj == nullptr || pThis->pStack == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    const bool bNamed = pThis->szLexName[0] != 0;

    sortEntries(pThis);
    LexWalk sizing{};
    u32 rc = walkTree(pThis, &sizing);
    if (rc != vqErr_Success) return rc;
    const u64 nLists = sizing.nListBytes;
    const u64 nNodesAt = kLexHeaderBytes + (bNamed ? 0 : nLists);
    const u64 nStatesAt = nNodesAt + kLexNodeBytes * sizing.nNodes;
    const u64 nLex = round4(nStatesAt + 2 * sizing.nStateIds);
    const u64 nRecord = bNamed ? kLexRecListsAt + nLists : 0;

    u8* pRecord = nullptr;
    if (bNamed) {
        pRecord = nRecord <= kMemMaxRequest ? static_cast<u8*>(vqMalloc(pSys, static_cast<u32>(nRecord))) : nullptr;
        if (pRecord == nullptr) {
            vqLog(pSys, "GrmLexBuild: pResBuffer out of memory!");
            return vqErr_OutOfMemory;
        }
        vqMemZero(pRecord, static_cast<u32>(nRecord));
    }
    u8* pLex = nLex <= kMemMaxRequest ? static_cast<u8*>(vqMalloc(pSys, static_cast<u32>(nLex))) : nullptr;
    if (pLex == nullptr) {
        vqLog(pSys, "GrmLexBuild: pBuffer out of memory!");
        vqFree(pSys, pRecord);
        return vqErr_OutOfMemory;
    }
    vqMemZero(pLex, static_cast<u32>(nLex));

    LexWalk out{};
    out.pNodes = pLex + nNodesAt;
    out.pStateIds = pLex + nStatesAt;
    out.pLists = bNamed ? pRecord + kLexRecListsAt : pLex + kLexHeaderBytes;
    out.nListBase = bNamed ? kLexRecListsAt : kLexHeaderBytes;
    rc = walkTree(pThis, &out);
    if (rc == vqErr_Success &&
        !VQ_CHECK(pSys, out.nNodes == sizing.nNodes && out.nStateIds == sizing.nStateIds && out.nListBytes == nLists,
                  "the writing pass makes what the sizing pass measured"))
        rc = vqErr_Failed;
    if (rc != vqErr_Success) {
        vqFree(pSys, pLex);
        vqFree(pSys, pRecord);
        return rc;
    }
    balanceChains(pThis, &out);
    writeHeader(pThis, pLex, static_cast<u32>(out.nNodes), static_cast<u32>(nStatesAt), static_cast<u32>(nNodesAt));
    if (bNamed) {
        vqWrU32Host(pSys, pRecord + kLexRecRateAt, EsrSampleRateTag);
        vqWrU32Host(pSys, pRecord + kLexRecModelTypeAt, pThis->nModelType);
        vqWrU32Host(pSys, pRecord + kLexRecCrcAt, pThis->nLexCRC);
    }
    if (out.nNodes == 0) {
        vqLogData(pSys, pThis->szLexName, 2 * vqWcsLen(pThis->szLexName), kGrmLexLogCodeUtf16, vqLogKind_Platform);
        vqLog(pSys, "Warning:It is a blank lexicon!!!!");
    }
    if (!bNamed) {
        *ppLexicon = pLex;
        *pnSize = static_cast<u32>(nLex);
        return vqErr_Success;
    }
    const bool bSaved = saveNamed(pThis, pLex, static_cast<u32>(nLex), pRecord, static_cast<u32>(nRecord));
    vqFree(pSys, pLex);
    vqFree(pSys, pRecord);
    if (!bSaved) {
        vqLog(pSys, "%s\r\n", "GrmLexBuild: vqSaveData failed!");
        return vqErr_CanNotSaveFile;
    }
    *pnSize = static_cast<u32>(nLex);
    return vqErr_Success;
}
