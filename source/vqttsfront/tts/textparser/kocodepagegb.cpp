// Code page 936: GBK with the four-byte sequences of GB18030.
#include "vqttsfront/tts/textparser/kocodepage.h"

#include "common/vqres.h"
#include "vqttsfront/tts/textparser/kocodepage_internal.h"

inline constexpr u32 kGbkTrails = 191;                       // trail bytes 0x40 .. 0xFE
inline constexpr u32 kGbkCodes = 126 * kGbkTrails;           // leads 0x81 .. 0xFE

struct CodePageGbk {
    CodePageBase tBase;
    ResReader* pCodes;       // GbkCodeTable, or null
    ResReader* pGb18030;     // Gb18030Table, or null
    const u16* pCodeValues;  // GbkCodeTable's values in host order, lent by its reader
    const u32* pRanges;      // Gb18030Table's starts, then its deltas, lent by its reader
    u32 nRanges;
};

static bool isLead(u8 b) { return b >= 0x81 && b <= 0xFE; }
static bool isDigit(u8 b) { return b >= '0' && b <= '9'; }

// Without GbkCodeTable a pair is classified as it stands.
static TtsCharClass classifyRawPair(u8 nLead, u8 nTrail, u8* pDst)
{
    if (nLead == 0xA3 && nTrail >= 0xB0 && nTrail <= 0xB9) {
        pDst[0] = static_cast<u8>(nTrail & 0x7F);
        return TtsChar_Digit;
    }
    if (nLead == 0xA3 && ((nTrail >= 0xC1 && nTrail <= 0xDA) || (nTrail >= 0xE1 && nTrail <= 0xFA))) {
        pDst[0] = static_cast<u8>(nTrail & 0x7F);
        return TtsChar_Letter;
    }
    if (nLead >= 0xA1 && nLead <= 0xF7 && nTrail >= 0xA1 && nTrail <= 0xFE) {
        pDst[0] = nLead;
        pDst[1] = nTrail;
        return nLead < 0xB0 ? TtsChar_Symbol : TtsChar_Hanzi;
    }
    return TtsChar_None;
}

// The Unicode value of a four-byte sequence, 0 for none: the last range
// whose start is not above its linear index gives the delta.
static u32 fourByteValue(const CodePageGbk* p, const u8* b)
{
    if (p->pRanges == nullptr || p->nRanges == 0) return 0;
    const u32 nIndex = (((b[0] - 0x81u) * 10 + (b[1] - 0x30u)) * 126 + (b[2] - 0x81u)) * 10 + (b[3] - 0x30u);
    const u32* pStarts = p->pRanges;
    const u32* pDeltas = p->pRanges + p->nRanges;
    if (nIndex < pStarts[0]) return 0;
    u32 nLow = 0;
    u32 nHigh = p->nRanges;  // the answer lies in [nLow, nHigh)
    while (nHigh - nLow > 1) {
        const u32 nMid = (nLow + nHigh) / 2;
        if (pStarts[nMid] <= nIndex) {
            nLow = nMid;
        } else {
            nHigh = nMid;
        }
    }
    if (pDeltas[nLow] == 0) return 0;
    return nIndex + pDeltas[nLow];
}

static bool decodeGbk(TtsHeapHolder* pHolder, CodePageBase* pBase, CodePageChar* pChar)
{
    CodePageGbk* p = reinterpret_cast<CodePageGbk*>(pBase);
    u8 b = 0;
    while (CodePage_NextByte(pHolder, pBase, &b)) {
        u8* a = pBase->aPart;
        const u32 n = pBase->nPart;
        a[pBase->nPart++] = b;
        if (n == 0) {
            if (isLead(b)) continue;
            pChar->nClass = UnicodeTable_ToGbk(pBase->pTable, b, pChar->aGbk);
            return true;
        }
        if (n == 1 && b >= 0x40 && b <= 0xFE) {
            if (p->pCodeValues == nullptr) {
                pChar->nClass = classifyRawPair(a[0], b, pChar->aGbk);
                return true;
            }
            const u32 nCode = p->pCodeValues[(a[0] - 0x81u) * kGbkTrails + (b - 0x40u)];
            pChar->nClass = nCode == 0 ? TtsChar_None : UnicodeTable_ToGbk(pBase->pTable, nCode, pChar->aGbk);
            return true;
        }
        if ((n == 1 && isDigit(b)) || (n == 2 && isLead(b))) continue;
        if (n == 3 && isDigit(b)) {
            const u32 nCode = fourByteValue(p, a);
            pChar->nClass = nCode == 0 ? TtsChar_None : UnicodeTable_ToGbk(pBase->pTable, nCode, pChar->aGbk);
            return true;
        }
        // The byte cannot follow: only the first pending byte is dropped,
        // the others are read again.
        CodePage_DropFirst(pBase);
    }
    return false;
}

// ASCII, and a lead and trail pair through GbkCodeTable.
static u32 gbkFast(CodePageBase* pBase, const u8* pIn, u32 nIn, u32* pnCode)
{
    const u8 b = pIn[0];
    if (b < 0x80) {
        *pnCode = b;
        return 1;
    }
    const CodePageGbk* p = reinterpret_cast<const CodePageGbk*>(pBase);
    if (nIn < 2 || !isLead(b) || pIn[1] < 0x40 || pIn[1] > 0xFE || p->pCodeValues == nullptr) return 0;
    const u32 nCode = p->pCodeValues[(b - 0x81u) * kGbkTrails + (pIn[1] - 0x40u)];
    *pnCode = nCode == 0 ? kCodePageNoCode : nCode;
    return 2;
}

static TtsCharClass gbkGetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    return CodePage_CollectRun<gbkFast, decodeGbk>(pHolder, reinterpret_cast<CodePageBase*>(pObject), pDst, pnRoom);
}

static void gbkDestroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    CodePageGbk* p = reinterpret_cast<CodePageGbk*>(pObject);
    if (p->pGb18030 != nullptr) ResReader_Destroy(p->pGb18030);
    if (p->pCodes != nullptr) ResReader_Destroy(p->pCodes);
    TtsHeap_Free(pHolder->pHeap, p, sizeof(CodePageGbk));
}

static const CodePageOps kGbkOps = {gbkDestroy, CodePage_BaseTell, CodePage_BaseSeek, gbkGetChar};

// The u16 table of nCodes values behind pReader, or null (the reader is
// destroyed then) when the resource is shorter.
const u16* CodePage_MapCodeTable(ResReader** ppReader, u32 nCodes)
{
    ResReader* pReader = *ppReader;
    if (pReader == nullptr) return nullptr;
    const u16* pValues = nullptr;
    if (pReader->nEnd - pReader->nStart >= 2 * nCodes) pValues = ResReader_MapU16(pReader, nCodes);
    if (pValues == nullptr) {
        ResReader_Destroy(pReader);
        *ppReader = nullptr;
    }
    return pValues;
}

CodePageObject* CodePageGbk_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, vqResGroup* pGroup,
                                   TtsInputSlot* pSlot)
{
    CodePageGbk* p = reinterpret_cast<CodePageGbk*>(
        CodePage_NewBase(pHolder, sizeof(CodePageGbk), &kGbkOps, pSlot, pTable));
    if (p == nullptr) return nullptr;
    if (pGroup == nullptr) return &p->tBase.tBase;
    p->pCodes = vqResGroup_OpenResource(pGroup, &GbkCodeTable);
    p->pCodeValues = CodePage_MapCodeTable(&p->pCodes, kGbkCodes);
    if (p->pCodes == nullptr) return &p->tBase.tBase;
    p->pGb18030 = vqResGroup_OpenResource(pGroup, &Gb18030Table);
    ResReader* r = p->pGb18030;
    if (r == nullptr) return &p->tBase.tBase;
    // u32 n, n starts, n deltas: a count the resource cannot hold leaves
    // the table absent.
    const u32 nSize = r->nEnd - r->nStart;
    const u32 n = nSize >= 4 ? ResReader_ReadU32(r) : 0;
    if (n != 0 && n <= (nSize - 4) / 8) p->pRanges = ResReader_MapU32(r, 2 * n);
    if (p->pRanges == nullptr) {
        ResReader_Destroy(r);
        p->pGb18030 = nullptr;
        return &p->tBase.tBase;
    }
    p->nRanges = n;
    return &p->tBase.tBase;
}
