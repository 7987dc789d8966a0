/*
 * Loads a grammar by name and builds a GrmGrammar from it, in which grammar nodes refer to decoded
 * lexicons that may be shared. The first word of the data picks the path: a bare lexicon is
 * decoded first and then framed by the built-in three-node grammar, while a grammar image goes
 * straight to the step that reads its nodes and attaches their lexicons. One Loader travels
 * through the helpers and carries the model's limits, the error code for damaged data and the
 * grammar under construction. Once that grammar exists it owns the buffers given to it, so the two
 * entry points clean up a failed load with a single freeGrammar call. Offsets, indices and state
 * ids from the data are checked before they are followed, because the decoded tables are used
 * later without the image's sizes at hand.
 */
#include "vqesrkernel/esrgrammar.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqhost.h"
#include "common/vqlog.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmgrm.h"
#include "vqesrkernel/grmlexicon.h"

namespace {

constexpr u16 kDefGrammarName[] = {'Z', 'e', 't', 'o', 'D', 'e', 'f', 'G', 0};
constexpr u32 kModelHighestStateAt = 44;
// loadBare refuses a built-in frame with any other node count; node 1 is the one that takes the
// bare lexicon.
constexpr u32 kDefGrammarNodes = 3;

// A damaged grammar, lexicon or resource: one place to break on.
u32 badData(u32 nCode) { return nCode; }

u16 rd16(const UserSystemState* pSys, const u8* p)
{
    return pSys->bLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
}

bool sameName(const u16* a, const u16* b)
{
    // Units after a shared zero are not compared. Names that fill all the units without a zero are
    // equal when every unit matches.
    for (u32 i = 0; i < kLexNameUnits; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// What one load is doing; everything it took is released through it.
struct Loader {
    EsrObj* pObj;
    UserSystemState* pSys;
    const u16* szName;  // the grammar asked for
    u32 nModelType;
    u32 nModelStamp;    // the engine's model (EsrModelStamp), 0 for none
    // One more than the model's highest state id, so lexicon ids from 1 to nStateCount - 1 are
    // accepted.
    u32 nStateCount;
    u32 nDamaged;       // 10 for user data, 8 for a built-in resource
    bool bCheckLexTag;  // lexicons must carry 8000 and the model type
    bool bMessages;     // failures are reported as the grammar loader's messages
    // Null until newGrammar succeeds. After a failure the entry point frees whatever has been hung
    // on it by then.
    GrmGrammar* pGrm;
    EsrLexRt tBare;     // a bare lexicon decoded for ZetoDefG's node 1, until the grammar takes it
};

void report(const Loader& l, const char* szText)
{
    // loadBare switches messages off while it attaches the built-in frame, so that the user gets
    // one message about the frame instead of the inner ones.
    if (!l.bMessages) return;
    vqPrintError(l.pSys, "%s", szText);
    vqLog(l.pSys, "EsrLoadGrammar:%s\r\n", szText);
}

// Whether a piece stamped nStamp may serve the engine's model: it was built
// for it, or for no model in particular (0: older files and builds without
// a model, whose states follow the model type's numbering).
bool ownModel(const Loader& l, u32 nStamp) { return nStamp == 0 || l.nModelStamp == 0 || nStamp == l.nModelStamp; }

// Reports a grammar or lexicon built for another model than the engine's.
void reportOtherModel(const Loader& l, const u16* szName)
{
    if (!l.bMessages) return;
    char szNarrow[kLexNameUnits + 1];
    vqNarrowName(szName, szNarrow, sizeof(szNarrow));
    vqPrintError(l.pSys, "%s was built for another model!!", szNarrow);
    vqLog(l.pSys, "EsrLoadGrammar:%s was built for another model!!\r\n", szNarrow);
}

void freeGrammar(UserSystemState* pSys, GrmGrammar* pGrm)
{
    // Works on a half-built grammar: the structure and both arrays are zeroed when they are
    // allocated, and nNodes stays 0 until the arrays exist. A lexicon's pLex is not freed here,
    // because it only points into pOwned, pBare or pImage.
    if (pGrm == nullptr) return;
    for (u32 i = 0; pGrm->pNodes != nullptr && i < pGrm->nNodes; ++i) vqFree(pSys, pGrm->pNodes[i].ppHMM);
    for (u32 i = 0; pGrm->pLex != nullptr && i < pGrm->nLex; ++i) {
        vqFree(pSys, pGrm->pLex[i].pNodes);
        vqFree(pSys, pGrm->pLex[i].pStates);
        vqFree(pSys, pGrm->pLex[i].pOwned);
    }
    pGrm->nLoaded = 0;
    vqFree(pSys, pGrm->pNodes);
    vqFree(pSys, pGrm->pLex);
    vqFree(pSys, pGrm->pBare);
    vqFree(pSys, pGrm->pImage);
    vqFree(pSys, pGrm);
}

// Whether a zero-ended UTF-16 text starts at nAt within nBytes.
bool textFits(const u8* p, u32 nBytes, u32 nAt, u32* pnEnd)
{
    // The test for two zero bytes works in either byte order, and the 64-bit index cannot wrap
    // near the top of the 32-bit range. The result is the offset just past the ending zero, where
    // a following text starts: three units at offset 100 have their zero at 106 and give 108.
    for (u64 k = nAt; k + 2 <= nBytes; k += 2)
        if (p[k] == 0 && p[k + 1] == 0) {
            *pnEnd = static_cast<u32>(k + 2);
            return true;
        }
    return false;
}

// Decodes and checks the lexicon held in r.pLex (r.nBytes). The rate, the
// model type and the node count have been checked by the caller.
u32 decodeLexicon(Loader& l, EsrLexRt& r, bool bStartNode)
{
    const u8* p = r.pLex;
    UserSystemState* pSys = l.pSys;
    const u32 nNodes = vqRdU32Host(pSys, p + kLexNodeCountAt);
    const u32 nStatesAt = vqRdU32Host(pSys, p + kLexStatesAt);
    const u32 nNodesAt = vqRdU32Host(pSys, p + kLexNodesAt);
    // A lexicon needs the root and at least one more node. The end of the node table is computed
    // in 64 bits, since a large count from the data could wrap a 32-bit sum and pass the test.
    if (vqRdU32Host(pSys, p + kLexKindAt) != kLexKindLexicon || nNodes < 2 || nNodesAt < kLexHeaderBytes ||
        nStatesAt < kLexHeaderBytes || static_cast<u64>(nNodesAt) + static_cast<u64>(nNodes) * kLexNodeBytes > r.nBytes ||
        nStatesAt > r.nBytes)
        return badData(l.nDamaged);
    // The length of the state table is not read from the header, so the end of the data is the
    // only bound. With 1000 bytes and the states at 900, 50 ids fit.
    const u32 nAvail = (r.nBytes - nStatesAt) / 2;
    // The name's units; a named lexicon's last two hold its model stamp.
    for (u32 i = 0; i < kLexNameUnits; ++i) r.szName[i] = i < kLexNameTextUnits ? rd16(pSys, p + kLexNameAt + 2 * i) : 0;
    // Decides how a word node's nLink is treated below: without a name it is the offset of a word
    // list in this data and is checked as such.
    r.bNamed = r.szName[0] != 0 ? 1u : 0u;
    // On a failure from here on, the arrays stay in r. Whoever holds r releases them: freeGrammar
    // for a lexicon in the grammar, freeBare for the bare one.
    r.pNodes = static_cast<EsrLexNode*>(vqMalloc(pSys, nNodes * static_cast<u32>(sizeof(EsrLexNode))));
    if (r.pNodes == nullptr) return vqErr_OutOfMemory;
    r.nNodes = nNodes;
    u32 nUsed = 0;
    for (u32 i = 0; i < nNodes; ++i) {
        const u8* q = p + nNodesAt + kLexNodeBytes * i;
        EsrLexNode& n = r.pNodes[i];
        n.nChain = q[kLexNodeChainAt];
        n.nWords = q[kLexNodeWordsAt];
        n.nReserved = 0;
        n.nLink = vqRdU32Host(pSys, q + kLexNodeLinkAt);
        n.nSibling = vqRdU32Host(pSys, q + kLexNodeSiblingAt);
        n.nFirst = vqRdU32Host(pSys, q + kLexNodeFirstAt);
        if (i == 0) {
            // The root: no states, no words, a first child and no sibling.
            if (n.nChain != 0 || n.nWords != 0 || n.nLink == 0 || n.nLink >= nNodes || n.nSibling != 0)
                return badData(l.nDamaged);
            continue;
        }
        // Children and siblings are numbered after their node, so every
        // walk over the tree ends.
        if (n.nChain == 0 || n.nChain > kLexNodeMaxChain || (n.nSibling != 0 && (n.nSibling <= i || n.nSibling >= nNodes)))
            return badData(l.nDamaged);
        // Without words nLink is the first child's index, and 0 means no child. With words it is
        // not a node index, so this order rule does not apply.
        if (n.nWords == 0 && n.nLink != 0 && (n.nLink <= i || n.nLink >= nNodes)) return badData(l.nDamaged);
        // Summed in 64 bits. Once this has passed, the sum is at most nAvail and the 32-bit sums
        // on the next line cannot wrap.
        if (static_cast<u64>(n.nFirst) + n.nChain > nAvail) return badData(l.nDamaged);
        if (n.nFirst + n.nChain > nUsed) nUsed = n.nFirst + n.nChain;
        if (n.nWords != 0 && r.bNamed == 0) {
            // An embedded word list: ids, then the zero-ended texts.
            u64 nAt = static_cast<u64>(n.nLink) + 4u * n.nWords;
            // The ids take four bytes each, so with nLink 200 and three words the texts start at
            // 212. Each text must end within the data, and the next one starts right behind it.
            if (n.nLink < kLexHeaderBytes || nAt > r.nBytes) return badData(l.nDamaged);
            for (u32 w = 0; w < n.nWords; ++w) {
                u32 nEnd = 0;
                if (!textFits(p, r.nBytes, static_cast<u32>(nAt), &nEnd)) return badData(l.nDamaged);
                nAt = nEnd;
            }
        }
    }
    // Only the ids that some chain reaches are decoded and checked. For an embedded lexicon nBytes
    // runs to the end of the whole grammar image, so what follows the last chain may be other
    // data.
    r.pStates = static_cast<u16*>(vqMalloc(pSys, (nUsed == 0 ? 1 : nUsed) * 2));
    if (r.pStates == nullptr) return vqErr_OutOfMemory;
    r.nStates = nUsed;
    for (u32 k = 0; k < nUsed; ++k) {
        const u16 id = rd16(pSys, p + nStatesAt + 2 * k);
        if (id == 0 || id >= l.nStateCount) return badData(l.nDamaged);
        r.pStates[k] = id;
    }
    if (bStartNode) {
        // In the start node a token steps from one state id to the next.
        for (u32 i = 1; i < nNodes; ++i) {
            const EsrLexNode& n = r.pNodes[i];
            // The ids used are the first one and the nChain - 1 after it, and the last must stay
            // below nStateCount. With 500 states and a chain of 3, a first id of 497 passes (497
            // to 499) and 498 is refused.
            if (static_cast<u32>(r.pStates[n.nFirst]) + n.nChain > l.nStateCount) return badData(l.nDamaged);
        }
    }
    return vqErr_Success;
}

// Checks the tag, type and node count of the lexicon in r, reporting as
// the loader does; then decodes it.
u32 takeLexicon(Loader& l, EsrLexRt& r, bool bStartNode)
{
    // Must come first: the checks below read header fields without looking at the size again.
    if (r.nBytes < kLexHeaderBytes) {
        report(l, "Load Lex is not suited!!");
        return badData(l.nDamaged);
    }
    if (l.bCheckLexTag && (vqRdU32Host(l.pSys, r.pLex + kLexRateAt) != EsrSampleRateTag ||
                           vqRdU32Host(l.pSys, r.pLex + kLexModelTypeAt) != l.nModelType)) {
        report(l, "Load Lex is not suited!!");
        return vqErr_InvGrmr;
    }
    // Only lexicons loaded by name are tested. An embedded one is covered by the stamp of its
    // grammar image, which the callers of attachGrammar have compared already.
    if (r.pOwned != nullptr && !ownModel(l, vqRdU32Host(l.pSys, r.pLex + kLexModelStampAt))) {
        // A lexicon loaded by name: built for this model or for none.
        u16 szName[kLexNameTextUnits + 1] = {};
        // The array is one unit longer than the text and starts zeroed, so the name is zero-ended
        // even when it uses all its units.
        for (u32 i = 0; i < kLexNameTextUnits; ++i) szName[i] = rd16(l.pSys, r.pLex + kLexNameAt + 2 * i);
        report(l, "Load Lex is not suited!!");
        reportOtherModel(l, szName);
        return l.bCheckLexTag ? vqErr_InvGrmr : l.nDamaged;
    }
    // Tested ahead of decodeLexicon, which would refuse zero nodes as plain damage, so that a
    // blank lexicon gets its own message. The voice tag loader prints it too, though its other
    // messages are off; while the built-in frame is attached it stays silent.
    if (vqRdU32Host(l.pSys, r.pLex + kLexNodeCountAt) == 0) {
        if (l.bMessages || !l.bCheckLexTag) {
            vqPrintError(l.pSys, "%s", "Can't load a blank lex!!");
            if (l.bMessages) vqLog(l.pSys, "EsrLoadGrammar:Can't load a blank lex!!\r\n");
        }
        return vqErr_InvGrmr;
    }
    const u32 rc = decodeLexicon(l, r, bStartNode);
    if (rc == l.nDamaged) report(l, "Load Lex is not suited!!");
    return rc;
}

// Reads the header and nodes of the grammar image pImage (nSize bytes) into
// a fresh GrmGrammar (l.pGrm) and attaches every node's lexicon. The
// caller has checked the rate and model type of the image.
u32 attachGrammar(Loader& l, void* pImage, u32 nSize)
{
    UserSystemState* pSys = l.pSys;
    GrmGrammar* pGrm = l.pGrm;
    // The grammar takes the image before anything can fail, so no return below has to free it.
    pGrm->pImage = pImage;
    pGrm->nImageBytes = nSize;
    const u8* p = static_cast<const u8*>(pImage);
    const u32 N = vqRdU32Host(pSys, p + kGrmNodeCountAt);
    const u32 nNodeAt = vqRdU32Host(pSys, p + kGrmNodeArrayAt);
    // The order matters: N is bounded before it is multiplied. The node array must leave room for
    // four bytes per node after the header, and must end within the image.
    if (N < 2 || N > kGrmMaxNodes || nNodeAt < kGrmHeaderBytes + 4 * N ||
        static_cast<u64>(nNodeAt) + static_cast<u64>(N) * kGrmNodeBytes > nSize)
        return badData(l.nDamaged);
    pGrm->pNodes = static_cast<EsrGrmNode*>(vqMalloc(pSys, N * static_cast<u32>(sizeof(EsrGrmNode))));
    pGrm->pLex = static_cast<EsrLexRt*>(vqMalloc(pSys, N * static_cast<u32>(sizeof(EsrLexRt))));
    if (pGrm->pNodes == nullptr || pGrm->pLex == nullptr) {
        vqLog(pSys, "EsrLoadGrammar: pGrammar is out of memory!!\r\n");
        return vqErr_OutOfMemory;
    }
    vqMemZero(pGrm->pNodes, N * static_cast<u32>(sizeof(EsrGrmNode)));
    vqMemZero(pGrm->pLex, N * static_cast<u32>(sizeof(EsrLexRt)));
    // Set only after both arrays exist and are zeroed, because freeGrammar walks nNodes entries.
    pGrm->nNodes = N;
    // The decoded arrays change owner here. Clearing tBare keeps loadBare's later freeBare from
    // releasing what the grammar now holds.
    if (pGrm->pBare != nullptr) {
        // ZetoDefG's node 1 receives the bare lexicon as lexicon 0.
        pGrm->pLex[0] = l.tBare;
        vqMemZero(&l.tBare, sizeof(l.tBare));
        pGrm->nLex = 1;
        pGrm->nLoaded = 1;
    }
    for (u32 i = 0; i < N; ++i) {
        const u8* q = p + nNodeAt + kGrmNodeBytes * i;
        EsrGrmNode& g = pGrm->pNodes[i];
        g.nNext = q[kGrmNodeNextAt];
        g.nAlt = q[kGrmNodeAltAt];
        g.nKind = q[kGrmNodeKindAt];
        g.bEnd = q[kGrmNodeEndAt];
        // The last node is final whatever its own byte says.
        g.bFinal = q[kGrmNodeJoinAt] != 0 || i == N - 1 ? 1 : 0;
        g.nSyntaxId = vqRdU32Host(pSys, q + kGrmNodeSyntaxAt);
        if (g.nNext >= N || g.nAlt >= N ||
            (g.nKind != GrmNode_StartEnd && g.nKind != GrmNode_Lexicon && g.nKind != GrmNode_Number &&
             g.nKind != GrmNode_Band)) {
            report(l, "Load Grammar is not suited!!");
            return badData(l.nDamaged);
        }
        // The lexicon offset and name stored in this node are ignored, as the bare lexicon takes
        // their place.
        if (pGrm->pBare != nullptr && i == 1) {
            g.nLex = 0;
            continue;
        }
        const u32 nLexAt = vqRdU32Host(pSys, q + kGrmNodeLexAt);
        u16 szName[kGrmNodeNameUnits];
        for (u32 c = 0; c < kGrmNodeNameUnits; ++c) szName[c] = rd16(pSys, q + kGrmNodeNameAt + 2 * c);
        // A lexicon already attached: the same embedded bytes or the same name.
        u32 k = 0;
        // Embedded lexicons are told apart by address and loaded ones by name, so nodes that refer
        // to the same lexicon share one decoded copy. The bare lexicon matches neither way: it has
        // no pOwned and lies in another buffer.
        for (; k < pGrm->nLex; ++k) {
            const EsrLexRt& r = pGrm->pLex[k];
            if (nLexAt != 0 ? r.pOwned == nullptr && r.pLex == p + nLexAt
                            : r.pOwned != nullptr && sameName(r.szName, szName))
                break;
        }
        g.nLex = k;
        if (k < pGrm->nLex) continue;
        // A node adds at most one lexicon, so the N slots allocated above are enough.
        EsrLexRt& r = pGrm->pLex[pGrm->nLex];
        if (nLexAt != 0) {
            // An embedded lexicon may not overlap the header or the node array. Its own length is
            // not known here, so nBytes is just the space left in the image.
            if (nLexAt < nNodeAt + kGrmNodeBytes * N || nLexAt >= nSize) {
                report(l, "Load Grammar is not suited!!");
                return badData(l.nDamaged);
            }
            r.pLex = p + nLexAt;
            r.nBytes = nSize - nLexAt;
            ++pGrm->nLex;
        } else {
            // An empty name or one without its ending zero is refused before it reaches the file
            // lookup.
            if (szName[0] == 0 || szName[kGrmNodeNameUnits - 1] != 0) {
                report(l, "Load Grammar is not suited!!");
                return badData(l.nDamaged);
            }
            u32 nLexBytes = 0;
            void* pData = nullptr;
            const u32 rc = vqLoadDataC(pSys, szName, vqDataType_Built, &nLexBytes, &pData);
            if (rc != vqErr_Success) {
                if (l.bMessages) vqLog(pSys, "EsrLoadGrammar: vqLoadDataC error!!\r\n");
                return rc;
            }
            r.pOwned = pData;
            r.pLex = static_cast<const u8*>(pData);
            r.nBytes = nLexBytes;
            // Counted before takeLexicon runs, so that a lexicon that fails its checks is still
            // found and released by freeGrammar.
            ++pGrm->nLex;
            ++pGrm->nLoaded;
        }
        // Node 0 is handled first and can share no earlier lexicon, so its lexicon is always
        // decoded here with the start node's stricter state check. A later node that shares it
        // gets the same decoded copy.
        const u32 rc = takeLexicon(l, r, i == 0);
        if (rc != vqErr_Success) return rc;
        if (r.pOwned != nullptr)
            (void)VQ_CHECK(pSys, sameName(r.szName, szName), "a lexicon loaded by name carries that name");
    }
    for (u32 i = 0; i < N; ++i) {
        EsrGrmNode& g = pGrm->pNodes[i];
        const u32 nCount = pGrm->pLex[g.nLex].nNodes;
        // One slot per lexicon node, all null at first. The table belongs to the grammar node and
        // not to the lexicon, so nodes that share a lexicon still keep their token groups apart.
        g.ppHMM = static_cast<EsrTokenGroup**>(vqMalloc(pSys, nCount * static_cast<u32>(sizeof(EsrTokenGroup*))));
        if (g.ppHMM == nullptr) {
            if (l.bMessages) vqLog(pSys, "EsrLoadGrammar: pGNode->ppHMM is out of memory!!\r\n");
            return vqErr_OutOfMemory;
        }
        vqMemZero(g.ppHMM, nCount * static_cast<u32>(sizeof(EsrTokenGroup*)));
    }
    return vqErr_Success;
}

GrmGrammar* newGrammar(UserSystemState* pSys)
{
    GrmGrammar* pGrm = static_cast<GrmGrammar*>(vqMalloc(pSys, sizeof(GrmGrammar)));
    // freeGrammar relies on the zeroes: it may be called at any stage after this, with most
    // pointers still unset.
    if (pGrm != nullptr) vqMemZero(pGrm, sizeof(GrmGrammar));
    return pGrm;
}

bool tagged(const UserSystemState* pSys, const u8* p, u32 nRateAt, u32 nTypeAt, u32 nModelType)
{
    // Reads the header without a size check, so callers compare the size with the header's length
    // first.
    return vqRdU32Host(pSys, p + nRateAt) == EsrSampleRateTag && vqRdU32Host(pSys, p + nTypeAt) == nModelType;
}

void freeBare(UserSystemState* pSys, EsrLexRt& r)
{
    // The raw data behind r.pLex is left alone, since it belongs to the caller or the grammar.
    // After a hand-over to the grammar r is all zero and nothing of the grammar's is touched.
    vqFree(pSys, r.pNodes);
    vqFree(pSys, r.pStates);
    vqMemZero(&r, sizeof(r));
}

// A bare lexicon (pData, nSize, owned by the call) framed by ZetoDefG.
u32 loadBare(Loader& l, void* pData, u32 nSize)
{
    UserSystemState* pSys = l.pSys;
    const u8* p = static_cast<const u8*>(pData);
    if (nSize < kLexHeaderBytes || !tagged(pSys, p, kLexRateAt, kLexModelTypeAt, l.nModelType)) {
        report(l, "Load lex is not suited!!");
        vqFree(pSys, pData);
        return vqErr_InvGrmr;
    }
    if (vqRdU32Host(pSys, p + kLexNodeCountAt) == 0) {
        report(l, "Can't load a blank lex!!");
        vqFree(pSys, pData);
        return vqErr_InvGrmr;
    }
    if (!ownModel(l, vqRdU32Host(pSys, p + kLexModelStampAt))) {
        reportOtherModel(l, l.szName);
        vqFree(pSys, pData);
        return vqErr_InvGrmr;
    }
    u32 nDefBytes = 0;
    void* pDef = nullptr;
    u32 rc = vqLoadData(pSys, kDefGrammarName, vqDataType_Resource, &nDefBytes, &pDef);
    if (rc != vqErr_Success) {
        report(l, "Default Grammar file failure!!");
        vqFree(pSys, pData);
        return rc;
    }
    l.tBare.pLex = p;
    l.tBare.nBytes = nSize;
    // The lexicon will serve node 1, not the start node, so its chains need no consecutive state
    // ids. Faults found here still count as user data, because nDamaged changes only further down.
    rc = decodeLexicon(l, l.tBare, false);
    if (rc != vqErr_Success) {
        if (rc == l.nDamaged) report(l, "Load lex is not suited!!");
        freeBare(pSys, l.tBare);
        vqFree(pSys, pDef);
        vqFree(pSys, pData);
        return rc;
    }
    l.pGrm = newGrammar(pSys);
    if (l.pGrm == nullptr) {
        vqLog(pSys, "EsrLoadGrammar: pGrammar is out of memory!!\r\n");
        freeBare(pSys, l.tBare);
        vqFree(pSys, pDef);
        vqFree(pSys, pData);
        return vqErr_OutOfMemory;
    }
    // From here on the grammar owns both buffers. The returns above free them by hand; the paths
    // below leave them to the caller, which frees l.pGrm on failure.
    l.pGrm->pBare = pData;
    l.pGrm->pImage = pDef;
    l.pGrm->nImageBytes = nDefBytes;
    // ZetoDefG is a resource: its faults are 8, reported as its failure.
    const u8* d = static_cast<const u8*>(pDef);
    // The size test comes first because the fields after it lie in the header.
    if (nDefBytes < kGrmHeaderBytes || vqRdU32Host(pSys, d + kGrmKindAt) == 0 ||
        !tagged(pSys, d, kGrmRateAt, kGrmModelTypeAt, l.nModelType) ||
        vqRdU32Host(pSys, d + kGrmNodeCountAt) != kDefGrammarNodes) {
        rc = vqErr_InvResource;
    } else if (!ownModel(l, vqRdU32Host(pSys, d + kGrmModelStampAt))) {
        reportOtherModel(l, kDefGrammarName);
        rc = vqErr_InvResource;
    } else {
        // Changed only now that the user's lexicon has been decoded: damage found from here on
        // lies in the frame and must not be blamed on the user's data. Messages are switched back
        // on afterwards for the single report below.
        l.nDamaged = vqErr_InvResource;
        l.bMessages = false;
        rc = attachGrammar(l, pDef, nDefBytes);
        l.bMessages = true;
    }
    if (rc != vqErr_Success && rc != vqErr_OutOfMemory) report(l, "Default Grammar file failure!!");
    freeBare(pSys, l.tBare);
    return rc;
}

// A grammar image (pData, nSize, owned by the call).
u32 loadNetwork(Loader& l, void* pData, u32 nSize, const char* szNotSuited)
{
    UserSystemState* pSys = l.pSys;
    if (nSize < kGrmHeaderBytes ||
        !tagged(pSys, static_cast<const u8*>(pData), kGrmRateAt, kGrmModelTypeAt, l.nModelType)) {
        // A null szNotSuited marks the built-in voice tag grammar: no message, and the resource
        // error in place of the grammar error.
        if (szNotSuited != nullptr) report(l, szNotSuited);
        vqFree(pSys, pData);
        return szNotSuited != nullptr ? vqErr_InvGrmr : vqErr_InvResource;
    }
    if (!ownModel(l, vqRdU32Host(pSys, static_cast<const u8*>(pData) + kGrmModelStampAt))) {
        reportOtherModel(l, l.szName);
        vqFree(pSys, pData);
        return szNotSuited != nullptr ? vqErr_InvGrmr : vqErr_InvResource;
    }
    l.pGrm = newGrammar(pSys);
    if (l.pGrm == nullptr) {
        if (l.bMessages) vqLog(pSys, "EsrLoadGrammar: pGrammar is out of memory!!\r\n");
        vqFree(pSys, pData);
        return vqErr_OutOfMemory;
    }
    // The image belongs to the grammar from this call on, so a failure is returned without freeing
    // pData; doing so would free it twice.
    const u32 rc = attachGrammar(l, pData, nSize);
    if (rc == l.nDamaged && szNotSuited != nullptr) report(l, szNotSuited);
    return rc;
}

} // namespace

u32 EsrModelStateCount(EsrObj* pObj)
{
    if (pObj == nullptr || pObj->pModelFile == nullptr) return 0;
    UserSystemState* pSys = EsrSys(pObj);
    UserFile* pFile = pObj->pModelFile;
    u8 buffer[4];
    if (pFile->nSize < kModelHighestStateAt + 4) return 0;
    const u8* p = ReadUserFile(pFile, buffer, kModelHighestStateAt, 4);
    if (p == nullptr) return 0;
    // A mark of 0xFF means the file is in the host's order, any other value the opposite order. On
    // a little-endian host 0xFF therefore reads little-endian, and on a big-endian host so does
    // every other mark.
    const bool bLittle = (pFile->nByteOrder == 0xFF) == (pSys->bLittleEndian != 0);
    const u32 nHighest = bLittle ? vqRdU32Le(p) : vqRdU32Be(p);
    // Lexicons store state ids in 16 bits, so a higher value is refused with 0, which callers take
    // as failure. A highest id of 299 gives 300 states.
    return nHighest > 0xFFFFu ? 0 : nHighest + 1;
}

u32 EsrLoadGrammar(EsrObj* pObj, GrmGrammar** ppOut, const u16* szName, u32 nModelType)
{
    if (ppOut == nullptr) return vqErr_InvArg;
    *ppOut = nullptr;
    if (pObj == nullptr || szName == nullptr) return vqErr_InvArg;
    UserSystemState* pSys = EsrSys(pObj);
    Loader l{};
    l.pObj = pObj;
    l.pSys = pSys;
    l.szName = szName;
    l.nModelType = nModelType;
    l.nModelStamp = pObj->nModelStamp;
    l.nStateCount = EsrModelStateCount(pObj);
    l.nDamaged = vqErr_InvGrmr;
    l.bCheckLexTag = true;
    l.bMessages = true;
    // Without the count no state id could be checked, so nothing is loaded.
    if (l.nStateCount == 0) {
        vqLog(pSys, "EsrLoadGrammar:vqModel.vrf has no state count!\r\n");
        return vqErr_InvResource;
    }
    u32 nSize = 0;
    void* pData = nullptr;
    u32 rc = vqLoadDataC(pSys, szName, vqDataType_Built, &nSize, &pData);
    if (rc != vqErr_Success) return rc;
    // Just enough to read the kind word that picks the path; each path then checks for its full
    // header.
    if (nSize < 4) {
        report(l, "Load Grammar is not suited!!");
        vqFree(pSys, pData);
        return vqErr_InvGrmr;
    }
    if (vqRdU32Host(pSys, static_cast<const u8*>(pData)) == kLexKindLexicon) {
        rc = loadBare(l, pData, nSize);
    } else {
        // The grammar and its embedded lexicons keep pointers into the image until they are
        // unloaded, so the buffer passed on is the one returned here and not pData.
        void* pOwn = vqMakeOwnCopy(pSys, pData);
        if (pOwn == nullptr) {
            vqLog(pSys, "EsrLoadGrammar: pGrammar is out of memory!!\r\n");
            return vqErr_OutOfMemory;
        }
        rc = loadNetwork(l, pOwn, nSize, "Load Grammar is not suited!!");
    }
    if (rc != vqErr_Success) {
        // l.pGrm is still null when the load failed before a grammar was created, which
        // freeGrammar accepts.
        freeGrammar(pSys, l.pGrm);
        return rc;
    }
    *ppOut = l.pGrm;
    return vqErr_Success;
}

u32 EsrLoadVoiceTagGrammar(EsrObj* pObj, GrmGrammar** ppOut, u32 nModelType)
{
    if (ppOut == nullptr) return vqErr_InvArg;
    *ppOut = nullptr;
    if (pObj == nullptr) return vqErr_InvArg;
    UserSystemState* pSys = EsrSys(pObj);
    Loader l{};
    l.pObj = pObj;
    l.pSys = pSys;
    l.szName = kEsrVoiceTagGrammarName;
    l.nModelType = nModelType;
    l.nModelStamp = pObj->nModelStamp;
    l.nStateCount = EsrModelStateCount(pObj);
    l.nDamaged = vqErr_InvResource;
    // Lexicons of this grammar are taken without the rate and model type test; the grammar image
    // itself is still tested for both in loadNetwork.
    l.bCheckLexTag = false;
    l.bMessages = false;
    if (l.nStateCount == 0) return vqErr_InvResource;
    u32 nSize = 0;
    void* pData = nullptr;
    u32 rc = vqLoadData(pSys, kEsrVoiceTagGrammarName, vqDataType_Resource, &nSize, &pData);
    if (rc != vqErr_Success) return rc;
    // A bare lexicon is refused here, as this loader has no frame to put around it.
    if (nSize < kGrmHeaderBytes || vqRdU32Host(pSys, static_cast<const u8*>(pData)) == kLexKindLexicon) {
        vqFree(pSys, pData);
        return vqErr_InvResource;
    }
    rc = loadNetwork(l, pData, nSize, nullptr);
    if (rc != vqErr_Success) {
        freeGrammar(pSys, l.pGrm);
        return rc;
    }
    *ppOut = l.pGrm;
    return vqErr_Success;
}

void EsrUnloadGrammar(EsrObj* pObj, GrmGrammar* pGrm)
{
    // Unloading also releases the lexicons and the token group tables, so no pointer taken from
    // the grammar may be used afterwards.
    if (pObj == nullptr || pGrm == nullptr) return;
    freeGrammar(EsrSys(pObj), pGrm);
}
