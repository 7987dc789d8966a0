// Code pages 1200 and 1201: UTF-16 little- and big-endian.
#include "vqttsfront/tts/textparser/kocodepage.h"

#include "vqttsfront/tts/textparser/kocodepage_internal.h"

struct CodePageUnicode {
    CodePageBase tBase;
    u32 bBigEndian;         // the current byte order: 0xFFFFFFFF big-endian
    u32 bCreatedBigEndian;  // the order the object was made for; every run starts with it
};

static bool decodeUnicode(TtsHeapHolder* pHolder, CodePageBase* pBase, CodePageChar* pChar)
{
    CodePageUnicode* p = reinterpret_cast<CodePageUnicode*>(pBase);
    u8 b = 0;
    while (CodePage_NextByte(pHolder, pBase, &b)) {
        u8* a = pBase->aPart;
        a[pBase->nPart++] = b;
        if (pBase->nPart != 2 && pBase->nPart != 4) continue;
        const u8* u = a + pBase->nPart - 2;
        const u32 nUnit = p->bBigEndian != 0 ? static_cast<u32>(u[0] << 8 | u[1]) : static_cast<u32>(u[1] << 8 | u[0]);
        if (pBase->nPart == 4) {
            if (nUnit >= 0xDC00 && nUnit <= 0xDFFF) {
                const u32 nHigh = p->bBigEndian != 0 ? static_cast<u32>(a[0] << 8 | a[1])
                                                     : static_cast<u32>(a[1] << 8 | a[0]);
                const u32 nCode = 0x10000 + (nHigh - 0xD800) * 1024 + (nUnit - 0xDC00);
                pChar->nClass = UnicodeTable_ToGbk(pBase->pTable, nCode, pChar->aGbk);
                return true;
            }
            // A high surrogate without its low one is dropped; the unit
            // after it is read again.
            pBase->nPart = 0;
            CodePage_PushBack(pBase, a + 2, 2);
            continue;
        }
        if (nUnit == 0xFFFE) {
            // A byte-order mark read the wrong way round.
            p->bBigEndian = ~p->bBigEndian;
            pChar->nClass = TtsChar_None;
            return true;
        }
        if (nUnit >= 0xD800 && nUnit <= 0xDBFF) continue;
        pChar->nClass = UnicodeTable_ToGbk(pBase->pTable, nUnit, pChar->aGbk);
        return true;
    }
    return false;
}

// A whole unit that is neither a surrogate nor a reversed byte-order mark.
static u32 unicodeFast(CodePageBase* pBase, const u8* pIn, u32 nIn, u32* pnCode)
{
    if (nIn < 2) return 0;
    const CodePageUnicode* p = reinterpret_cast<const CodePageUnicode*>(pBase);
    const u32 nUnit = p->bBigEndian != 0 ? static_cast<u32>(pIn[0] << 8 | pIn[1]) : static_cast<u32>(pIn[1] << 8 | pIn[0]);
    if ((nUnit >= 0xD800 && nUnit <= 0xDFFF) || nUnit == 0xFFFE) return 0;
    *pnCode = nUnit;
    return 2;
}

static TtsCharClass unicodeGetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    return CodePage_CollectRun<unicodeFast, decodeUnicode>(pHolder, reinterpret_cast<CodePageBase*>(pObject), pDst, pnRoom);
}

// A seek drops what is pending, a pending high surrogate included; a seek
// to 0 starts a new text, which is read in the object's own byte order
// again, whatever a byte-order mark of the previous text switched to.
static void unicodeSeek(TtsHeapHolder* pHolder, CodePageObject* pObject, u32 nPosition)
{
    CodePageUnicode* p = reinterpret_cast<CodePageUnicode*>(pObject);
    CodePage_BaseSeek(pHolder, pObject, nPosition);
    if (nPosition == 0) p->bBigEndian = p->bCreatedBigEndian;
}

static void unicodeDestroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    TtsHeap_Free(pHolder->pHeap, pObject, sizeof(CodePageUnicode));
}

static const CodePageOps kUnicodeOps = {unicodeDestroy, CodePage_BaseTell, unicodeSeek, unicodeGetChar};

CodePageObject* CodePageUnicode_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, TtsInputSlot* pSlot,
                                       u32 bBigEndian)
{
    CodePageUnicode* p = reinterpret_cast<CodePageUnicode*>(
        CodePage_NewBase(pHolder, sizeof(CodePageUnicode), &kUnicodeOps, pSlot, pTable));
    if (p == nullptr) return nullptr;
    p->bBigEndian = bBigEndian != 0 ? 0xFFFFFFFFu : 0;
    p->bCreatedBigEndian = p->bBigEndian;
    return &p->tBase.tBase;
}
