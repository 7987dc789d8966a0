/*
 * Keeps one reading position across a table of code-page decoders, one of them current at a time.
 * Tell, seek and getchar go to that decoder; the parser stores no position itself, so a switch
 * must carry it from the old decoder to the new one. The table is borrowed: it is neither copied
 * nor freed here and must outlive the parser.
 */
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

static void parserDestroy(TtsHeapHolder* pHolder, MixedTextParser* p)
{
    TtsHeap_Free(pHolder->pHeap, p, sizeof(MixedTextParser));
}

static u16 parserGetCodePage(TtsHeapHolder*, MixedTextParser* p) { return p->nCodePage; }

static u32 parserSetCodePage(TtsHeapHolder* pHolder, MixedTextParser* p, u16 nCodePage)
{
    for (u32 i = 0; i < p->nCount; i++) {
        // The first entry with this number decides; a later duplicate is never reached.
        if (p->pTable[i].nCodePage != nCodePage) continue;
        // The same code page again keeps a half-read character.
        if (nCodePage == p->nCodePage) return 0;
        CodePageObject* pNew = p->pTable[i].pObject;
        // Fails before anything changes, so the old decoder stays current and keeps its place.
        if (pNew == nullptr) return 0xFFFFFFFFu;
        // Pending bytes count as unread: the new decoder starts at the old
        // one's first unconverted byte.
        const u32 nPosition = p->pCurrent != nullptr ? CodePage_Tell(pHolder, p->pCurrent) : 0;
        // The position had to be taken before pCurrent changes, since the new decoder has not been
        // moved yet.
        p->nCodePage = nCodePage;
        p->pCurrent = pNew;
        CodePage_Seek(pHolder, pNew, nPosition);
        return 0;
    }
    return 0xFFFFFFFFu;
}

static void parserSeek(TtsHeapHolder* pHolder, MixedTextParser* p, u32 nPosition)
{
    if (p->pCurrent != nullptr) CodePage_Seek(pHolder, p->pCurrent, nPosition);
}

static void parserReset(TtsHeapHolder* pHolder, MixedTextParser* p) { parserSeek(pHolder, p, 0); }

static u32 parserTell(TtsHeapHolder* pHolder, MixedTextParser* p)
{
    return p->pCurrent != nullptr ? CodePage_Tell(pHolder, p->pCurrent) : 0;
}

static TtsCharClass parserGetChar(TtsHeapHolder* pHolder, MixedTextParser* p, u8* pDst, u32* pnRoom)
{
    // A refused call sets the count to 0, which by the getchar contract also means the end of the
    // text.
    if (p->pCurrent == nullptr || pDst == nullptr || pnRoom == nullptr || *pnRoom < kCodePageMinRoom) {
        if (pnRoom != nullptr) *pnRoom = 0;
        return TtsChar_None;
    }
    return CodePage_GetChar(pHolder, p->pCurrent, pDst, pnRoom);
}

static const MixedTextParserOps kParserOps = {parserDestroy, parserGetCodePage, parserSetCodePage, parserReset,
                                              parserTell,    parserSeek,        parserGetChar};

MixedTextParser* MixedTextParser_Create(TtsHeapHolder* pHolder, vqResGroup*, TtsInputSlot*, TtsCodePageEntry* pTable,
                                        u32 nCount)
{
    if (pTable == nullptr || nCount == 0) return nullptr;
    MixedTextParser* p = static_cast<MixedTextParser*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(MixedTextParser)));
    if (p == nullptr) return nullptr;
    vqMemZero(p, sizeof(MixedTextParser));
    p->pOps = &kParserOps;
    p->pTable = pTable;
    p->nCount = nCount;
    p->nCodePage = pTable[0].nCodePage;
    // No seek happens here: reading starts wherever this decoder stands until a reset or seek.
    p->pCurrent = pTable[0].pObject;
    return p;
}
