/*
 * Turns the phone ids of a word combination into tied HMM state ids. GrmHmmIdGen_Init must come
 * first: it allocates the work buffer and creates the front-end instance that the text calls feed
 * and GrmHmmIdGen_GetID reads, one combination per call. GrmGetHMMStateID_ByDTree then rewrites
 * the caller's id list in place in three passes before it walks one tree path per phone state.
 * That step needs the tree data in pDTHdr, not the front-end instance. GrmHmmIdGen_Uninit releases
 * everything in an order set by the buffer, which holds the instance.
 */
#include "vqesrkernel/grmhmmidgen.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrphonename.h"
#include "vqttsfront/tts/sdk/vqtts.h"

// The resource list of the front end: the one file "grm.vrf".
inline constexpr u16 kGrmVrfName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};

// The two five-phone words whose "ey" becomes the Mandarin final ei, and
// where it stands in each.
inline constexpr u8 kPhoneEi = EsrPhoneIdOf("ESR_CnPhone_ei");
inline constexpr u8 kLetterWords[2][5] = {
    {EsrPhoneIdOf("ESR_EnPhone_eh"), EsrPhoneIdOf("ESR_EnPhone_s"), EsrPhoneIdOf("ESR_EnPhone_ey"),
     EsrPhoneIdOf("ESR_EnPhone_eh"), EsrPhoneIdOf("ESR_EnPhone_m")},
    {EsrPhoneIdOf("ESR_EnPhone_ey"), EsrPhoneIdOf("ESR_EnPhone_s"), EsrPhoneIdOf("ESR_EnPhone_iy"),
     EsrPhoneIdOf("ESR_EnPhone_eh"), EsrPhoneIdOf("ESR_EnPhone_m")},
};
inline constexpr u32 kLetterWordEyAt[2] = {2, 0};
// Both phone names and literal ids are used here, so the build stops if the phone table is
// renumbered.
static_assert(kPhoneEi == 30 && kLetterWords[0][2] == 117 && kLetterWords[1][2] == 124);

static u16 rdU16(const UserSystemState* pSys, const u8* p)
{
    // Tree data is stored in the writer's byte order, so each u16 field of it has to be read
    // through this helper.
    return pSys->bLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
}

// Gives the letter-name words their Mandarin "ei": a word is a run of ids
// between the list's ends and the 254s.
static void rewriteLetterWords(u8* pIds, u32 nCount)
{
    u32 nStart = 0;
    // The loop runs one step past the last id so that a final word without a closing 254 is still
    // examined.
    for (u32 i = 0; i <= nCount; ++i) {
        if (i < nCount && pIds[i] != kTtsPhoneEndOfWord) continue;
        // For eh s ey eh m 254 the 254 is met at i = 5 with nStart = 0, the length is 5, and
        // pIds[2] becomes 30.
        if (i - nStart == 5) {
            for (u32 w = 0; w < 2; ++w)
                if (vqMemCmp(pIds + nStart, kLetterWords[w], 5) == 0) {
                    pIds[nStart + kLetterWordEyAt[w]] = kPhoneEi;
                    break;
                }
        }
        // Two 254s in a row give a word of length 0, which matches nothing.
        nStart = i + 1;
    }
}

// Drops the 254s; returns the ids left.
static u32 dropWordEnds(u8* pIds, u32 nCount)
{
    u32 n = 0;
    // Compacts in place: n never passes i, so no unread id is overwritten. The list 7 254 9 254
    // becomes 7 9 and the result is 2.
    for (u32 i = 0; i < nCount; ++i)
        if (pIds[i] != kTtsPhoneEndOfWord) pIds[n++] = pIds[i];
    return n;
}

// One state's walk from node nNode to its leaf; neighbours l and r are mono
// phones below kDtMonoPhones. *pnState receives the state id.
static u32 walkToState(UserSystemState* pSys, const u8* pTree, u32 nNode, u8 l, u8 r, u16* pnState)
{
    const u32 nNodes = vqRdU32Host(pSys, pTree + kDtNodeNumAt);
    const u32 nQuestions = vqRdU32Host(pSys, pTree + kDtQuesNumAt);
    const u8* pNodes = pTree + vqRdU32Host(pSys, pTree + kDtNodeArrayAt);
    const u8* pMasks = pTree + vqRdU32Host(pSys, pTree + kDtQuesMaskAt);
    // A path visits every node at most once; a longer one is a cycle.
    for (u32 nSteps = 0; nSteps <= nNodes; ++nSteps) {
        // Checked on each step, because both the start node and the child links come from the
        // loaded data.
        if (nNode >= nNodes) {
            vqLog(pSys, "GrmGetHMMStateID_ByDTree: iNode >= pDTHdr->nDTNodeNum, error!\r\n");
            return vqErr_InvCall;
        }
        const u8* pNode = pNodes + kDtNodeBytes * nNode;
        const u16 nQuestion = rdU16(pSys, pNode);
        // A leaf can be the very first node, when a state does not depend on its neighbours at
        // all.
        if (nQuestion == 0) {
            *pnState = rdU16(pSys, pNode + 2);
            return vqErr_Success;
        }
        // 0x8003 asks question 2 about the left neighbour. A value of 0x8000 has no question
        // number: the subtraction wraps to 0xFFFFFFFF and the range check below rejects it.
        const u32 nQuesId = static_cast<u32>(nQuestion & 0x7FFF) - 1;
        if (nQuesId >= nQuestions) {
            vqLog(pSys, "GrmGetHMMStateID_ByDTree: nQSId >= pDTHdr->nQuesNum, error!\r\n");
            return vqErr_InvCall;
        }
        const u8 nNeighbour = (nQuestion & 0x8000) != 0 ? l : r;
        // Phone 20 is tested in byte 2, bit 4. Neighbours below 110 reach byte 13 at most, which
        // is the last byte of the 14-byte mask.
        const bool bYes = ((pMasks[kDtMaskBytes * nQuesId + (nNeighbour >> 3)] >> (nNeighbour & 7)) & 1) != 0;
        const i16 nChild = static_cast<i16>(rdU16(pSys, pNode + (bYes ? 4 : 2)));
        // Only a positive child ends the walk here, so a state id given by a child link is at most
        // 32767, while a leaf can hold a full u16.
        if (nChild > 0) {
            *pnState = static_cast<u16>(nChild);
            return vqErr_Success;
        }
        // The child 0xFFFB reads as -5 and leads to node 5. Widening to i32 first lets -32768 be
        // negated without overflow.
        nNode = static_cast<u32>(-static_cast<i32>(nChild));
    }
    vqLog(pSys, "GrmGetHMMStateID_ByDTree: the tree walk does not end, error!\r\n");
    return vqErr_InvCall;
}

u32 GrmHmmIdGen_Init(HmmIdGen* pThis, EsrObj* pEsrObj, u32)
{
    // The record must be zeroed or hold an earlier generator, because its pEsrObj decides whether
    // there is something to release first.
    if (pThis == nullptr || pEsrObj == nullptr) return vqErr_InvCall;
    // A generator still running gives its instance and buffer back first.
    if (pThis->pEsrObj != nullptr) {
        const u32 rc = GrmHmmIdGen_Uninit(pThis);
        if (rc != vqErr_Success) return rc;
    }
    UserSystemState* pSys = EsrSys(pEsrObj);
    // Clearing the record also leaves pDTHdr null, so GrmGetHMMStateID_ByDTree answers
    // vqErr_InvResource until tree data is put there.
    vqMemZero(pThis, sizeof(*pThis));
    // Set before the allocations so that GrmHmmIdGen_Uninit can find the heap again after a
    // failure below.
    pThis->pEsrObj = pEsrObj;
    pThis->pWorkBuffer = static_cast<u8*>(vqMalloc(pSys, kHmmIdGenWorkBytes));
    if (pThis->pWorkBuffer == nullptr) return vqErr_OutOfMemory;
    const u16* names[] = {kGrmVrfName};
    const u32 rc = TtsCreate(&pThis->pTts, pSys, pThis->pWorkBuffer, kHmmIdGenWorkBytes, names, 1);
    if (rc != 0) {
        vqLog(pSys, "GrmHmmIdGen_Init: TTS create failure!\n");
        // With a null instance the text and result calls refuse to run, and GrmHmmIdGen_Uninit
        // skips the destroy and only frees the buffer.
        pThis->pTts = nullptr;
        return rc;
    }
    return vqErr_Success;
}

u32 GrmHmmIdGen_SetCodePage(HmmIdGen* pThis, u16 nCodePage)
{
    if (pThis == nullptr || pThis->pEsrObj == nullptr || pThis->pTts == nullptr) return vqErr_InvCall;
    if (TtsSetParam(pThis->pTts, TtsParam_CodePage, nCodePage) != 0) {
        vqLog(EsrSys(pThis->pEsrObj), "GrmHmmIdGen_SetCodePage: TTS set codepage error!\n");
        return vqErr_InvCall;
    }
    return vqErr_Success;
}

u32 GrmHmmIdGen_InputCmd(HmmIdGen* pThis, const void* pText, i32 nBytes, u16 nValue, u16 nCodePage)
{
    if (pThis == nullptr || pThis->pEsrObj == nullptr || pThis->pTts == nullptr || pText == nullptr)
        return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    // The code page is set again for each command, so successive texts may use different ones.
    if (TtsSetParam(pThis->pTts, TtsParam_CodePage, nCodePage) != 0) {
        vqLog(pSys, "GrmHmmIdGen_InputCmd: TTS set codepage error!\n");
        return vqErr_InvCall;
    }
    if (TtsInputCommand(pThis->pTts, pText, nBytes, nValue) != 0) {
        vqLog(pSys, "GrmHmmIdGen_InputCmd: TTS input command error!\n");
        return vqErr_InvCall;
    }
    return vqErr_Success;
}

u32 GrmHmmIdGen_GetID(HmmIdGen* pThis, u8* pIds, u32* pnCount, u32* pbMore)
{
    if (pThis == nullptr || pThis->pEsrObj == nullptr || pThis->pTts == nullptr || pIds == nullptr ||
        pnCount == nullptr || pbMore == nullptr)
        return vqErr_InvCall;
    *pbMore = 0;
    // Two different codes mean success here: one says that more combinations wait, the other that
    // this was the last.
    const u32 rc = TtsGetHmmIdResult(pThis->pTts, pIds, pnCount);
    if (rc == TtsResult_More) *pbMore = 0xFFFFFFFFu;
    if (rc == TtsResult_More || rc == TtsResult_Last) return vqErr_Success;
    // Whatever the front end left in the buffer is no pronunciation.
    *pnCount = 0;
    if (rc != TtsErr_PhoneOutOfRange) vqLog(EsrSys(pThis->pEsrObj), "GrmHmmIdGen_GetID: TTS get HMM ID result error!\n");
    return vqErr_Failed;
}

u32 GrmHmmIdGen_Uninit(HmmIdGen* pThis)
{
    if (pThis == nullptr) return vqErr_InvCall;
    if (pThis->pEsrObj == nullptr) return vqErr_Success;
    UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    // The tree data goes first, so it is already gone if the destroy below fails and the call
    // returns early.
    vqFree(pSys, pThis->pDTHdr);
    pThis->pDTHdr = nullptr;
    pThis->nDTBytes = 0;
    if (pThis->pTts != nullptr) {
        // The instance lives inside pWorkBuffer and must be destroyed before the buffer is freed.
        // On refusal pEsrObj and pTts stay set, so the call can be repeated.
        if (TtsDestroy(pThis->pTts) != 0) {
            vqLog(pSys, "GrmHmmIdGen_Uninit: TTS destroy failure!\n");
            return vqErr_InvCall;
        }
        pThis->pTts = nullptr;
    }
    vqFree(pSys, pThis->pWorkBuffer);
    pThis->pWorkBuffer = nullptr;
    // Cleared last: a null pEsrObj marks the generator as ended and makes a second call do
    // nothing.
    pThis->pEsrObj = nullptr;
    return vqErr_Success;
}

u32 GrmGonvertBiToMonoID(const u8* pDTHdr, u32 nDTBytes, u8* pIds, u32 nCount)
{
    if (pDTHdr == nullptr || pIds == nullptr || nDTBytes < kDtHeaderBytes) return vqErr_InvCall;
    bool bAfterZero = false;
    for (u32 i = 0; i < nCount; ++i) {
        const u8 nId = pIds[i];
        // A zero initial cannot be resolved until the next phone is known. If front-end id 40 maps
        // to mono phone 25 and the replacement entry 25 holds 90, the ids 0 40 become 90 25. Of
        // two zeros in a row only the second is replaced.
        if (nId == 0) {
            bAfterZero = true;
            continue;
        }
        // An id of 254 fails here too, so word ends must be dropped before this call.
        if (nId >= kDtPhoneIds) return vqErr_InvCall;
        const u8 nMono = pDTHdr[kDtMonoMapAt + nId];
        pIds[i] = nMono;
        if (bAfterZero) {
            // The replacement table has one entry per front-end id.
            if (nMono >= kDtPhoneIds) return vqErr_InvCall;
            pIds[i - 1] = pDTHdr[kDtZeroInitMapAt + nMono];
        }
        bAfterZero = false;
    }
    return vqErr_Success;
}

u32 GrmGetHMMStateID_ByDTree(HmmIdGen* pThis, u8* pIds, u32 nCount, u16* pStates, u16* pnStates)
{
    if (pThis == nullptr || pThis->pEsrObj == nullptr || pIds == nullptr || pStates == nullptr ||
        pnStates == nullptr)
        return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pThis->pEsrObj);
    // The room is saved before the count is cleared, so that each later error return leaves a
    // count of 0.
    const u16 nRoom = *pnStates;
    *pnStates = 0;
    const u8* pTree = pThis->pDTHdr;
    if (pTree == nullptr || pThis->nDTBytes < kDtHeaderBytes) {
        vqLog(pSys, "GrmGetHMMStateID_ByDTree: no decision tree is loaded!\r\n");
        return vqErr_InvResource;
    }
    // Every node and question mask the walk can reach lies inside the data.
    const u64 nNodesEnd = u64{vqRdU32Host(pSys, pTree + kDtNodeArrayAt)} +
                          u64{kDtNodeBytes} * vqRdU32Host(pSys, pTree + kDtNodeNumAt);
    const u64 nMasksEnd = u64{vqRdU32Host(pSys, pTree + kDtQuesMaskAt)} +
                          u64{kDtMaskBytes} * vqRdU32Host(pSys, pTree + kDtQuesNumAt);
    // The sums are formed in 64 bits, so huge counts or offsets in the header cannot wrap round to
    // a small end and pass.
    if (nNodesEnd > pThis->nDTBytes || nMasksEnd > pThis->nDTBytes) {
        vqLog(pSys, "GrmGetHMMStateID_ByDTree: the decision tree is damaged!\r\n");
        return vqErr_InvCall;
    }

    // The order matters: the letter words are recognised by front-end ids and by their 254s, so
    // they come before the drop and the mapping.
    rewriteLetterWords(pIds, nCount);
    nCount = dropWordEnds(pIds, nCount);
    u32 rc = GrmGonvertBiToMonoID(pTree, pThis->nDTBytes, pIds, nCount);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmGetHMMStateID_ByDTree: GrmGonvertBiToMonoID return error, tts phone is wrong\r\n");
        return rc;
    }
    // The per-phone tables and the masks hold kDtMonoPhones phones.
    for (u32 i = 0; i < nCount; ++i) {
        if (pIds[i] >= kDtMonoPhones) {
            vqLog(pSys, "GrmGetHMMStateID_ByDTree: mono phone %u is out of range, error!\r\n", static_cast<u32>(pIds[i]));
            return vqErr_InvCall;
        }
    }

    u32 nOut = 0;
    for (u32 i = 0; i < nCount; ++i) {
        const u8 p = pIds[i];
        // Beyond either end of the list the neighbour is phone 0. In the list 5 8, phone 5 sees 0
        // on its left and 8 on its right.
        const u8 l = i > 0 ? pIds[i - 1] : 0;
        const u8 r = i + 1 < nCount ? pIds[i + 1] : 0;
        // The start nodes of one phone's states are consecutive: a first node of 40 with 3 states
        // starts the walks at 40, 41 and 42.
        const u32 nFirst = rdU16(pSys, pTree + kDtFirstNodeAt + 2 * p);
        const u32 nStates = rdU16(pSys, pTree + kDtStateNumAt + 2 * p);
        for (u32 k = 0; k < nStates; ++k) {
            u16 nState = 0;
            rc = walkToState(pSys, pTree, nFirst + k, l, r, &nState);
            if (rc != vqErr_Success) return rc;
            // Only a leaf can yield 0, since a child link counts as a state id only when it is
            // positive.
            if (nState == 0) {
                vqLog(pSys, "GrmGetHMMStateID_ByDTree: exist StateID=0, error!\r\n");
                return vqErr_InvCall;
            }
            // States already written stay in pStates, but the count remains 0. As nOut never
            // exceeds the u16 room, the final cast loses nothing.
            if (nOut >= nRoom) return vqErr_OutOfMemory;
            pStates[nOut++] = nState;
        }
    }
    *pnStates = static_cast<u16>(nOut);
    return vqErr_Success;
}
