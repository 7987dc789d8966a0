/*
 * Shrinks an acoustic model image to the states that the lexicon nodes refer to, and renumbers
 * those nodes to match. PruneModelByGrammar first checks the image header and every grammar's
 * lexicon block, then walks all nodes once to build two tables that mirror each other: old number
 * to new, and new number to old. The second table drives the pruned log and the copying of states,
 * the first rewrites the nodes. Everything that can fail, the logs included, comes before the
 * first change to the grammars or the build record, so a failed call only has its own buffers to
 * free.
 */
#include "resforge/prunemodel.h"

#include "common/vqbyteorder.h"
#include "platform/dirs.h"
#include "resforge/checksum16.h"
#include "resforge/console.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"
#include "resforge/widelog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A table of this size can be indexed by any u16 read from a node without a range check.
constexpr u32 kStateIdNum = 65536;   // node state ids are 16 bits wide

// The blocks of a FixModelImage, read from its header and checked against its size.
struct ImageLayout {
    // Offsets are in bytes from the start of the image. nMix is the number of Gaussians in each
    // pool state, so state s starts at nPoolAt + kFixGaussBytes * nMix * s.
    u32 nPoolAt, nMix, nStateNum;
    u32 nSilAt, nSilMix;
    u32 nFillerAt, nFillerMix;
    // The tag block holds nTagNum states of nTagMix Gaussians each, while silence and filler are
    // one state each.
    u32 nTagAt, nTagNum, nTagMix;
};

// The sum is taken in 64 bits because both terms come from header fields: at 32 bits, offset
// 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 and pass.
bool blockFits(u64 nAt, u64 nBytes, u32 nSize) { return nAt + nBytes <= nSize; }

// Leaves *pOut unset on failure. The pool's end is not checked here; PruneModelByGrammar tests the
// range of each state it is about to copy.
bool readLayout(const u8* p, u32 nSize, ImageLayout* pOut)
{
    if (nSize < kFixHdrBytes) return false;
    ImageLayout l;
    l.nPoolAt = vqRdU32Le(p + kFixHdrPoolAt);
    l.nMix = vqRdU32Le(p + kFixHdrMixAt);
    l.nStateNum = vqRdU32Le(p + kFixHdrStateNumAt);
    l.nSilAt = vqRdU32Le(p + kFixHdrSilAt);
    l.nSilMix = vqRdU32Le(p + kFixHdrSilMixAt);
    l.nFillerAt = vqRdU32Le(p + kFixHdrFillerAt);
    l.nFillerMix = vqRdU32Le(p + kFixHdrFillerMixAt);
    l.nTagAt = vqRdU32Le(p + kFixHdrTagAt);
    l.nTagNum = vqRdU32Le(p + kFixHdrTagNumAt);
    l.nTagMix = vqRdU32Le(p + kFixHdrTagMixAt);
    if (l.nMix == 0 || l.nPoolAt < kFixHdrBytes) return false;
    if (!blockFits(l.nSilAt, u64{kFixGaussBytes} * l.nSilMix, nSize)) return false;
    if (!blockFits(l.nFillerAt, u64{kFixGaussBytes} * l.nFillerMix, nSize)) return false;
    // With no tag states the tag offset and mix count are not used, so they are not checked
    // either.
    if (l.nTagNum > 0 && !blockFits(l.nTagAt, u64{kFixGaussBytes} * l.nTagMix * l.nTagNum, nSize)) return false;
    *pOut = l;
    return true;
}

// Falls back to an empty name, so a missing name table or entry still gives a numbered log line.
const char* stateName(const BuildRecord& build, u32 i)
{
    return build.ppModelStateName && i < build.nModelStateNum && build.ppModelStateName[i] ? build.ppModelStateName[i]
                                                                                           : "";
}

// Writes both state logs in the current directory; false after the message
// of the log that could not be written.
bool writeStateLogs(const BuildRecord& build, u32 nStateAll, const u16* pList, u32 nList, u32 nNetNode)
{
    struct Log {
        const char* szName;
        const char* szFail;
    };
    static const Log kLogs[] = {{kEsrStateInfoLog, "Can't build ~ESRStateInfo.log!"},
                                {kPruneStateInfoLog, "Can't build ~PruneStateInfo.log!"}};
    for (u32 nLog = 0; nLog < 2; nLog++) {
        WideLog log;
        if (!log.Open(kLogs[nLog].szName, false)) {
            ConPrintf("%s", kLogs[nLog].szFail);
            return false;
        }
        if (nLog == 0) {
            log.PrintfAnsi("/* TessraMini5.0模型的状态信息 */\r\n");
            log.PrintfAnsi("/* nStateAll=%d */\r\n", static_cast<int>(nStateAll));
            for (u32 i = 0; i < nStateAll; i++)
                log.PrintfAnsi("%d: %s\r\n", static_cast<int>(i), stateName(build, i));
        } else {
            log.PrintfAnsi("/* 网络裁剪模型后的状态信息 */\r\n");
            log.PrintfAnsi("/* nStateAll=%d, nNetNode=%d */\r\n", static_cast<int>(nList), static_cast<int>(nNetNode));
            // j is the new number, and pList[j] the old one under which the name is stored.
            for (u32 j = 0; j < nList; j++)
                log.PrintfAnsi("%d: %s\r\n", static_cast<int>(j), stateName(build, pList[j]));
        }
        // A log counts as written only once it has closed without error.
        if (!log.Close()) {
            ConPrintf("%s", kLogs[nLog].szFail);
            return false;
        }
    }
    return true;
}

i32 fail()
{
    return 0;
}

} // namespace

i32 PruneModelByGrammar(u8** ppNewModel, u32* pNewModelSize, BuildRecord* pBuild, LexiconDesc* pLexiconDesc,
                        u32 nFileNum)
{
    if (!pBuild) return fail();
    u8* pFixModel = pBuild->pFixModel;
    const u32 nFixModelSize = pBuild->nFixModelSize;
    if (!ppNewModel || !pNewModelSize || !pFixModel || !pLexiconDesc || nFileNum == 0) return fail();
    ImageLayout l;
    if (!readLayout(pFixModel, nFixModelSize, &l)) {
        ConPrintf("Error:the model image is damaged!\r\n");
        return fail();
    }
    u32 nNetNode = 0;
    for (u32 g = 0; g < nFileNum; g++) {
        // The later loops read node counts and nodes straight from these blocks, so each must pass
        // this check first.
        if (!GrmM0LexBlockIsValid(pLexiconDesc[g].pData, pLexiconDesc[g].nDataSize)) {
            ConPrintf("Error:grammar %d has no valid lexicon block!\r\n", static_cast<int>(pLexiconDesc[g].nID));
            return fail();
        }
        nNetNode += vqRdU16Le(pLexiconDesc[g].pData + kLexHdrNodeNumAt);
    }

    // New number of every state id (-1: not used yet), and the used ids in
    // the order in which they first appear: grammars in order, nodes in order.
    const u32 nMapBytes = sizeof(i32) * kStateIdNum;
    i32* pNewId = static_cast<i32*>(malloc(nMapBytes));
    if (!pNewId) {
        ConPrintf("Error:malloc %d bytes failed!\r\n", static_cast<int>(nMapBytes));
        return fail();
    }
    // Bytes of 0xFF make every i32 equal to -1, which no new number can be.
    memset(pNewId, 0xFF, nMapBytes);
    // The node total is an upper limit for the distinct states. One entry is the minimum, since
    // malloc(0) may return null and look like a failure.
    const u32 nListBytes = sizeof(u16) * (nNetNode > 0 ? nNetNode : 1);
    u16* pList = static_cast<u16*>(malloc(nListBytes));
    if (!pList) {
        free(pNewId);
        ConPrintf("Error:malloc %d bytes failed!\r\n", static_cast<int>(nListBytes));
        return fail();
    }
    // Nodes with states 7, 3, 7, 9 give pList {7, 3, 9} and new numbers 0 for 7, 1 for 3 and 2 for
    // 9; the nodes later become 0, 1, 0, 2.
    u32 nList = 0;
    for (u32 g = 0; g < nFileNum; g++) {
        const u8* pNodes = pLexiconDesc[g].pData + kLexHdrBytes;
        const u32 nNodes = vqRdU16Le(pLexiconDesc[g].pData + kLexHdrNodeNumAt);
        for (u32 i = 0; i < nNodes; i++) {
            const u16 nState = vqRdU16Le(pNodes + kLexNodeBytes * i + kLexNodeStateAt);
            if (pNewId[nState] >= 0) continue;
            // A state the image does not hold would be copied from outside it.
            if (nState >= l.nStateNum ||
                !blockFits(l.nPoolAt + u64{kFixGaussBytes} * l.nMix * nState, u64{kFixGaussBytes} * l.nMix,
                           nFixModelSize)) {
                free(pNewId);
                free(pList);
                ConPrintf("Error:the grammars use state %d, which the model does not hold!\r\n",
                          static_cast<int>(nState));
                return fail();
            }
            pNewId[nState] = static_cast<i32>(nList);
            pList[nList++] = nState;
        }
    }

    // The new image is sized for every block it receives.
    const u32 nStateBytes = kFixGaussBytes * l.nMix;
    const u64 nTagBytes = l.nTagNum > 0 ? u64{kFixGaussBytes} * l.nTagMix * l.nTagNum : 0;
    const u64 nNewSize = u64{kFixHdrBytes} + u64{nStateBytes} * nList + u64{kFixGaussBytes} * l.nSilMix +
                         u64{kFixGaussBytes} * l.nFillerMix + nTagBytes;
    // A size beyond 32 bits takes the same path as a failed malloc, because the image size and its
    // offsets are u32.
    u8* pNew = nNewSize <= UINT32_MAX ? static_cast<u8*>(malloc(nNewSize)) : nullptr;
    if (!pNew) {
        free(pNewId);
        free(pList);
        ConPrintf("Error:malloc %d bytes failed!\r\n", static_cast<int>(nNewSize));
        return fail();
    }

    {
        // writeStateLogs opens bare file names, so it must run while this guard is alive.
        platform::DirGuard inLog(ModelLogDir(pBuild->szLogDir));
        if (!inLog.ok()) ConPrintf("Can't build ~ESRStateInfo.log!");
        if (!inLog.ok() || !writeStateLogs(*pBuild, l.nStateNum, pList, nList, nNetNode)) {
            free(pNewId);
            free(pList);
            free(pNew);
            return 0;
        }
    }

    // Copying the whole header carries over the fields not rewritten below, such as the mix
    // counts.
    memcpy(pNew, pFixModel, kFixHdrBytes);
    u32 nAt = kFixHdrBytes;
    vqWrU32Le(pNew + kFixHdrPoolAt, nAt);
    // States go in by new number, so state j lands at kFixHdrBytes + nStateBytes * j, where a
    // renumbered node expects it.
    for (u32 j = 0; j < nList; j++, nAt += nStateBytes)
        memcpy(pNew + nAt, pFixModel + l.nPoolAt + nStateBytes * pList[j], nStateBytes);
    u32 nStateNum = nList;
    vqWrU32Le(pNew + kFixHdrSilAt, nAt);
    memcpy(pNew + nAt, pFixModel + l.nSilAt, kFixGaussBytes * l.nSilMix);
    nAt += kFixGaussBytes * l.nSilMix;
    nStateNum++;
    vqWrU32Le(pNew + kFixHdrFillerAt, nAt);
    memcpy(pNew + nAt, pFixModel + l.nFillerAt, kFixGaussBytes * l.nFillerMix);
    nAt += kFixGaussBytes * l.nFillerMix;
    nStateNum++;
    if (l.nTagNum > 0) {
        vqWrU32Le(pNew + kFixHdrTagAt, nAt);
        memcpy(pNew + nAt, pFixModel + l.nTagAt, static_cast<size_t>(nTagBytes));
        nAt += static_cast<u32>(nTagBytes);
        nStateNum += l.nTagNum;
    }
    // The count includes the special states: 3 used states, silence, filler and 2 tag states give
    // 7.
    vqWrU32Le(pNew + kFixHdrStateNumAt, nStateNum);
    u32 nSum = 0, nCount = 0;
    // Must follow the last header change, since the sum runs from kFixHdrCheckedAt through the
    // rest of the header to the image's end. WriteResourceFileToBin later halves the offsets and
    // recomputes the sum, but keeps this word count.
    CalcCheckSum16(pNew + kFixHdrCheckedAt, nAt - kFixHdrCheckedAt, &nSum, &nCount);
    vqWrU32Le(pNew + kFixHdrSumAt, nSum);
    vqWrU32Le(pNew + kFixHdrCountAt, nCount);

    // Only now, when nothing can fail any more, the nodes take the new numbers.
    for (u32 g = 0; g < nFileNum; g++) {
        u8* pNodes = pLexiconDesc[g].pData + kLexHdrBytes;
        const u32 nNodes = vqRdU16Le(pLexiconDesc[g].pData + kLexHdrNodeNumAt);
        for (u32 i = 0; i < nNodes; i++) {
            u8* q = pNodes + kLexNodeBytes * i + kLexNodeStateAt;
            // Each node may be mapped only once, as a second pass would take new numbers for old
            // ones. The cast loses nothing: at most 65536 distinct states give numbers up to
            // 65535.
            vqWrU16Le(q, static_cast<u16>(pNewId[vqRdU16Le(q)]));
        }
    }
    free(pNewId);
    free(pList);
    *ppNewModel = pNew;
    *pNewModelSize = nAt;
    // The old image is released only after its last copy; the null pointer makes a repeated call
    // return 0 at the argument check.
    free(pBuild->pFixModel);
    pBuild->pFixModel = nullptr;
    pBuild->nFixModelSize = 0;
    return -1;
}
