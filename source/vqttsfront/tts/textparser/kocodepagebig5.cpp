// Code page 950: Big5.
#include "vqttsfront/tts/textparser/kocodepage.h"

#include "common/vqres.h"
#include "vqttsfront/tts/textparser/kocodepage_internal.h"

// 0xFE - 0x40 + 1 = 191. The unused trails between are counted too, which keeps the index a plain
// product and sum.
inline constexpr u32 kBig5Trails = 191;             // trail bytes 0x40 .. 0xFE
inline constexpr u32 kBig5Codes = 126 * kBig5Trails; // leads 0x81 .. 0xFE

// tBase must stay first, because the shared code and the operations cast between the two types.
// pFallback is set only when pCodes is.
struct CodePageBig5 {
    CodePageBase tBase;
    ResReader* pCodes;       // Big5Table, or null
    ResReader* pFallback;    // Big5FallbackTable, or null
    const u16* pCodeValues;  // Big5Table's values in host order, lent by its reader
    u32 nFallback;           // pairs of the fallback table
};

// The fallback table's value for the pair, 0 for none: u32 n, n u32
// values, n u16 keys (lead + trail x 256), searched in order.
static u32 fallbackValue(const CodePageBig5* p, u8 nLead, u8 nTrail)
{
    ResReader* r = p->pFallback;
    if (r == nullptr) return 0;
    // Lead 0xA1 with trail 0x40 gives the key 0x40A1.
    const u32 nKey = nLead + nTrail * 256u;
    // The keys follow the count and all the values. With 3 pairs they start at offset 16; the
    // second key is at 18 and its value at 8.
    const u32 nKeys = r->nStart + 4 + 4 * p->nFallback;
    // If a key occurs twice, the first one wins.
    for (u32 i = 0; i < p->nFallback; i++) {
        r->nPos = nKeys + 2 * i;
        if (ResReader_ReadU16(r) != nKey) continue;
        r->nPos = r->nStart + 4 + 4 * i;
        return ResReader_ReadU32(r);
    }
    return 0;
}

static bool decodeBig5(TtsHeapHolder* pHolder, CodePageBase* pBase, CodePageChar* pChar)
{
    CodePageBig5* p = reinterpret_cast<CodePageBig5*>(pBase);
    u8 b = 0;
    while (CodePage_NextByte(pHolder, pBase, &b)) {
        const u32 n = pBase->nPart;
        pBase->aPart[pBase->nPart++] = b;
        if (n == 0) {
            // A lead waits for its trail; any other first byte, 0x80 and 0xFF included, is
            // converted on its own.
            if (b >= 0x81 && b <= 0xFE) continue;
            pChar->nClass = UnicodeTable_ToGbk(pBase->pTable, b, pChar->aGbk);
            return true;
        }
        if (b >= 0x40 && b <= 0xFE) {
            const u8 nLead = pBase->aPart[0];
            u32 nCode = 0;
            // The pair A4 40 reads entry 35 x 191 + 0 = 6685.
            if (p->pCodeValues != nullptr) nCode = p->pCodeValues[(nLead - 0x81u) * kBig5Trails + (b - 0x40u)];
            if (nCode == 0) nCode = fallbackValue(p, nLead, b);
            // A pair found in neither table still uses up both bytes; the collector skips it and
            // goes on.
            pChar->nClass = nCode == 0 ? TtsChar_None : UnicodeTable_ToGbk(pBase->pTable, nCode, pChar->aGbk);
            return true;
        }
        // The byte cannot follow the lead: the lead alone is dropped.
        CodePage_DropFirst(pBase);
    }
    // A lead at the very end stays in aPart, and CodePage_BaseTell counts it as unread.
    return false;
}

// ASCII, and a pair that Big5Table holds.
static u32 big5Fast(CodePageBase* pBase, const u8* pIn, u32 nIn, u32* pnCode)
{
    // Needs at least one byte in pIn. The result is the number of bytes taken; 0 means the pair
    // was not settled here and *pnCode is left unset.
    const u8 b = pIn[0];
    if (b < 0x80) {
        *pnCode = b;
        return 1;
    }
    const CodePageBig5* p = reinterpret_cast<const CodePageBig5*>(pBase);
    // The length test comes first because the later ones read pIn[1].
    if (nIn < 2 || b < 0x81 || b > 0xFE || pIn[1] < 0x40 || pIn[1] > 0xFE || p->pCodeValues == nullptr) return 0;
    const u32 nCode = p->pCodeValues[(b - 0x81u) * kBig5Trails + (pIn[1] - 0x40u)];
    if (nCode == 0) return 0;  // the fallback table's turn
    *pnCode = nCode;
    return 2;
}

static TtsCharClass big5GetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    return CodePage_CollectRun<big5Fast, decodeBig5>(pHolder, reinterpret_cast<CodePageBase*>(pObject), pDst, pnRoom);
}

static void big5Destroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    CodePageBig5* p = reinterpret_cast<CodePageBig5*>(pObject);
    // The readers are closed before the record that holds their pointers is freed.
    if (p->pFallback != nullptr) ResReader_Destroy(p->pFallback);
    if (p->pCodes != nullptr) ResReader_Destroy(p->pCodes);
    TtsHeap_Free(pHolder->pHeap, p, sizeof(CodePageBig5));
}

static const CodePageOps kBig5Ops = {big5Destroy, CodePage_BaseTell, CodePage_BaseSeek, big5GetChar};

// Only a failed record allocation returns null. Every other early return gives a working object
// that lacks one or both tables.
CodePageObject* CodePageBig5_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, vqResGroup* pGroup,
                                    TtsInputSlot* pSlot)
{
    CodePageBig5* p = reinterpret_cast<CodePageBig5*>(
        CodePage_NewBase(pHolder, sizeof(CodePageBig5), &kBig5Ops, pSlot, pTable));
    if (p == nullptr) return nullptr;
    if (pGroup == nullptr) return &p->tBase.tBase;
    p->pCodes = vqResGroup_OpenResource(pGroup, &Big5Table);
    p->pCodeValues = CodePage_MapCodeTable(&p->pCodes, kBig5Codes);
    // Also covers a table that was too short, since CodePage_MapCodeTable clears pCodes then.
    if (p->pCodes == nullptr) return &p->tBase.tBase;
    ResReader* r = vqResGroup_OpenResource(pGroup, &Big5FallbackTable);
    if (r == nullptr) return &p->tBase.tBase;
    const u32 nSize = r->nEnd - r->nStart;
    const u32 n = nSize >= 4 ? ResReader_ReadU32(r) : 0;
    // A pair takes 4 + 2 bytes after the count, so 22 bytes hold at most 3 pairs. Dividing avoids
    // overflow for a huge n, and testing n == 0 first keeps nSize - 4 from wrapping.
    if (n == 0 || n > (nSize - 4) / 6) {
        ResReader_Destroy(r);
        return &p->tBase.tBase;
    }
    p->pFallback = r;
    p->nFallback = n;
    return &p->tBase.tBase;
}
