// The grammar build: a GML text becomes one stored GrmGrammar per scene and
// one stored lexicon per root-level list.

#include "vqesrkernel/grmengine.h"

#include "common/vqerrorcode.h"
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

// A slot's lexicon is known by its checksum alone, and checksums of
// different word lists can be equal ("af" and "fd"; a text line that a
// <word> element extended). Such a slot gets the next free checksum, so
// that each word list keeps its own lexicon; the silence and band lexicons'
// checksums are never given to a slot. Slots are taken in document order,
// and all slots that end with one checksum hold the same words, so the
// first of them stands for all: a table from checksum to that slot (open
// addressing, at most half full) finds it at once.
static u32 separateSlots(GrmEngine* pThis, const GmlNode* pScene)
{
    UserSystemState* pSys = sysOf(pThis);
    u8* pBase = treeBase(pThis);
    u32 nSlots = 0;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        for (u32 c = treeNode(pThis, s)->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext)
            nSlots += isSlotWithWords(treeNode(pThis, c)) ? 1 : 0;
    if (nSlots < 2) return vqErr_Success;
    u32 nSize = 4;
    while (nSize < 2 * nSlots) nSize *= 2;
    auto* pTable = static_cast<u32*>(vqMalloc(pSys, 2 * 4 * nSize));  // checksum, slot
    if (pTable == nullptr) {
        vqLog(pSys, "GrmBuildLexicons: the table of slot checksums is out of memory!\n");
        return vqErr_OutOfMemory;
    }
    for (u32 i = 0; i < nSize; ++i) pTable[2 * i + 1] = kGmlNone;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        for (u32 c = treeNode(pThis, s)->nChild; c != kGmlNone; c = treeNode(pThis, c)->nNext) {
            GmlNode* pSlot = GmlTreeNode(pBase, c);
            if (!isSlotWithWords(pSlot)) continue;
            for (;; ++pSlot->nId) {
                const u32 nId = pSlot->nId;
                if (nId == kZetoSilCrc || nId == kZetoFMCrc || nId == kZetoAMCrc) continue;
                u32 h = nId * 0x9E3779B1u;
                h ^= h >> 15;
                u32 k = h & (nSize - 1);
                while (pTable[2 * k + 1] != kGmlNone && pTable[2 * k] != nId) k = (k + 1) & (nSize - 1);
                if (pTable[2 * k + 1] == kGmlNone) {
                    pTable[2 * k] = nId;
                    pTable[2 * k + 1] = c;
                    break;
                }
                if (sameItems(pThis, treeNode(pThis, pTable[2 * k + 1]), pSlot)) break;
            }
        }
    vqFree(pSys, pTable);
    return vqErr_Success;
}

// Tells the host that the word item p is left out of its lexicon, and why:
// the word as the text has it (a UTF-16 text's word in UTF-8, an unpaired
// surrogate as "?") and its line.
static void reportDroppedWord(GrmEngine* pThis, const GmlCmdDesc* p, const char* szWhy)
{
    const u8* pRaw = treeBase(pThis) + p->nText;
    const u16 nCodePage = pThis->tGmlParser.nCodePage;
    char aWord[3 * kGrmLexMaxTextUnits + 1];  // a UTF-8 form takes at most 3 bytes a unit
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
            if (c < 0x80) {
                aWord[n++] = static_cast<char>(c);
            } else if (c < 0x800) {
                aWord[n++] = static_cast<char>(0xC0 | c >> 6);
                aWord[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                aWord[n++] = static_cast<char>(0xE0 | c >> 12);
                aWord[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                aWord[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                aWord[n++] = static_cast<char>(0xF0 | c >> 18);
                aWord[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
                aWord[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                aWord[n++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    } else {
        for (; n < p->nLen && n + 1 < sizeof(aWord); ++n) aWord[n] = pRaw[n] != 0 ? static_cast<char>(pRaw[n]) : '?';
    }
    aWord[n] = 0;
    vqPrintError(sysOf(pThis), "Warning: the word \"%s\" in line %u %s and is left out!", aWord,
                 static_cast<unsigned>(p->nLine), szWhy);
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

// Builds the lexicon of the items from nFirstItem (named after szLexName, or
// unnamed when that is empty) and keeps it or stores it. The phone-to-state
// generator is started unless it runs already, and kept running for the
// next slot when bKeepGenerator is set (the caller ends it).
static u32 GrmBuildLexiconsOne(GrmEngine* pThis, u32 nFirstItem, bool bKeepGenerator)
{
    UserSystemState* pSys = sysOf(pThis);
    EsrObj* pObj = pThis->pEsrObj;
    const u16 nGmlCodePage = pThis->tGmlParser.nCodePage;
    const bool bDecode = nGmlCodePage == 936 || nGmlCodePage == 950 || nGmlCodePage == 65001;
    u32 rc = vqErr_Success;
    if (pThis->tHmmIdGen.pTts == nullptr) {
        rc = GrmHmmIdGen_Init(&pThis->tHmmIdGen, pObj, pObj->nModelType);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildLexiconsOne: GrmHmmIdGen_Init returned error!\n");
            (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
            return rc;
        }
    }
    // Words of an 8-bit text reach the lexicon builder as UTF-16.
    if (bDecode) rc = gmlDecoder(pThis);
    if (rc == vqErr_Success)
        rc = GrmLexInit(&pThis->tGrmLex, pObj, pThis->szLexName, pThis->nLexCheckSum, pThis->nWordDescTextBytes,
                        pThis->nWordDescItems, bDecode ? 1200 : nGmlCodePage, pObj->nModelType);
    if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexiconsOne: GrmLexInit returned error!\n");
    const u8* pBase = treeBase(pThis);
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
        rc = separateSlots(pThis, pNode);
        for (u32 s = pNode->nChild; rc == vqErr_Success && s != kGmlNone; s = treeNode(pThis, s)->nNext)
            for (u32 c = treeNode(pThis, s)->nChild; rc == vqErr_Success && c != kGmlNone; c = treeNode(pThis, c)->nNext) {
                const GmlNode* pSlot = treeNode(pThis, c);
                if (!isSlotWithWords(pSlot)) continue;
                rc = countItems(pThis, pSlot->nFirstItem);
                if (rc != vqErr_Success) break;
                setLexName(pThis, pSlot->szName);
                pThis->nLexCheckSum = pSlot->nId;
                rc = GrmBuildLexiconsOne(pThis, pSlot->nFirstItem, true);
                if (rc != vqErr_Success) vqLog(pSys, "GrmBuildLexicons: GrmBuildLexiconsOne returned error!\n");
            }
        (void)GrmHmmIdGen_Uninit(&pThis->tHmmIdGen);
        return rc;
    }
    if (pNode->nKind != GmlNode_List) return vqErr_Success;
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
        if (rc == vqErr_Success) rc = GrmBuildLexiconsOne(pThis, pNode->nFirstItem, false);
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

static u32 GrmBuildScenes(GrmEngine* pThis, u32 nScene)
{
    UserSystemState* pSys = sysOf(pThis);
    const GmlNode* pScene = treeNode(pThis, nScene);
    u32 nSentences = 0;
    for (u32 s = pScene->nChild; s != kGmlNone; s = treeNode(pThis, s)->nNext)
        if (treeNode(pThis, s)->nChild != kGmlNone) ++nSentences;
    if (nSentences == 0) return vqErr_Success;
    u16 szName[kGrmNodeNameUnits] = {};
    for (u32 i = 0; i < kGmlNameUnits && pScene->szName[i] != 0; ++i) szName[i] = pScene->szName[i];
    u32 rc = GrmGrmInit(&pThis->tGrmGrm, pThis->pEsrObj, szName, nSentences, pThis->pEsrObj->nModelType);
    if (rc != vqErr_Success) {
        vqLog(pSys, "GrmBeginScene: GrmGrmInit returned error!\n");
        vqLog(pSys, "GrmBuildScenes: GrmBeginScene returned error!\n");
        (void)GrmGrmUninit(&pThis->tGrmGrm);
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
        vqLog(pSys, "GrmBuildScene: GrmGrmAddSyntaxs error!\r\n");
        vqLog(pSys, "GrmBuildScenes: GrmBuildScene returned error!\n");
    } else {
        GrmLexTable table{pThis->m_ppLexicon, pThis->m_pLexiconSize, pThis->nLexiconNum, pThis->nLexiconCapacity};
        rc = GrmGrmGrammarBuild(&pThis->tGrmGrm, &table);
        pThis->nLexiconNum = table.nCount;
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmEndScene: GrmGrmGrammarBuild error!\r\n");
            vqLog(pSys, "GrmBuildScenes: GrmEndScene returned error!\n");
        }
    }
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
        rc = GrmBuildLexicons(pThis, n, nCapacity);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildGrammar: GrmBuildLexicons error!\r\n");
            break;
        }
        if (treeNode(pThis, n)->nKind != GmlNode_Scene) continue;
        rc = GrmBuildLexiconSil(pThis);
        if (rc != vqErr_Success) {
            vqLog(pSys, "GrmBuildGrammar: GrmBuildLexiconSil error!\r\n");
            break;
        }
        rc = GrmBuildScenes(pThis, n);
        if (rc != vqErr_Success) vqLog(pSys, "GrmBuildGrammar: GrmBuildScenes error!\r\n");
    }
    // A failed scene gives back what it took: its lexicons and the tree.
    freeLexicons(pThis);
    freeGmlDecoder(pThis);
    (void)GmlParserFree(&pThis->tGmlParser);
    pThis->bBusy = 0;
    return rc;
}
