#include "vqesrkernel/esrcodepage.h"

#include "common/vqbyteorder.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqesrkernel/esrobj.h"

// Lookups read single values at computed positions; a position outside the
// table reads as 0 (unmapped), so a short or damaged table never reads past
// its resource.
static u32 tableBytes(const ResReader* pReader) { return pReader->nEnd - pReader->nStart; }

static u16 readU16At(ResReader* pReader, u64 nAt)
{
    if (pReader == nullptr || nAt + 2 > tableBytes(pReader)) return 0;
    // A table in memory is read in place: the per-character lookup is the
    // conversion's hot path.
    if (pReader->pBase != nullptr) {
        const u8* p = pReader->pBase + pReader->nStart + nAt;
        return pReader->bDataLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
    }
    pReader->nPos = pReader->nStart + static_cast<u32>(nAt);
    return ResReader_ReadU16(pReader);
}

static u32 readU32At(ResReader* pReader, u64 nAt)
{
    if (pReader == nullptr || nAt + 4 > tableBytes(pReader)) return 0;
    if (pReader->pBase != nullptr) {
        const u8* p = pReader->pBase + pReader->nStart + nAt;
        return pReader->bDataLittleEndian != 0 ? vqRdU32Le(p) : vqRdU32Be(p);
    }
    pReader->nPos = pReader->nStart + static_cast<u32>(nAt);
    return ResReader_ReadU32(pReader);
}

// Entries of a table that begins with its count N and holds nBytesEach
// bytes per entry behind it: N, or fewer when the resource is shorter.
static u32 tableCount(ResReader* pReader, u32 nBytesEach)
{
    if (pReader == nullptr || tableBytes(pReader) < 4) return 0;
    const u32 n = readU32At(pReader, 0);
    const u32 nRoom = (tableBytes(pReader) - 4) / nBytesEach;
    return n < nRoom ? n : nRoom;
}

static u32 twoByteLookup(ResReader* pTable, u8 nLead, u8 nTrail)
{
    const u32 nIndex = (nLead - 0x81u) * kCodePageTrailsPerLead + (nTrail - 0x40u);
    return readU16At(pTable, 2ull * nIndex);
}

// GB18030 four-byte form: the last range whose start is not above the
// linear index gives delta + index; a delta of 0, or an index below the
// first range, is unmapped.
static u32 fourByteLookup(ResReader* pTable, u32 nIndex)
{
    const u32 n = tableCount(pTable, 8);
    u32 lo = 0, hi = n;  // first range whose start is above nIndex, by bisection
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (readU32At(pTable, 4ull + 4ull * mid) <= nIndex) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return 0;
    const u32 nDelta = readU32At(pTable, 4ull + 4ull * n + 4ull * (lo - 1));
    if (nDelta == 0) return 0;
    const u64 nCode = static_cast<u64>(nDelta) + nIndex;
    return nCode <= kCodePageMaxCodePoint ? static_cast<u32>(nCode) : 0;
}

static u32 big5Supplement(ResReader* pTable, u8 nLead, u8 nTrail)
{
    const u32 n = tableCount(pTable, 6);
    const u16 nKey = static_cast<u16>(nLead | nTrail << 8);
    for (u32 i = 0; i < n; ++i)
        if (readU16At(pTable, 4ull + 4ull * n + 2ull * i) == nKey) return readU32At(pTable, 4ull + 4ull * i);
    return 0;
}

static u16 unitAt(const EsrCodePage* pCp, const u8* p)
{
    return pCp->bBigEndian != 0 ? static_cast<u16>(p[0] << 8 | p[1]) : static_cast<u16>(p[0] | p[1] << 8);
}

static EsrCharType getUtf16(EsrCodePage* pCp, const u8* p, u32* pnUsed, u32* pnCode)
{
    *pnCode = 0;
    u32 nUsed = 0;
    u32 nCode = 0;
    for (;;) {
        if (p[nUsed] == 0 && p[nUsed + 1] == 0) {
            if (nUsed == 0) return EsrChar_End;
            // A high surrogate right before the end: nothing to pair it with.
            pCp->nPendingHigh = 0;
            break;
        }
        const u16 nUnit = unitAt(pCp, p + nUsed);
        nUsed += 2;
        if (nUnit >= 0xD800 && nUnit <= 0xDBFF) {
            pCp->nPendingHigh = nUnit;
            continue;
        }
        if (nUnit >= 0xDC00 && nUnit <= 0xDFFF)
            nCode = pCp->nPendingHigh != 0 ? ((pCp->nPendingHigh - 0xD800u) << 10 | (nUnit - 0xDC00u)) + 0x10000u : 0;
        else
            nCode = nUnit;
        break;
    }
    pCp->nPendingHigh = 0;
    *pnUsed = nUsed;
    *pnCode = nCode;
    return EsrCodePageClassify(pnCode);
}

// GB and Big5 share one loop; only GB knows the four-byte forms.
static EsrCharType getDoubleByte(EsrCodePage* pCp, const u8* p, u32* pnUsed, u32* pnCode)
{
    const bool bGb = pCp->nType == kCodePageTagGb;
    *pnCode = 0;
    u32 nUsed = 0;
    bool bHeld = false;  // a byte dropped from a broken sequence is looked at again
    u32 nCode = 0;
    for (;;) {
        if (!bHeld) {
            if (p[nUsed] == 0) return EsrChar_End;  // pending bytes stay for the next piece
            pCp->nCur = p[nUsed++];
        }
        bHeld = false;
        const u8 b = pCp->nCur;
        if (pCp->nLead == 0) {
            if (b < 0x81 || b == 0xFF) {
                nCode = b;
                break;
            }
            pCp->nLead = b;
            continue;
        }
        if (b >= 0x40 && b <= 0xFE) {
            nCode = twoByteLookup(pCp->pTable, pCp->nLead, b);
            if (!bGb && nCode == 0 && pCp->pTable2 != nullptr) nCode = big5Supplement(pCp->pTable2, pCp->nLead, b);
            break;
        }
        if (bGb && b >= 0x30 && b <= 0x39) {
            if (pCp->nFirst != 0) {
                const u32 nIndex = (((pCp->nFirst - 0x81u) * 10 + (pCp->nSecond - 0x30u)) * 126 + (pCp->nLead - 0x81u)) * 10 +
                                   (b - 0x30u);
                nCode = fourByteLookup(pCp->pTable2, nIndex);
                break;
            }
            pCp->nFirst = pCp->nLead;
            pCp->nSecond = b;
            pCp->nLead = 0;
            continue;
        }
        pCp->nFirst = pCp->nSecond = pCp->nLead = 0;
        bHeld = true;
    }
    pCp->nFirst = pCp->nSecond = pCp->nLead = 0;
    *pnUsed = nUsed;
    *pnCode = nCode;
    return EsrCodePageClassify(pnCode);
}

// Smallest code point each sequence length may carry; a smaller one is an
// overlong form, which would let a byte sequence hide an ASCII character.
static u32 minCodeOfLength(u32 nLen) { return nLen == 2 ? 0x80u : nLen == 3 ? 0x800u : 0x10000u; }

static EsrCharType getUtf8(EsrCodePage* pCp, const u8* p, u32* pnUsed, u32* pnCode)
{
    *pnCode = 0;
    u32 nUsed = 0;
    do {
        if (p[nUsed] == 0) return EsrChar_End;  // the pending sequence stays for the next piece
        const u8 b = p[nUsed++];
        ++pCp->nTaken;
        if (b < 0x80) {
            // A character on its own; it also ends a sequence left incomplete.
            pCp->nValue = b;
            pCp->nExpected = 0;
            pCp->nSeqLen = 1;
        } else if (b < 0xC0) {
            if (pCp->nExpected != 0) {
                pCp->nValue = pCp->nValue << 6 | (b & 0x3Fu);
                --pCp->nExpected;
            } else {
                pCp->nValue = 0;  // a continuation byte without a lead
            }
        } else {
            // A lead byte: each further high bit announces one more continuation byte.
            u32 nValue = b & 0x3Fu, nExpected = 1;
            for (u32 nBit = 0x20; nBit != 0 && (nValue & nBit) != 0; nBit >>= 1) {
                ++nExpected;
                nValue &= ~nBit;
            }
            pCp->nValue = nValue;
            pCp->nExpected = static_cast<u8>(nExpected);
            pCp->nSeqLen = static_cast<u8>(nExpected + 1);
        }
    } while (pCp->nExpected != 0);
    u32 nCode = pCp->nValue;
    const u32 nLen = pCp->nSeqLen;
    // Sequences longer than four bytes, overlong forms, surrogates and values
    // beyond U+10FFFF are invalid.
    if (nLen >= 2 && (nLen > 4 || nCode < minCodeOfLength(nLen) || nCode > kCodePageMaxCodePoint ||
                      (nCode >= 0xD800 && nCode <= 0xDFFF)))
        nCode = 0;
    pCp->nTaken = pCp->nExpected = pCp->nSeqLen = 0;
    pCp->nValue = 0;
    *pnUsed = nUsed;
    *pnCode = nCode;
    return EsrCodePageClassify(pnCode);
}

EsrCodePage* EsrCodePageCreate(EsrObj* pObj, u16 nCodePage, vqResGroup* pGrmVrf)
{
    if (pObj == nullptr) return nullptr;
    u16 nTag = 0;
    switch (nCodePage) {
    case 1200: nTag = kCodePageTagUtf16; break;
    case 936: nTag = kCodePageTagGb; break;
    case 950: nTag = kCodePageTagBig5; break;
    case 65001: nTag = kCodePageTagUtf8; break;
    default: return nullptr;
    }
    auto* pCp = static_cast<EsrCodePage*>(vqMalloc(EsrSys(pObj), sizeof(EsrCodePage)));
    if (pCp == nullptr) return nullptr;
    vqMemZero(pCp, sizeof(*pCp));
    pCp->nType = nTag;
    if (pGrmVrf != nullptr && (nTag == kCodePageTagGb || nTag == kCodePageTagBig5)) {
        const bool bGb = nTag == kCodePageTagGb;
        pCp->pTable = vqResGroup_OpenResource(pGrmVrf, bGb ? &kGbkCodeTableId : &kBig5TableId);
        if (pCp->pTable != nullptr)
            pCp->pTable2 = vqResGroup_OpenResource(pGrmVrf, bGb ? &kGb18030TableId : &kBig5FallbackTableId);
    }
    return pCp;
}

EsrCharType EsrCodePageGetChar(EsrCodePage* pCp, const u8* p, u32* pnUsed, u32* pnCode)
{
    if (pCp == nullptr || p == nullptr || pnUsed == nullptr || pnCode == nullptr) return EsrChar_End;
    switch (pCp->nType) {
    case kCodePageTagUtf16: return getUtf16(pCp, p, pnUsed, pnCode);
    case kCodePageTagGb:
    case kCodePageTagBig5: return getDoubleByte(pCp, p, pnUsed, pnCode);
    case kCodePageTagUtf8: return getUtf8(pCp, p, pnUsed, pnCode);
    default: *pnCode = 0; return EsrChar_End;
    }
}

// The bytes of the well-formed character at p and its code point, or 0
// when the character needs the full decoder: a broken, overlong or cut
// sequence, an unmapped Big5 pair (the supplement may hold it) or the end.
static u32 quickDoubleByte(const EsrCodePage* pCp, const u8* p, u32* pnCode)
{
    const u8 b = p[0];
    if (b == 0) return 0;
    if (b < 0x81 || b == 0xFF) {
        *pnCode = b;
        return 1;
    }
    const u8 t = p[1];
    if (t < 0x40 || t > 0xFE) return 0;
    *pnCode = twoByteLookup(pCp->pTable, b, t);
    return *pnCode == 0 && pCp->nType == kCodePageTagBig5 ? 0 : 2;
}

static bool isContinuation(u8 b) { return (b & 0xC0) == 0x80; }

static u32 quickUtf8(const u8* p, u32* pnCode)
{
    const u8 b = p[0];
    if (b != 0 && b < 0x80) {
        *pnCode = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF && isContinuation(p[1])) {
        *pnCode = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && isContinuation(p[1]) && isContinuation(p[2])) {
        const u32 c = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
        *pnCode = c;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && isContinuation(p[1]) && isContinuation(p[2]) && isContinuation(p[3])) {
        const u32 c = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        if (c < 0x10000 || c > kCodePageMaxCodePoint) return 0;
        *pnCode = c;
        return 4;
    }
    return 0;
}

u32 EsrCodePageTextToUtf16(EsrCodePage* pCp, const u8* p, u16* pOut, u32 nRoom)
{
    if (pCp == nullptr || p == nullptr || pOut == nullptr) return 0;
    const bool bDouble = pCp->nType == kCodePageTagGb || pCp->nType == kCodePageTagBig5;
    const bool bUtf8 = pCp->nType == kCodePageTagUtf8;
    u32 nAt = 0, nUnits = 0;
    for (;;) {
        // Every character the full decoder returns leaves no pending bytes,
        // so the quick paths always start from a clean state.
        u32 nCode = 0;
        u32 nUsed = bDouble ? quickDoubleByte(pCp, p + nAt, &nCode) : bUtf8 ? quickUtf8(p + nAt, &nCode) : 0;
        if (nUsed == 0 && EsrCodePageGetChar(pCp, p + nAt, &nUsed, &nCode) == EsrChar_End) break;
        if (nUsed == 0) break;
        nAt += nUsed;
        if (EsrCodePageClassify(&nCode) == EsrChar_Null) continue;
        nUnits += EsrCodePagePutUtf16(nCode, pOut + nUnits, nRoom - nUnits);
    }
    return nUnits;
}

void EsrCodePageReset(EsrCodePage* pCp)
{
    if (pCp == nullptr) return;
    pCp->nFirst = pCp->nSecond = pCp->nLead = pCp->nCur = 0;
    pCp->nTaken = pCp->nExpected = pCp->nSeqLen = 0;
    pCp->nValue = 0;
}

void EsrCodePageDestroy(EsrObj* pObj, EsrCodePage* pCp)
{
    if (pObj == nullptr || pCp == nullptr) return;
    if (pCp->nType != kCodePageTagUtf16 && pCp->nType != kCodePageTagGb && pCp->nType != kCodePageTagBig5 &&
        pCp->nType != kCodePageTagUtf8)
        return;
    if (pCp->pTable2 != nullptr) ResReader_Destroy(pCp->pTable2);
    if (pCp->pTable != nullptr) ResReader_Destroy(pCp->pTable);
    vqFree(EsrSys(pObj), pCp);
}

EsrCharType EsrCodePageClassify(u32* pnCode)
{
    u32 c = *pnCode;
    if (c == 0) return EsrChar_Null;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return EsrChar_Letter;
    if (c >= 0xFF21 && c <= 0xFF3A) {
        *pnCode = c - 0xFF21 + 'A';
        return EsrChar_Letter;
    }
    if (c >= 0xFF41 && c <= 0xFF5A) {
        *pnCode = c - 0xFF41 + 'a';
        return EsrChar_Letter;
    }
    if (c == '[' || c == ']' || c == 0xFF3B || c == 0xFF3D) return EsrChar_Bracket;
    if (c >= '0' && c <= '9') return EsrChar_Digit;
    if (c >= 0xFF10 && c <= 0xFF19) {
        *pnCode = c - 0xFF10 + '0';
        return EsrChar_Digit;
    }
    if (c == 0x3007) {
        *pnCode = '0';
        return EsrChar_Digit;
    }
    return EsrChar_Other;
}

u32 EsrCodePagePutUtf16(u32 nCode, u16* pOut, u32 nRoom)
{
    if (nCode > kCodePageMaxCodePoint) return 0;
    if (nCode < 0x10000) {
        if (nRoom < 1) return 0;
        pOut[0] = static_cast<u16>(nCode);
        return 1;
    }
    if (nRoom < 2) return 0;
    pOut[0] = static_cast<u16>(0xD800 + ((nCode - 0x10000) >> 10));
    pOut[1] = static_cast<u16>(0xDC00 + ((nCode - 0x10000) & 0x3FF));
    return 2;
}
