// The end of an utterance: the best final token's exit record traced back
// into an n-best list of EsrResult records, laid out in the token pool's
// memory (the tokens are no longer needed once the result is taken).

#include "vqesrkernel/esrsearch.h"

#include "common/vqbyteorder.h"
#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmgrm.h"
#include "vqesrkernel/grmlex.h"
#include "vqesrkernel/grmlexicon.h"

namespace {

constexpr u32 kMaxWords = 64;  // words of one hypothesis that the result keeps

struct Word {
    u8 nGrm;
    u32 nLexNode;
};

// The area the results are written into, with a bump pointer.
struct Area {
    u8* p;
    u32 nUsed;
    u32 nSize;
    void* Take(u32 n)
    {
        n = (n + 7) & ~7u;
        if (n > nSize - nUsed) return nullptr;
        void* q = p + nUsed;
        nUsed += n;
        return q;
    }
};

// The word-text records of named lexicons, loaded once per call.
struct Records {
    UserSystemState* pSys;
    void** ppData;
    u32* pSize;
    u32 n;
};

// Where the word list of node w of lexicon lex lies: its bytes (pBase,
// nBytes) and offset. 0, or the record's load error, or 10 when it is damaged.
u32 wordList(Records& recs, const GrmGrammar* pGrm, u32 nLex, const EsrLexNode& w, const u8** ppBase, u32* pnBytes)
{
    const EsrLexRt& lex = pGrm->pLex[nLex];
    if (lex.bNamed == 0) {
        *ppBase = lex.pLex;
        *pnBytes = lex.nBytes;
        return vqErr_Success;
    }
    if (recs.ppData[nLex] == nullptr) {
        u16 szName[kLexNameUnits + 5];
        u32 k = 0;
        for (; k < kLexNameUnits && lex.szName[k] != 0; ++k) szName[k] = lex.szName[k];
        const char* szExt = ".rsl";
        for (u32 e = 0; e < 5; ++e) szName[k + e] = static_cast<u8>(szExt[e]);
        u32 nSize = 0;
        void* pData = nullptr;
        const u32 rc = vqLoadData(recs.pSys, szName, vqDataType_Built, &nSize, &pData);
        if (rc != vqErr_Success) return rc;
        recs.ppData[nLex] = pData;
        recs.pSize[nLex] = nSize;
        const u8* p = static_cast<const u8*>(pData);
        if (nSize < kLexRecListsAt || vqRdU32Host(recs.pSys, p + kLexRecRateAt) != EsrSampleRateTag)
            return vqErr_InvGrmr;
    }
    *ppBase = static_cast<const u8*>(recs.ppData[nLex]);
    *pnBytes = recs.pSize[nLex];
    (void)w;
    return vqErr_Success;
}

u32 rdText(const UserSystemState* pSys, const u8* p)
{
    return pSys->bLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
}

// Copies word k's text of the list at nAt into pOut (at most nMax units,
// zero-ended): its unit count, or -1 when the list leaves its bytes.
i32 copyText(const UserSystemState* pSys, const u8* pBase, u32 nBytes, u32 nAt, u32 nWords, u32 k, u16* pOut, u32 nMax,
             u32* pnId)
{
    if (static_cast<u64>(nAt) + 4ull * nWords > nBytes) return -1;
    *pnId = vqRdU32Host(pSys, pBase + nAt + 4 * k);
    u64 at = static_cast<u64>(nAt) + 4ull * nWords;
    for (u32 w = 0; w < k; ++w) {
        while (at + 2 <= nBytes && rdText(pSys, pBase + at) != 0) at += 2;
        if (at + 2 > nBytes) return -1;
        at += 2;
    }
    u32 n = 0;
    while (true) {
        if (at + 2 > nBytes) return -1;
        const u16 c = static_cast<u16>(rdText(pSys, pBase + at));
        if (c == 0) break;
        if (n < nMax) pOut[n++] = c;
        at += 2;
    }
    pOut[n] = 0;
    return static_cast<i32>(n);
}

// Words are listed last first. The number-grammar run that ends with word k
// (the latest) reaches back over earlier number words up to one that sits
// on a syntax end: there the number before it ended. The index just past
// the run's earliest word.
u32 numberRunEnd(const EsrSearch* s, const Word* pWords, u32 nWords, u32 k)
{
    u32 nEnd = k + 1;
    while (nEnd < nWords && s->pGrmNodes[pWords[nEnd].nGrm].nKind == GrmNode_Number &&
           s->pGrmNodes[pWords[nEnd].nGrm].bEnd == 0)
        ++nEnd;
    return nEnd;
}

void sumBytes(const u8* p, u32 n, u32* pSum, u32* pCount) { CalcCheckSum(p, n, pSum, pCount); }

void sumU32(u32 v, u32* pSum, u32* pCount)
{
    u8 b[4];
    vqWrU32Le(b, v);
    sumBytes(b, 4, pSum, pCount);
}

void sumText(const u16* t, u32* pSum, u32* pCount)
{
    for (; *t != 0; ++t) {
        u8 b[2];
        vqWrU16Le(b, *t);
        sumBytes(b, 2, pSum, pCount);
    }
}

void logResults(UserSystemState* pSys, const EsrResult* pRes, u32 n)
{
    if (pSys->bLogOn == 0) return;
    vqLog(pSys, "\nResult:");
    for (u32 r = 0; r < n; ++r) {
        vqLog(pSys, "nBest=%d, iSyntaxID=%d, nConfidence=%d, SlotNum=%d", static_cast<int>(r),
              static_cast<int>(pRes[r].iSyntaxID), static_cast<int>(pRes[r].nConfidence),
              static_cast<int>(pRes[r].SlotNum));
        for (u32 s = 0; s < pRes[r].SlotNum; ++s) {
            const EsrResultSlot& slot = pRes[r].pSlots[s];
            vqLog(pSys, "nSlot=%d: nItemNum=%d", static_cast<int>(s), static_cast<int>(slot.nItemNum));
            for (u32 i = 0; i < slot.nItemNum; ++i) {
                char szText[64];
                vqNarrowName(slot.pItems[i].Text, szText, sizeof(szText));
                vqLog(pSys, "nItem%d: nID=%d, Text=%s\n", static_cast<int>(i), static_cast<int>(slot.pItems[i].nID),
                      szText);
            }
        }
    }
}

} // namespace

u32 EsrSearchConfidence(const i32* T, i32 a)
{
    const i64 x = a;
    auto part = [&](i64 base, i64 span, i64 hi, i64 lo) {
        return static_cast<u32>(base + (hi == lo ? 0 : span * (x - lo) / (hi - lo)));
    };
    if (x >= T[0]) return 100;
    if (x >= T[1]) return part(80, 20, T[0], T[1]);
    if (x >= T[2]) return part(70, 10, T[1], T[2]);
    if (x >= T[3]) return part(30, 40, T[2], T[3]);
    if (x >= T[4]) return part(10, 20, T[3], T[4]);
    return 0;
}

u32 EsrSearchGetResult(EsrSearch* s, u32* pnCount, EsrResult** ppResult)
{
    if (pnCount == nullptr || ppResult == nullptr) return vqErr_InvArg;
    *pnCount = 0;
    *ppResult = nullptr;
    if (s == nullptr || s->pGrm == nullptr) return vqErr_InvCall;
    s->bResultTaken = 1;
    UserSystemState* pSys = EsrSys(s->pObj);
    const u32 nLast = s->nGrmNodes - 1;
    const EsrToken* pFinal = nullptr;
    for (const EsrToken* t = s->pActive; t != nullptr && pFinal == nullptr; t = t->pNext)
        if (t->nGrmNode == nLast && (t->nPos >> 4) == 0) pFinal = t;
    if (pFinal == nullptr || pFinal->nHistory == 0) return vqErr_Success;
    const EsrExitRecord R = s->pRecords[pFinal->nHistory];
    // The leading silence: the path node at the end of hypothesis 0's chain.
    u16 p = R.aPath[0];
    u32 nSteps = 0;
    while (p != 0 && s->pPath[p].nLink != 0 && nSteps++ < kEsrPathNodes) p = s->pPath[p].nLink;
    if (p == 0) return vqErr_Success;
    const EsrPathNode start = s->pPath[p];
    const i32 nFrames = static_cast<u16>(R.nFrame - start.nFrame);
    if (nFrames <= 0) return vqErr_Success;
    i32 aAvg[kEsrExitListLen] = {};
    for (u32 j = 0; j < R.nHyp; ++j) aAvg[j] = static_cast<i32>((static_cast<i64>(R.aScore[j]) - start.nScore) / nFrames);
    if (aAvg[0] < s->nRejectThresh) return vqErr_Success;

    // Collect every hypothesis' words before the token pool is overwritten.
    Word aWords[kEsrExitListLen][kMaxWords];
    u32 aCount[kEsrExitListLen] = {};
    for (u32 j = 0; j < R.nHyp; ++j) {
        Word w{R.aGrmNode[j], R.aLexNode[j]};
        u16 q = R.aPath[j];
        for (u32 k = 0; k < kMaxWords; ++k) {
            if (w.nGrm != 0 && s->pGrmNodes[w.nGrm].nKind != GrmNode_StartEnd) aWords[j][aCount[j]++] = w;
            if (q == 0) break;
            w = Word{s->pPath[q].nGrmNode, s->pPath[q].nLexNode};
            q = s->pPath[q].nLink;
        }
    }
    Records recs{pSys, nullptr, nullptr, s->pGrm->nLex};
    recs.ppData = static_cast<void**>(vqMalloc(pSys, recs.n * static_cast<u32>(sizeof(void*))));
    recs.pSize = static_cast<u32*>(vqMalloc(pSys, recs.n * 4));
    if (recs.ppData == nullptr || recs.pSize == nullptr) {
        vqFree(pSys, recs.ppData);
        vqFree(pSys, recs.pSize);
        return vqErr_OutOfMemory;
    }
    vqMemZero(recs.ppData, recs.n * static_cast<u32>(sizeof(void*)));
    Area area{reinterpret_cast<u8*>(s->pTokenPool), 0, s->nTokenPool * static_cast<u32>(sizeof(EsrToken))};
    s->pActive = nullptr;  // the tokens' memory becomes the result's
    EsrResult* pRes = static_cast<EsrResult*>(area.Take(R.nHyp * static_cast<u32>(sizeof(EsrResult))));
    u32 aSums[kEsrExitListLen];
    u32 nKept = 0;
    u32 rc = vqErr_Success;
    for (u32 j = 0; j < R.nHyp && rc == vqErr_Success && pRes != nullptr; ++j) {
        const u32 nMark = area.nUsed;
        // Slots: a word of a lexicon node each; a run of number-grammar words one.
        u32 nSlots = 0;
        for (u32 k = 0; k < aCount[j]; ++k) {
            ++nSlots;
            if (s->pGrmNodes[aWords[j][k].nGrm].nKind == GrmNode_Number) k = numberRunEnd(s, aWords[j], aCount[j], k) - 1;
        }
        EsrResultSlot* pSlots = static_cast<EsrResultSlot*>(area.Take(nSlots * static_cast<u32>(sizeof(EsrResultSlot))));
        bool bFull = nSlots != 0 && pSlots == nullptr;
        u32 nSum = 0, nCount = 0;
        const u8 nFinalGrm = R.aGrmNode[j];
        sumBytes(&nFinalGrm, 1, &nSum, &nCount);
        // Words are listed last first; slot 0 is the first word.
        u32 nSlot = nSlots;
        for (u32 k = 0; k < aCount[j] && !bFull && rc == vqErr_Success;) {
            const Word w = aWords[j][k];
            const EsrGrmNode& gn = s->pGrmNodes[w.nGrm];
            EsrResultSlot& slot = pSlots[--nSlot];
            slot.nKind = gn.nKind;
            slot.nReserved = 0;
            if (gn.nKind == GrmNode_Number) {
                // The run's words, joined first to last, at most 20 characters.
                const u32 nEnd = numberRunEnd(s, aWords[j], aCount[j], k);
                EsrResultItem* pItem = static_cast<EsrResultItem*>(area.Take(sizeof(EsrResultItem)));
                u16* pText = static_cast<u16*>(area.Take(2 * (kEsrMaxNumberChars + 1)));
                if (pItem == nullptr || pText == nullptr) {
                    bFull = true;
                    break;
                }
                u32 nLen = 0;
                for (u32 m = nEnd; m-- > k && rc == vqErr_Success;) {
                    const Word& x = aWords[j][m];
                    const u32 nLex = s->pGrmNodes[x.nGrm].nLex;
                    const EsrLexNode& node = s->pGrm->pLex[nLex].pNodes[x.nLexNode];
                    const u8* pBase = nullptr;
                    u32 nBytes = 0;
                    rc = wordList(recs, s->pGrm, nLex, node, &pBase, &nBytes);
                    if (rc != vqErr_Success) break;
                    u16 aOne[kGrmLexMaxTextUnits + 1];
                    u32 nId = 0;
                    const i32 n = copyText(pSys, pBase, nBytes, node.nLink, node.nWords, 0, aOne, kGrmLexMaxTextUnits, &nId);
                    if (n < 0) {
                        rc = vqErr_InvGrmr;
                        break;
                    }
                    for (i32 c = 0; c < n && nLen < kEsrMaxNumberChars; ++c) pText[nLen++] = aOne[c];
                }
                pText[nLen] = 0;
                *pItem = EsrResultItem{0, pText};
                slot.nItemNum = 1;
                slot.pItems = pItem;
                sumU32(0, &nSum, &nCount);
                sumText(pText, &nSum, &nCount);
                k = nEnd;
                continue;
            }
            // Every word that ends at this node (homophones) is an item.
            const EsrLexNode& node = s->pGrm->pLex[gn.nLex].pNodes[w.nLexNode];
            const u8* pBase = nullptr;
            u32 nBytes = 0;
            rc = wordList(recs, s->pGrm, gn.nLex, node, &pBase, &nBytes);
            if (rc != vqErr_Success) break;
            EsrResultItem* pItems = static_cast<EsrResultItem*>(area.Take(node.nWords * static_cast<u32>(sizeof(EsrResultItem))));
            if (pItems == nullptr) {
                bFull = true;
                break;
            }
            for (u32 m = 0; m < node.nWords; ++m) {
                u16 aText[kGrmLexMaxTextUnits + 1];
                u32 nId = 0;
                const i32 n = copyText(pSys, pBase, nBytes, node.nLink, node.nWords, m, aText, kGrmLexMaxTextUnits, &nId);
                if (n < 0) {
                    rc = vqErr_InvGrmr;
                    break;
                }
                u16* pText = static_cast<u16*>(area.Take(2 * static_cast<u32>(n + 1)));
                if (pText == nullptr) {
                    bFull = true;
                    break;
                }
                vqMemCopy(pText, aText, 2 * static_cast<u32>(n + 1));
                pItems[m] = EsrResultItem{nId, pText};
                sumU32(nId, &nSum, &nCount);
                sumText(pText, &nSum, &nCount);
            }
            slot.nItemNum = node.nWords;
            slot.pItems = pItems;
            ++k;
        }
        if (rc != vqErr_Success) break;
        bool bDuplicate = false;
        for (u32 r = 0; r < nKept; ++r) bDuplicate = bDuplicate || aSums[r] == nSum;
        if (bFull || bDuplicate) {
            area.nUsed = nMark;
            if (bFull) break;  // the area is full: the list ends here
            continue;
        }
        aSums[nKept] = nSum;
        pRes[nKept] = EsrResult{s->pGrmNodes[R.aGrmNode[j]].nSyntaxId, EsrSearchConfidence(s->aT, aAvg[j]), nSlots, pSlots};
        ++nKept;
    }
    for (u32 k = 0; k < recs.n; ++k) vqFree(pSys, recs.ppData[k]);
    vqFree(pSys, recs.ppData);
    vqFree(pSys, recs.pSize);
    if (rc != vqErr_Success) return rc;
    *pnCount = nKept;
    *ppResult = nKept != 0 ? pRes : nullptr;
    logResults(pSys, pRes, nKept);
    return vqErr_Success;
}
