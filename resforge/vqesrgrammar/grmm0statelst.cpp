/*
 * Turns a word's phone ids into its tied state ids by walking a decision tree held as one byte
 * block. In default mode GrmM0GetStateLst first rewrites the caller's id array in place, through
 * GrmM0MapPhoneId unless mapping is switched off, and squeezes out the end-of-word ids. Each state
 * of each phone then walks from its own root to a leaf, and the questions on the way test only the
 * phone's left or right neighbour.
 */
#include "resforge/vqesrgrammar/grmm0statelst.h"

#include "common/vqbyteorder.h"
#include "resforge/console.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/vqdtree.h"

static constexpr u32 kQuesIndexMask = 0x7FFF;

GrmM0Result GrmM0MapPhoneId(const u8* pDTree, u8* pIds, i32 nCount, u32 nGarbagePhoneId)
{
    if (!pDTree || !pIds || nCount < 0) return kGrmM0BadTreeData;
    if (nCount == 1 && pIds[0] == nGarbagePhoneId) return kGrmM0Ok;
    const u8* pMap1 = pDTree + kDTreeMap1At;
    const u8* pMap2 = pDTree + kDTreeMap2At;
    bool bZeroPending = false;
    for (i32 k = 0; k < nCount; k++) {
        const u8 id = pIds[k];
        if (id == kTtsPhoneEndOfWord) continue;
        if (id == kTtsPhoneNoInitial) {
            bZeroPending = true;
            continue;
        }
        if (id >= kDTreeFrontIds) return kGrmM0BadTreeData;
        pIds[k] = pMap1[id];
        // pMap2 is indexed by the mapped id of this phone, so the pMap1 lookup has to come first.
        if (bZeroPending) {
            // The id right before this phone is the pending no-initial id.
            pIds[k - 1] = pMap2[pIds[k]];
            bZeroPending = false;
        }
    }
    return kGrmM0Ok;
}

GrmM0Result GrmM0GetStateLst(const u8* pDTree, u8* pIds, i32 nCount, u16* pStates, u16* pnStates, u8* pbZeroPhone,
                             u32 bNoMap, u32 bDefaultMode, u32 nGarbagePhoneId)
{
    if (!pDTree || !pIds || !pStates || !pnStates || !pbZeroPhone || nCount < 0) return kGrmM0BadTreeData;
    *pbZeroPhone = 0;
    if (bDefaultMode) {
        if (!bNoMap) {
            const GrmM0Result rc = GrmM0MapPhoneId(pDTree, pIds, nCount, nGarbagePhoneId);
            if (rc != 0) return rc;
        }
        // Closing the gaps makes the phones on both sides of a word end neighbours, so each
        // becomes the other's context below.
        i32 n = 0;
        for (i32 k = 0; k < nCount; k++)
            if (pIds[k] != kTtsPhoneEndOfWord) pIds[n++] = pIds[k];
        nCount = n;
        for (i32 k = 0; k < nCount; k++)
            if (pIds[k] == 0) *pbZeroPhone = 1;
    }

    const u32 nNodeAt = vqRdU32Le(pDTree + kDTreeNodeOffsetAt);
    const u32 nBitmapAt = vqRdU32Le(pDTree + kDTreeBitmapOffsetAt);
    const u32 nNodeNum = vqRdU32Le(pDTree + kDTreeNodeNumAt);
    const u32 nQuesNum = vqRdU32Le(pDTree + kDTreeQuesNumAt);
    // On entry *pnStates is the buffer's capacity, on success the count; a capacity of 10 takes at
    // most 9 states.
    const u16 nCapacity = *pnStates;
    u16 nStates = 0;
    for (i32 k = 0; k < nCount; k++) {
        const u32 nPhone = pIds[k];
        // Phone 0 stands in as the neighbour before the first and after the last phone.
        const u32 nLeft = k > 0 ? pIds[k - 1] : 0;
        const u32 nRight = k + 1 < nCount ? pIds[k + 1] : 0;
        // Model phones index the tree's 180-entry tables and its bitmaps.
        if (nPhone >= kDTreeMaxPhones || nLeft >= kDTreeMaxPhones || nRight >= kDTreeMaxPhones)
            return kGrmM0BadTreeData;
        const u32 nRoot = vqRdU16Le(pDTree + kDTreeRootStartAt + 2 * nPhone);
        const u32 nPhoneStates = vqRdU16Le(pDTree + kDTreeStateCountAt + 2 * nPhone);
        if (nPhoneStates > kGrmM0MaxStatesPerPhone) {
            ConPrintf("Error:解析决策树时有phone的状态数超过100,实际不应该出现该情况，请确认.\r\n");
            return kGrmM0CmdFailed;
        }
        for (u32 s = 0; s < nPhoneStates; s++) {
            // The roots of one phone's states are consecutive nodes.
            u32 nNode = nRoot + s;
            u16 nState = 0;
            // A well-formed walk visits every node at most once, so a longer
            // one has met a cycle in the tree.
            for (u32 nSteps = 0;; nSteps++) {
                if (nNode >= nNodeNum || nSteps >= nNodeNum) return kGrmM0BadTreeData;
                const u8* pNode = pDTree + nNodeAt + kDTreeNodeBytes * nNode;
                const u32 nQues = vqRdU16Le(pNode);
                const i16 nNo = static_cast<i16>(vqRdU16Le(pNode + 2));
                // Without a question the "no" field itself holds the state.
                if (nQues == 0) {
                    nState = static_cast<u16>(nNo);
                    break;
                }
                // Question numbers are stored plus 1: 5 selects bitmap 4. If the low 15 bits are
                // 0, the subtraction wraps to 0xFFFFFFFF and the range check refuses it.
                const u32 iQues = (nQues & kQuesIndexMask) - 1;
                if (iQues >= nQuesNum) return kGrmM0BadTreeData;
                const u32 nAsked = (nQues & kQuesLeftBit) ? nLeft : nRight;
                const u8* pBitmap = pDTree + nBitmapAt + kQuesBitmapBytes * iQues;
                // One bit per phone, lowest bit first: phone 13 is bit 5 of byte 1.
                const bool bYes = (pBitmap[nAsked / 8] >> (nAsked % 8)) & 1;
                const i16 nChild = bYes ? static_cast<i16>(vqRdU16Le(pNode + 4)) : nNo;
                // The sign tells the two kinds of child apart: 7 ends the walk with state 7, -7
                // goes on at node 7.
                if (nChild >= 0) {
                    nState = static_cast<u16>(nChild);
                    break;
                }
                nNode = static_cast<u32>(-static_cast<i32>(nChild));
            }
            // The buffer may never fill up: a full buffer means the word was cut.
            if (static_cast<u32>(nStates) + 1 >= nCapacity) {
                *pnStates = 0;
                return kGrmM0OutOfMemory;
            }
            pStates[nStates++] = nState;
        }
    }
    *pnStates = nStates;
    return kGrmM0Ok;
}
