#include "vqesrkernel/grmgrm.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmlexicon.h"

#include <algorithm>

static constexpr u16 kNumbFile[] = {'v', 'q', 'N', 'u', 'm', 'b', '.', 'v', 'r', 'f', 0};
static constexpr u16 kFMFile[] = {'v', 'q', 'F', 'M', '.', 'v', 'r', 'f', 0};
static constexpr u16 kAMFile[] = {'v', 'q', 'A', 'M', '.', 'v', 'r', 'f', 0};
static constexpr u32 kWalkFrames = kGrmMaxSlots + 1;  // one level per slot: a walk never goes deeper

static UserSystemState* sysOf(const GrmGrm* pThis) { return EsrSys(pThis->pEsrObj); }

static bool nameIs(const u16* szName, const char* szText)
{
    u32 i = 0;
    for (; szText[i] != 0; ++i)
        if (szName[i] != static_cast<u8>(szText[i])) return false;
    return i >= kGrmSlotNameUnits || szName[i] == 0;
}

static bool sameSlot(const GrmSyntax& a, const GrmSyntax& b, u32 d)
{
    return a.aCrc[d] == b.aCrc[d] && vqMemCmp(a.aName[d], b.aName[d], sizeof(a.aName[d])) == 0;
}

// The sentences' order: descending by slot checksums (names break ties of
// equal checksums), a longer sequence before its own prefix. Negative when
// a goes first, 0 for one slot sequence.
static int compareSequences(const GrmSyntax& a, const GrmSyntax& b)
{
    const u32 n = a.nSlots < b.nSlots ? a.nSlots : b.nSlots;
    for (u32 d = 0; d < n; ++d) {
        if (a.aCrc[d] != b.aCrc[d]) return a.aCrc[d] > b.aCrc[d] ? -1 : 1;
        const int c = vqMemCmp(a.aName[d], b.aName[d], sizeof(a.aName[d]));
        if (c != 0) return c > 0 ? -1 : 1;
    }
    return a.nSlots == b.nSlots ? 0 : a.nSlots > b.nSlots ? -1 : 1;
}

// The last record of the group that starts at k in [k, nEnd) at level d.
static u32 groupEnd(const GrmSyntax* r, u32 k, u32 nEnd, u32 d)
{
    while (k + 1 < nEnd && r[k + 1].nSlots > d && sameSlot(r[k], r[k + 1], d)) ++k;
    return k;
}

static u32 countGroups(const GrmSyntax* r, u32 nFirst, u32 nCount, u32 d)
{
    u32 g = 0;
    const u32 nEnd = nFirst + nCount;
    for (u32 k = nFirst; k < nEnd && r[k].nSlots > d; k = groupEnd(r, k, nEnd, d) + 1) ++g;
    return g;
}

static u8* nodeAt(u8* pGrm, u32 nNodes, u32 i) { return pGrm + kGrmHeaderBytes + 4 * nNodes + kGrmNodeBytes * i; }

// Whether the name of the node at p is szText.
static bool nodeNameIs(const u8* p, const char* szText)
{
    u16 aName[kGrmSlotNameUnits];
    for (u32 c = 0; c < kGrmSlotNameUnits; ++c)
        aName[c] = static_cast<u16>(p[kGrmNodeNameAt + 2 * c] | p[kGrmNodeNameAt + 2 * c + 1] << 8);
    return nameIs(aName, szText);
}

// The lexicons [nFirst, nEnd) of the scene's table.
struct LexRange {
    u32 nFirst, nEnd;
};

struct WalkCounts {
    u32 nNodes;  // start node, one node per group, final node
    u32 nNumb, nFM, nAM;
};

// The network walk: slot positions are levels; each range of records that
// share their first d slots is split into groups of one slot d, whose
// node indices are reserved range by range, depth first. With pGrm null it
// only counts; otherwise it writes the nodes with the final node at nFinal.
static WalkCounts walkNet(GrmGrm* pThis, u8* pGrm, u32 nNodes, u32 nFinal)
{
    struct Frame {
        u32 nFirst, nCount, nCursor, nPred, nBase, nMade;
    };
    const UserSystemState* pSys = sysOf(pThis);
    const GrmSyntax* r = pThis->pSyntax;
    Frame aFrames[kWalkFrames];
    WalkCounts counts{};
    u32 F = 1;
    aFrames[0] = {0, pThis->nSyntaxNum, 0, 0, F, 0};
    F += countGroups(r, 0, pThis->nSyntaxNum, 0);
    u32 sp = 1;
    while (sp > 0) {
        Frame& fr = aFrames[sp - 1];
        const u32 d = sp - 1;
        const u32 nEnd = fr.nFirst + fr.nCount;
        if (fr.nCursor >= nEnd || r[fr.nCursor].nSlots <= d) {
            --sp;
            continue;
        }
        const u32 k0 = fr.nCursor;
        const u32 k = groupEnd(r, k0, nEnd, d);
        const u32 i = fr.nBase + fr.nMade++;
        fr.nCursor = k + 1;
        const u16* szName = r[k].aName[d];
        counts.nNumb += nameIs(szName, "ZetoNumb") ? 1 : 0;
        counts.nFM += nameIs(szName, "ZetoFM") ? 1 : 0;
        counts.nAM += nameIs(szName, "ZetoAM") ? 1 : 0;
        const bool bEnds = r[k].nSlots == d + 1;
        if (pGrm != nullptr) {
            u8* p = nodeAt(pGrm, nNodes, i);
            p[kGrmNodeIndexAt] = static_cast<u8>(i);
            p[kGrmNodeKindAt] = GrmNode_Lexicon;
            for (u32 c = 0; c < kGrmSlotNameUnits; ++c) {
                p[kGrmNodeNameAt + 2 * c] = static_cast<u8>(szName[c]);
                p[kGrmNodeNameAt + 2 * c + 1] = static_cast<u8>(szName[c] >> 8);
            }
            if (szName[0] == 0) vqWrU32Host(pSys, p + kGrmNodeLexAt, r[k].aCrc[d]);
            u32 nAlt = i + 1;
            if (fr.nCount == 1 || k == nEnd - 1) nAlt = 0;
            else if (r[k + 1].nSlots <= d) nAlt = nFinal;
            p[kGrmNodeAltAt] = static_cast<u8>(nAlt);
            nodeAt(pGrm, nNodes, fr.nPred)[kGrmNodeNextAt] = static_cast<u8>(fr.nBase);
            if (bEnds) {
                p[kGrmNodeEndAt] = 1;
                vqWrU32Host(pSys, p + kGrmNodeSyntaxAt, r[k].nSyntaxId);
                p[kGrmNodeNextAt] = static_cast<u8>(nFinal);
            }
        }
        // A group goes one level deeper when its last record does, or when a
        // longer record of the group runs on past a sentence that ends here.
        const bool bDescend = !bEnds || (k > k0 && r[k - 1].nSlots > d + 1);
        if (bDescend && sp < kWalkFrames) {
            aFrames[sp++] = {k0, k - k0 + 1, k0, i, F, 0};
            F += countGroups(r, k0, k - k0 + 1, d + 1);
        }
    }
    counts.nNodes = F + 1;
    if (pGrm != nullptr) {
        u8* pFinal = nodeAt(pGrm, nNodes, nFinal);
        pFinal[kGrmNodeIndexAt] = static_cast<u8>(nFinal);
        pFinal[kGrmNodeJoinAt] = 1;
        vqWrU32Host(pSys, pFinal + kGrmNodeLexAt, kZetoSilCrc);
        vqWrU32Host(pSys, nodeAt(pGrm, nNodes, 0) + kGrmNodeLexAt, kZetoSilCrc);
    }
    return counts;
}

static u32 appendLexicon(GrmGrm* pThis, GrmLexTable* pLex, void* pBlock, u32 nSize, const char* szWho)
{
    if (pLex->nCount >= pLex->nCapacity) {
        vqLog(sysOf(pThis), "%s: the scene's lexicon table is full!\r\n", szWho);
        vqFree(sysOf(pThis), pBlock);
        return vqErr_OutOfMemory;
    }
    pLex->ppLexicon[pLex->nCount] = pBlock;
    pLex->pSize[pLex->nCount] = nSize;
    ++pLex->nCount;
    return vqErr_Success;
}

// Whether nSize bytes at p hold an unnamed-or-named lexicon of this model
// whose node and state arrays lie inside it.
static bool lexiconFits(const GrmGrm* pThis, const u8* p, u32 nSize)
{
    const UserSystemState* pSys = sysOf(pThis);
    if (nSize < kLexHeaderBytes) return false;
    if (vqRdU32Host(pSys, p + kLexKindAt) != kLexKindLexicon || vqRdU32Host(pSys, p + kLexRateAt) != EsrSampleRateTag ||
        vqRdU32Host(pSys, p + kLexModelTypeAt) != pThis->nModelType)
        return false;
    const u64 nNodes = vqRdU32Host(pSys, p + kLexNodeCountAt);
    const u64 nNodesAt = vqRdU32Host(pSys, p + kLexNodesAt);
    const u64 nStatesAt = vqRdU32Host(pSys, p + kLexStatesAt);
    return nNodesAt >= kLexHeaderBytes && nNodesAt + kLexNodeBytes * nNodes <= nSize && nStatesAt <= nSize;
}

// "vqFM.vrf" or "vqAM.vrf": one lexicon, appended to the table.
static u32 loadBandLexicon(GrmGrm* pThis, GrmLexTable* pLex, bool bFM)
{
    UserSystemState* pSys = sysOf(pThis);
    void* pData = nullptr;
    u32 nSize = 0;
    const u32 rc = vqLoadData(pSys, bFM ? kFMFile : kAMFile, vqDataType_Resource, &nSize, &pData);
    if (rc != vqErr_Success) {
        vqLog(pSys, "%s\r\n", bFM ? "GrmGrmGrammarLoadZETOFMRes:pFMLex is out of memory!"
                                  : "GrmGrmGrammarLoadZETOAMRes:pAMLex is out of memory!");
        return rc;
    }
    const u32 nCrc = nSize >= kLexHeaderBytes ? vqRdU32Host(pSys, static_cast<u8*>(pData) + kLexCrcAt) : 0;
    if (!lexiconFits(pThis, static_cast<u8*>(pData), nSize) || nCrc != (bFM ? kZetoFMCrc : kZetoAMCrc)) {
        vqLog(pSys, "%s\r\n", bFM ? "GrmGrmGrammarLoadZETOFMRes:vqFM.vrf is not suited!"
                                  : "GrmGrmGrammarLoadZETOAMRes:vqAM.vrf is not suited!");
        vqFree(pSys, pData);
        return vqErr_InvResource;
    }
    return appendLexicon(pThis, pLex, pData, nSize, bFM ? "GrmGrmGrammarLoadZETOFMRes" : "GrmGrmGrammarLoadZETOAMRes");
}

// "vqNumb.vrf": a grammar of M nodes whose first nodes carry, in their
// syntax-ID field, the offsets of its lexicons behind the nodes. The
// lexicons are appended to the table; *ppNumb receives the grammar without
// them (M nodes), *pnNodes M. Everything is checked before use: the
// header, the node count (3 to 256), the links of the inner nodes (below M,
// never to node 1, which a splice cannot map), the lexicons (ascending,
// inside the file, at most 7, each a lexicon of this model).
static u32 loadNumbGrammar(GrmGrm* pThis, GrmLexTable* pLex, u8** ppNumb, u32* pnNodes)
{
    UserSystemState* pSys = sysOf(pThis);
    void* pData = nullptr;
    u32 nSize = 0;
    u32 rc = vqLoadData(pSys, kNumbFile, vqDataType_Resource, &nSize, &pData);
    if (rc != vqErr_Success) {
        vqLog(pSys, "%s\r\n", "GrmGrmGrammarLoadZETONumbRes:pZETONumbGrm is out of memory!");
        return rc;
    }
    const u8* p = static_cast<const u8*>(pData);
    auto notSuited = [&]() {
        vqLog(pSys, "%s\r\n", "GrmGrmGrammarLoadZETONumbRes:vqNumb.vrf is not suited!");
        vqFree(pSys, pData);
        return static_cast<u32>(vqErr_InvResource);
    };
    if (nSize < kGrmHeaderBytes) return notSuited();
    const u32 M = vqRdU32Host(pSys, p + kGrmNodeCountAt);
    if (vqRdU32Host(pSys, p + kGrmKindAt) != kGrmKindGrammar || vqRdU32Host(pSys, p + kGrmRateAt) != EsrSampleRateTag ||
        vqRdU32Host(pSys, p + kGrmModelTypeAt) != pThis->nModelType || M < 3 || M > kGrmMaxNodes ||
        vqRdU32Host(pSys, p + kGrmNodeArrayAt) != kGrmHeaderBytes + 4 * M)
        return notSuited();
    const u32 nGrmBytes = kGrmHeaderBytes + (4 + kGrmNodeBytes) * M;
    if (nGrmBytes > nSize) return notSuited();
    const u8* pNodes = p + kGrmHeaderBytes + 4 * M;
    for (u32 j = 1; j + 1 < M; ++j) {
        const u8* q = pNodes + kGrmNodeBytes * j;
        const u8 aLinks[2] = {q[kGrmNodeNextAt], q[kGrmNodeAltAt]};
        for (u8 l : aLinks)
            if (l >= M || l == 1) return notSuited();
        if (q[kGrmNodeNameAt] != 0 || q[kGrmNodeNameAt + 1] != 0) return notSuited();
    }
    u32 aAt[kGrmNumbMaxLexicons + 1];
    u32 nBlobs = 0;
    for (u32 j = 0; j < M; ++j) {
        const u32 nAt = vqRdU32Host(pSys, pNodes + kGrmNodeBytes * j + kGrmNodeSyntaxAt);
        if (nAt == 0) break;
        if (nBlobs == kGrmNumbMaxLexicons) return notSuited();
        if (nAt < nGrmBytes || nAt >= nSize || (nBlobs > 0 && nAt <= aAt[nBlobs - 1])) return notSuited();
        aAt[nBlobs++] = nAt;
    }
    for (u32 b = 0; b < nBlobs; ++b) {
        const u32 nEnd = b + 1 < nBlobs ? aAt[b + 1] : nSize;
        if (!lexiconFits(pThis, p + aAt[b], nEnd - aAt[b])) return notSuited();
    }
    if (pLex->nCapacity - pLex->nCount < nBlobs) {
        vqLog(pSys, "GrmGrmGrammarLoadZETONumbRes: vqNumb.vrf holds more lexicons than the scene has room for!\r\n");
        vqFree(pSys, pData);
        return vqErr_InvResource;
    }
    for (u32 b = 0; b < nBlobs; ++b) {
        const u32 nEnd = b + 1 < nBlobs ? aAt[b + 1] : nSize;
        void* pBlob = vqMalloc(pSys, nEnd - aAt[b]);
        if (pBlob == nullptr) {
            vqLog(pSys, "%s", "GrmGrmGrammarLoadZETONumbRes: pLex is out of memory!\n");
            vqFree(pSys, pData);
            return vqErr_OutOfMemory;
        }
        vqMemCopy(pBlob, p + aAt[b], nEnd - aAt[b]);
        rc = appendLexicon(pThis, pLex, pBlob, nEnd - aAt[b], "GrmGrmGrammarLoadZETONumbRes");
        if (rc != vqErr_Success) {
            vqFree(pSys, pData);
            return rc;
        }
    }
    u8* pNumb = static_cast<u8*>(vqMalloc(pSys, nGrmBytes));
    if (pNumb == nullptr) {
        vqLog(pSys, "%s", "GrmGrmGrammarLoadZETONumbRes: *ppZETONumbGrm is out of memory!\n");
        vqFree(pSys, pData);
        return vqErr_OutOfMemory;
    }
    vqMemCopy(pNumb, p, nGrmBytes);
    for (u32 b = 0; b < nBlobs; ++b) vqWrU32Host(pSys, pNumb + kGrmHeaderBytes + 4 * M + kGrmNodeBytes * b + kGrmNodeSyntaxAt, 0);
    vqFree(pSys, pData);
    *ppNumb = pNumb;
    *pnNodes = M;
    return vqErr_Success;
}

// Splices the number grammar pNumb of M nodes in place of every "ZetoNumb"
// node of the network of N0 nodes (written with its final node at N0 - 1)
// in pGrm, which has room for N nodes.
static void spliceNumb(GrmGrm* pThis, u8* pGrm, u32 N, u32 N0, const u8* pNumb, u32 M)
{
    const UserSystemState* pSys = sysOf(pThis);
    const u8* pNumbNodes = pNumb + kGrmHeaderBytes + 4 * M;
    const u32 nOldFinal = N0 - 1, nNewFinal = N - 1;
    u32 C = N0;
    for (u32 i = 1; i + 1 < N0; ++i) {
        u8* pNode = nodeAt(pGrm, N, i);
        const u32 nNext = pNode[kGrmNodeNextAt] == nOldFinal ? nNewFinal : pNode[kGrmNodeNextAt];
        const u32 nAlt = pNode[kGrmNodeAltAt] == nOldFinal ? nNewFinal : pNode[kGrmNodeAltAt];
        if (!nodeNameIs(pNode, "ZetoNumb")) {
            pNode[kGrmNodeNextAt] = static_cast<u8>(nNext);
            pNode[kGrmNodeAltAt] = static_cast<u8>(nAlt);
            continue;
        }
        const u32 nSid = pNode[kGrmNodeEndAt] != 0 ? vqRdU32Host(pSys, pNode + kGrmNodeSyntaxAt) : 0;
        auto mapLink = [&](u32 j) -> u32 {
            if (j == 0) return 0;
            if (j == M - 1) return nNext;
            return j + C - 3;
        };
        // A number grammar spliced just before this one (two number slots in
        // a row) may have marked this node as the one its nodes join at; the
        // inner node 1 written in its place keeps that mark.
        const u8 nJoin = pNode[kGrmNodeJoinAt];
        u32 nToNext = 0;
        for (u32 j = 1; j + 1 < M; ++j) {
            const u8* q = pNumbNodes + kGrmNodeBytes * j;
            const u32 nAt = j == 1 ? i : j + C - 3;
            u8* pOut = nodeAt(pGrm, N, nAt);
            vqMemZero(pOut, kGrmNodeBytes);
            pOut[kGrmNodeIndexAt] = static_cast<u8>(nAt);
            if (j == 1) pOut[kGrmNodeJoinAt] = nJoin;
            pOut[kGrmNodeNextAt] = static_cast<u8>(mapLink(q[kGrmNodeNextAt]));
            pOut[kGrmNodeAltAt] = static_cast<u8>(mapLink(q[kGrmNodeAltAt]));
            pOut[kGrmNodeKindAt] = GrmNode_Number;
            pOut[kGrmNodeEndAt] = q[kGrmNodeEndAt];
            if (q[kGrmNodeEndAt] != 0) vqWrU32Host(pSys, pOut + kGrmNodeSyntaxAt, nSid);
            vqWrU32Host(pSys, pOut + kGrmNodeLexAt, vqRdU32Host(pSys, q + kGrmNodeLexAt));
            if (q[kGrmNodeNextAt] == M - 1) ++nToNext;
        }
        // The replaced node's own alternative goes behind the last one of
        // the spliced chain that starts in its place.
        u32 a = i;
        for (u32 nSteps = 0; nodeAt(pGrm, N, a)[kGrmNodeAltAt] != 0 && nSteps < N; ++nSteps)
            a = nodeAt(pGrm, N, a)[kGrmNodeAltAt];
        nodeAt(pGrm, N, a)[kGrmNodeAltAt] = static_cast<u8>(nAlt);
        if (nToNext > 1) nodeAt(pGrm, N, nNext)[kGrmNodeJoinAt] = 1;
        C += M - 3;
    }
    u8* pFinal = nodeAt(pGrm, N, nNewFinal);
    const u8 nJoin = pFinal[kGrmNodeJoinAt];
    vqMemZero(pFinal, kGrmNodeBytes);
    pFinal[kGrmNodeIndexAt] = static_cast<u8>(nNewFinal);
    pFinal[kGrmNodeJoinAt] = nJoin | 1;
    vqWrU32Host(pSys, pFinal + kGrmNodeLexAt, kZetoSilCrc);
}

u32 GrmGrmInit(GrmGrm* pThis, EsrObj* pEsrObj, const u16* szName, u32 nSentences, u32 nModelType)
{
    if (pThis == nullptr || pEsrObj == nullptr) return vqErr_InvCall;
    vqMemZero(pThis, sizeof(*pThis));
    pThis->pEsrObj = pEsrObj;
    pThis->nModelType = nModelType;
    for (u32 i = 0; szName != nullptr && i + 1 < kGrmNodeNameUnits && szName[i] != 0; ++i) pThis->szName[i] = szName[i];
    const u32 nCapacity = nSentences == 0 ? 1 : nSentences;
    pThis->pSyntax = static_cast<GrmSyntax*>(vqMalloc(EsrSys(pEsrObj), nCapacity * static_cast<u32>(sizeof(GrmSyntax))));
    if (pThis->pSyntax == nullptr) {
        vqLog(EsrSys(pEsrObj), "GrmGrmInit: pThis->pLSBuffer out of memory!\n");
        return vqErr_OutOfMemory;
    }
    pThis->nSyntaxCapacity = nCapacity;
    return vqErr_Success;
}

u32 GrmGrmAddOneLS(GrmGrm* pThis, const u32* pCrc, u32 nSlots, const u16 (*pNames)[kGrmSlotNameUnits], u32 nSyntaxId)
{
    if (pThis == nullptr || pThis->pSyntax == nullptr) return vqErr_InvCall;
    if (pCrc == nullptr) {
        vqLog(sysOf(pThis), "GrmGrmAddOneLS: pLex is vqNull!\n");
        return vqErr_InvArg;
    }
    if (nSlots == 0 || nSlots > kGrmMaxSlots) {
        vqLog(sysOf(pThis), "GrmGrmAddSyntaxs: Number of slots more than %d!\r\n", static_cast<int>(kGrmMaxSlots));
        return vqErr_Failed;
    }
    if (pThis->nSyntaxNum == pThis->nSyntaxCapacity) {
        vqLog(sysOf(pThis), "GrmGrmAddOneLS: pThis->pLSBuffer out of memory!\n");
        return vqErr_OutOfMemory;
    }
    GrmSyntax& s = pThis->pSyntax[pThis->nSyntaxNum++];
    vqMemZero(&s, sizeof(s));
    s.nSyntaxId = nSyntaxId;
    s.nSlots = nSlots;
    for (u32 d = 0; d < nSlots; ++d) {
        s.aCrc[d] = pCrc[d];
        if (pNames != nullptr) vqMemCopy(s.aName[d], pNames[d], sizeof(s.aName[d]));
    }
    return vqErr_Success;
}

// Sorts the sentences and refuses two with one slot sequence. A record is
// some 700 bytes, so the sort orders small keys instead, the first slot's
// checksum and the record's index (most comparisons end at the checksum
// without reading the records; sentences of one sequence stay in the order
// added, so the refusal names the first two added), and then moves each
// record once, along the permutation's cycles.
static u32 sortSentences(GrmGrm* pThis)
{
    struct Key {
        u32 nCrc, nIndex;
    };
    GrmSyntax* r = pThis->pSyntax;
    const u32 n = pThis->nSyntaxNum;
    if (n == 0) return vqErr_Failed;
    UserSystemState* pSys = sysOf(pThis);
    Key* pKeys = static_cast<Key*>(vqMalloc(pSys, n * static_cast<u32>(sizeof(Key))));
    if (pKeys == nullptr) {
        vqLog(pSys, "GrmGrmGrammarBuild: out of memory sorting %u sentences!\n", n);
        return vqErr_OutOfMemory;
    }
    for (u32 k = 0; k < n; ++k) pKeys[k] = {r[k].aCrc[0], k};
    std::sort(pKeys, pKeys + n, [r](const Key& a, const Key& b) {
        if (a.nCrc != b.nCrc) return a.nCrc > b.nCrc;
        const int c = compareSequences(r[a.nIndex], r[b.nIndex]);
        return c != 0 ? c < 0 : a.nIndex < b.nIndex;
    });
    // Position k takes record pKeys[k].nIndex; a position done is marked
    // by its own index.
    for (u32 k = 0; k < n; ++k) {
        if (pKeys[k].nIndex == k) continue;
        const GrmSyntax held = r[k];
        u32 j = k;
        while (pKeys[j].nIndex != k) {
            const u32 src = pKeys[j].nIndex;
            r[j] = r[src];
            pKeys[j].nIndex = j;
            j = src;
        }
        r[j] = held;
        pKeys[j].nIndex = j;
    }
    vqFree(pSys, pKeys);
    for (u32 k = 0; k + 1 < n; ++k)
        if (compareSequences(r[k], r[k + 1]) == 0) {
            // They would end at one node, which keeps one ID only.
            vqLog(pSys, "GrmGrmGrammarBuild: sentences %u and %u have the same slots!\n", r[k].nSyntaxId,
                  r[k + 1].nSyntaxId);
            return vqErr_Failed;
        }
    return vqErr_Success;
}

static void logTooManyNodes(GrmGrm* pThis)
{
    vqLog(sysOf(pThis), "GrmGrmGrammarBuild: Grammar node number is more than %d!\n", static_cast<int>(kGrmMaxNodes));
}

u32 GrmGrmCheckNetwork(GrmGrm* pThis)
{
    if (pThis == nullptr || pThis->pSyntax == nullptr) return vqErr_InvCall;
    const u32 rc = sortSentences(pThis);
    if (rc != vqErr_Success) return rc;
    if (walkNet(pThis, nullptr, 0, 0).nNodes > kGrmMaxNodes) {
        logTooManyNodes(pThis);
        return vqErr_Failed;
    }
    return vqErr_Success;
}

u32 GrmGrmGrammarBuild(GrmGrm* pThis, GrmLexTable* pLex)
{
    if (pThis == nullptr || pThis->pSyntax == nullptr) return vqErr_InvCall;
    if (pLex == nullptr) return vqErr_InvArg;
    UserSystemState* pSys = sysOf(pThis);
    u32 rc = sortSentences(pThis);
    if (rc != vqErr_Success) return rc;
    const WalkCounts counts = walkNet(pThis, nullptr, 0, 0);
    if (pThis->nModelType == 2 || pThis->nModelType == 3) {
        const char* szRefusal = counts.nNumb != 0 ? "GrmGrmGrammarBuild: Use PE or PC resoure, can't use ZetoNumb!\n"
                                : counts.nFM != 0 ? "GrmGrmGrammarBuild: Use PE or CN resoure, can't use ZetoFM!\n"
                                : counts.nAM != 0 ? "GrmGrmGrammarBuild: Use PE or CN resoure, can't use ZetoAM!\n"
                                                  : nullptr;
        if (szRefusal != nullptr) {
            vqLog(pSys, "%s", szRefusal);
            return vqErr_Failed;
        }
    }
    // Where each node's lexicon comes from: the scene's own lexicons (its
    // slots and the silence) are handed in, the built-in ones are appended
    // below. A node is matched by checksum only among the lexicons of its own
    // origin: a slot's checksum may equal a number lexicon's.
    LexRange aRange[GrmNode_Band + 1] = {};
    aRange[GrmNode_StartEnd] = aRange[GrmNode_Lexicon] = {0, pLex->nCount};
    u8* pNumb = nullptr;
    u32 M = 0;
    if (counts.nNumb != 0) {
        rc = loadNumbGrammar(pThis, pLex, &pNumb, &M);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmGrmGrammarBuild: GrmGrmGrammarLoadZETONumbRes is failed!\n");
            return rc;
        }
    }
    aRange[GrmNode_Number] = {aRange[GrmNode_Lexicon].nEnd, pLex->nCount};
    aRange[GrmNode_Band] = {pLex->nCount, pLex->nCount};
    for (u32 b = 0; b < 2; ++b) {
        const bool bFM = b == 0;
        if ((bFM ? counts.nFM : counts.nAM) == 0) continue;
        aRange[GrmNode_Band].nEnd = pLex->nCount + 1;
        rc = loadBandLexicon(pThis, pLex, bFM);
        if (rc != vqErr_Success) {
            vqLog(pSys, bFM ? "GrmGrmGrammarBuild: GrmGrmGrammarLoadZETOFMRes is failed!\n"
                            : "GrmGrmGrammarBuild: GrmGrmGrammarLoadZETOAMRes is failed!\n");
            vqFree(pSys, pNumb);
            return rc;
        }
    }
    const u64 N = counts.nNodes + static_cast<u64>(M >= 3 ? M - 3 : 0) * counts.nNumb;
    if (N > kGrmMaxNodes) {
        logTooManyNodes(pThis);
        vqFree(pSys, pNumb);
        return vqErr_Failed;
    }
    const u32 nNodes = static_cast<u32>(N);
    const u32 nNetBytes = kGrmHeaderBytes + (4 + kGrmNodeBytes) * nNodes;
    u8* pBuffer = static_cast<u8*>(vqMalloc(pSys, nNetBytes));
    if (pBuffer == nullptr) {
        vqLog(pSys, "GrmGrmGrammarBuild: pBuffer is out of memory!\n");
        vqFree(pSys, pNumb);
        return vqErr_OutOfMemory;
    }
    vqMemZero(pBuffer, nNetBytes);
    (void)walkNet(pThis, pBuffer, nNodes, counts.nNodes - 1);
    if (pNumb != nullptr) spliceNumb(pThis, pBuffer, nNodes, counts.nNodes, pNumb, M);
    vqFree(pSys, pNumb);
    for (u32 i = 0; i < nNodes; ++i) {
        u8* p = nodeAt(pBuffer, nNodes, i);
        const bool bFM = nodeNameIs(p, "ZetoFM"), bAM = nodeNameIs(p, "ZetoAM");
        if (!bFM && !bAM) continue;
        vqMemZero(p + kGrmNodeNameAt, 2 * kGrmNodeNameUnits);
        p[kGrmNodeKindAt] = GrmNode_Band;
        vqWrU32Host(pSys, p + kGrmNodeLexAt, bFM ? kZetoFMCrc : kZetoAMCrc);
    }

    // Place each needed lexicon once, in the order the nodes first need it.
    u32 aPlacedLex[kGrmMaxNodes], aPlacedAt[kGrmMaxNodes];
    u32 nPlaced = 0;
    u64 nTotal = nNetBytes;
    u32 aNodeLex[kGrmMaxNodes];
    for (u32 i = 0; i < nNodes; ++i) {
        aNodeLex[i] = kGrmMaxNodes;
        const u8* p = nodeAt(pBuffer, nNodes, i);
        const bool bNeeds = i == 0 || i + 1 == nNodes || (p[kGrmNodeNameAt] == 0 && p[kGrmNodeNameAt + 1] == 0);
        if (!bNeeds) continue;
        const u32 nCrc = vqRdU32Host(pSys, p + kGrmNodeLexAt);
        const LexRange range = p[kGrmNodeKindAt] <= GrmNode_Band ? aRange[p[kGrmNodeKindAt]] : LexRange{};
        u32 nLexIndex = range.nEnd;
        for (u32 l = range.nFirst; l < range.nEnd; ++l)
            if (pLex->pSize[l] >= kLexHeaderBytes &&
                vqRdU32Host(pSys, static_cast<const u8*>(pLex->ppLexicon[l]) + kLexCrcAt) == nCrc) {
                nLexIndex = l;
                break;
            }
        if (nLexIndex == range.nEnd) {
            // The search would read a lexicon at whatever offset the checksum makes.
            vqLog(pSys, "GrmGrmGrammarBuild: node %u needs a lexicon of checksum 0x%X, which is missing!\n", i, nCrc);
            vqFree(pSys, pBuffer);
            return vqErr_Failed;
        }
        u32 k = 0;
        while (k < nPlaced && aPlacedLex[k] != nLexIndex) ++k;
        if (k == nPlaced) {
            aPlacedLex[nPlaced] = nLexIndex;
            aPlacedAt[nPlaced++] = static_cast<u32>(nTotal);
            nTotal += pLex->pSize[nLexIndex];
        }
        aNodeLex[i] = k;
    }
    if (nTotal > kMemMaxRequest) {
        vqFree(pSys, pBuffer);
        return vqErr_OutOfMemory;
    }
    u8* pBuffer2 = static_cast<u8*>(vqMalloc(pSys, static_cast<u32>(nTotal)));
    if (pBuffer2 == nullptr) {
        vqLog(pSys, "GrmGrmGrammarBuild: pBuffer2 is out of memory!\n");
        vqFree(pSys, pBuffer);
        return vqErr_OutOfMemory;
    }
    vqMemCopy(pBuffer2, pBuffer, nNetBytes);
    vqFree(pSys, pBuffer);
    for (u32 k = 0; k < nPlaced; ++k)
        vqMemCopy(pBuffer2 + aPlacedAt[k], pLex->ppLexicon[aPlacedLex[k]], pLex->pSize[aPlacedLex[k]]);
    for (u32 i = 0; i < nNodes; ++i)
        if (aNodeLex[i] != kGrmMaxNodes) vqWrU32Host(pSys, nodeAt(pBuffer2, nNodes, i) + kGrmNodeLexAt, aPlacedAt[aNodeLex[i]]);
    vqWrU32Host(pSys, pBuffer2 + kGrmKindAt, kGrmKindGrammar);
    vqWrU32Host(pSys, pBuffer2 + kGrmNodeArrayAt, kGrmHeaderBytes + 4 * nNodes);
    vqWrU32Host(pSys, pBuffer2 + kGrmNodeCountAt, nNodes);
    vqWrU32Host(pSys, pBuffer2 + kGrmRateAt, EsrSampleRateTag);
    vqWrU32Host(pSys, pBuffer2 + kGrmModelTypeAt, pThis->nModelType);
    vqWrU32Host(pSys, pBuffer2 + kGrmModelStampAt, pThis->pEsrObj->nModelStamp);

    u32 nNameUnits = 0;
    while (nNameUnits < kGrmNodeNameUnits && pThis->szName[nNameUnits] != 0) ++nNameUnits;
    vqLogData(pSys, pThis->szName, 2 * nNameUnits, 1200, vqLogKind_Platform);
    const u32 bSaved = vqSaveData(pSys, pThis->szName, vqDataType_Built, pBuffer2, static_cast<u32>(nTotal));
    vqFree(pSys, pBuffer2);
    if (bSaved == 0) {
        vqLog(pSys, "Error:build grammar failed, because SaveData failed!!!!\r\n");
        return vqErr_CanNotSaveFile;
    }
    vqLog(pSys, "Build grammar success!!!!\r\n");
    return vqErr_Success;
}

u32 GrmGrmUninit(GrmGrm* pThis)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (pThis->pEsrObj != nullptr) vqFree(sysOf(pThis), pThis->pSyntax);
    vqMemZero(pThis, sizeof(*pThis));
    return vqErr_Success;
}
