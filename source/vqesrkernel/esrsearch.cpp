// The recogniser's search: its set-up from the model files, the start of an
// utterance, token passing and pruning per frame, and the n-best result.

#include "vqesrkernel/esrsearch.h"

#include "common/vqbyteorder.h"
#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmgrm.h"
#include "vqesrkernel/grmlexicon.h"

namespace {

// A damaged model: one place to break on.
u32 badModel() { return vqErr_InvResource; }

UserSystemState* sysOf(EsrSearch* s) { return EsrSys(s->pObj); }

// Reads values of the model payload in the file's byte order.
struct ModelReader {
    // Start of the payload. Offsets stored in the model count from here.
    const u8* p;
    u32 n;
    bool bLittle;
    u32 U32(u32 at) const { return bLittle ? vqRdU32Le(p + at) : vqRdU32Be(p + at); }
    u16 U16(u32 at) const { return bLittle ? vqRdU16Le(p + at) : vqRdU16Be(p + at); }
    // Whether nCount bytes lie at the offset stored at nAt.
    bool Fits(u32 nAt, u64 nCount, u32* pnOffset) const
    {
        *pnOffset = U32(nAt);
        // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap
        // round and pass as a small one.
        return static_cast<u64>(*pnOffset) + nCount <= n;
    }
};

// Checks the header, then unpacks the states, Gaussians, codebook and fallback table into the
// search. An early return leaves the blocks allocated so far in place; EsrSearchInit frees them
// through freeAll.
u32 decodeModel(EsrSearch* s)
{
    EsrObj* pObj = s->pObj;
    UserSystemState* pSys = EsrSys(pObj);
    UserFile* pFile = pObj->pModelFile;
    // The size is compared with the header length first, because the header reads below make no
    // bounds check of their own.
    if (pFile == nullptr || pFile->pData == nullptr || pFile->nSize < kMdlHeaderBytes) {
        vqLog(pSys, "EsrSearchInit:vqModel.vrf is not suited!\r\n");
        return badModel();
    }
    // A byte-order mark of 0xFF means the file has the host's order, and any other value the
    // opposite one. On a little-endian host, 0xFF therefore reads as little-endian; on a
    // big-endian host, it reads as big-endian.
    const ModelReader r{pFile->pData, pFile->nSize, (pFile->nByteOrder == 0xFF) == (pSys->bLittleEndian != 0)};
    if (r.U32(kMdlRateAt) != EsrSampleRateTag) {
        vqLog(pSys, "EsrSearchInit:vqModel.vrf is not suited!\r\n");
        return badModel();
    }
    if (r.U32(kMdlTypeAt) != pObj->nModelType) {
        vqLog(pSys, "EsrSearchInit:vqModel.vrf is not suited with other model\r\n");
        return badModel();
    }
    if (r.U32(kMdlCodebookAt) != kEsrCodebookSize) return badModel();
    for (u32 i = 0; i < 5; ++i) s->aT[i] = static_cast<i32>(r.U32(kMdlThreshAt + 4 * i));
    const u32 nHighest = r.U32(kMdlHighestAt);
    // The file stores the highest state number, so the count is one more. The upper limit keeps
    // state numbers within the u16 fields that carry them in tokens.
    if (nHighest == 0 || nHighest > 0xFFFF) return badModel();
    s->nStates = nHighest + 1;
    s->nBackground = r.U16(kMdlBackgroundAt);
    s->nMaxActive = r.U16(kMdlMaxActiveAt);
    s->nTokenPool = r.U16(kMdlTokenPoolAt);
    s->nGroupPool = r.U16(kMdlGroupPoolAt);
    // Half as many exit records as tokens. The minimum of 4 tokens gives 2 records, and since
    // index 0 means "none", that leaves one usable record.
    s->nRecordPool = static_cast<u16>(s->nTokenPool / 2);
    if (s->nBackground == 0 || s->nBackground >= s->nStates || s->nMaxActive == 0 || s->nTokenPool < 4 ||
        s->nGroupPool == 0)
        return badModel();
    u32 nStatesAt = 0, nGaussAt = 0, nAt = 0;
    if (!r.Fits(kMdlStatesAt, static_cast<u64>(s->nStates) * kMdlStateBytes, &nStatesAt)) return badModel();
    // Counts the whole Gaussians that fit between the table's offset and the payload's end, or 0
    // when the offset lies beyond it. The state loop checks its ranges against this number.
    const u32 nGaussRoom = r.U32(kMdlGaussAt) <= r.n ? (r.n - r.U32(kMdlGaussAt)) / kMdlGaussBytes : 0;
    nGaussAt = r.U32(kMdlGaussAt);
    // States, each with at least one Gaussian inside the table.
    s->pStates = static_cast<EsrStateDef*>(vqMalloc(pSys, s->nStates * static_cast<u32>(sizeof(EsrStateDef))));
    if (s->pStates == nullptr) return vqErr_OutOfMemory;
    u32 nGauss = 0;
    for (u32 i = 0; i < s->nStates; ++i) {
        const u32 at = nStatesAt + kMdlStateBytes * i;
        EsrStateDef& d = s->pStates[i];
        d = EsrStateDef{r.U16(at), r.U16(at + 2), r.U16(at + 4), r.U16(at + 6)};
        if (d.nGauss == 0 || static_cast<u32>(d.nFirst) + d.nGauss > nGaussRoom) return badModel();
        // The number of Gaussians is not read from the file but taken from the furthest range
        // used: a state with nFirst 10 and nGauss 4 requires at least 14.
        if (d.nFirst + d.nGauss > nGauss) nGauss = d.nFirst + d.nGauss;
    }
    s->pGauss = static_cast<EsrGauss*>(vqMalloc(pSys, nGauss * static_cast<u32>(sizeof(EsrGauss))));
    if (s->pGauss == nullptr) return vqErr_OutOfMemory;
    s->nGauss = nGauss;
    for (u32 k = 0; k < nGauss; ++k) {
        const u32 at = nGaussAt + kMdlGaussBytes * k;
        EsrGauss& g = s->pGauss[k];
        // Fields are decoded one at a time because the file's byte order may differ from the
        // host's; the index and mask bytes are copied as they are.
        g.nConst = static_cast<i32>(r.U32(at));
        for (u32 i = 0; i < kEsrFeatures; ++i) {
            g.aMean[i] = static_cast<i16>(r.U16(at + kGaussMeanAt + 2 * i));
            g.aIndex[i] = r.p[at + kGaussIndexAt + i];
        }
        g.nEntry = r.U16(at + kGaussEntryAt);
        g.nWeight = static_cast<i16>(r.U16(at + kGaussWeightAt));
        g.nOffset = r.U32(at + kGaussOffsetAt);
        vqMemCopy(g.aMask, r.p + at + kGaussMaskAt, sizeof(g.aMask));
        // The entry number selects a codebook row, so it must lie below the codebook size.
        if (g.nEntry >= kEsrCodebookSize) return badModel();
    }
    if (!r.Fits(kMdlPrecAt, kMdlPrecBytes, &nAt)) return badModel();
    for (u32 i = 0; i < 256; ++i) s->aPrecModel[i] = r.U16(nAt + 2 * i);
    if (!r.Fits(kMdlConstAt, 12, &nAt)) return badModel();
    for (u32 i = 0; i < 3; ++i) s->aConst[i] = r.U32(nAt + 4 * i);
    if (!r.Fits(kMdlWeightsAt, 2 * kEsrFeatures, &nAt)) return badModel();
    for (u32 i = 0; i < kEsrFeatures; ++i) s->aWeights[i] = r.U16(nAt + 2 * i);
    if (!r.Fits(kMdlCbMeansAt, 2 * kEsrFeatures * kEsrCodebookSize, &nAt)) return badModel();
    for (u32 c = 0; c < kEsrCodebookSize; ++c)
        for (u32 i = 0; i < kEsrFeatures; ++i) s->aCbMeans[c][i] = static_cast<i16>(r.U16(nAt + 2 * (kEsrFeatures * c + i)));
    if (!r.Fits(kMdlCbIndexAt, kEsrFeatures * kEsrCodebookSize, &nAt)) return badModel();
    vqMemCopy(s->aCbIndex, r.p + nAt, sizeof(s->aCbIndex));
    // The fallback table: one u16 per state, each 0 or a state of the model.
    s->pFallback = static_cast<u16*>(vqMalloc(pSys, s->nStates * 2));
    if (s->pFallback == nullptr) return vqErr_OutOfMemory;
    const u8* pTab = pObj->pMHTab;
    // This table comes from its own buffer, not from the model payload. It needs its own length
    // check, and its values are read in the host's byte order whatever the model's mark says.
    if (pTab == nullptr || pObj->nMHTabBytes < kMHTabSkipBytes + 2 * s->nStates) return badModel();
    for (u32 i = 0; i < s->nStates; ++i) {
        const u8* q = pTab + kMHTabSkipBytes + 2 * i;
        s->pFallback[i] = pSys->bLittleEndian != 0 ? vqRdU16Le(q) : vqRdU16Be(q);
        if (s->pFallback[i] >= s->nStates) return badModel();
    }
    return vqErr_Success;
}

// Returns the blocks that live as long as the search; pCbScore is absent because freeFrameBlocks
// returns it within each frame. The pointers are cleared so that a second call has no stale block
// to free and EsrSearchReset sees that there are no pools.
void freeAll(EsrSearch* s)
{
    UserSystemState* pSys = sysOf(s);
    void* aBlocks[] = {s->pStates,       s->pGauss,   s->pFallback,  s->pCombined,  s->pCombinedStamp,
                       s->pMixture,      s->pMixtureStamp, s->pGroupPool, s->pTokenPool, s->pRecords,
                       s->pPath};
    for (void* p : aBlocks) vqFree(pSys, p);
    s->pStates = nullptr;
    s->pGauss = nullptr;
    s->pFallback = nullptr;
    s->pCombined = s->pMixture = nullptr;
    s->pCombinedStamp = s->pMixtureStamp = nullptr;
    s->pGroupPool = nullptr;
    s->pTokenPool = nullptr;
    s->pRecords = nullptr;
    s->pPath = nullptr;
}

// ---- Pools.

EsrToken* newToken(EsrSearch* s)
{
    EsrToken* t = s->pFreeTokens;
    if (t == nullptr) return nullptr;
    // The free link must be read before the token is zeroed, as the zeroing wipes it.
    s->pFreeTokens = t->pNext;
    vqMemZero(t, sizeof(*t));
    // New tokens go in front of the active list. The frame step relies on this: a walk that began
    // at the old head never meets tokens created during the walk.
    t->pNext = s->pActive;
    s->pActive = t;
    ++s->nActive;
    return t;
}

// Takes a group from the pool and registers it in the node's ppHMM table, where later entries into
// the same lexical node find it. It starts with no tokens, so the caller must add one or give the
// group back.
EsrTokenGroup* newGroup(EsrSearch* s, u8 nGrmNode, u32 nLexNode)
{
    EsrTokenGroup* g = s->pFreeGroups;
    if (g == nullptr) return nullptr;
    s->pFreeGroups = g->pNextFree;
    vqMemZero(g, sizeof(*g));
    g->nGrmNode = nGrmNode;
    g->nLexNode = nLexNode;
    s->pGrmNodes[nGrmNode].ppHMM[nLexNode] = g;
    ++s->nGroupsUsed;
    return g;
}

// Takes a token out of its group (freeing an emptied group) and puts it on
// the free list. The caller has unlinked it from the active list.
void releaseToken(EsrSearch* s, EsrToken* t)
{
    EsrTokenGroup* g = t->pGroup;
    if (g != nullptr) {
        // The low four bits of nPos are the token's slot in the group.
        g->aSlot[t->nPos & 15] = nullptr;
        if (--g->nTokens == 0) {
            // The table entry is cleared along with the group; otherwise enterChildren would find
            // a group that is already on the free list.
            s->pGrmNodes[g->nGrmNode].ppHMM[g->nLexNode] = nullptr;
            g->pNextFree = s->pFreeGroups;
            s->pFreeGroups = g;
            --s->nGroupsUsed;
        }
    }
    t->pNext = s->pFreeTokens;
    s->pFreeTokens = t;
    --s->nActive;
}

// Drops one reference to a path and frees nodes along the chain until it meets one that is still
// shared. For 5 -> 3 -> 0 with counts 1 and 2, node 5 is freed, node 3 falls to 1 and the walk
// stops.
void releasePath(EsrSearch* s, u16 p)
{
    while (p != 0) {
        EsrPathNode& n = s->pPath[p];
        if (n.nRef > 1) {
            --n.nRef;
            return;
        }
        // Saved first, because nLink is reused as the free-list link.
        const u16 next = n.nLink;
        n.nRef = 0;
        n.nLink = s->nFreePath;
        s->nFreePath = p;
        --s->nPathUsed;
        p = next;
    }
}

// Frees every record that no active token refers to, except the newest.
void collect(EsrSearch* s)
{
    // Mark and sweep: clear the marks on the used list, mark what active tokens refer to, then
    // unlink the rest. Both histories of a token count, since nBestHistory may replace nHistory
    // later in the frame.
    for (u16 r = s->nUsedRecords; r != 0; r = s->pRecords[r].nLink) s->pRecords[r].bMark = 0;
    for (EsrToken* t = s->pActive; t != nullptr; t = t->pNext) {
        s->pRecords[t->nHistory].bMark = 1;
        s->pRecords[t->nBestHistory].bMark = 1;
    }
    // The sweep starts behind the newest record. makeRecord links a record before filling it, and
    // takePath may collect during the filling, when no token refers to that record yet.
    u16 prev = s->nUsedRecords;
    if (prev == 0) return;
    u16 r = s->pRecords[prev].nLink;
    while (r != 0) {
        EsrExitRecord& rec = s->pRecords[r];
        const u16 next = rec.nLink;
        if (rec.bMark != 0) {
            prev = r;
        } else {
            for (u32 j = 0; j < rec.nHyp; ++j) releasePath(s, rec.aPath[j]);
            s->pRecords[prev].nLink = next;
            rec.nLink = s->nFreeRecords;
            s->nFreeRecords = r;
            --s->nRecordsUsed;
        }
        r = next;
    }
}

u16 takePath(EsrSearch* s)
{
    // Collecting may free path nodes along with their records. A result of 0 means that none were
    // found even then. The node keeps its old contents, so the caller has to fill in every field.
    if (s->nFreePath == 0) collect(s);
    const u16 p = s->nFreePath;
    if (p == 0) return 0;
    s->nFreePath = s->pPath[p].nLink;
    ++s->nPathUsed;
    return p;
}

// ---- Tokens.

// Scores a new token for state nState entering with nIn; null when it falls
// below the beam or the pool is empty.
EsrToken* makeToken(EsrSearch* s, EsrTokenGroup* g, u32 nSlot, u32 nLeft, u32 nState, i32 nIn, u16 nHistory)
{
    // The sum is made in 64 bits so that the beam test sees the true value; only a score that
    // passes is clamped to 32 bits.
    const i64 v = static_cast<i64>(nIn) + EsrSearchCacheGetScore(s, nState);
    if (v < s->nThr) return nullptr;
    EsrToken* t = newToken(s);
    if (t == nullptr) return nullptr;
    const EsrStateDef& d = s->pStates[nState];
    const i32 sc = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(v);
    t->pGroup = g;
    t->nLexNode = g->nLexNode;
    t->nGrmNode = g->nGrmNode;
    // The high four bits count the states still to come in the chain, the low four give the slot.
    // A chain of three runs through 0x20, 0x11 and 0x02, and a zero high part marks the last
    // state.
    t->nPos = static_cast<u8>((nLeft << 4) | nSlot);
    t->nState = static_cast<u16>(nState);
    t->nHistory = nHistory;
    t->nBestHistory = nHistory;
    t->nScore = sc;
    // The best entry for the next frame starts as the cost of staying in this state. A path
    // arriving from elsewhere must beat it to take over.
    t->nBestIn = sc - d.nSelfCost;
    t->nSelfCost = d.nSelfCost;
    t->nExitCost = d.nExitCost;
    g->aSlot[nSlot] = t;
    ++g->nTokens;
    s->nSum += sc >> 8;
    if (sc > s->nBest) s->nBest = sc;
    return t;
}

// Enters the children of lexical-tree node nParent of grammar node nGrm.
void enterChildren(EsrSearch* s, u8 nGrm, u32 nParent, i32 nIn, u16 nHistory)
{
    // Walks the child list from nLink through nSibling, with 0 as its end. A child whose first
    // state is already occupied gets no second token: the better entry wins and is stored for a
    // later rescoring.
    EsrGrmNode& gn = s->pGrmNodes[nGrm];
    const EsrLexRt& lex = s->pGrm->pLex[gn.nLex];
    for (u32 c = lex.pNodes[nParent].nLink; c != 0; c = lex.pNodes[c].nSibling) {
        const EsrLexNode& n = lex.pNodes[c];
        EsrTokenGroup* g = gn.ppHMM[c];
        if (g != nullptr && g->aSlot[0] != nullptr) {
            EsrToken* t = g->aSlot[0];
            if (nIn > t->nBestIn) {
                t->nBestIn = nIn;
                t->nBestHistory = nHistory;
            }
            continue;
        }
        if (g == nullptr) {
            // Score first, so that no group is taken for a token the beam refuses.
            if (static_cast<i64>(nIn) + EsrSearchCacheGetScore(s, lex.pStates[n.nFirst]) < s->nThr) continue;
            g = newGroup(s, nGrm, c);
            if (g == nullptr) continue;
        }
        (void)makeToken(s, g, 0, n.nChain - 1u, lex.pStates[n.nFirst], nIn, nHistory);
        // The beam test was passed above, so an empty group here means that the token pool ran
        // out. The group goes back at once, since releaseToken would never see it.
        if (g->nTokens == 0) {
            gn.ppHMM[c] = nullptr;
            g->pNextFree = s->pFreeGroups;
            s->pFreeGroups = g;
            --s->nGroupsUsed;
        }
    }
}

void insertExit(EsrSearch* s, EsrExitList& list, EsrToken* t, u8 nHyp, i32 nScore, u32 nAt)
{
    (void)s;
    if (nAt >= kEsrExitListLen) return;
    // Shifts the lower entries down by one; when the list is full, its last entry drops out.
    for (u32 k = kEsrExitListLen - 1; k > nAt; --k) list.a[k] = list.a[k - 1];
    list.a[nAt] = EsrExitEntry{t, nHyp, nScore};
    if (list.nCount < kEsrExitListLen) ++list.nCount;
}

// Adds a word exit with score L behind the entries that score at least as much, so that on a tie
// the earlier one stays ahead.
void addExit(EsrSearch* s, EsrExitList& list, EsrToken* t, i32 L)
{
    u32 p = 0;
    while (p < list.nCount && list.a[p].nScore >= L) ++p;
    if (p >= kEsrExitListLen) return;
    insertExit(s, list, t, 0, L, p);
    // An exit ranked first or second also brings in the alternatives of its own history. Each
    // keeps its distance from that history's best: with L = 1000 and stored scores 500 and 450,
    // the second hypothesis enters with 950.
    if (p <= 1 && t->nHistory != 0) {
        const EsrExitRecord& r = s->pRecords[t->nHistory];
        for (u32 j = 1; j < r.nHyp && p + j < kEsrExitListLen; ++j) {
            const i64 v = static_cast<i64>(L) + r.aScore[j] - r.aScore[0];
            insertExit(s, list, t, static_cast<u8>(j), v < kEsrMinusInf ? kEsrMinusInf : static_cast<i32>(v), p + j);
        }
    }
}

// Files a word end under the grammar nodes that may follow. Each final successor gathers exits
// from all its predecessors in its own tListB, while the non-final successors share one entry in
// this node's tListA. The step count stops the walk if the nAlt chain should loop.
void recordWordEnd(EsrSearch* s, EsrToken* t, i32 L)
{
    const u32 N = s->nGrmNodes;
    bool bNonFinal = false;
    u32 nSteps = 0;
    for (u32 n = s->pGrmNodes[t->nGrmNode].nNext; n != 0 && nSteps < N; n = s->pGrmNodes[n].nAlt, ++nSteps) {
        if (s->pGrmNodes[n].bFinal != 0)
            addExit(s, s->pGrmNodes[n].tListB, t, L);
        else
            bNonFinal = true;
    }
    if (bNonFinal) addExit(s, s->pGrmNodes[t->nGrmNode].tListA, t, L);
}

// An exit record from the list: its index, or 0 when none can be made.
u16 makeRecord(EsrSearch* s, const EsrExitList& list)
{
    // Turns an exit list into a record that new tokens can carry as their history. Each hypothesis
    // stores its own word, plus a path node holding the word before it, which links on to the
    // earlier ones.
    if (list.nCount == 0) return 0;
    if (s->nFreeRecords == 0) collect(s);
    const u16 r = s->nFreeRecords;
    if (r == 0) return 0;
    EsrExitRecord& rec = s->pRecords[r];
    s->nFreeRecords = rec.nLink;
    vqMemZero(&rec, sizeof(rec));
    // The record joins the used list before it is filled, which protects it from a collection
    // started by takePath.
    rec.nLink = s->nUsedRecords;
    s->nUsedRecords = r;
    ++s->nRecordsUsed;
    rec.nFrame = s->nFrame;
    for (u32 k = 0; k < list.nCount; ++k) {
        const EsrExitEntry& e = list.a[k];
        u16 p = 0;
        // A token without history ends the first word of its sentence, so its path stays 0.
        if (e.pToken->nHistory != 0) {
            p = takePath(s);
            // Without a free path node the list is cut short here; hypotheses already stored
            // remain valid.
            if (p == 0) break;
            const EsrExitRecord& h = s->pRecords[e.pToken->nHistory];
            const u32 j = e.nHyp < h.nHyp ? e.nHyp : 0;
            EsrPathNode& pn = s->pPath[p];
            pn.nLink = h.aPath[j];
            pn.nFrame = h.nFrame;
            pn.nRef = 1;
            pn.nGrmNode = h.aGrmNode[j];
            pn.nLexNode = h.aLexNode[j];
            pn.nScore = h.aScore[j];
            // The new node shares the older chain instead of copying it, so the chain's first node
            // gains a reference that releasePath will later drop.
            if (h.aPath[j] != 0) ++s->pPath[h.aPath[j]].nRef;
        }
        const u32 h = rec.nHyp++;
        rec.aGrmNode[h] = e.pToken->nGrmNode;
        rec.aPath[h] = p;
        rec.aLexNode[h] = e.pToken->nLexNode;
        // Scores are stored relative to the background total, which makes records of different
        // frames comparable. addExit uses only differences within one record, where this offset
        // cancels out.
        const i64 v = static_cast<i64>(e.nScore) - s->nBg;
        rec.aScore[h] = v < kEsrMinusInf ? kEsrMinusInf : v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(v);
    }
    // Undoes the record when not even one hypothesis could be stored. It is still the head of the
    // used list, because collect never removes the newest.
    if (rec.nHyp == 0) {
        s->nUsedRecords = rec.nLink;
        rec.nLink = s->nFreeRecords;
        s->nFreeRecords = r;
        --s->nRecordsUsed;
        return 0;
    }
    return r;
}

void grammarStep(EsrSearch* s)
{
    // Starts the following words from the exits gathered in this frame. List A yields one record
    // shared by all non-final successors, list B one for the final node itself, and both enter
    // with the list's first score. When no record can be made, the remaining nodes are left out
    // for this frame.
    const u32 N = s->nGrmNodes;
    for (u32 i = 0; i < N; ++i) {
        EsrGrmNode& g = s->pGrmNodes[i];
        if (g.tListA.nCount != 0 && g.nNext != 0) {
            const u16 r = makeRecord(s, g.tListA);
            if (r == 0) return;
            u32 nSteps = 0;
            for (u32 n = g.nNext; n != 0 && nSteps < N; n = s->pGrmNodes[n].nAlt, ++nSteps)
                if (s->pGrmNodes[n].bFinal == 0) enterChildren(s, static_cast<u8>(n), 0, g.tListA.a[0].nScore, r);
        }
        if (g.tListB.nCount != 0) {
            const u16 r = makeRecord(s, g.tListB);
            if (r == 0) return;
            enterChildren(s, static_cast<u8>(i), 0, g.tListB.a[0].nScore, r);
        }
    }
}

// Beam width at frame f.
i32 beamWidth(u32 f)
{
    // Frames below 20 use 2867200. From frame 20 the width starts at 2048000 and grows by 12800 a
    // frame, reaching 2867200 at frame 84; from frame 85 it stays at 2048000.
    if (f < 20) return 2867200;
    if (f < 85) return 2048000 + 12800 * static_cast<i32>(f - 20);
    return 2048000;
}

// Keeps at most about nMaxActive tokens: partitions around means.
void histogramPrune(EsrSearch* s)
{
    const u32 n = s->nActive;
    const u32 nMax = s->nMaxActive;
    // A small excess is tolerated to save the work: with a limit of 1200, nothing happens below
    // 1308 tokens.
    if (n == 0 || n < nMax * 13 / 12 + 8) return;
    EsrToken* pKept = nullptr;
    u32 nKept = 0;
    EsrToken* pCand = s->pActive;
    i64 nSum = 0;
    u32 nCand = 0;
    for (EsrToken* t = pCand; t != nullptr; t = t->pNext) {
        nSum += t->nScore >> 6;
        ++nCand;
    }
    s->pActive = nullptr;
    EsrToken* pDrop = nullptr;
    auto append = [](EsrToken*& list, EsrToken* chain) {
        while (chain != nullptr) {
            EsrToken* next = chain->pNext;
            chain->pNext = list;
            list = chain;
            chain = next;
        }
    };
    while (pCand != nullptr) {
        // The scores were summed divided by 64, so the mean is scaled back up here. Splitting at
        // the mean avoids sorting the tokens.
        const i64 m = (nSum / nCand) * 64;
        EsrToken *pUp = nullptr, *pLow = nullptr;
        u32 nUp = 0, nLow = 0;
        i64 sUp = 0, sLow = 0;
        for (EsrToken* t = pCand; t != nullptr;) {
            EsrToken* next = t->pNext;
            if (t->nScore > m) {
                t->pNext = pUp, pUp = t, ++nUp, sUp += t->nScore >> 6;
            } else {
                t->pNext = pLow, pLow = t, ++nLow, sLow += t->nScore >> 6;
            }
            t = next;
        }
        pCand = nullptr;
        // Happens when the scores are too close to separate, for instance all equal. Stopping here
        // prevents an endless loop, but the kept tokens may then exceed the limit.
        if (nUp == 0 || nLow == 0) {
            // Nothing more to split: the candidates stay.
            append(pKept, pUp);
            append(pKept, pLow);
            break;
        }
        // The upper part alone is too many: the lower part is dropped and the upper split again,
        // unless the excess is below 8. With a limit of 100, 107 tokens are accepted and 108 are
        // split.
        if (nKept + nUp > nMax) {
            append(pDrop, pLow);
            if (nKept + nUp - nMax < 8) {
                append(pKept, pUp);
                break;
            }
            pCand = pUp, nCand = nUp, nSum = sUp;
        } else {
            // The whole upper part fits and is kept, so the search goes on in the lower part for
            // the remaining places, unless fewer than 8 are open. A lower part is dropped only
            // while better tokens remain, so the best token survives and nBest stays true.
            append(pKept, pUp);
            nKept += nUp;
            if (nMax - nKept < 8) {
                append(pDrop, pLow);
                break;
            }
            pCand = pLow, nCand = nLow, nSum = sLow;
        }
    }
    // Rebuild the active list from the kept tokens; free the dropped ones.
    u32 nLeft = 0;
    for (EsrToken* t = pKept; t != nullptr; t = t->pNext) ++nLeft;
    // The active list is replaced before any token is released, because releaseToken expects its
    // token to be unlinked already.
    s->pActive = pKept;
    s->nActive = nLeft + 0;
    u32 nDropped = 0;
    for (EsrToken* t = pDrop; t != nullptr;) {
        EsrToken* next = t->pNext;
        ++s->nActive;  // releaseToken counts it down
        releaseToken(s, t);
        ++nDropped;
        t = next;
    }
    (void)nDropped;
}

// Gives back the blocks a frame step took: the codeword scores and the
// fast copy of the precision table (null when the model's is used).
void freeFrameBlocks(EsrSearch* s, u16* pPrecCopy)
{
    // pPrec may point into the copy freed here, so it goes back to the model's own table.
    UserSystemState* pSys = sysOf(s);
    vqFree(pSys, pPrecCopy);
    vqFree(pSys, s->pCbScore);
    s->pCbScore = nullptr;
    s->pPrec = s->aPrecModel;
}

} // namespace

// ---- Set-up.

u32 EsrSearchInit(EsrSearch* pSearch, EsrObj* pObj)
{
    if (pSearch == nullptr || pObj == nullptr) return vqErr_InvArg;
    // Zeroing first lets freeAll tell allocated blocks from ones that were never reached when the
    // set-up fails halfway.
    vqMemZero(pSearch, sizeof(*pSearch));
    pSearch->pObj = pObj;
    UserSystemState* pSys = EsrSys(pObj);
    u32 rc = decodeModel(pSearch);
    if (rc == vqErr_Success) {
        EsrSearch* s = pSearch;
        const u32 n = s->nStates;
        s->pCombined = static_cast<i32*>(vqMalloc(pSys, 4 * n));
        s->pCombinedStamp = static_cast<u16*>(vqMalloc(pSys, 2 * n));
        s->pMixture = static_cast<i32*>(vqMalloc(pSys, 4 * n));
        s->pMixtureStamp = static_cast<u16*>(vqMalloc(pSys, 2 * n));
        s->pGroupPool = static_cast<EsrTokenGroup*>(vqMalloc(pSys, s->nGroupPool * static_cast<u32>(sizeof(EsrTokenGroup))));
        s->pTokenPool = static_cast<EsrToken*>(vqMalloc(pSys, s->nTokenPool * static_cast<u32>(sizeof(EsrToken))));
        s->pRecords = static_cast<EsrExitRecord*>(vqMalloc(pSys, s->nRecordPool * static_cast<u32>(sizeof(EsrExitRecord))));
        s->pPath = static_cast<EsrPathNode*>(vqMalloc(pSys, kEsrPathNodes * static_cast<u32>(sizeof(EsrPathNode))));
        if (s->pCombined == nullptr || s->pCombinedStamp == nullptr || s->pMixture == nullptr ||
            s->pMixtureStamp == nullptr || s->pGroupPool == nullptr || s->pTokenPool == nullptr ||
            s->pRecords == nullptr || s->pPath == nullptr)
            rc = vqErr_OutOfMemory;
    }
    if (rc == vqErr_OutOfMemory) vqLog(pSys, "EsrSearchInit: out of memory!\r\n");
    if (rc != vqErr_Success) {
        freeAll(pSearch);
        return rc;
    }
    EsrSearchCacheClear(pSearch);
    pSearch->pPrec = pSearch->aPrecModel;
    (void)EsrSearchSetSensitivity(pSearch, 4);
    pSearch->nThr = kEsrMinusInf;
    // Makes EsrSearchFrameStep refuse with vqErr_InvCall until EsrSearchReset clears it.
    pSearch->bResultTaken = 1;  // no frames before the first reset
    return vqErr_Success;
}

u32 EsrSearchSetSensitivity(EsrSearch* pSearch, u32 nLevel)
{
    if (pSearch == nullptr || nLevel > 5) return vqErr_InvArg;
    // Level 0 selects the default, level 4, which is aT[3]; level 5 uses the last entry, aT[4].
    if (nLevel == 0) nLevel = 4;
    pSearch->nRejectThresh = pSearch->aT[nLevel - 1];
    return vqErr_Success;
}

void EsrSearchAttachGrammar(EsrSearch* pSearch, GrmGrammar* pGrm)
{
    if (pSearch == nullptr || pGrm == nullptr) return;
    // Only pointers are stored, so the grammar must outlive its use here. A reset has to follow
    // before the next frame, because existing tokens and groups refer to nodes of the previous
    // grammar.
    pSearch->pGrm = pGrm;
    pSearch->pGrmNodes = pGrm->pNodes;
    pSearch->nGrmNodes = pGrm->nNodes;
}

void EsrSearchReset(EsrSearch* s)
{
    if (s == nullptr || s->pTokenPool == nullptr) return;
    EsrSearchCacheClear(s);
    for (u32 i = 0; i < s->nGrmNodes; ++i) {
        EsrGrmNode& g = s->pGrmNodes[i];
        // One group pointer per lexical node. They must be cleared because the group pool is
        // rebuilt below and old pointers would lead to free groups.
        vqMemZero(g.ppHMM, s->pGrm->pLex[g.nLex].nNodes * static_cast<u32>(sizeof(EsrTokenGroup*)));
        g.tListA.nCount = 0;
        g.tListB.nCount = 0;
    }
    s->pActive = nullptr;
    s->pFreeTokens = nullptr;
    for (u32 k = s->nTokenPool; k-- > 0;) {
        s->pTokenPool[k].pNext = s->pFreeTokens;
        s->pFreeTokens = &s->pTokenPool[k];
    }
    s->pFreeGroups = nullptr;
    vqMemZero(s->pGroupPool, s->nGroupPool * static_cast<u32>(sizeof(EsrTokenGroup)));
    for (u32 k = s->nGroupPool; k-- > 0;) {
        s->pGroupPool[k].pNextFree = s->pFreeGroups;
        s->pFreeGroups = &s->pGroupPool[k];
    }
    vqMemZero(s->pRecords, s->nRecordPool * static_cast<u32>(sizeof(EsrExitRecord)));
    s->nFreeRecords = 0;
    // The loop ends at index 1: record 0 stays off the free list because 0 means "no history". The
    // path nodes below follow the same rule.
    for (u32 k = s->nRecordPool; k-- > 1;) {
        s->pRecords[k].nLink = s->nFreeRecords;
        s->nFreeRecords = static_cast<u16>(k);
    }
    s->nUsedRecords = 0;
    vqMemZero(s->pPath, kEsrPathNodes * static_cast<u32>(sizeof(EsrPathNode)));
    for (u32 k = 1; k < kEsrPathNodes; ++k) s->pPath[k].nLink = static_cast<u16>(k + 1 < kEsrPathNodes ? k + 1 : 0);
    s->nFreePath = 1;
    s->nActive = s->nGroupsUsed = s->nPathUsed = s->nRecordsUsed = 0;
    s->nBg = 0;
    // With no best score yet, the first frame's threshold comes out at kEsrMinusInf, so the beam
    // starts fully open.
    s->nBest = kEsrMinusInf;
    s->nPrev = 0;
    s->nFrame = 0;
    s->bResultTaken = 0;
    if (s->pGrm == nullptr) return;
    // The start token: the first child of the root of node 0's lexicon.
    const EsrLexRt& lex = s->pGrm->pLex[s->pGrmNodes[0].nLex];
    const u32 c = lex.pNodes[0].nLink;
    const EsrLexNode& n = lex.pNodes[c];
    // Neither call can come back empty: the pools were refilled just above, and decodeModel
    // refuses a model with no groups or fewer than 4 tokens.
    EsrTokenGroup* g = newGroup(s, 0, c);
    EsrToken* t = newToken(s);
    const u16 nState = lex.pStates[n.nFirst];
    const EsrStateDef& d = s->pStates[nState];
    t->pGroup = g;
    t->nLexNode = c;
    t->nPos = static_cast<u8>((n.nChain - 1u) << 4);
    t->nState = nState;
    t->nSelfCost = d.nSelfCost;
    t->nExitCost = d.nExitCost;
    g->aSlot[0] = t;
    g->nTokens = 1;
}

void EsrSearchResetCallback(void* pSearch) { EsrSearchReset(static_cast<EsrSearch*>(pSearch)); }

void EsrSearchUninit(EsrSearch* pSearch)
{
    if (pSearch == nullptr || pSearch->pObj == nullptr) return;
    freeAll(pSearch);
}

// ---- Frames.

u32 EsrSearchFrameStep(EsrSearch* s)
{
    // One frame runs in a fixed order: derive the threshold from the last frame's best, pass
    // tokens on, start new words, rescore the old tokens, free the dead and prune. After the
    // codeword scores are allocated, each way out goes through freeFrameBlocks.
    if (s->bResultTaken != 0) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(s);
    s->pCbScore = static_cast<u16*>(vqMallocFast(pSys, kEsrCodebookSize * 2));
    if (s->pCbScore == nullptr) {
        vqLog(pSys, "EsrSearchFrameStep:p is out of memory!\r\n");
        return vqErr_OutOfMemory;
    }
    u16* pPrecCopy = nullptr;
    // The copy in fast memory is optional; without room for it the model's table serves instead.
    if (vqFastRAMMaxFree(pSys) >= kMdlPrecBytes) pPrecCopy = static_cast<u16*>(vqMallocFast(pSys, kMdlPrecBytes));
    if (pPrecCopy != nullptr) vqMemCopy(pPrecCopy, s->aPrecModel, kMdlPrecBytes);
    s->pPrec = pPrecCopy != nullptr ? pPrecCopy : s->aPrecModel;
    ++s->nFrame;
    if (s->nFrame == 0) {
        // The u16 stamps would match scores of 65,536 frames ago.
        EsrSearchCacheClear(s);
        s->nFrame = 1;
    }
    if (s->pActive == nullptr) {
        // Nothing to score or pass on: the frame only counts.
        freeFrameBlocks(s, pPrecCopy);
        return vqErr_Success;
    }
    EsrSearchCachePreselect(s);
    // The background score adds up over the utterance, and makeRecord subtracts the total from
    // word scores.
    s->nBg += EsrSearchCacheGetScore(s, s->nBackground);
    // Must be read before nBest is reset two steps below, since it still holds the best score of
    // the previous frame.
    const i64 thr = static_cast<i64>(s->nBest) - beamWidth(s->nFrame);
    s->nThr = thr < kEsrMinusInf ? kEsrMinusInf : static_cast<i32>(thr);
    s->nBest = kEsrMinusInf;
    s->nSum = 0;
    // The exit lists point at tokens, which may have been released at the end of the last frame,
    // so they are emptied before the lists are used again.
    for (u32 i = 0; i < s->nGrmNodes; ++i) s->pGrmNodes[i].tListA.nCount = s->pGrmNodes[i].tListB.nCount = 0;
    // Token step over the tokens that exist now; new ones go in front.
    s->pSnapshot = s->pActive;
    for (EsrToken* t = s->pSnapshot; t != nullptr; t = t->pNext) {
        // The dead mark is passed through unchanged, so that subtracting a cost cannot push it
        // below the lowest value.
        const i32 L = t->nScore == kEsrMinusInf ? kEsrMinusInf : t->nScore - t->nExitCost;
        if (L <= kEsrDeadScore) continue;
        const u32 nLeft = t->nPos >> 4, nSlot = t->nPos & 15;
        const EsrLexRt& lex = s->pGrm->pLex[s->pGrmNodes[t->nGrmNode].nLex];
        const EsrLexNode& n = lex.pNodes[t->nLexNode];
        if (nLeft > 0) {
            EsrTokenGroup* g = t->pGroup;
            EsrToken* next = g->aSlot[nSlot + 1];
            if (next == nullptr) {
                // Grammar node 0 takes consecutive state numbers, while the other nodes look up
                // each state of the chain in the lexicon.
                const u32 nState = t->nGrmNode == 0 ? t->nState + 1u : lex.pStates[n.nFirst + nSlot + 1];
                (void)makeToken(s, g, nSlot + 1, nLeft - 1, nState, L, t->nHistory);
            } else if (L > next->nBestIn) {
                // Only the pending entry changes. The neighbour's nScore must stay as it is,
                // because the walk may not have passed that token on yet.
                next->nBestIn = L;
                next->nBestHistory = t->nHistory;
            }
        } else if (n.nWords != 0) {
            recordWordEnd(s, t, L);
        } else {
            enterChildren(s, t->nGrmNode, t->nLexNode, L, t->nHistory);
        }
    }
    // Runs after the walk, when the exit lists hold the word ends of all tokens. Its new tokens
    // are already scored for this frame and lie in front of the snapshot, so the rescoring below
    // skips them.
    grammarStep(s);
    // Rescore the tokens that were there before this frame.
    for (EsrToken* t = s->pSnapshot; t != nullptr; t = t->pNext) {
        const i64 v = static_cast<i64>(t->nBestIn) + EsrSearchCacheGetScore(s, t->nState);
        if (t->nBestIn > kEsrDeadScore && v >= s->nThr) {
            t->nScore = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(v);
            // Prepares the self-loop for the next frame: a score of 1000 with a self cost of 30
            // leaves 970, and an arrival at 980 would replace it.
            t->nBestIn = t->nScore - t->nSelfCost;
            t->nHistory = t->nBestHistory;
            s->nSum += t->nScore >> 8;
            if (t->nScore > s->nBest) s->nBest = t->nScore;
        } else {
            t->nScore = kEsrMinusInf;
        }
    }
    // Free the dead, then prune by count.
    EsrToken** pp = &s->pActive;
    // Walking by the address of the link lets the head of the list be removed in the same way as
    // an inner token.
    while (*pp != nullptr) {
        EsrToken* t = *pp;
        if (t->nScore < kEsrDeadScore) {
            *pp = t->pNext;
            releaseToken(s, t);
        } else {
            pp = &t->pNext;
        }
    }
    histogramPrune(s);
    s->nPrev = s->nBest;
    freeFrameBlocks(s, pPrecCopy);
    if (pSys->bLogOn != 0) {
        // The ring indices can change on the host's thread, so they are read under the lock.
        vqLock(pSys);
        const EsrObj* pObj = s->pObj;
        // At least 1, because the remainder below would otherwise divide by zero when no ring
        // exists.
        const i32 nRing = pObj->nRingSize > 0 ? pObj->nRingSize : 1;
        vqLog(pSys, "Frame: %d\r\n", static_cast<int>(s->nFrame));
        vqLog(pSys, "nActive: %d\r\n", static_cast<int>(s->nActive));
        // The second addition handles a wrapped ring: write 50, read 950 and size 1000 give -900,
        // which becomes 100.
        vqLog(pSys, "Still in Audio Buffer: %d\r\n",
              static_cast<int>(((pObj->nWritePos - pObj->nReadPos) % nRing + nRing) % nRing));
        vqLog(pSys, "Total Audio appended: %d\r\n", static_cast<int>(pObj->nAppendedSamples));
        // The front end's frame ring that feeds this search: its head is the
        // next frame whose vector is written, its tail the next frame to be
        // analysed (0 for a search that no front end feeds).
        const EsrEngine* e = pObj->pEsrEngine;
        const bool bFed = e != nullptr && &e->tSearch == s;
        vqLog(pSys, "Feature buffer frame head: %d\r\n", bFed ? static_cast<int>(e->tFront.nOutputFrame) : 0);
        vqLog(pSys, "Feature buffer frame tail: %d\r\n", bFed ? static_cast<int>(e->tFront.nFramesAnalysed) : 0);
        vqUnlock(pSys);
    }
    return vqErr_Success;
}

// Returns -1 when the utterance looks complete and 0 otherwise. It needs a token in the last state
// of a chain in the last grammar node, scoring close to the best token overall.
i32 EsrSearchCheckEnd(EsrSearch* s)
{
    const u32 nLast = s->nGrmNodes - 1;
    const EsrToken* pBest = nullptr;
    const EsrToken* pFinal = nullptr;
    for (const EsrToken* t = s->pActive; t != nullptr; t = t->pNext) {
        if (pBest == nullptr || t->nScore > pBest->nScore) pBest = t;
        // Takes the first such token on the list, not the highest scoring one.
        if (t->nGrmNode == nLast && (t->nPos >> 4) == 0 && pFinal == nullptr) pFinal = t;
    }
    if (pFinal == nullptr || pBest == nullptr) return 0;
    // A gap of 20 still counts as close: with a best score of 5000, a final token at 4980 passes
    // and one at 4979 does not.
    if (static_cast<i64>(pBest->nScore) - pFinal->nScore > 20) return 0;
    // The best token itself must be in the last node or in one whose first successor is the last
    // node; otherwise speech is still in an earlier part of the grammar.
    if (pBest->nGrmNode == nLast || s->pGrmNodes[pBest->nGrmNode].nNext == nLast) return -1;
    return 0;
}
