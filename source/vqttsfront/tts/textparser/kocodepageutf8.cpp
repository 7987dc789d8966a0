// Code page 65001: UTF-8.
#include "vqttsfront/tts/textparser/kocodepage.h"

#include "vqttsfront/tts/textparser/kocodepage_internal.h"

// Continuation bytes a start byte expects: 110xxxxx one, 1110xxxx two,
// 11110xxx three; -1 for a byte that starts nothing.
static i32 continuations(u8 b)
{
    if (b < 0x80) return 0;
    if ((b & 0xE0) == 0xC0) return 1;
    if ((b & 0xF0) == 0xE0) return 2;
    if ((b & 0xF8) == 0xF0) return 3;
    return -1;
}

static bool decodeUtf8(TtsHeapHolder* pHolder, CodePageBase* pBase, CodePageChar* pChar)
{
    u8 b = 0;
    while (CodePage_NextByte(pHolder, pBase, &b)) {
        u8* a = pBase->aPart;
        a[pBase->nPart++] = b;
        const i32 nNeed = continuations(a[0]);
        if (nNeed < 0) {
            // A continuation without a start, or a byte UTF-8 never uses.
            pBase->nPart = 0;
            continue;
        }
        if (pBase->nPart > 1 && (b & 0xC0) != 0x80) {
            // The sequence is abandoned; the byte starts afresh.
            CodePage_DropFirst(pBase);
            continue;
        }
        if (static_cast<i32>(pBase->nPart) < nNeed + 1) continue;
        u32 nCode = nNeed == 0 ? a[0] : a[0] & (0x3Fu >> nNeed);
        for (i32 i = 1; i <= nNeed; i++) nCode = nCode << 6 | (a[i] & 0x3Fu);
        pChar->nClass = UnicodeTable_ToGbk(pBase->pTable, nCode, pChar->aGbk);
        return true;
    }
    return false;
}

// One, two and three-byte sequences whose continuations are all there;
// four-byte ones, broken ones and those the window cuts go byte by byte.
static u32 utf8Fast(CodePageBase*, const u8* pIn, u32 nIn, u32* pnCode)
{
    const u8 b = pIn[0];
    u32 nCode = 0;
    u32 nBytes = 0;
    if (b < 0x80) {
        nCode = b;
        nBytes = 1;
    } else if ((b & 0xE0) == 0xC0) {
        if (nIn < 2 || (pIn[1] & 0xC0) != 0x80) return 0;
        nCode = (b & 0x1Fu) << 6 | (pIn[1] & 0x3Fu);
        nBytes = 2;
    } else if ((b & 0xF0) == 0xE0) {
        if (nIn < 3 || (pIn[1] & 0xC0) != 0x80 || (pIn[2] & 0xC0) != 0x80) return 0;
        nCode = (b & 0x0Fu) << 12 | (pIn[1] & 0x3Fu) << 6 | (pIn[2] & 0x3Fu);
        nBytes = 3;
    } else {
        return 0;
    }
    *pnCode = nCode;
    return nBytes;
}

static TtsCharClass utf8GetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    return CodePage_CollectRun<utf8Fast, decodeUtf8>(pHolder, reinterpret_cast<CodePageBase*>(pObject), pDst, pnRoom);
}

static void utf8Destroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    TtsHeap_Free(pHolder->pHeap, pObject, sizeof(CodePageBase));
}

static const CodePageOps kUtf8Ops = {utf8Destroy, CodePage_BaseTell, CodePage_BaseSeek, utf8GetChar};

CodePageObject* CodePageUtf8_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, TtsInputSlot* pSlot)
{
    CodePageBase* p = CodePage_NewBase(pHolder, sizeof(CodePageBase), &kUtf8Ops, pSlot, pTable);
    return p != nullptr ? &p->tBase : nullptr;
}
