// The GML parser's element handlers, its two passes and the helpers the
// grammar engine reads the tree with.

#include "vqesrkernel/gmlparser.h"

#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "vqesrkernel/esrobj.h"

// Turns grammar text into a tree of nodes, word items and links inside one buffer, joined by
// offsets from its start. GrmParserGml runs the same handlers twice: the measuring pass adds up
// bytes and counts names and sentences, then the building pass fills a buffer of that size.
// GmlParseInstanceSet asks the lexer for the next tag and GmlProcTag picks its handler; nDepth
// holds the nesting and nCurrent the node inserted last. A handler must therefore request the same
// memory in both passes and touch the tree only while building. List references are joined to
// their lists after the whole text is read.
static UserSystemState* sysOf(GmlParser* pThis) { return EsrSys(pThis->pEsrObj); }

// Gives 8 for 5 and leaves 8 as it is. Offsets in the buffer stay multiples of 4, so the
// structures laid over it keep that alignment relative to its start.
static u32 round4(u32 n) { return (n + 3) & ~3u; }

// Logs szLog and, unless it is null, reports szHost to the host, both with
// the current line number; returns vqErr_SyntaxError.
static u32 fail(GmlParser* pThis, const char* szLog, const char* szHost)
{
    vqLog(sysOf(pThis), szLog, static_cast<unsigned>(pThis->nLine));
    if (szHost != nullptr) vqPrintError(sysOf(pThis), szHost, static_cast<unsigned>(pThis->nLine));
    return vqErr_SyntaxError;
}

// While measuring there is no buffer, no name or sentence table and no current node, so code that
// reads or writes them has to stand behind this test.
static bool building(const GmlParser* pThis) { return pThis->bMeasure == 0; }

// Takes nBytes (rounded up to 4) from the buffer: its offset, or kGmlNone
// when they do not fit (logged). The measuring pass only adds them up.
static u32 GmlAllocMem(GmlParser* pThis, u32 nBytes)
{
    // Rounding comes before the split between the passes, so the measured sum is exactly what the
    // building pass takes.
    nBytes = round4(nBytes);
    if (pThis->bMeasure != 0) {
        pThis->nMeasured += nBytes;
        // 0 is not kGmlNone, so the handler goes on as if it had room; the value is no usable
        // offset.
        return 0;
    }
    // nFill does not pass nBufBytes, because this test comes before each increase, so the unsigned
    // subtraction cannot wrap.
    if (pThis->pGmlParBuf == nullptr || pThis->nBufBytes - pThis->nFill < nBytes) {
        vqLog(sysOf(pThis), "GmlAllocMem: Out of memory!\r\n");
        return kGmlNone;
    }
    const u32 n = pThis->nFill;
    pThis->nFill += nBytes;
    return n;
}

static GmlNode* nodeAt(GmlParser* pThis, u32 n) { return GmlTreeNode(pThis->pGmlParBuf, n); }

// A new node (kGmlNone without room, after the handler's line szNoMemory).
static u32 newNode(GmlParser* pThis, u8 nKind, u8 nDepth, const char* szNoMemory)
{
    const u32 n = GmlAllocMem(pThis, kGmlNodeBytes);
    if (n == kGmlNone) {
        vqLog(sysOf(pThis), szNoMemory);
        return kGmlNone;
    }
    if (building(pThis)) {
        // The node is set up but hangs nowhere yet: the handler fills in name and identifier
        // first, then calls insertNode.
        GmlTreeInitNode(nodeAt(pThis, n), nKind, nDepth);
        nodeAt(pThis, n)->nLine = pThis->nLine;
    }
    return n;
}

// Inserts the new node in document order and makes it current.
static u32 insertNode(GmlParser* pThis, u32 nNode, const char* szError)
{
    // End tags do not move nCurrent back. After a closed sentence it is still the last node inside
    // that sentence, so the place of the next node has to be found from there together with the
    // depth given to newNode.
    if (!building(pThis)) return vqErr_Success;
    if (!GmlTreeInsertNode(pThis->pGmlParBuf, nNode, pThis->nCurrent)) {
        vqLog(sysOf(pThis), szError);
        return vqErr_SyntaxError;
    }
    pThis->nCurrent = nNode;
    return vqErr_Success;
}

// CalcCheckSum, fresh, over an ASCII name as 16-bit characters (low byte
// first), the identifier of lists and list references.
static u32 nameCheckSum(const u16* szName)
{
    // Working from the copied 16-bit name makes the sum independent of the text's encoding: AB
    // gives the bytes 41 00 42 00 in any page. The loop bound holds even if the name fills its
    // whole limit without a zero.
    u8 aBytes[2 * kGmlNameUnits];
    u32 n = 0;
    for (; n < kGmlMaxNameChars && szName[n] != 0; ++n) {
        aBytes[2 * n] = static_cast<u8>(szName[n]);
        aBytes[2 * n + 1] = static_cast<u8>(szName[n] >> 8);
    }
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(aBytes, 2 * n, &nSum, &nCount);
    return nSum;
}

// Taken over the bytes as they stand in the text, so the same words in another encoding are summed
// over other bytes, unlike in nameCheckSum.
static u32 rawCheckSum(const u8* p, u32 n)
{
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(p, n, &nSum, &nCount);
    return nSum;
}

// Tests whether the name of the attribute read last begins with szName; the case of letters
// counts.
static bool attrNameIs(GmlParser* pThis, const char* szName)
{
    return GmlStartsWith(pThis->nCodePage, pThis->pAttrName, pThis->pAttrName + pThis->nAttrNameLen, szName) != 0;
}

static u32 charCount(GmlParser* pThis, const u8* p, u32 n) { return GmlCharCount(pThis->nCodePage, p, n); }

// A name used by an earlier scene or list of the root: both are stored
// under their names as the same kind of data, so one would replace the
// other. The root's children are indexed by name as they come.
static bool nameTaken(GmlParser* pThis, const u16* szName)
{
    // The slot found is either the one that holds this name or a free one, and kGmlNone marks it
    // as free. The test must come before indexName for the same node, or the node would meet its
    // own name.
    return pThis->pNameTable[GmlTreeNameSlot(pThis->pGmlParBuf, pThis->pNameTable, pThis->nNameSlots, szName)] != kGmlNone;
}

// Called once nameTaken has said no and the node is inserted, so the slot written here is free and
// the table holds nodes of the tree.
static void indexName(GmlParser* pThis, u32 nNode)
{
    pThis->pNameTable[GmlTreeNameSlot(pThis->pGmlParBuf, pThis->pNameTable, pThis->nNameSlots, nodeAt(pThis, nNode)->szName)] = nNode;
}

// Adds a word item {the nLen bytes at p, nId} to the node nNode (building
// pass; kGmlNone for the current node). vqErr_OutOfMemory without room,
// vqErr_SyntaxError when the node takes no words (after szRefused, when
// given).
static u32 addItem(GmlParser* pThis, u32 nNode, const u8* p, u32 nLen, u32 nId, const char* szNoMemory,
                   const char* szRefused)
{
    // Header and text are taken in one piece, with the text straight behind the header. The source
    // bytes are copied, so the words in the tree do not depend on the text staying in memory.
    const u32 nItem = GmlAllocMem(pThis, kGmlItemBytes + nLen);
    if (nItem == kGmlNone) {
        vqLog(sysOf(pThis), szNoMemory);
        return vqErr_OutOfMemory;
    }
    if (!building(pThis)) return vqErr_Success;
    u8* pBase = pThis->pGmlParBuf;
    auto* pItem = reinterpret_cast<GmlCmdDesc*>(pBase + nItem);
    pItem->nText = nItem + kGmlItemBytes;
    pItem->nId = nId;
    // The length is stored in 16 bits; both callers pass one that checkWord has already held to
    // the word limit.
    pItem->nLen = static_cast<u16>(nLen);
    pItem->nUnused = 0;
    pItem->nNext = kGmlNone;
    pItem->nLine = pThis->nLine;
    vqMemCopy(pBase + pItem->nText, p, nLen);
    // Text slots pass their own node, because they collect their words before they are inserted
    // and are not current yet. Word tags pass kGmlNone, since their list or instant is already the
    // current node.
    if (!GmlTreeInsertCmdDesc(pBase, nItem, nNode == kGmlNone ? pThis->nCurrent : nNode)) {
        if (szRefused != nullptr) vqLog(sysOf(pThis), szRefused);
        return vqErr_SyntaxError;
    }
    return vqErr_Success;
}

// Checks the word text of nLen bytes at p as GmlCheckCmd does, cutting it
// in *pnLen (Out) to the longest a word may be; a cut is told to the host
// with the line (building pass: once per text).
static u32 checkWord(GmlParser* pThis, const u8* p, u32 nLen, u32* pnLen)
{
    *pnLen = nLen;
    if (GmlCheckCmd(pThis->nCodePage, p, pnLen) == 0) return 0;
    // Both passes cut the word alike, so their sizes agree; only the message waits for the
    // building pass.
    if (*pnLen < nLen && building(pThis)) {
        vqLog(sysOf(pThis), "GmlCheckCmd: a word of %u bytes in line %u is cut to %u bytes!\n", nLen,
              static_cast<unsigned>(pThis->nLine), *pnLen);
        vqPrintError(sysOf(pThis), "Warning: a word of %u bytes in line %u is cut to its first %u bytes!", nLen,
                     static_cast<unsigned>(pThis->nLine), *pnLen);
    }
    return kGmlTrue;
}

// Splits [p, pEnd) at back-quotes into the items 1, 2, ... of nNode; each
// alternative must pass GmlCheckCmd (else szInvalid / szInvalidHost).
static u32 addAlternatives(GmlParser* pThis, u32 nNode, const u8* p, const u8* pEnd, const char* szInvalid,
                           const char* szInvalidHost, const char* szNoMemory)
{
    // The words open and close parted by a back-quote become item 1 and item 2. Two back-quotes in
    // a row, or one at either end, leave an empty alternative, which checkWord refuses, and the
    // whole parse fails.
    const u16 cp = pThis->nCodePage;
    u32 nId = 1;
    for (;;) {
        // GmlFindChar walks by character, so a two-byte character whose second byte equals the
        // back-quote does not split the word.
        const u8* pQuote = GmlFindChar(cp, p, static_cast<u32>(pEnd - p), '`');
        const u8* pAltEnd = pQuote != nullptr ? pQuote : pEnd;
        u32 nLen = 0;
        if (checkWord(pThis, p, static_cast<u32>(pAltEnd - p), &nLen) == 0) return fail(pThis, szInvalid, szInvalidHost);
        const u32 rc = addItem(pThis, nNode, p, nLen, nId++, szNoMemory, nullptr);
        if (rc != vqErr_Success) return rc;
        if (pQuote == nullptr) return vqErr_Success;
        p = pQuote + pThis->nCharWidth;
    }
}

// Chains the list references in text order for GmlTreeResolveListrefs. The link is allocated in
// the measuring pass too, or the buffer would come out too small; nLastLink saves a walk along the
// chain for each new link.
static u32 appendLink(GmlParser* pThis, u32 nNode, const char* szNoMemory)
{
    const u32 nLink = GmlAllocMem(pThis, sizeof(GmlLink));
    if (nLink == kGmlNone) {
        vqLog(sysOf(pThis), szNoMemory);
        return vqErr_OutOfMemory;
    }
    if (!building(pThis)) return vqErr_Success;
    auto* pLink = reinterpret_cast<GmlLink*>(pThis->pGmlParBuf + nLink);
    pLink->nNode = nNode;
    pLink->nNext = kGmlNone;
    // The first link has no predecessor and becomes the head; later ones are hung behind
    // nLastLink, which must be read before it is moved on.
    if (pThis->nLastLink == kGmlNone) pThis->nFirstLink = nLink;
    else reinterpret_cast<GmlLink*>(pThis->pGmlParBuf + pThis->nLastLink)->nNext = nLink;
    pThis->nLastLink = nLink;
    ++pThis->nLinkNum;
    return vqErr_Success;
}

// The root is accepted at depth 0 and raises the depth to 1, the level at which scenes and lists
// are accepted.
static u32 GmlProcTagESRGrammar(GmlParser* pThis)
{
    if (pThis->nDepth != 0) return fail(pThis, "GmlProcTagESRGrammar: format error in line %u!\n", "Format error in line %u!");
    if (building(pThis) && pThis->nRoot != kGmlNone) return vqErr_SyntaxError;
    if (GmlMatch(pThis, ">") == 0) return fail(pThis, "GmlProcTagGrammar: error in line %u !\r\n", "Error in line %u !");
    const u32 n = newNode(pThis, GmlNode_Grammar, kGmlDepthRoot, "GmlPorcTagGrammar: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    // The root is set directly instead of through insertNode, as there is no current node yet to
    // place it by.
    if (building(pThis)) pThis->nRoot = pThis->nCurrent = n;
    pThis->bRootOpened = 1;
    pThis->nDepth = 1;
    return vqErr_Success;
}

// The checks on the name come before the copy for a reason: szName has a fixed size, and
// GmlCopyName keeps only low bytes. While building, a name already taken is refused; while
// measuring, scenes are only counted in nRootNames, from which the name table is sized.
static u32 GmlProcTagScene(GmlParser* pThis)
{
    const u16 cp = pThis->nCodePage;
    if (pThis->nDepth != 1) return fail(pThis, "GmlProcTagScene: format error in line %u!\n", "Format error in line %u!");
    if (GmlParseAttr(pThis) == 0 || !attrNameIs(pThis, "name"))
        return fail(pThis, "GmlProcTagScene: no name=\"...\" in line %u!\n", "No name=\"...\" in line %u!");
    // The attribute fields point into the text and are overwritten by the next GmlParseAttr, so
    // they are held in locals.
    const u8* pValue = pThis->pAttrValue;
    const u32 nLen = pThis->nAttrValueLen;
    // Needed on its own, because GmlIsAlnum accepts an empty text.
    if (nLen == 0) return vqErr_SyntaxError;
    if (charCount(pThis, pValue, nLen) > kGmlMaxNameChars)
        return fail(pThis, "GmlProcTagScene: the length of name is too long in line %u!\n",
                    "The length of name is too long in line %u!");
    if (GmlIsAlnum(cp, pValue, nLen) == 0)
        return fail(pThis, "GmlProcTagScene: name is not char or num in line %u !\r\n",
                    "Name is not char or num in line %u !");
    const u32 n = newNode(pThis, GmlNode_Scene, kGmlDepthScene, "GmlPorcTagScene: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    if (building(pThis)) {
        GmlCopyName(nodeAt(pThis, n)->szName, pValue, nLen, cp);
        // A node refused here keeps its room in the buffer. That does no harm, since an error ends
        // the parse and GrmParserGml then frees the whole buffer.
        if (nameTaken(pThis, nodeAt(pThis, n)->szName))
            return fail(pThis, "GmlProcTagScene: the name is used by another scene or list in line %u!\n",
                        "The name is used by another scene or list in line %u!");
    }
    const u32 rc = insertNode(pThis, n, "GmlProcTagScene: GmlTreeInsertNode error!\n");
    if (rc != vqErr_Success) return rc;
    if (building(pThis)) indexName(pThis, n);
    else ++pThis->nRootNames;
    if (GmlMatch(pThis, ">") == 0) return fail(pThis, "GmlProcTagScene: error in line %u !\r\n", "Error in line %u !");
    ++pThis->nDepth;
    return vqErr_Success;
}

// Works like the scene handler and shares its name table, so a list cannot have the name of an
// earlier scene. It also stores the checksum of the name as the node's identifier, which a list
// reference with the same name gets as well.
static u32 GmlProcTagList(GmlParser* pThis)
{
    static const char* const kReserved[] = {"ZetoNumb", "ZetoFM", "ZetoAM"};
    static const char* const kReservedLog[] = {"GmlProcTagList: name is \"ZetoNumb\" %u!\n",
                                               "GmlProcTagList: name is \"ZetoFM\" %u!\n",
                                               "GmlProcTagList: name is \"ZetoAM\" %u!\n"};
    static const char* const kReservedHost[] = {"Name should be not the same as \"ZetoNumb\" %u!",
                                                "Name should be not the same as \"ZetoFM\" %u!",
                                                "Name should be not the same as \"ZetoAM\" %u!"};
    const u16 cp = pThis->nCodePage;
    const u32 nTagLine = pThis->nLine;  // the name may stand on a later line
    if (pThis->nDepth != 1) return fail(pThis, "GmlProcTagList: format error in line %u!\n", "Format error in line %u!");
    if (GmlParseAttr(pThis) == 0 || !attrNameIs(pThis, "name"))
        return fail(pThis, "GmlProcTagList: no name = \"...\" in line %u!\n", "No name = \"...\" in line %u!");
    const u8* pValue = pThis->pAttrValue;
    const u32 nLen = pThis->nAttrValueLen;
    if (GmlIsAlnum(cp, pValue, nLen) == 0)
        return fail(pThis, "GmlProcTagList: name is not char or num in line %u!\n", "Name is not char or num in line %u!");
    // GmlStartsWith makes this a test of the beginning, so ZetoFM2 is refused just like ZetoFM.
    // The number in the message is the current line.
    for (u32 i = 0; i < 3; ++i)
        if (GmlStartsWith(cp, pValue, pValue + nLen, kReserved[i]) != 0) return fail(pThis, kReservedLog[i], kReservedHost[i]);
    if (nLen == 0) return vqErr_SyntaxError;
    if (charCount(pThis, pValue, nLen) > kGmlMaxNameChars)
        return fail(pThis, "GmlProcTagList: the length of name is too long in line %u!\n",
                    "The length of name is too long in line %u!");
    const u32 n = newNode(pThis, GmlNode_List, kGmlDepthScene, "GmlPorcTagList: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    if (building(pThis)) {
        GmlNode* pNode = nodeAt(pThis, n);
        GmlCopyName(pNode->szName, pValue, nLen, cp);
        pNode->nId = nameCheckSum(pNode->szName);
        // Replaces the line newNode has put in, which is the line reached after the attribute was
        // read.
        pNode->nLine = nTagLine;
        if (nameTaken(pThis, pNode->szName))
            return fail(pThis, "GmlProcTagList: the name is used by another scene or list in line %u!\n",
                        "The name is used by another scene or list in line %u!");
    }
    const u32 rc = insertNode(pThis, n, "GmlProcTagList: GmlTreeInsertNode error!\n");
    if (rc != vqErr_Success) return rc;
    if (building(pThis)) indexName(pThis, n);
    else ++pThis->nRootNames;
    ++pThis->nDepth;
    if (GmlMatch(pThis, ">") == 0) return fail(pThis, "GmlProcTagList: error in line %u !\r\n", "Error in line %u !");
    return vqErr_Success;
}

// The scene at or above the current node, or kGmlNone.
static u32 sceneAbove(GmlParser* pThis)
{
    // Starts with the current node itself. For the first sentence that is the scene; for a later
    // one the walk goes from the last slot to its sentence and on to the scene. Inside a list it
    // passes the list and the root and ends with kGmlNone.
    for (u32 n = pThis->nCurrent; n != kGmlNone; n = nodeAt(pThis, n)->nParent)
        if (nodeAt(pThis, n)->nKind == GmlNode_Scene) return n;
    return kGmlNone;
}

// The slot of the sentence index for the identifier of pNew in the scene
// nScene: taken when a sentence of the scene has that identifier already
// (GmlTreeCheckID's test, without a walk over the scene's sentences).
static u32 sentenceIdSlot(GmlParser* pThis, u32 nScene, const GmlNode* pNew)
{
    return GmlTreeIdSlot(pThis->pGmlParBuf, pThis->pIdTable, pThis->nIdSlots, nScene, pNew->nId);
}

// Accepts an optional name followed by a required ID, in that order. Depth 2 is reached inside a
// list as well as inside a scene, so it does not prove that there is a scene; sceneAbove settles
// that in the building pass.
static u32 GmlProcTagSentence(GmlParser* pThis)
{
    const u16 cp = pThis->nCodePage;
    if (pThis->nDepth != 2) return fail(pThis, "GmlProcTagSentence: format error in line %u!\n", "Format error in line %u!");
    if (GmlParseAttr(pThis) == 0)
        return fail(pThis, "GmlProcTagSentence: no ID=\"...\" in line %u!\n", "No ID=\"...\" in line %u!");
    const u8* pName = nullptr;
    u32 nNameLen = 0;
    if (attrNameIs(pThis, "name")) {
        // Kept aside before the ID is read, because that second GmlParseAttr overwrites the
        // attribute fields.
        pName = pThis->pAttrValue;
        nNameLen = pThis->nAttrValueLen;
        if (nNameLen == 0) return vqErr_SyntaxError;
        if (charCount(pThis, pName, nNameLen) > kGmlMaxNameChars)
            return fail(pThis, "GmlProcTagSentence: the length of name is too long in line %u!\n",
                        "The length of name is too long in line %u!");
        if (GmlIsAlnum(cp, pName, nNameLen) == 0)
            return fail(pThis, "GmlProcTagSentence: name is not char or num in line %u !\r\n",
                        "Name is not char or num in line %u !");
        if (GmlParseAttr(pThis) == 0)
            return fail(pThis, "GmlProcTagSentence: no ID=\"...\" in line %u !\r\n", "No ID=\"...\" in line %u !");
    }
    if (!attrNameIs(pThis, "ID"))
        return fail(pThis, "GmlProcTagSentence: no ID=\"...\" in line %u !\r\n", "No ID=\"...\" in line %u !");
    u32 nId = 0;
    // Only digits pass, so the conversion after it can fail only by size: more than ten digits or
    // a value above 4294967295.
    if (GmlIsDigits(cp, pThis->pAttrValue, pThis->nAttrValueLen) == 0)
        return fail(pThis, "GmlProcTagSentence: ID is not unsigned integer in line %u !\r\n",
                    "ID is not unsigned integer in line %u !");
    if (GmlStrToUint(cp, pThis->pAttrValue, pThis->nAttrValueLen, &nId) == 0)
        return fail(pThis, "GmlProcTagSentence: ID is not less than 2^32 in line %u!\n",
                    "ID is not less than 2^32 in line %u!");
    const u32 n = newNode(pThis, GmlNode_Sentence, kGmlDepthSentence, "GmlPorcTagSentence: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    u32 nIdSlot = 0;
    if (building(pThis)) {
        GmlNode* pNode = nodeAt(pThis, n);
        pNode->nId = nId;
        if (pName != nullptr) GmlCopyName(pNode->szName, pName, nNameLen, cp);
        const u32 nScene = sceneAbove(pThis);
        if (nScene == kGmlNone)
            return fail(pThis, "GmlProcTagSentence: sentence outside a scene in line %u!\n",
                        "Sentence outside a scene in line %u!");
        // The slot is looked up before the insertion and filled after it. Nothing in between
        // writes to pIdTable, so it is still the right one; an entry in it means the scene already
        // has a sentence with this ID.
        nIdSlot = sentenceIdSlot(pThis, nScene, pNode);
        if (pThis->pIdTable[nIdSlot] != kGmlNone)
            return fail(pThis, "GmlProcTagSentence: Simple Sentence ID is repeat in line %u!\r\n",
                        "Simple Sentence ID is repeat in line %u!");
    } else {
        // The count decides the size of the sentence index, so both sentence forms must add to it.
        ++pThis->nSentences;
    }
    const u32 rc = insertNode(pThis, n, "GmlProcTagSentence: GmlTreeInsertNode error!\n");
    if (rc != vqErr_Success) return rc;
    // Entered only when the node is in the tree, so that the index holds no sentence that failed
    // to be inserted.
    if (building(pThis)) pThis->pIdTable[nIdSlot] = n;
    ++pThis->nDepth;
    if (GmlMatch(pThis, ">") == 0) return fail(pThis, "GmlProcTagSentence: error in line %u !\r\n", "Error in line %u !");
    return vqErr_Success;
}

// A plain line inside a sentence is one slot whose alternatives are parted by back-quotes. Its
// items are attached before the node is inserted, so the node number is passed on explicitly.
static u32 GmlProcTagFmtStr(GmlParser* pThis)
{
    if (pThis->nDepth != 3) return fail(pThis, "GmlProcTagFmtStr: format error in line %u!\n", "Format error in line %u!");
    // GmlGetTagType has left the trimmed line between pToken and pCur. They are read first,
    // because any skip of white space would move pToken.
    const u8* pLine = pThis->pToken;
    const u8* pLineEnd = pThis->pCur;
    const u32 n = newNode(pThis, GmlNode_TextSlot, kGmlDepthSlot, "GmlPorcTagFmtStr: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    // The identifier covers the full line with its back-quotes, before words are split off or cut.
    if (building(pThis)) nodeAt(pThis, n)->nId = rawCheckSum(pLine, static_cast<u32>(pLineEnd - pLine));
    const u32 rc = addAlternatives(pThis, n, pLine, pLineEnd, "GmlProcTagFmtStr: cmd is invalid in line %u!\n",
                                   "Cmd is invalid in line %u!", "GmlPorcTagFmtStr: out of memory!\r\n");
    if (rc != vqErr_Success) return rc;
    return insertNode(pThis, n, "GmlProcTagFmtStr: GmlTreeInsertNode error!\n");
}

// Opens a container for word tags and raises the depth to 4. The words come later, so whether
// there are any is tested at the end tag.
static u32 GmlProcTagInstant(GmlParser* pThis)
{
    if (pThis->nDepth != 3) return fail(pThis, "GmlProcTagInstant: format error in line %u!\n", "Format error in line %u!");
    if (GmlMatch(pThis, ">") == 0) return fail(pThis, "GmlProcTagInstant: error in line %u!\n", "Error in line %u!");
    const u32 n = newNode(pThis, GmlNode_Instant, kGmlDepthSlot, "GmlPorcTagInstant: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    // Starts the running checksum that GmlProcTagWord carries from word to word. Without the
    // reset, words of an earlier instant would enter this one's identifier.
    pThis->nCheckSum = pThis->nCheckCount = 0;
    const u32 rc = insertNode(pThis, n, "GmlProcTagInstant: GmlTreeInsertNode error!\n");
    if (rc != vqErr_Success) return rc;
    ++pThis->nDepth;
    return vqErr_Success;
}

// A list-reference node named by the nLen bytes at p, with its link.
static u32 addListref(GmlParser* pThis, const u8* p, u32 nLen, const char* szNoMemory, const char* szInsert)
{
    // The caller must have checked the name for length and for letters and digits, since it is
    // copied here without a test. The link goes in last, so it refers to a node that is already in
    // the tree.
    const u32 n = newNode(pThis, GmlNode_ListRef, kGmlDepthSlot, szNoMemory);
    if (n == kGmlNone) return vqErr_OutOfMemory;
    if (building(pThis)) {
        GmlNode* pNode = nodeAt(pThis, n);
        GmlCopyName(pNode->szName, p, nLen, pThis->nCodePage);
        pNode->nId = nameCheckSum(pNode->szName);
    }
    const u32 rc = insertNode(pThis, n, szInsert);
    if (rc != vqErr_Success) return rc;
    return appendLink(pThis, n, szNoMemory);
}

// The reference only records the name and its checksum. Whether such a list exists is not asked
// here, so a list may be defined further down in the text.
static u32 GmlProcTagListref(GmlParser* pThis)
{
    const u16 cp = pThis->nCodePage;
    if (pThis->nDepth != 3) return fail(pThis, "GmlProcTagListref: format error in line %u!\n", "Format error in line %u!");
    if (GmlParseAttr(pThis) == 0 || !attrNameIs(pThis, "ref"))
        return fail(pThis, "GmlProcTagListref: no ref = \"...\" in line %u!\n", "No ref = \"...\" in line %u!");
    const u8* pValue = pThis->pAttrValue;
    const u32 nLen = pThis->nAttrValueLen;
    // The null second message means this case is logged but not reported to the host.
    if (nLen == 0) return fail(pThis, "GmlProcTagListref: error in line %u!\n", nullptr);
    if (charCount(pThis, pValue, nLen) > kGmlMaxNameChars)
        return fail(pThis, "GmlProcTagListref: the length of name is too long in line %u!\n",
                    "The length of name is too long in line %u!");
    if (GmlIsAlnum(cp, pValue, nLen) == 0) return vqErr_SyntaxError;
    const u32 n = newNode(pThis, GmlNode_ListRef, kGmlDepthSlot, "GmlPorcTagListref: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    if (building(pThis)) {
        GmlNode* pNode = nodeAt(pThis, n);
        GmlCopyName(pNode->szName, pValue, nLen, cp);
        pNode->nId = nameCheckSum(pNode->szName);
    }
    u32 rc = insertNode(pThis, n, "GmlProcTagListref: GmlTreeInsertNode error!\n");
    if (rc != vqErr_Success) return rc;
    // The tag must close itself. Nothing is raised in nDepth, so there is no end tag to wait for.
    if (GmlMatch(pThis, "/>") == 0) return vqErr_SyntaxError;
    return appendLink(pThis, n, "GmlPorcTagListref: out of memory!\r\n");
}

// Accepts the word between an opening and a closing tag or in a text attribute. There is no test
// of nDepth: while building, GmlTreeInsertCmdDesc decides whether the current node takes words,
// and a refusal ends the parse.
static u32 GmlProcTagWord(GmlParser* pThis)
{
    const u16 cp = pThis->nCodePage;
    if (GmlParseAttr(pThis) == 0 || !attrNameIs(pThis, "ID"))
        return fail(pThis, "GmlProcTagWord: no ID=\"...\" in line %u!\n", "No ID=\"...\" in line %u!");
    u32 nId = 0;
    if (GmlIsDigits(cp, pThis->pAttrValue, pThis->nAttrValueLen) == 0)
        return fail(pThis, "GmlProcTagWord: ID is not unsigned integer in line %u!\n",
                    "ID is not unsigned integer in line %u!");
    if (GmlStrToUint(cp, pThis->pAttrValue, pThis->nAttrValueLen, &nId) == 0)
        return fail(pThis, "GmlProcTagWord: ID is not less than 0 or more than 2^32 in line %u!\n",
                    "ID is not less than 0 or more than 2^32 in line %u!");
    const u8* pText = nullptr;
    u32 nLen = 0;
    if (GmlMatch(pThis, ">") != 0) {
        // The content starts right behind the bracket, so blanks around the word belong to it and
        // count towards its length.
        pText = pThis->pCur;
        const u8* pLess = GmlFindChar(cp, pText, static_cast<u32>(pThis->pEnd - pText), '<');
        if (pLess == nullptr) return fail(pThis, "GmlProcTagWord: error in line %u !\r\n", "Error in line %u !");
        if (checkWord(pThis, pText, static_cast<u32>(pLess - pText), &nLen) == 0)
            return fail(pThis, "GmlPorcTagWord: cmd is invalid in line %u!\r\n", "Cmd is invalid in line %u!");
        pThis->pCur = pLess;
        // Bracket and tag name are matched separately, which allows white space between them.
        if (GmlMatch(pThis, "</word") == 0 || GmlMatch(pThis, ">") == 0)
            return fail(pThis, "GmlProcTagWord: the end is not </word> in line %u!\n",
                        "The end is not </word> in line %u!");
    } else if (GmlParseAttr(pThis) != 0) {
        if (!attrNameIs(pThis, "text"))
            return fail(pThis, "GmlProcTagWord: no text=\"...\" in line %u!\n", "No text=\"...\" in line %u!");
        pText = pThis->pAttrValue;
        // Checked before the closing mark is matched; pText stays valid because GmlMatch moves the
        // cursor and leaves the attribute fields alone.
        if (checkWord(pThis, pText, pThis->nAttrValueLen, &nLen) == 0)
            return fail(pThis, "GmlPorcTagWord: cmd is invalid in line %u!\r\n", "Cmd is invalid in line %u!");
        if (GmlMatch(pThis, "/>") == 0) return fail(pThis, "GmlProcTagWord: error in line %u !\r\n", "Error in line %u !");
    } else {
        return vqErr_Success;  // neither content nor a text attribute: nothing to add
    }
    const u32 rc = addItem(pThis, kGmlNone, pText, nLen, nId, "GmlPorcTagWord: out of memory!\r\n",
                           "GmlProcTagWord: GmlTreeInsertCmdDesc error!\n");
    if (rc != vqErr_Success) return rc;
    // Passing the same sum and count again continues the checksum over all words of the instant so
    // far, in their order. The identifier is updated after each word and is complete after the
    // last. A word that was cut enters with its cut length.
    if (building(pThis)) {
        GmlNode* pCur = nodeAt(pThis, pThis->nCurrent);
        if (pCur->nKind == GmlNode_Instant) {
            CalcCheckSum(pText, nLen, &pThis->nCheckSum, &pThis->nCheckCount);
            pCur->nId = pThis->nCheckSum;
        }
    }
    return vqErr_Success;
}

// Line ends are left out on purpose of the test: a simple sentence and its ID have to stand on one
// line.
static bool isBlank(u16 cp, const u8* p) { return GmlIsChar(cp, p, ' ', nullptr) != 0 || GmlIsChar(cp, p, '\t', nullptr) != 0; }

// Handles the short form, a sentence in braces with slots in round or square brackets and an
// optional colon and quoted ID behind it. For {(yes)[Rooms]} : "7" it makes a sentence with ID 7,
// a text slot with the item yes and a reference to the list Rooms. It first finds the closing
// brace and the ID, then makes the sentence node, and last walks the body slot by slot.
static u32 GmlProcTagSimpGrm(GmlParser* pThis)
{
    const u16 cp = pThis->nCodePage;
    const u32 w = pThis->nCharWidth;
    const u8* pEnd = pThis->pEnd;
    if (pThis->nDepth != 2) return fail(pThis, "GmlProcTagSimpGrm: format error in line %u!\n", "Format error in line %u!");
    const u8* pBody = pThis->pCur;
    const u8* pBodyEnd = pBody;
    while (pBodyEnd < pEnd && GmlIsChar(cp, pBodyEnd, '}', nullptr) == 0 && GmlIsChar(cp, pBodyEnd, '\n', nullptr) == 0) {
        // Two-byte characters are stepped over whole, because the second byte may equal the
        // closing brace (0x7D).
        pBodyEnd += (cp != 65001 && w == 1 && *pBodyEnd >= 0x80 && pBodyEnd + 1 < pEnd) ? 2 : w;
    }
    if (pBodyEnd >= pEnd || GmlIsChar(cp, pBodyEnd, '}', nullptr) == 0)
        return fail(pThis, "GmlProcTagSimpGrm: error in line %u!\n", "Eror in line %u!");
    const u8* p = pBodyEnd + w;
    while (p < pEnd && isBlank(cp, p)) p += w;
    bool bHasId = false;
    u32 nId = 0;
    // Without a colon the parse goes on from here; with an ID it goes on behind the closing quote.
    const u8* pResume = p;
    if (p < pEnd && GmlIsChar(cp, p, ':', nullptr) != 0) {
        p += w;
        while (p < pEnd && isBlank(cp, p)) p += w;
        if (p >= pEnd || GmlIsChar(cp, p, '"', nullptr) == 0)
            return fail(pThis, "GmlProcTagSimpGrm: error in line %u!\n", "Error in line %u!");
        const u8* pId = p + w;
        // The search stops at a newline, so a missing quote is reported on this line and does not
        // swallow the following ones.
        const u8* q = pId;
        while (q < pEnd && GmlIsChar(cp, q, '"', nullptr) == 0 && GmlIsChar(cp, q, '\n', nullptr) == 0) q += w;
        if (q >= pEnd || GmlIsChar(cp, q, '"', nullptr) == 0)
            return fail(pThis, "GmlProcTagSimpGrm: error in line %u!\n", "Error in line %u!");
        const u32 nIdLen = static_cast<u32>(q - pId);
        if (GmlIsDigits(cp, pId, nIdLen) == 0)
            return fail(pThis, "GmlProcTagSimpGrm: ID is not unsigned integer in line %u!\n",
                        "ID is not unsigned integer in line %u!");
        if (GmlStrToUint(cp, pId, nIdLen, &nId) == 0)
            return fail(pThis, "GmlProcTagSimpGrm: ID is less than 0 or more than 2^32 in line %u!\n",
                        "ID is less than 0 or more than 2^32 in line %u!");
        bHasId = true;
        pResume = q + w;
    }
    const u32 n = newNode(pThis, GmlNode_SimpleSentence, kGmlDepthSentence, "GmlProcTagSimpGrm: out of memory!\r\n");
    if (n == kGmlNone) return vqErr_OutOfMemory;
    u32 nIdSlot = 0;
    if (building(pThis)) {
        GmlNode* pNode = nodeAt(pThis, n);
        const u32 nScene = sceneAbove(pThis);
        if (nScene == kGmlNone)
            return fail(pThis, "GmlProcTagSimpGrm: sentence outside a scene in line %u!\n",
                        "Sentence outside a scene in line %u!");
        // The identifier must be settled, given or made, before sentenceIdSlot is called, since
        // the slot depends on it. A given ID is tested for repeats in the same way as a made one.
        if (bHasId) pNode->nId = nId;
        else if (!GmlTreeSetSimpSentID(pThis->pGmlParBuf, pThis->nCurrent, pNode))
            return fail(pThis, "GmlProcTagSimpGrm: GmlTreeSetSimpSentID return error!\r\n", nullptr);
        nIdSlot = sentenceIdSlot(pThis, nScene, pNode);
        if (pThis->pIdTable[nIdSlot] != kGmlNone)
            return fail(pThis, "GmlProcTagSimpGrm: Simple Sentence ID is repeat in line %u!\r\n",
                        "Simple Sentence ID is repeat in line %u!");
    } else {
        ++pThis->nSentences;
    }
    u32 rc = insertNode(pThis, n, "GmlProcTagSimpGrm: GmlTreeInsertNode error!\n");
    if (rc != vqErr_Success) return rc;
    // The sentence is current from here on, so the slots made below are placed after it.
    if (building(pThis)) pThis->pIdTable[nIdSlot] = n;
    ++pThis->nDepth;
    u32 nSlots = 0;
    for (const u8* s = pBody;;) {
        while (s < pBodyEnd && isBlank(cp, s)) s += w;
        if (s >= pBodyEnd) break;
        // Steps over the opening bracket. The limit to pBodyEnd keeps the slot's text inside the
        // braces when the body ends here.
        const u8* pOpen = s + (cp != 65001 && w == 1 && *s >= 0x80 ? 2 : w);
        if (pOpen > pBodyEnd) pOpen = pBodyEnd;
        const u8* pClose = pOpen;
        while (pClose < pBodyEnd && GmlIsChar(cp, pClose, ')', nullptr) == 0 && GmlIsChar(cp, pClose, ']', nullptr) == 0)
            pClose += (cp != 65001 && w == 1 && *pClose >= 0x80 && pClose + 1 < pBodyEnd) ? 2 : w;
        if (GmlIsChar(cp, s, '(', nullptr) != 0) {
            const u32 nSlot = newNode(pThis, GmlNode_TextSlot, kGmlDepthSlot, "GmlProcTagSimpGrm: out of memory!\r\n");
            if (nSlot == kGmlNone) return vqErr_OutOfMemory;
            // As with a text line, the identifier covers the slot's whole text between the
            // brackets, back-quotes included.
            if (building(pThis)) nodeAt(pThis, nSlot)->nId = rawCheckSum(pOpen, static_cast<u32>(pClose - pOpen));
            rc = addAlternatives(pThis, nSlot, pOpen, pClose, "GmlProcTagSimpGrm: cmd is invalid in line %u!\r\n",
                                 "Cmd is invalid in line %u!", "GmlProcTagSimpGrm: out of memory!\r\n");
            if (rc != vqErr_Success) return rc;
            rc = insertNode(pThis, nSlot, "GmlProcTagSimpGrm: GmlTreeInsertNode error!\n");
            if (rc != vqErr_Success) return rc;
        } else if (GmlIsChar(cp, s, '[', nullptr) != 0) {
            // pClose stops at either kind of closing bracket, so a name in square brackets has to
            // be tested for its own.
            if (pClose >= pBodyEnd || GmlIsChar(cp, pClose, ']', nullptr) == 0)
                return fail(pThis, "GmlProcTagSimpGrm: error in line %u!\n", "Error in line %u!");
            const u32 nLen = static_cast<u32>(pClose - pOpen);
            if (nLen == 0) return fail(pThis, "GmlProcTagSimpGrm: error in line %u!\n", "Error in line %u!");
            if (charCount(pThis, pOpen, nLen) > kGmlMaxNameChars)
                return fail(pThis, "GmlProcTagSimpGrm: the length of name is too long in line %u!\n",
                            "The length of name is too long in line %u!");
            if (GmlIsAlnum(cp, pOpen, nLen) == 0)
                return fail(pThis, "GmlProcTagSimpGrm: error in line %u !\r\n", "Error in line %u !");
            rc = addListref(pThis, pOpen, nLen, "GmlProcTagSimpGrm: out of memory!\r\n",
                            "GmlProcTagSimpGrm: GmlTreeInsertNode error!\n");
            if (rc != vqErr_Success) return rc;
        } else {
            // A slot opens with "(" or "[".
            return fail(pThis, "GmlProcTagSimpGrm: error in line %u!\n", "Error in line %u!");
        }
        ++nSlots;
        // Goes on behind the closing bracket, or ends the loop when the body ran out first.
        s = pClose < pBodyEnd ? pClose + w : pBodyEnd;
    }
    // Balances the increase above. The short form has no end tag, so the depth must be back at 2
    // for the next sentence.
    --pThis->nDepth;
    if (building(pThis) && nSlots == 0)
        return fail(pThis, "GmlPorcTagSimpGrm: Sentence is empty in line %u!\r\n", "Sentence is empty in line %u!");
    // The lexer's cursor has stood at the start of the body all this time; it is moved past the
    // sentence once the slots are done.
    pThis->pCur = pResume;
    return vqErr_Success;
}

// Closes one level. Since nCurrent does not move back on an end tag, a current node of the kind
// being closed means nothing was inserted below it, and the element is refused as empty. Lists are
// not tested for this.
static u32 GmlProcEndTag(GmlParser* pThis, GmlTagType nType)
{
    if (GmlMatch(pThis, ">") == 0) return fail(pThis, "GmlPorcEndTag: no \">\" in line %u!\r\n", "No \">\" in line %u!");
    if (building(pThis)) {
        const GmlNode* pCur = nodeAt(pThis, pThis->nCurrent);
        if (pCur == nullptr) return fail(pThis, "GmlProcEndTag: format error in line %u!\n", "Format error in line %u!");
        if (nType == GmlTag_EndESRGrammar && pCur->nKind == GmlNode_Grammar)
            return fail(pThis, "GmlPorcEndTag: Grammar is empty in line %u!\r\n", "Grammar is empty in line %u!");
        if (nType == GmlTag_EndScene && pCur->nKind == GmlNode_Scene)
            return fail(pThis, "GmlPorcEndTag: Scene is empty in line %u!\r\n", "Scene is empty in line %u!");
        if (nType == GmlTag_EndSentence && pCur->nKind == GmlNode_Sentence)
            return fail(pThis, "GmlPorcEndTag: Sentence is empty in line %u!\r\n", "Sentence is empty in line %u!");
        // Words are items, not nodes, so an instant stays current even when it is filled. Its item
        // chain has to be looked at instead of its kind.
        if (nType == GmlTag_EndInstant && pCur->nFirstItem == kGmlNone)
            return fail(pThis, "GmlPorcEndTag: Instant is empty in line %u!\r\n", "Instant is empty in line %u!");
    }
    // The depth the tag must lead to: an end of scene at depth 2 gives 2 - 1 = 1 and passes, at
    // depth 3 it gives 2 and fails because the sentence is still open.
    u8 nTarget = 0;
    switch (nType) {
    case GmlTag_EndESRGrammar: nTarget = 0; break;
    case GmlTag_EndScene:
    case GmlTag_EndList: nTarget = 1; break;
    case GmlTag_EndSentence: nTarget = 2; break;
    default: nTarget = 3; break;
    }
    // The test for 0 comes first, so an end tag outside the root does not reach the subtraction.
    if (pThis->nDepth == 0 || pThis->nDepth - 1 != nTarget)
        return fail(pThis, "GmlProcEndTag: format error in line %u!\n", "Format error in line %u!");
    --pThis->nDepth;
    if (nType == GmlTag_EndESRGrammar) {
        // Only white space may follow the root. The flag is set after that test, and
        // GmlParseInstanceSet takes the text as complete only when it is set.
        GmlSkipSpace(pThis);
        if (pThis->pCur < pThis->pEnd) return fail(pThis, "GmlProcEndTag: error in line %u !\r\n", "Error in line %u !");
        pThis->bRootClosed = 1;
    }
    return vqErr_Success;
}

static u32 GmlProcTag(GmlParser* pThis, GmlTagType nType)
{
    switch (nType) {
    case GmlTag_ESRGrammar: return GmlProcTagESRGrammar(pThis);
    case GmlTag_Scene: return GmlProcTagScene(pThis);
    case GmlTag_List: return GmlProcTagList(pThis);
    case GmlTag_Sentence: return GmlProcTagSentence(pThis);
    case GmlTag_TextLine: return GmlProcTagFmtStr(pThis);
    case GmlTag_Instant: return GmlProcTagInstant(pThis);
    case GmlTag_Listref: return GmlProcTagListref(pThis);
    case GmlTag_Word: return GmlProcTagWord(pThis);
    case GmlTag_EndESRGrammar:
    case GmlTag_EndScene:
    case GmlTag_EndList:
    case GmlTag_EndSentence:
    case GmlTag_EndInstant: return GmlProcEndTag(pThis, nType);
    case GmlTag_SimpleSentence: return GmlProcTagSimpGrm(pThis);
    // Text the lexer could not sort, such as a last line without a newline, ends here as a syntax
    // error.
    default: return vqErr_SyntaxError;
    }
}

// Runs one handler per tag until the text end or the first error; there is no recovery, as later
// tags could not be placed after a failed one.
static u32 GmlParseInstanceSet(GmlParser* pThis)
{
    while (pThis->pCur < pThis->pEnd) {
        const GmlTagType nType = GmlGetTagType(pThis);
        // Comes up when only white space was left behind the last tag, which the loop condition
        // cannot see.
        if (nType == GmlTag_TextEnd) break;
        const u32 rc = GmlProcTag(pThis, nType);
        if (rc != vqErr_Success) return rc;
    }
    // A text cut anywhere inside the root would otherwise pass for a
    // complete grammar.
    if (pThis->bRootClosed == 0)
        return fail(pThis, "GmlParseInstanceSet: the text ends before </ESRGrammar> in line %u!\n",
                    "The text ends before </ESRGrammar> in line %u!");
    return vqErr_Success;
}

// Takes over pBuffer, which GmlParserFree later returns with vqFree. The structure is zeroed
// without freeing what it held, so a parser that owns memory must be freed first. Zeroing also
// selects the building pass, as bMeasure becomes 0.
u32 GmlParserInit(GmlParser* pThis, u8* pBuffer, u32 nSize, EsrObj* pEsrObj)
{
    if (pThis == nullptr) return vqErr_InvArg;
    vqMemZero(pThis, sizeof(*pThis));
    pThis->pEsrObj = pEsrObj;
    pThis->pGmlParBuf = pBuffer;
    pThis->nBufBytes = pBuffer != nullptr ? nSize : 0;
    pThis->nCharWidth = 1;
    pThis->nLine = 1;
    // These fields need kGmlNone and not the zero from above, because 0 is a real offset, that of
    // the first node.
    pThis->nRoot = pThis->nCurrent = kGmlNone;
    pThis->nFirstLink = pThis->nLastLink = kGmlNone;
    return vqErr_Success;
}

// Frees the buffer and both tables, so node pointers taken from the tree end here. The pointers
// are cleared, which makes a second call harmless; the parser must have been through
// GmlParserInit, since pEsrObj and the pointers are read.
u32 GmlParserFree(GmlParser* pThis)
{
    if (pThis == nullptr) return vqErr_InvArg;
    if (pThis->pGmlParBuf != nullptr) vqFree(EsrSys(pThis->pEsrObj), pThis->pGmlParBuf);
    if (pThis->pNameTable != nullptr) vqFree(EsrSys(pThis->pEsrObj), pThis->pNameTable);
    if (pThis->pIdTable != nullptr) vqFree(EsrSys(pThis->pEsrObj), pThis->pIdTable);
    pThis->pGmlParBuf = nullptr;
    pThis->pNameTable = pThis->pIdTable = nullptr;
    pThis->nNameSlots = pThis->nIdSlots = 0;
    pThis->nBufBytes = pThis->nFill = 0;
    pThis->nRoot = pThis->nCurrent = kGmlNone;
    return vqErr_Success;
}

// Runs one whole pass, declaration and root. It needs a parser fresh from GmlParserInit, because
// depth, line and counters are not reset here.
u32 GmlParseText(const u8* szText, GmlParser* pThis, u32 bMeasure)
{
    if (szText == nullptr || pThis == nullptr) return vqErr_InvArg;
    // A 0 does not clear the mode; building after measuring works only because GmlParserInit is
    // called in between.
    if (bMeasure != 0) pThis->bMeasure = kGmlTrue;
    pThis->pText = pThis->pCur = pThis->pToken = szText;
    u32 rc = GmlParseDecl(pThis);
    if (rc != vqErr_Success) {
        vqLog(sysOf(pThis), "GmlParseText: GmlParseDecl failure!\r\n");
        return rc;
    }
    rc = GmlParseInstanceSet(pThis);
    if (rc != vqErr_Success) {
        vqLog(sysOf(pThis), "GmlParseText: GmlParseInstanceSet failure!\r\n");
        return rc;
    }
    // Waits for the end of the text, when the name table holds all scenes and lists, so a
    // reference can stand before its list.
    if (building(pThis))
        GmlTreeResolveListrefs(pThis->pGmlParBuf, pThis->nRoot, pThis->nFirstLink, pThis->pNameTable, pThis->nNameSlots);
    return vqErr_Success;
}

// The size written to pnSize is the sum of nodes, items with their text, and links, each rounded
// up to 4. On failure *pnSize is left as it was.
u32 GmlParseTextMeasure(const u8* szText, GmlParser* pThis, u32* pnSize)
{
    if (szText == nullptr || pThis == nullptr || pnSize == nullptr) return vqErr_InvArg;
    const u32 rc = GmlParseText(szText, pThis, kGmlTrue);
    if (rc != vqErr_Success) {
        vqLog(sysOf(pThis), "%s\r\n", "GrmParserGml: GmlParseText error!");
        return rc;
    }
    *pnSize = pThis->nMeasured;
    return vqErr_Success;
}

// Measures, allocates, builds. On success the parser owns the buffer and both tables, and the
// caller returns them with GmlParserFree. If the building pass fails, they are freed here.
u32 GrmParserGml(GmlParser* pThis, const u8* szText, EsrObj* pEsrObj)
{
    if (pThis == nullptr || szText == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = EsrSys(pEsrObj);
    u32 rc = GmlParserInit(pThis, nullptr, 0, pEsrObj);
    if (rc != vqErr_Success) {
        vqLog(pSys, "%s\r\n", "GrmParserGml: GmlParserInit error!");
        return rc;
    }
    u32 nSize = 0;
    rc = GmlParseTextMeasure(szText, pThis, &nSize);
    // The measuring pass allocates nothing, so there is nothing to free on this way out.
    if (rc != vqErr_Success) return rc;
    u8* pBuffer = static_cast<u8*>(vqRealloc(pSys, nullptr, nSize));
    if (pBuffer == nullptr) {
        vqLog(pSys, "%s\r\n", "GrmParserGml: pGmlParBuf is out of memory!");
        return vqErr_OutOfMemory;
    }
    // Saved now, because the second GmlParserInit zeroes the counters in the parser.
    const u32 nRootNames = pThis->nRootNames;
    const u32 nSentences = pThis->nSentences;
    rc = GmlParserInit(pThis, pBuffer, nSize, pEsrObj);
    if (rc == vqErr_Success) {
        // The name and sentence indexes: powers of two above twice the
        // names and sentences, so probes stay short.
        u32 nSlots = 16, nIdSlots = 16;
        while (nSlots < 2 * nRootNames + 2) nSlots *= 2;
        while (nIdSlots < 2 * nSentences + 2) nIdSlots *= 2;
        // With 7 names the limit is 2 * 7 + 2 = 16 and 16 slots do; with 8 it is 18 and the table
        // grows to 32. At least half of the slots stay free, so a search for an unknown name meets
        // a free one.
        pThis->pNameTable = static_cast<u32*>(vqMalloc(pSys, 4 * nSlots));
        // A failed first table leaves the second null as well, so one test covers both, and
        // GmlParserFree skips whatever is null.
        pThis->pIdTable = pThis->pNameTable != nullptr ? static_cast<u32*>(vqMalloc(pSys, 4 * nIdSlots)) : nullptr;
        if (pThis->pIdTable == nullptr) {
            vqLog(pSys, "%s\r\n", "GrmParserGml: pGmlParBuf is out of memory!");
            (void)GmlParserFree(pThis);
            return vqErr_OutOfMemory;
        }
        // Free slots need kGmlNone, the value nameTaken and the sentence handlers test for; a zero
        // would read as an offset.
        for (u32 i = 0; i < nSlots; ++i) pThis->pNameTable[i] = kGmlNone;
        for (u32 i = 0; i < nIdSlots; ++i) pThis->pIdTable[i] = kGmlNone;
        pThis->nNameSlots = nSlots;
        pThis->nIdSlots = nIdSlots;
        rc = GmlParseText(szText, pThis, 0);
    }
    if (rc != vqErr_Success) {
        vqLog(pSys, "%s\r\n", "GrmParserGml: GmlParseText error!");
        // A refused grammar gives its buffer back at once.
        (void)GmlParserFree(pThis);
        return rc;
    }
    return vqErr_Success;
}

// An exact comparison: the last test refuses a longer name, and a shorter one fails at its
// terminating zero before anything behind it is read.
static bool isBuiltInName(const u16* szName, const char* szBuiltIn)
{
    u32 i = 0;
    for (; szBuiltIn[i] != 0; ++i)
        if (szName[i] != static_cast<u8>(szBuiltIn[i])) return false;
    return szName[i] == 0;
}

// Counts over the slots of a scene: one for each text slot and instant, then 7 when ZetoNumb is
// referred to, 1 each for ZetoFM and ZetoAM, and 1 more in the end. Two text slots and two
// references to ZetoNumb give 2 + 7 + 1 = 10. References to other lists add nothing, and a node
// that is not a scene gives 0.
u32 GrmGeLexNumNoName(const u8* pBase, const GmlNode* pNode, u32* pnCount)
{
    if (pNode == nullptr || pnCount == nullptr) return vqErr_InvArg;
    if (pNode->nKind != GmlNode_Scene) {
        *pnCount = 0;
        return vqErr_Success;
    }
    u32 n = 0;
    bool bNumb = false, bFM = false, bAM = false;
    for (u32 s = pNode->nChild; s != kGmlNone; s = GmlTreeNode(pBase, s)->nNext)
        for (u32 c = GmlTreeNode(pBase, s)->nChild; c != kGmlNone; c = GmlTreeNode(pBase, c)->nNext) {
            const GmlNode* pSlot = GmlTreeNode(pBase, c);
            if (pSlot->nKind == GmlNode_TextSlot || pSlot->nKind == GmlNode_Instant) ++n;
            if (pSlot->nKind == GmlNode_ListRef) {
                // Flags and not counters, so a built-in list used by several sentences is added
                // once.
                bNumb = bNumb || isBuiltInName(pSlot->szName, "ZetoNumb");
                bFM = bFM || isBuiltInName(pSlot->szName, "ZetoFM");
                bAM = bAM || isBuiltInName(pSlot->szName, "ZetoAM");
            }
        }
    *pnCount = n + (bNumb ? 7 : 0) + (bFM ? 1 : 0) + (bAM ? 1 : 0) + 1;
    return vqErr_Success;
}

// Follows the item chain from nFirstItem. The bytes are the plain text lengths without headers or
// rounding: items of 4 and 5 bytes give a count of 2 and 9 bytes. The outputs are written after
// the walk.
u32 GmlGetCmdsSizeNum(const u8* pBase, u32 nFirstItem, u32* pnCount, u32* pnBytes)
{
    if (pnCount == nullptr || pnBytes == nullptr) return vqErr_InvArg;
    u32 nCount = 0, nBytes = 0;
    for (const GmlCmdDesc* p = GmlTreeItem(pBase, nFirstItem); p != nullptr; p = GmlTreeItem(pBase, p->nNext)) {
        ++nCount;
        nBytes += p->nLen;
    }
    *pnCount = nCount;
    *pnBytes = nBytes;
    return vqErr_Success;
}
