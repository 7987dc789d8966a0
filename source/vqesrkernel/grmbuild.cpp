// The grammar build: a GML text becomes one stored GrmGrammar per scene and
// one stored lexicon per root-level list.

#include "vqesrkernel/grmengine.h"

#include "common/vqerrorcode.h"
#include "common/vqloadsave.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqesrkernel/esrcodepage.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmlexicon.h"

static UserSystemState* sysOf(GrmEngine* pThis) { return EsrSys(pThis->pSysObj); }

static u8* treeBase(GrmEngine* pThis) { return pThis->tGmlParser.pGmlParBuf; }

static const GmlNode* treeNode(GrmEngine* pThis, u32 n) { return GmlTreeNode(treeBase(pThis), n); }

// Frees the scene's kept lexicons and their table.
static void freeLexicons(GrmEngine* pThis)
{
    UserSystemState* pSys = sysOf(pThis);
    if (pThis->m_ppLexicon != nullptr)
        for (u32 i = 0; i < pThis->nLexiconNum; ++i) vqFree(pSys, pThis->m_ppLexicon[i]);
    vqFree(pSys, pThis->m_ppLexicon);
    vqFree(pSys, pThis->m_pLexiconSize);
    vqFree(pSys, pThis->pLastLexicon);
    pThis->m_ppLexicon = nullptr;
    pThis->m_pLexiconSize = nullptr;
    pThis->pLastLexicon = nullptr;
    pThis->nLexiconNum = pThis->nLexiconCapacity = pThis->nLastLexiconSize = 0;
}

static bool isSlotWithWords(const GmlNode* p)
{
    return (p->nKind == GmlNode_TextSlot || p->nKind == GmlNode_Instant) && p->nFirstItem != kGmlNone;
}

static bool sameItems(GrmEngine* pThis, const GmlNode* a, const GmlNode* b)
{
    const u8* pBase = treeBase(pThis);
    const GmlCmdDesc* x = GmlTreeItem(pBase, a->nFirstItem);
    const GmlCmdDesc* y = GmlTreeItem(pBase, b->nFirstItem);
    for (; x != nullptr && y != nullptr; x = GmlTreeItem(pBase, x->nNext), y = GmlTreeItem(pBase, y->nNext))
        if (x->nId != y->nId || x->nLen != y->nLen || vqMemCmp(pBase + x->nText, pBase + y->nText, x->nLen) != 0)
            return false;
    return x == nullptr && y == nullptr;
}

// A hash of a slot's word list (IDs, lengths and texts in order): equal
// lists hash alike.
static u32 itemsHash(GrmEngine* pThis, const GmlNode* pSlot)
{
    const u8* pBase = treeBase(pThis);
    u32 h = 2166136261u;  // FNV-1a
    const auto mix = [&h](u32 x) {
        for (u32 b = 0; b < 4; ++b) h = (h ^ (x >> (8 * b) & 0xFF)) * 16777619u;
    };
    for (const GmlCmdDesc* p = GmlTreeItem(pBase, pSlot->nFirstItem); p != nullptr; p = GmlTreeItem(pBase, p->nNext)) {
        mix(p->nId);
        mix(p->nLen);
        for (u32 i = 0; i < p->nLen; ++i) h = (h ^ pBase[p->nText + i]) * 16777619u;
    }
    return h;
}

static bool reservedCrc(u32 nId) { return nId == kZetoSilCrc || nId == kZetoFMCrc || nId == kZetoAMCrc; }

// A slot's lexicon is known by its checksum alone, and checksums of
// different word lists can be equal ("af" and "fd"; a text line that a
// <word> element extended). Slots are taken in document order; each walks
// from its own checksum up through the checksums taken (the silence and
// band lexicons' checksums count as taken) and stops at the first one whose
// first slot holds the same words, whose lexicon it then shares, or at the
// first free one, which becomes its own. All slots of one checksum so hold
// the same words, and the result depends on the text alone.
//
// Done step by step, a scene whose checksums crowd together (checksums of
// short words lie close) walks quadratically long. Two tables make each
// slot's walk short: one from each taken checksum to its first slot and to
// a checksum at or before the next free one (a disjoint-set forest over
// the runs of taken checksums, shortened as they are walked), and
// one from each word list to the checksums its slots took, which are the
// only stops short of the free checksum. A word list takes a new checksum
// only when it starts from a checksum of its own, so these lists stay as
// short as the forms one list can take (a text line, an instant, a line
// that <word> elements extend).
struct SlotTables {
    u32 nSize;      // entries of each table, a power of two above twice the slots
    u32* pTaken;    // per entry: checksum, its first slot, the checksum to go on at
    u32* pLists;    // per entry: a word list's first slot, the last checksum it took
    u32* pStops;    // per slot index: a checksum taken, and the index of the previous one of its list
    u32 nStops;
};

static u32 hashSlot(u32 nKey, u32 nSize)
{
    u32 h = nKey * 0x9E3779B1u;
    h ^= h >> 15;
    return h & (nSize - 1);
}

// The entry of the taken checksum nId, or of the empty entry where it would go.
static u32 takenEntry(const SlotTables& t, u32 nId)
{
    u32 k = hashSlot(nId, t.nSize);
    while (t.pTaken[3 * k + 1] != kGmlNone && t.pTaken[3 * k] != nId) k = (k + 1) & (t.nSize - 1);
    return k;
}

// The first checksum from nId on that is neither taken nor reserved.
static u32 firstFree(SlotTables& t, u32 nId)
{
    u32 x = nId;
    for (;;) {
        if (reservedCrc(x)) {
            ++x;
            continue;
        }
        const u32 k = takenEntry(t, x);
        if (t.pTaken[3 * k + 1] == kGmlNone) return x;
        // Path splitting: the entry skips to where its successor goes on.
        const u32 nNext = t.pTaken[3 * k + 2];
        if (!reservedCrc(nNext)) {
            const u32 k2 = takenEntry(t, nNext);
            if (t.pTaken[3 * k2 + 1] != kGmlNone) t.pTaken[3 * k + 2] = t.pTaken[3 * k2 + 2];
        }
        x = nNext;
    }
}

static u32 separateSlots(GrmEngine* pThis, const GmlNode* pScene)
{
    UserSystemState* pSys = sysOf(pThis);
    u8* pBase = treeBase(pThis);
    u32 nSlots = 0;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        for (u32 c = treeNode(pThis, s)->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext)
            nSlots += isSlotWithWords(treeNode(pThis, c)) ? 1 : 0;
    if (nSlots < 2) return vqErr_Success;
    SlotTables t{};
    t.nSize = 4;
    while (t.nSize < 2 * nSlots) t.nSize *= 2;
    t.pTaken = static_cast<u32*>(vqMalloc(pSys, 3 * 4 * t.nSize));
    t.pLists = static_cast<u32*>(vqMalloc(pSys, 2 * 4 * t.nSize));
    t.pStops = static_cast<u32*>(vqMalloc(pSys, 2 * 4 * nSlots));
    if (t.pTaken == nullptr || t.pLists == nullptr || t.pStops == nullptr) {
        vqLog(pSys, "GrmBuildLexicons: the table of slot checksums is out of memory!\n");
        vqFree(pSys, t.pTaken);
        vqFree(pSys, t.pLists);
        vqFree(pSys, t.pStops);
        return vqErr_OutOfMemory;
    }
    for (u32 i = 0; i < t.nSize; ++i) t.pTaken[3 * i + 1] = t.pLists[2 * i] = kGmlNone;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        for (u32 c = treeNode(pThis, s)->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext) {
            GmlNode* pSlot = GmlTreeNode(pBase, c);
            if (!isSlotWithWords(pSlot)) continue;
            const u32 nStart = pSlot->nId;
            const u32 nFree = firstFree(t, nStart);
            // The word list's entry: its first slot and its checksums so far.
            u32 l = hashSlot(itemsHash(pThis, pSlot), t.nSize);
            while (t.pLists[2 * l] != kGmlNone && !sameItems(pThis, treeNode(pThis, t.pLists[2 * l]), pSlot))
                l = (l + 1) & (t.nSize - 1);
            // The nearest checksum of this list on the way up to the free one
            // (distances count upwards from nStart, past 0xFFFFFFFF to 0).
            u32 nBest = nFree;
            if (t.pLists[2 * l] != kGmlNone)
                for (u32 q = t.pLists[2 * l + 1]; q != kGmlNone; q = t.pStops[2 * q + 1]) {
                    const u32 nId = t.pStops[2 * q];
                    if (nId - nStart < nBest - nStart) nBest = nId;
                }
            pSlot->nId = nBest;
            if (nBest != nFree) continue;
            const u32 k = takenEntry(t, nFree);
            t.pTaken[3 * k] = nFree;
            t.pTaken[3 * k + 1] = c;
            t.pTaken[3 * k + 2] = nFree + 1;
            if (t.pLists[2 * l] == kGmlNone) {
                t.pLists[2 * l] = c;
                t.pLists[2 * l + 1] = kGmlNone;
            }
            t.pStops[2 * t.nStops] = nFree;
            t.pStops[2 * t.nStops + 1] = t.pLists[2 * l + 1];
            t.pLists[2 * l + 1] = t.nStops++;
        }
    vqFree(pSys, t.pTaken);
    vqFree(pSys, t.pLists);
    vqFree(pSys, t.pStops);
    return vqErr_Success;
}

// Appends code point c to the UTF-8 text at pOut + *pn (Out).
static void putUtf8(char* pOut, u32* pn, u32 c)
{
    u32& n = *pn;
    if (c < 0x80) {
        pOut[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        pOut[n++] = static_cast<char>(0xC0 | c >> 6);
        pOut[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        pOut[n++] = static_cast<char>(0xE0 | c >> 12);
        pOut[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        pOut[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        pOut[n++] = static_cast<char>(0xF0 | c >> 18);
        pOut[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        pOut[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        pOut[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Tells the host that the word item p is left out of its lexicon, and why:
// the word in UTF-8 (host messages are UTF-8 whatever the text's encoding;
// a character that does not decode, or an unpaired surrogate, as "?") and
// its line. An 8-bit text's words go through the build's decoder.
static void reportDroppedWord(GrmEngine* pThis, const GmlCmdDesc* p, const char* szWhy)
{
    const u8* pRaw = treeBase(pThis) + p->nText;
    const u16 nCodePage = pThis->tGmlParser.nCodePage;
    char aWord[4 * kGrmLexMaxRawBytes + 1];  // at most 4 bytes a character, a character at least 1 byte
    u32 n = 0;
    if (nCodePage == 1200 || nCodePage == 1201) {
        const u32 nUnits = p->nLen / 2u < kGrmLexMaxTextUnits ? p->nLen / 2u : kGrmLexMaxTextUnits;
        const auto unitAt = [&](u32 i) {
            return nCodePage == 1201 ? static_cast<u32>(pRaw[2 * i] << 8 | pRaw[2 * i + 1])
                                     : static_cast<u32>(pRaw[2 * i] | pRaw[2 * i + 1] << 8);
        };
        for (u32 i = 0; i < nUnits; ++i) {
            u32 c = unitAt(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nUnits && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10 | (unitAt(++i) - 0xDC00));
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = '?';
            putUtf8(aWord, &n, c);
        }
    } else if (pThis->pGmlCodePage != nullptr && p->nLen <= kGrmLexMaxRawBytes) {
        // A zero-ended copy keeps the decoder inside the word.
        u8 aText[kGrmLexMaxRawBytes + 2];
        vqMemCopy(aText, pRaw, p->nLen);
        aText[p->nLen] = aText[p->nLen + 1] = 0;
        EsrCodePageReset(pThis->pGmlCodePage);
        for (u32 nAt = 0; nAt < p->nLen;) {
            u32 nUsed = 0, nCode = 0;
            if (EsrCodePageGetChar(pThis->pGmlCodePage, aText + nAt, &nUsed, &nCode) == EsrChar_End || nUsed == 0) {
                putUtf8(aWord, &n, '?');  // a sequence cut by the word's end
                break;
            }
            nAt += nUsed;
            putUtf8(aWord, &n, nCode != 0 && nCode <= 0x10FFFF ? nCode : '?');
        }
        EsrCodePageReset(pThis->pGmlCodePage);
    } else {
        for (; n < p->nLen && n < kGrmLexMaxRawBytes; ++n) aWord[n] = pRaw[n] != 0 && pRaw[n] < 0x80 ? static_cast<char>(pRaw[n]) : '?';
    }
    aWord[n] = 0;
    vqPrintError(sysOf(pThis), "Warning: the word \"%s\" in line %u %s and is left out!", aWord,
                 static_cast<unsigned>(p->nLine), szWhy);
}

// Tells the host that the list or slot pOwner has no word that gets states
// (its words were left out, each with its own warning, or it has none).
static void reportNoWords(GrmEngine* pThis, const GmlNode* pOwner)
{
    UserSystemState* pSys = sysOf(pThis);
    const unsigned nLine = static_cast<unsigned>(pOwner->nLine);
    if (pOwner->nKind == GmlNode_List) {
        char aName[kGmlMaxNameChars + 1];
        vqNarrowName(pOwner->szName, aName, sizeof(aName));
        vqLog(pSys, "GrmBuildLexicons: the list \"%s\" in line %u has no word to recognise!\n", aName, nLine);
        vqPrintError(pSys, "The list \"%s\" in line %u has no word to recognise!", aName, nLine);
        return;
    }
    vqLog(pSys, "GrmBuildLexicons: the slot in line %u has no word to recognise!\n", nLine);
    vqPrintError(pSys, "The slot in line %u has no word to recognise!", nLine);
}

// The decoder of the GML text's code page, made on first use and kept to
// the build's end: opening "grm.vrf" checks the whole file, which a scene of
// thousands of slots must not do once per slot.
static u32 gmlDecoder(GrmEngine* pThis)
{
    if (pThis->pGmlCodePage != nullptr) return vqErr_Success;
    static const u16 kGrmVrf[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* aNames[] = {kGrmVrf};
    if (pThis->pGmlGrmVrf == nullptr) {
        const u32 rc = vqResGroup_Create(sysOf(pThis), aNames, 1, &pThis->pGmlGrmVrf);
        if (rc != vqErr_Success) return rc;
    }
    pThis->pGmlCodePage = EsrCodePageCreate(pThis->pEsrObj, pThis->tGmlParser.nCodePage, pThis->pGmlGrmVrf);
    return pThis->pGmlCodePage != nullptr ? vqErr_Success : vqErr_OutOfMemory;
}

static void freeGmlDecoder(GrmEngine* pThis)
{
    EsrCodePageDestroy(pThis->pEsrObj, pThis->pGmlCodePage);
    vqResGroup_Destroy(pThis->pGmlGrmVrf);
    pThis->pGmlCodePage = nullptr;
    pThis->pGmlGrmVrf = nullptr;
}

// Builds the lexicon of the items of pOwner, a list or a slot (named after
// szLexName, or unnamed when that is empty), and keeps it or stores it; a
// lexicon none of whose words gets states is refused (vqErr_Failed). The
// phone-to-state generator is started unless it runs already, and kept
// running for the next slot when bKeepGenerator is set (the caller ends it).
static u32 GrmBuildLexiconsOne(GrmEngine* pThis, const GmlNode* pOwner, bool bKeepGenerator)
{
    UserSystemState* pSys = sysOf(pThis);
    EsrObj* pObj = pThis->pEsrObj;
    const u16 nGmlCodePage = pThis->tGmlParser.nCodePage;
    const bool bDecode = nGmlCodePage == 936 || nGmlCodePage == 950 || nGmlCodePage == 65001;
    // Words of an 8-bit text reach the lexicon builder as UTF-16. Both the
    // decoder and the phone-to-state generator open "grm.vrf", and files
    // close newest first: the decoder, kept to the build's end, opens first;
    // the generator, ended after each list or scene, opens after it.
    u32 rc = bDecode ? gmlDecoder(pThis) : vqErr_Success;
    if (rc == vqErr_Success && pThis->tHmmIdGen.pTts == nullptr) {
        rc = GrmHmmIdGen_Init(&pThis->tHmmIdGen, pObj, pObj->nModelType);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildLexiconsOne: GrmHmmIdGen_Init returned error!\n");
            (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
            return rc;
        }
    }
    if (rc == vqErr_Success)
        rc = GrmLexInit(&pThis->tGrmLex, pObj, pThis->szLexName, pThis->nLexCheckSum, pThis->nWordDescTextBytes,
                        pThis->nWordDescItems, bDecode ? 1200 : nGmlCodePage, pObj->nModelType);
    if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexiconsOne: GrmLexInit returned error!\n");
    const u8* pBase = treeBase(pThis);
    const u32 nFirstItem = pOwner->nFirstItem;
    u32 nWords = 0;
    for (const GmlCmdDesc* p = GmlTreeItem(pBase, nFirstItem); rc == vqErr_Success && p != nullptr;
         p = GmlTreeItem(pBase, p->nNext)) {
        u16 aText[kGrmLexMaxTextUnits + 1] = {};
        u16 nBytes = 0;
        const u8* pRaw = pBase + p->nText;
        if (bDecode) {
            rc = GrmTextToUnicode(pThis->pGmlCodePage, pRaw, p->nLen, aText, &nBytes);
        } else {
            // UTF-16 words go into the lexicon little-endian, whatever the text's order.
            nBytes = static_cast<u16>(p->nLen & ~1u);
            for (u32 i = 0; i < nBytes / 2u; ++i)
                aText[i] = nGmlCodePage == 1201 ? static_cast<u16>(pRaw[2 * i] << 8 | pRaw[2 * i + 1])
                                                : static_cast<u16>(pRaw[2 * i] | pRaw[2 * i + 1] << 8);
        }
        u32 nAdded = 0;
        if (rc == vqErr_Success && nBytes != 0)
            rc = GrmAddWordToLex(pThis, aText, nBytes, p->nId, "GrmBuildLexiconsOne", "GrmBuildLexiconsOne", &nAdded);
        if (rc == vqErr_Success && nAdded == 0)
            reportDroppedWord(pThis, p, nBytes == 0 ? "does not decode" : "has no reading");
        nWords += nAdded;
    }
    // A lexicon without words is refused when the grammar is loaded: the
    // list or the slot's scene is not built at all.
    if (rc == vqErr_Success && nWords == 0) {
        reportNoWords(pThis, pOwner);
        rc = vqErr_Failed;
    }
    if (rc == vqErr_Success) {
        rc = GrmLexBuild(&pThis->tGrmLex, &pThis->pLastLexicon, &pThis->nLastLexiconSize);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexicons: GrmLexBuild returned error!\n");
    }
    if (rc == vqErr_Success) {
        rc = GrmSaveLexInBuf(pThis);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexicons: GrmSaveLexInBuf returned error!\n");
    }
    (void)GrmLexUninit(&pThis->tGrmLex);
    if (!bKeepGenerator || rc != vqErr_Success) (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
    return rc;
}

static void setLexName(GrmEngine* pThis, const u16* szName)
{
    vqMemZero(pThis->szLexName, sizeof(pThis->szLexName));
    for (u32 i = 0; i < kGrmLexMaxNameChars && szName[i] != 0; ++i) pThis->szLexName[i] = szName[i];
}

static u32 countItems(GrmEngine* pThis, u32 nFirstItem)
{
    const u32 rc = GmlGetCmdsSizeNum(treeBase(pThis), nFirstItem, &pThis->nWordDescItems, &pThis->nWordDescTextBytes);
    if (rc != vqErr_Success) vqLog(sysOf(pThis), "GrmBuildLexicons: GmlGetCmdsSizeNum returned error!\n");
    return rc;
}

static u32 GrmBuildLexicons(GrmEngine* pThis, u32 nNode, u32 nCapacity)
{
    UserSystemState* pSys = sysOf(pThis);
    freeLexicons(pThis);
    if (nCapacity != 0) {
        pThis->m_ppLexicon = static_cast<void**>(vqMalloc(pSys, nCapacity * static_cast<u32>(sizeof(void*))));
        if (pThis->m_ppLexicon == nullptr) {
            vqLog(pSys, "GrmBuildLexicons: pThis->m_ppLexicon is out of memory!\n");
            return vqErr_OutOfMemory;
        }
        pThis->m_pLexiconSize = static_cast<u32*>(vqMalloc(pSys, nCapacity * 4));
        if (pThis->m_pLexiconSize == nullptr) {
            vqLog(pSys, "GrmBuildLexicons: pThis->m_pLexiconSize is out of memory!\n");
            return vqErr_OutOfMemory;
        }
        pThis->nLexiconCapacity = nCapacity;
    }
    const GmlNode* pNode = treeNode(pThis, nNode);
    u32 rc = vqErr_Success;
    if (pNode->nKind == GmlNode_Scene) {
        for (u32 s = pNode->nChild; rc == vqErr_Success && s != kGmlNone; s = treeNode(pThis, s)->nNext)
            for (u32 c = treeNode(pThis, s)->nChild; rc == vqErr_Success && c != kGmlNone; c = treeNode(pThis, c)->nNext) {
                const GmlNode* pSlot = treeNode(pThis, c);
                if (!isSlotWithWords(pSlot)) continue;
                rc = countItems(pThis, pSlot->nFirstItem);
                if (rc != vqErr_Success) break;
                setLexName(pThis, pSlot->szName);
                pThis->nLexCheckSum = pSlot->nId;
                rc = GrmBuildLexiconsOne(pThis, pSlot, true);
                if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexicons: GrmBuildLexiconsOne returned error!\n");
            }
        (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
        return rc;
    }
    if (pNode->nKind != GmlNode_List) return vqErr_Success;
    // An empty list's stored lexicon would be refused when loaded.
    if (pNode->nFirstItem == kGmlNone) {
        reportNoWords(pThis, pNode);
        return vqErr_Failed;
    }
    setLexName(pThis, pNode->szName);
    rc = GrmMakeLexCRC(pThis, treeBase(pThis), pNode->nFirstItem);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBuildLexicons: GrmMakeLexCRC returned error!\n");
        return rc;
    }
    u8 bExists = 0, bChanged = 0;
    rc = GrmChkLexiconIsExisted(pThis, &bExists);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBuildLexicons: GrmChkLexiconIsExisted returned error!\n");
        return rc;
    }
    if (bExists != 0) {
        rc = GrmChkLexiconIsChangedByVT(pThis, &bChanged);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildLexicons: GrmChkLexiconIsChangedByVT returned error!\n");
            return rc;
        }
    }
    if (bExists == 0 || bChanged != 0) {
        rc = countItems(pThis, pNode->nFirstItem);
        if (rc == vqErr_Success) rc = GrmBuildLexiconsOne(pThis, pNode, false);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildLexicons: GrmBuildLexiconsOne returned error!\n");
            return rc;
        }
    }
    if (bExists != 0 && bChanged != 0) {
        rc = GrmSaveLexChangedToSession(pThis->pEsrObj->lpSession, pThis->szLexName);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexicons: GrmSaveLexChangedToSession returned error!\n");
    }
    return rc;
}

static u32 GrmBuildLexiconSil(GrmEngine* pThis)
{
    static const u16 kSilText[] = {'Z', 'e', 't', 'o', '_', 'S', 'i', 'l'};
    static constexpr u16 kSilStates[] = {EsrEngineStateId(true, 0), EsrEngineStateId(true, 1),
                                         EsrEngineStateId(true, 2)};
    static const u16 kNoName[] = {0};
    UserSystemState* pSys = sysOf(pThis);
    // The silence word is UTF-16 already: its builder needs no decoder.
    u32 rc = GrmLexInit(&pThis->tGrmLex, pThis->pEsrObj, kNoName, kZetoSilCrc, 20, 1, 1200, pThis->pEsrObj->nModelType);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBuildLexiconSil: GrmLexInit returned error!\n");
    } else {
        rc = GrmLexAddOne(&pThis->tGrmLex, kSilStates, 3, kSilText, sizeof(kSilText), 0);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexiconSil: GrmLexAddOne returned error!\n");
    }
    if (rc == vqErr_Success) {
        rc = GrmLexBuild(&pThis->tGrmLex, &pThis->pLastLexicon, &pThis->nLastLexiconSize);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexiconSil: GrmLexBuild returned error!\n");
    }
    if (rc == vqErr_Success) {
        rc = GrmSaveLexInBuf(pThis);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexiconSil: GrmSaveLexInBuf returned error!\n");
    }
    (void)GrmLexUninit(&pThis->tGrmLex);
    return rc;
}

static bool isBuiltInName(const u16* szName)
{
    static const char* const kNames[] = {"ZetoNumb", "ZetoFM", "ZetoAM"};
    for (const char* szBuiltIn : kNames) {
        u32 i = 0;
        while (szBuiltIn[i] != 0 && szName[i] == static_cast<u8>(szBuiltIn[i])) ++i;
        if (szBuiltIn[i] == 0 && szName[i] == 0) return true;
    }
    return false;
}

// Warns of each list the scene refers to that is neither a list of the text
// nor built in nor stored: the grammar cannot be loaded until it is stored.
// Each name is looked for once a scene.
static u32 warnUnknownLists(GrmEngine* pThis, const GmlNode* pScene)
{
    UserSystemState* pSys = sysOf(pThis);
    u8* pBase = treeBase(pThis);
    u32 nRefs = 0;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        for (u32 c = treeNode(pThis, s)->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext) {
            const GmlNode* p = treeNode(pThis, c);
            nRefs += p->nKind == GmlNode_ListRef && p->nFirstItem == kGmlNone && !isBuiltInName(p->szName) ? 1 : 0;
        }
    if (nRefs == 0) return vqErr_Success;
    u32 nSlots = 16;
    while (nSlots < 2 * nRefs + 2) nSlots *= 2;
    auto* pSeen = static_cast<u32*>(vqMalloc(pSys, 4 * nSlots));
    if (pSeen == nullptr) {
        vqLog(pSys, "GrmBeginScene: the table of list names is out of memory!\n");
        return vqErr_OutOfMemory;
    }
    for (u32 i = 0; i < nSlots; ++i) pSeen[i] = kGmlNone;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        for (u32 c = treeNode(pThis, s)->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext) {
            const GmlNode* p = treeNode(pThis, c);
            if (p->nKind != GmlNode_ListRef || p->nFirstItem != kGmlNone || isBuiltInName(p->szName)) continue;
            const u32 k = GmlTreeNameSlot(pBase, pSeen, nSlots, p->szName);
            if (pSeen[k] != kGmlNone) continue;
            pSeen[k] = c;
            const GmlParser& parser = pThis->tGmlParser;
            if (parser.pNameTable != nullptr) {
                // A list of the text that has no words is refused on its own.
                const GmlNode* pNamed = treeNode(
                    pThis, parser.pNameTable[GmlTreeNameSlot(pBase, parser.pNameTable, parser.nNameSlots, p->szName)]);
                if (pNamed != nullptr && pNamed->nKind == GmlNode_List) continue;
            }
            u16 szName[kGmlNameUnits] = {};
            vqMemCopy(szName, p->szName, sizeof(szName));
            void* pData = nullptr;
            u32 nSize = 0;
            if (vqLoadData(pSys, szName, vqDataType_Built, &nSize, &pData) == vqErr_Success) {
                vqFree(pSys, pData);
                continue;
            }
            char aName[kGmlMaxNameChars + 1];
            vqNarrowName(szName, aName, sizeof(aName));
            vqPrintError(pSys, "Warning: the list \"%s\" in line %u is neither in the text nor stored!", aName,
                         static_cast<unsigned>(p->nLine));
        }
    vqFree(pSys, pSeen);
    return vqErr_Success;
}

// Starts the scene's network: its sentences' slot sequences, checked before
// any of the scene's lexicons is built (a scene of too many nodes is refused
// at once, not after thousands of lexicons).
static u32 GrmBeginScene(GrmEngine* pThis, u32 nScene)
{
    UserSystemState* pSys = sysOf(pThis);
    const GmlNode* pScene = treeNode(pThis, nScene);
    u32 nSentences = 0;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        if (treeNode(pThis, s)->nChild != kGmlNone) ++nSentences;
    if (nSentences == 0) return vqErr_Success;
    u32 rc = warnUnknownLists(pThis, pScene);
    if (rc != vqErr_Success) return rc;
    u16 szName[kGrmNodeNameUnits] = {};
    for (u32 i = 0; i < kGmlNameUnits && pScene->szName[i] != 0; ++i) szName[i] = pScene->szName[i];
    rc = GrmGrmInit(&pThis->tGrmGrm, pThis->pEsrObj, szName, nSentences, pThis->pEsrObj->nModelType);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBeginScene: GrmGrmInit returned error!\n");
        return rc;
    }
    for (u32 s = pScene->nChild; rc == vqErr_Success && s != kGmlNone; s = treeNode(pThis, s)->nNext) {
        const GmlNode* pSentence = treeNode(pThis, s);
        if (pSentence->nChild == kGmlNone) continue;
        u32 aCrc[kGrmMaxSlots];
        u16 aNames[kGrmMaxSlots][kGrmSlotNameUnits] = {};
        u32 nSlots = 0;
        for (u32 c = pSentence->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext) {
            if (nSlots == kGrmMaxSlots) {
                vqLog(pSys, "GrmGrmAddSyntaxs: Number of slots more than %d!\r\n", static_cast<int>(kGrmMaxSlots));
                rc = vqErr_Failed;
                break;
            }
            const GmlNode* pSlot = treeNode(pThis, c);
            aCrc[nSlots] = pSlot->nId;
            for (u32 i = 0; i < kGrmSlotNameUnits; ++i) aNames[nSlots][i] = pSlot->szName[i];
            ++nSlots;
        }
        if (rc == vqErr_Success) {
            rc = GrmGrmAddOneLS(&pThis->tGrmGrm, aCrc, nSlots, aNames, pSentence->nId);
            if (rc != vqErr_Success) vqLog(pSys, "GrmGrmAddSyntaxs: GrmGrmAddOneLS error!\r\n");
        }
    }
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBeginScene: GrmGrmAddSyntaxs error!\r\n");
        return rc;
    }
    rc = GrmGrmCheckNetwork(&pThis->tGrmGrm);
    if (rc != vqErr_Success) vqLog(pSys, "GrmBeginScene: GrmGrmCheckNetwork error!\r\n");
    return rc;
}

// Builds and saves the scene's network over its lexicons.
static u32 GrmEndScene(GrmEngine* pThis)
{
    if (pThis->tGrmGrm.pSyntax == nullptr) return vqErr_Success;
    GrmLexTable table{pThis->m_ppLexicon, pThis->m_pLexiconSize, pThis->nLexiconNum, pThis->nLexiconCapacity};
    const u32 rc = GrmGrmGrammarBuild(&pThis->tGrmGrm, &table);
    pThis->nLexiconNum = table.nCount;
    if (rc != vqErr_Success) vqLog(sysOf(pThis), "GrmEndScene: GrmGrmGrammarBuild error!\r\n");
    (void)GrmGrmUninit(&pThis->tGrmGrm);
    freeLexicons(pThis);
    return rc;
}

u32 GrmBuildGrammar(GrmEngine* pThis, const u8* szText)
{
    if (pThis == nullptr || szText == nullptr) return vqErr_InvCall;
    UserSystemState* pSys = sysOf(pThis);
    if (pThis->bBusy != 0) {
        vqLog(pSys, "GrmBuildGrammar: This function is reentered!\r\n");
        return vqErr_InvCall;
    }
    pThis->bBusy = 0xFFFFFFFFu;
    u32 rc = GrmParserGml(&pThis->tGmlParser, szText, pThis->pEsrObj);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBuildGrammar: GmlParseGml error!\r\n");
        pThis->bBusy = 0;
        return rc;
    }
    const GmlNode* pRoot = treeNode(pThis, pThis->tGmlParser.nRoot);
    for (u32 n = pRoot->nChild; rc == vqErr_Success && n != kGmlNone; n = treeNode(pThis, n)->nNext) {
        u32 nCapacity = 0;
        rc = GrmGeLexNumNoName(treeBase(pThis), treeNode(pThis, n), &nCapacity);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildGrammar: GrmGeLexNumNoName error!\r\n");
            break;
        }
        const bool bScene = treeNode(pThis, n)->nKind == GmlNode_Scene;
        if (bScene) {
            rc = separateSlots(pThis, treeNode(pThis, n));
            if (rc == vqErr_Success) rc = GrmBeginScene(pThis, n);
            if (rc != vqErr_Success) {
                vqLog(pSys, "GrmBuildGrammar: GrmBeginScene error!\r\n");
                break;
            }
        }
        rc = GrmBuildLexicons(pThis, n, nCapacity);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildGrammar: GrmBuildLexicons error!\r\n");
            break;
        }
        if (!bScene) continue;
        rc = GrmBuildLexiconSil(pThis);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildGrammar: GrmBuildLexiconSil error!\r\n");
            break;
        }
        rc = GrmEndScene(pThis);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildGrammar: GrmEndScene error!\r\n");
    }
    // A failed scene gives back what it took: its network, its lexicons and the tree.
    (void)GrmGrmUninit(&pThis->tGrmGrm);
    freeLexicons(pThis);
    freeGmlDecoder(pThis);
    (void)GmlParserFree(&pThis->tGmlParser);
    pThis->bBusy = 0;
    return rc;
}
