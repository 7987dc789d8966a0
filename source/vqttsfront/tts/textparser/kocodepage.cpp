/*
 * Supplies the byte handling that table-based code-page decoders share, and two complete decoders
 * that take no resource group. Bytes come from the input slot through a window; a decoder gathers
 * one character in aPart, and bytes it must give back go to aBack, which is read before the
 * window. Tell and seek have to account for both stores, because the input position is already
 * past them. The phonetic decoder stands apart: its own smaller record holds no pending bytes, and
 * it consumes the input directly.
 */
#include "vqttsfront/tts/textparser/kocodepage.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/textparser/kocodepage_internal.h"

// --- Shared by the decoders ---

bool CodePage_Refill(TtsHeapHolder* pHolder, CodePageBase* p)
{
    // Only when the bytes of the previous data call are used up is the
    // input asked for more.
    if (p->nAvail != 0) TtsInput_Consume(pHolder, p->pSlot, p->nAvail);
    // The old window was consumed whole, nAvail bytes and not nUsed, so a call made before nUsed
    // reaches nAvail would lose the unread rest.
    p->nUsed = 0;
    // A count of zero leaves nUsed equal to nAvail, so the next CodePage_NextByte asks the input
    // again instead of reading pData.
    p->nAvail = TtsInput_Data(pHolder, p->pSlot, &p->pData);
    return p->nAvail != 0;
}

void CodePage_PushBack(CodePageBase* p, const u8* pBytes, u32 n)
{
    // The new order is built in a temporary because the bytes still pending are read from the
    // array being rewritten. Pushing A B in front of a pending C leaves A B C, with iBack 0 and
    // nBack 3.
    u8 aTmp[kCodePageBackBytes];
    u32 nTmp = 0;
    for (u32 i = 0; i < n && nTmp < kCodePageBackBytes; i++) aTmp[nTmp++] = pBytes[i];
    for (u32 i = p->iBack; i < p->nBack && nTmp < kCodePageBackBytes; i++) aTmp[nTmp++] = p->aBack[i];
    for (u32 i = 0; i < nTmp; i++) p->aBack[i] = aTmp[i];
    p->iBack = 0;
    p->nBack = static_cast<u8>(nTmp);
}

// With 81 30 81 20 in aPart, 81 is lost and 30 81 20 are pushed back. aPart ends up empty, so the
// decoder treats the next byte it reads as the start of a character.
void CodePage_DropFirst(CodePageBase* p)
{
    // The test keeps an empty aPart from wrapping the unsigned count.
    const u32 nRest = p->nPart > 0 ? p->nPart - 1u : 0u;
    u8 aRest[kCodePagePartBytes];
    for (u32 i = 0; i < nRest; i++) aRest[i] = p->aPart[i + 1];
    p->nPart = 0;
    CodePage_PushBack(p, aRest, nRest);
}

u32 CodePage_BaseTell(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    CodePageBase* p = reinterpret_cast<CodePageBase*>(pObject);
    const u32 nPos = TtsInput_Tell(pHolder, p->pSlot);
    // Both stores were already taken from the input. At input position 10, with two bytes unread
    // in aBack and one in aPart, the result is 7.
    const u32 nPending = static_cast<u32>(p->nBack - p->iBack) + p->nPart;
    return nPos > nPending ? nPos - nPending : 0;
}

void CodePage_BaseSeek(TtsHeapHolder* pHolder, CodePageObject* pObject, u32 nPosition)
{
    CodePageBase* p = reinterpret_cast<CodePageBase*>(pObject);
    TtsInput_Seek(pHolder, p->pSlot, nPosition);
    // Pending bytes belong to the old position and would otherwise be decoded in front of the text
    // at the new one.
    p->nBack = p->iBack = 0;
    p->nPart = 0;
    p->pAhead = nullptr;
    // A repeat mark at the start of a text repeats nothing.
    if (nPosition == 0 && p->pTable != nullptr) p->pTable->nPrevious = 0;
}

// nBytes must be the size of the whole decoder record, whose first member is a CodePageBase; the
// decoder's destroy has to free the same size.
CodePageBase* CodePage_NewBase(TtsHeapHolder* pHolder, u32 nBytes, const CodePageOps* pOps, TtsInputSlot* pSlot,
                               UnicodeTable* pTable)
{
    CodePageBase* p = static_cast<CodePageBase*>(TtsHeap_Alloc(pHolder->pHeap, nBytes));
    if (p == nullptr) return nullptr;
    // Zeroing makes both pending stores empty and leaves a decoder's reader pointers null, which
    // its destroy tests before closing them.
    vqMemZero(p, nBytes);
    p->tBase.pOps = pOps;
    p->pSlot = pSlot;
    p->pTable = pTable;
    return p;
}

TtsCharClass SingleByteToGbk(u8 nByte, u8* pDst)
{
    return CodePage_SingleByte(nByte, pDst);
}

u32 TtsCharClass_Bytes(TtsCharClass nClass)
{
    switch (nClass) {
    case TtsChar_None: return 0;
    case TtsChar_Digit:
    case TtsChar_Letter:
    case TtsChar_Phonetic: return 1;
    // ControlMark and Decimal land here too. A new one-byte class needs its own case above.
    default: return 2;
    }
}

// --- Code page 437: one byte, one character ---

static bool decodeAscii(TtsHeapHolder* pHolder, CodePageBase* p, CodePageChar* pChar)
{
    u8 b = 0;
    if (!CodePage_NextByte(pHolder, p, &b)) return false;
    // The byte is kept so that CodePage_CollectRun can give it back when its class differs from
    // the current run.
    p->aPart[p->nPart++] = b;
    pChar->nClass = SingleByteToGbk(b, pChar->aGbk);
    return true;
}

static TtsCharClass asciiGetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    return CodePage_CollectRun<nullptr, decodeAscii>(pHolder, reinterpret_cast<CodePageBase*>(pObject), pDst, pnRoom);
}

// Fits only records that are a bare CodePageBase, since the size freed must match the size
// allocated.
static void baseDestroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    TtsHeap_Free(pHolder->pHeap, pObject, sizeof(CodePageBase));
}

static const CodePageOps kAsciiOps = {baseDestroy, CodePage_BaseTell, CodePage_BaseSeek, asciiGetChar};

CodePageObject* CodePageAscii_Create(TtsHeapHolder* pHolder, TtsInputSlot* pSlot)
{
    CodePageBase* p = CodePage_NewBase(pHolder, sizeof(CodePageBase), &kAsciiOps, pSlot, nullptr);
    return p != nullptr ? &p->tBase : nullptr;
}

// --- Code page 23456: plain phonetic letters ---

struct CodePagePhonetic {
    // Must stay first: the operations cast the CodePageObject pointer to this record.
    CodePageObject tBase;  // its operations
    TtsInputSlot* pSlot;   // the instance's input-table slot
};

// The phonetic letter each input byte 0x28 .. 0xA0 stands for; 0 none.
static u8 phoneticByte(u8 b)
{
    // Has 57 entries, indexed by b - 0x28, with both end bytes included.
    static const u8 kFrom28[0x60 - 0x28 + 1] = {
        0x28, 0x29, 0,    0,    0x2C, 0x2D, 0x2E, 0x2F, 0,    0,    0,    0,    0xCF, 0xCD, 0x21,  // 28-36
        0xCE, 0x3F, 0xCE, 0xCF, 0x3B, 0,    0,    0,    0x55, 0x53, 0xE6, 0x61, 0xC3, 0,    0xC1,  // 37-45
        0xC5, 0,    0,    0x69, 0x75, 0,    0,    0,    0xC0, 0,    0xCC, 0xC6, 0xC3, 0xC3, 0xF0,  // 46-54
        0x75, 0xC7, 0xCC, 0,    0xC4, 0xC4, 0xC1, 0,    0,    0x67, 0,    0xCD,                    // 55-60
    };
    if (b >= 0x28 && b <= 0x60) return kFrom28[b - 0x28];
    if (b >= 0x61 && b <= 0x7A) return b;
    if (b == 0x7B) return 0x2D;
    if (b == 0x7C) return 0x7C;
    if (b == 0x7D) return 0x5C;
    // From here on, groups of neighbouring bytes fold into one letter, so 0x81 and 0x84 both give
    // 0x61. Bytes in no range, such as 0x80, give 0.
    if (b >= 0x81 && b <= 0x84) return 0x61;
    if (b >= 0x85 && b <= 0x88) return 0x65;
    if (b >= 0x89 && b <= 0x8C) return 0x69;
    if (b >= 0x8D && b <= 0x90) return 0x6F;
    if (b >= 0x91 && b <= 0x98) return 0x75;
    if (b >= 0x99 && b <= 0x9C) return 0x6D;
    if (b >= 0x9D && b <= 0xA0) return 0x6E;
    return 0;
}

// No correction is needed, as phoneticGetChar leaves no byte read but undecoded.
static u32 phoneticTell(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    return TtsInput_Tell(pHolder, reinterpret_cast<CodePagePhonetic*>(pObject)->pSlot);
}

static void phoneticSeek(TtsHeapHolder* pHolder, CodePageObject* pObject, u32 nPosition)
{
    TtsInput_Seek(pHolder, reinterpret_cast<CodePagePhonetic*>(pObject)->pSlot, nPosition);
}

// Unmapped bytes before the first letter are skipped; one after a letter ends the run. Input 00 61
// 62 00 63 gives 61 62, and the next call starts at 63. A run can span several data calls, and one
// longer than the room continues in the next call.
static TtsCharClass phoneticGetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    TtsInputSlot* pSlot = reinterpret_cast<CodePagePhonetic*>(pObject)->pSlot;
    const u32 nRoom = *pnRoom;
    u32 nWritten = 0;
    bool bStop = false;
    while (!bStop && nWritten < nRoom) {
        const u8* pData = nullptr;
        const u32 nAvail = TtsInput_Data(pHolder, pSlot, &pData);
        if (nAvail == 0) break;
        u32 nUsed = 0;
        while (nUsed < nAvail && nWritten < nRoom) {
            const u8 nOut = phoneticByte(pData[nUsed++]);
            if (nOut != 0) {
                pDst[nWritten++] = nOut;
            } else if (nWritten != 0) {
                bStop = true;  // the unmapped byte ends the run and is lost
                break;
            }
        }
        // Takes only the bytes looked at, including an unmapped one that ended the run; the rest
        // of the window stays in the input.
        TtsInput_Consume(pHolder, pSlot, nUsed);
    }
    *pnRoom = nWritten;
    return nWritten != 0 ? TtsChar_Phonetic : TtsChar_None;
}

static void phoneticDestroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    TtsHeap_Free(pHolder->pHeap, pObject, sizeof(CodePagePhonetic));
}

static const CodePageOps kPhoneticOps = {phoneticDestroy, phoneticTell, phoneticSeek, phoneticGetChar};

CodePageObject* CodePagePhonetic_Create(TtsHeapHolder* pHolder, TtsInputSlot* pSlot)
{
    CodePagePhonetic* p = static_cast<CodePagePhonetic*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(CodePagePhonetic)));
    if (p == nullptr) return nullptr;
    vqMemZero(p, sizeof(CodePagePhonetic));
    p->tBase.pOps = &kPhoneticOps;
    p->pSlot = pSlot;
    return &p->tBase;
}
