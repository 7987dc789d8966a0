#include "resforge/grmconvert.h"

#include "common/vqbyteorder.h"
#include "resforge/console.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr u32 kUnplaced = 0xFFFFFFFF;

i32 badBlock(const LexiconDesc& d)
{
    ConPrintf("Error:grammar %d has no valid lexicon block!\r\n", static_cast<int>(d.nID));
    return 0;
}

// Converts one grammar; -1 or 0 as ConvertGrammarStructure.
i32 convertOne(LexiconDesc* d)
{
    const u8* pOld = d->pData;
    if (!GrmM0LexBlockIsValid(pOld, d->nDataSize)) return badBlock(*d);
    const u32 nNodes = vqRdU16Le(pOld + kLexHdrNodeNumAt);
    const u32 nWords = vqRdU32Le(pOld + kLexHdrWordNumAt);
    const u32 nCmdAt = vqRdU32Le(pOld + kLexHdrCmdDescAt);
    if (nWords > nNodes || u64{nCmdAt} + u64{kNetCmdDescBytes} * nWords > d->nDataSize) return badBlock(*d);
    const u8* pNodes = pOld + kLexHdrBytes;
    auto field = [&](u32 x, u32 at) -> u32 { return vqRdU16Le(pNodes + kLexNodeBytes * x + at); };

    // Build positions: word w's end goes to N - W + w; the other nodes go
    // level by level from level 0, in node order within a level. The path
    // length of a node is its parent's plus one; parents come before their
    // children, which also rules out cycles.
    std::vector<u32> pos(nNodes, kUnplaced);
    std::vector<u32> pathLen(nNodes);
    std::vector<u32> levelCount;
    for (u32 x = 0; x < nNodes; x++) {
        const u32 nParent = field(x, kLexNodeParentAt);
        if (nParent > x) return badBlock(*d);
        pathLen[x] = nParent == 0 ? 1 : pathLen[nParent - 1] + 1;
        const u32 nWord = field(x, kLexNodeWordAt) & kLexNodeWordMask;
        if (nWord != 0) {
            const u32 w = nWord - 1;
            if (w >= nWords) return badBlock(*d);
            pos[x] = nNodes - nWords + w;
        } else {
            const u32 nLevel = field(x, kLexNodeLevelAt);
            if (nLevel >= levelCount.size()) levelCount.resize(nLevel + 1, 0);
            levelCount[nLevel]++;
        }
    }
    // The word ends must be exactly one per word: count them by position.
    std::vector<u8> wordSeen(nWords, 0);
    u32 nEnds = 0;
    for (u32 x = 0; x < nNodes; x++) {
        if (pos[x] == kUnplaced) continue;
        u8& seen = wordSeen[pos[x] - (nNodes - nWords)];
        if (seen) return badBlock(*d);
        seen = 1;
        nEnds++;
    }
    if (nEnds != nWords) return badBlock(*d);
    std::vector<u32> levelStart(levelCount.size());
    for (u32 k = 0, nAt = 0; k < levelCount.size(); k++) {
        levelStart[k] = nAt;
        nAt += levelCount[k];
    }
    for (u32 x = 0; x < nNodes; x++)
        if (pos[x] == kUnplaced) pos[x] = levelStart[field(x, kLexNodeLevelAt)]++;

    const u32 nNewSize = kLexHdrBytes + kNetNodeBytes * nNodes + kNetCmdDescBytes * nWords;
    u8* pNew = static_cast<u8*>(malloc(nNewSize));
    if (!pNew) {
        ConPrintf("Error:malloc %d bytes failed!\r\n", static_cast<int>(nNewSize));
        return 0;
    }
    memcpy(pNew, pOld, kLexHdrBytes);
    vqWrU32Le(pNew + kLexHdrCmdDescAt, kLexHdrBytes + kNetNodeBytes * nNodes);
    // Stored in reverse of the build order: build position p goes to index
    // N - 1 - p; links keep naming build positions + 1.
    u8* pNet = pNew + kLexHdrBytes;
    for (u32 x = 0; x < nNodes; x++) {
        const u32 nParent = field(x, kLexNodeParentAt);
        const u32 nLink = nParent == 0 ? 0 : pos[nParent - 1] + 1;
        const bool bWordEnd = (field(x, kLexNodeWordAt) & kLexNodeWordMask) != 0;
        u8* q = pNet + kNetNodeBytes * (nNodes - 1 - pos[x]);
        vqWrU16Le(q + kNetNodeLinkAt, static_cast<u16>(nLink));
        vqWrU16Le(q + kNetNodeStateAt, static_cast<u16>(field(x, kLexNodeStateAt)));
        vqWrU16Le(q + kNetNodePathLenAt, static_cast<u16>(bWordEnd ? pathLen[x] : 0));
    }
    memcpy(pNet + kNetNodeBytes * nNodes, pOld + nCmdAt, kNetCmdDescBytes * nWords);

    free(d->pData);
    d->pData = pNew;
    d->nDataSize = nNewSize;
    d->nNodeNum = static_cast<u16>(nNodes);
    d->pCmdDesc = reinterpret_cast<CmdDesc*>(pNet + kNetNodeBytes * nNodes);
    return -1;
}

} // namespace

i32 ConvertGrammarStructure(LexiconDesc* pLexiconDesc, u32 nFileNum)
{
    if (!pLexiconDesc) {
        return 0;
    }
    for (u32 i = 0; i < nFileNum; i++) {
        if (!convertOne(&pLexiconDesc[i])) return 0;
    }
    return -1;
}
