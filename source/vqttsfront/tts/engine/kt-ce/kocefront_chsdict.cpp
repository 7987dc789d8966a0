#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_ctnsymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocestream.h"

#include <algorithm>

static constexpr u32 kMaxTagBytes = 7;

// The parsed head of a character record.
struct RecordHead {
    u16 h;           // header word
    u32 nListWordAt; // offset of the list word
    u32 nReadingAt;  // offset of the reading list
    u32 nN2, nN3, nN4;
};

// Word count of a type-15 extension: the extension word and, for a tag
// count above 2 of table A entry (extended type + 1), (count - 1) / 2 more.
// False for an extension that names no table entry.
static bool extensionWords(const ChineseDictionary* pDict, u16 e, u32* pnWords)
{
    const u32 nEntry = (e & 0xFFu) + 15 + 1;
    if (nEntry > 255) return false;
    const u32 nCount = pDict->aTagCount[nEntry];
    *pnWords = 1 + (nCount > 2 ? (nCount - 1) / 2 : 0);
    return true;
}

static bool readHead(ChineseDictionary* pDict, u32 nAt, RecordHead* p)
{
    ResReader* r = pDict->pReader;
    u32 nWords = 1;
    if (!CeStream_U16(r, nAt, &p->h)) return false;
    if (((p->h >> 8) & 15) == 15) {
        u16 e = 0;
        u32 nExt = 0;
        if (!CeStream_U16(r, nAt + 2, &e) || !extensionWords(pDict, e, &nExt)) return false;
        nWords += nExt;
    }
    p->nListWordAt = nAt + 2 * nWords;
    u16 w = 0;
    if (!CeStream_U16(r, p->nListWordAt, &w)) return false;
    nWords++;
    const u8 nLabel = static_cast<u8>(w & 0xFF);
    if (nLabel != 0) nWords += (pDict->aLabelCount[nLabel] + 1u) / 2;
    const u32 c = (w >> 8) & 0x3F;
    switch (w >> 14) {
    case 0:
        p->nN2 = c;
        p->nN3 = p->nN4 = 0;
        break;
    case 1: {
        u16 x = 0;
        if (!CeStream_U16(r, nAt + 2 * nWords, &x)) return false;
        nWords++;
        p->nN2 = x & 0xFFu;
        p->nN4 = x >> 8;
        p->nN3 = c;
        break;
    }
    case 2: {
        u16 a = 0, b = 0;
        if (!CeStream_U16(r, nAt + 2 * nWords, &a) || !CeStream_U16(r, nAt + 2 * nWords + 2, &b)) return false;
        nWords += 2;
        p->nN2 = a & 0xFFFu;
        p->nN4 = b & 0xFFFu;
        p->nN3 = c | ((a & 0xF000u) >> 8) | ((b & 0xF000u) >> 4);
        break;
    }
    default:
        return false;  // format 3 has no lists: a broken record
    }
    if (nWords > kChsDictMaxHeaderWords) return false;
    p->nReadingAt = nAt + 2 * nWords;
    return true;
}

// Character k of the text as a list word: lead byte low, trail byte high.
static u16 charAt(const u8* pText, u32 k) { return static_cast<u16>(pText[2 * k] | pText[2 * k + 1] << 8); }

// Lead byte first, then trail byte.
static u32 orderKey(u16 c) { return static_cast<u32>((c & 0xFF) << 8 | c >> 8); }

// Compares characters 2..n of the entry at pList[i] with the text: <0 text
// first, 0 equal, >0 text after. An entry cut off by the list's end counts
// as after the text.
static int compareEntry(const u8* pText, u8 n, const u16* pList, u32 nWords, u32 i)
{
    for (u32 k = 1; k < n; k++) {
        if (i + k >= nWords) return -1;
        const u32 a = orderKey(charAt(pText, k)), b = orderKey(pList[i + k]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

const u16* ChineseDictionary_FindInList(const u8* pText, u8 n, const u16* pList, u16 nWords)
{
    if (pText == nullptr || pList == nullptr || n < 2) return nullptr;
    if (nWords < 8u * n) {
        for (u32 i = 0; i < nWords; i++) {
            if ((pList[i] & 0x8000) == 0 && compareEntry(pText, n, pList, nWords, i) == 0) return pList + i;
        }
        return nullptr;
    }
    // Halving over [lo, hi): every step either finds the entry or moves a
    // bound strictly inwards, so it ends, and it never leaves the list.
    u32 lo = 0, hi = nWords;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        u32 h = mid;
        while (h > lo && (pList[h] & 0x8000) != 0) h--;
        if ((pList[h] & 0x8000) != 0) {
            h = mid + 1;
            while (h < hi && (pList[h] & 0x8000) != 0) h++;
            if (h >= hi) return nullptr;
        }
        const int d = compareEntry(pText, n, pList, nWords, h);
        if (d == 0) return pList + h;
        if (d < 0) {
            hi = h;
        } else {
            lo = h + 1;
            while (lo < hi && (pList[lo] & 0x8000) != 0) lo++;
        }
    }
    return nullptr;
}

void ChineseDictionary_Create(TtsHeapHolder* /*pHolder*/, ChineseDictionary* pDict, vqResGroup* pGroup,
                              const vqResID* pSpeaker)
{
    *pDict = {};
    pDict->nMode = kCeModeMandarin;
    if (pGroup == nullptr) return;
    if (pSpeaker != nullptr) {
        vqResGroup* pSub = vqResGroup_SubGroup(pGroup, pSpeaker);
        if (pSub != nullptr) {
            ResReader* pMarker = vqResGroup_OpenResource(pSub, &CantoneseMarkerId);
            if (pMarker != nullptr) {
                pDict->nMode = kCeModeCantonese;
                ResReader_Destroy(pMarker);
            }
            vqResGroup_Destroy(pSub);
        }
    }
    ResReader* r = vqResGroup_OpenResource(
        pGroup, pDict->nMode == kCeModeCantonese ? &CantoneseDictionaryId : &MandarinDictionaryId);
    if (r == nullptr) return;
    // A resource that cannot hold its index counts as missing.
    if (CeStream_Size(r) < kChsDictIndexAt + 4 * kChsDictIndexEntries) {
        ResReader_Destroy(r);
        return;
    }
    pDict->pReader = r;
    (void)CeStream_U32(r, 0, &pDict->nTableA);
    (void)CeStream_U32(r, 4, &pDict->nTableB);
    for (u32 i = 0; i < 256; i++) {
        u16 nOff = 0;
        // Table A: entries 0-15 are the plain types and have no string.
        if (i >= 16 && CeStream_U16(r, pDict->nTableA + 2 * i, &nOff)) {
            u8 b = 0;
            u32 n = 0;
            while (n < kMaxTagBytes && CeStream_U8(r, pDict->nTableA + nOff + n, &b) && b != 0) n++;
            pDict->aTagCount[i] = static_cast<u8>(n);
        }
        if (CeStream_U16(r, pDict->nTableB + 2 * i, &nOff)) {
            // Byte 0 always counts; the count is the first zero after it.
            u8 b = 0;
            u32 n = 1;
            while (n < kChsDictMaxLabels && CeStream_U8(r, pDict->nTableB + nOff + n, &b) && b != 0) n++;
            pDict->aLabelCount[i] = static_cast<u8>(n);
        }
    }
}

void ChineseDictionary_Destroy(TtsHeapHolder* /*pHolder*/, ChineseDictionary* pDict)
{
    if (pDict == nullptr) return;
    if (pDict->pReader != nullptr) ResReader_Destroy(pDict->pReader);
    pDict->pReader = nullptr;
}

// Fills the selections of a matched entry of n characters at byte offset
// nAt; returns false for an entry cut off by the resource.
static bool readEntry(ChineseDictionary* pDict, u32 nAt, u8 n, ChsCandidates* pOut)
{
    ResReader* r = pDict->pReader;
    u16 h = 0;
    if (!CeStream_U16(r, nAt, &h)) return false;
    u32 nNext = nAt + 2u * n;  // behind the header and the characters
    u8* pSel = n == 2 ? pOut->aSel2 : n == 3 ? pOut->aSel3 : pOut->aSel4;
    for (u8 k = 0; k < n; k++) pSel[k] = 0;
    const u32 nSlot = n - 1u;
    pOut->aWordId[nSlot] = (nAt / 2) | static_cast<u32>(n) << 24;
    if (n == 2) {
        pOut->aCost[nSlot] = static_cast<u8>(h & 0xFF);
        pOut->aLength[nSlot] = 2;
        if (((h >> 8) & 15) == 15) {
            u16 e = 0;
            u32 nExt = 0;
            if (!CeStream_U16(r, nNext, &e) || !extensionWords(pDict, e, &nExt)) return false;
            nNext += 2 * nExt;
        }
        if ((h & 0x2000) != 0) {
            u16 s = 0;
            if (!CeStream_U16(r, nNext, &s)) return false;
            pSel[0] = static_cast<u8>((s >> 8) & 7);
            pSel[1] = static_cast<u8>((s >> 11) & 7);
        }
    } else {
        pOut->aCost[nSlot] = static_cast<u8>((h & 0x3F) * 4);
        // The inner structure (bits 6-7) goes into the high nibble, one
        // above its value when set: structure bits 0xC0 give 0x44 for a
        // four-character word.
        const u8 nStructure = static_cast<u8>((h & 0xC0) >> 2);
        pOut->aLength[nSlot] = static_cast<u8>(n + nStructure + (nStructure != 0 ? 0x10 : 0));
        if ((h & 0x2000) != 0) {
            u16 s = 0;
            if (!CeStream_U16(r, nNext, &s)) return false;
            for (u8 k = 0; k < n; k++) pSel[k] = static_cast<u8>((s >> (3 * k)) & 7);
        }
    }
    return true;
}

// Looks the n-character word of the text up in the list of nWords words at
// nAt and fills its candidate slot on a hit.
static void searchList(ChineseDictionary* pDict, const u8* pText, u8 n, u32 nAt, u32 nWords, ChsCandidates* pOut)
{
    if (nWords == 0) return;
    const u16* pList = CeStream_MapU16(pDict->pReader, nAt, nWords);
    if (pList == nullptr) return;
    const u16* pHit = ChineseDictionary_FindInList(pText, n, pList, static_cast<u16>(nWords));
    const u32 nHitAt = pHit != nullptr ? nAt + 2 * static_cast<u32>(pHit - pList) : 0;
    ResReader_FreeScratch(pDict->pReader);
    if (pHit != nullptr && !readEntry(pDict, nHitAt, n, pOut)) pOut->aWordId[n - 1] = 0;
}

void ChineseDictionary_GetWords(TtsHeapHolder* /*pHolder*/, ChineseDictionary* pDict, const u8* pText, u8 nLongest,
                                ChsCandidates* pOut)
{
    *pOut = {};
    if (pDict == nullptr || pDict->pReader == nullptr || pText == nullptr) return;
    const u8 nLead = pText[0], nTrail = pText[1];
    if (nLead < 0xB0 || nLead > 0xF7 || nTrail < 0xA1 || nTrail > 0xFE) return;
    ResReader* r = pDict->pReader;
    const u32 nEntryAt = kChsDictIndexAt + 4 * ((nTrail - 0xA1u) * 72 + (nLead - 0xB0u));
    u32 nEntry = 0;
    if (!CeStream_U32(r, nEntryAt, &nEntry) || nEntry == 0) return;
    if ((nEntry & 0x80000000u) != 0) {
        pOut->aWordId[0] = (nEntry & 0x7FFFFFFFu) / 2;
        pOut->aCost[0] = 1;
        pOut->aLength[0] = 1;
        pOut->nReadings = 1;
        pOut->nReadingAt = nEntryAt;
        return;
    }
    RecordHead head = {};
    if (!readHead(pDict, nEntry, &head)) return;
    pOut->aWordId[0] = (nEntry / 2) | 1u << 24;
    pOut->aCost[0] = static_cast<u8>(head.h & 0xFF);
    pOut->aLength[0] = 1;
    pOut->nReadings = static_cast<u8>((head.h >> 12) & 7);
    pOut->nDefault = static_cast<u8>(head.h >> 15);
    pOut->nReadingAt = head.nReadingAt;
    if (nLongest < 2) return;
    const u32 n2At = head.nReadingAt + 2u * pOut->nReadings;
    searchList(pDict, pText, 2, n2At, head.nN2, pOut);
    if (nLongest < 3) return;
    const u32 n3At = n2At + 2 * head.nN2;
    searchList(pDict, pText, 3, n3At, head.nN3, pOut);
    if (nLongest < 4) return;
    searchList(pDict, pText, 4, n3At + 2 * head.nN3, head.nN4, pOut);
}

void ChineseDictionary_GetReading(ChineseDictionary* pDict, u32 nReadingAt, u8 nIndex, u8* pnInitial, u8* pnFinal,
                                  u8* pnTone)
{
    *pnInitial = *pnFinal = *pnTone = 0;
    u16 nCode = 0;
    if (pDict == nullptr || pDict->pReader == nullptr ||
        !CeStream_U16(pDict->pReader, nReadingAt + 2u * nIndex, &nCode))
        return;
    if (pDict->nMode == kCeModeCantonese)
        CantoneseSyllable_Decode(nCode, pnInitial, pnFinal, pnTone);
    else
        MandarinSyllable_Decode(nCode, pnInitial, pnFinal, pnTone);
}

u8 ChineseDictionary_ReadLabels(ChineseDictionary* pDict, u8 nIndex, u8* aOut)
{
    for (u32 i = 0; i < kChsDictMaxLabels; i++) aOut[i] = 0;
    if (pDict == nullptr || pDict->pReader == nullptr) return 0;
    u16 nOff = 0;
    if (!CeStream_U16(pDict->pReader, pDict->nTableB + 2u * nIndex, &nOff)) return 0;
    for (u32 i = 0; i < kChsDictMaxLabels; i++) (void)CeStream_U8(pDict->pReader, pDict->nTableB + nOff + i, &aOut[i]);
    return pDict->aLabelCount[nIndex];
}

// The entry's 16-bit words (up to 12) at the word id's offset.
static u32 entryWords(ChineseDictionary* pDict, u32 nWordId, u16* aWords)
{
    const u32 nAt = (nWordId & 0xFFFFFFu) * 2;
    u32 n = 0;
    while (n < 12 && CeStream_U16(pDict->pReader, nAt + 2 * n, &aWords[n])) n++;
    return n;
}

void ChineseDictionary_GetLabels(TtsHeapHolder* /*pHolder*/, ChineseDictionary* pDict, u32 nWordId, ChsLabels* pOut)
{
    *pOut = {};
    const u32 nChars = nWordId >> 24;
    if (pDict == nullptr || pDict->pReader == nullptr || nChars < 1 || nChars > 4) return;
    u16 w[12] = {};
    const u32 nHave = entryWords(pDict, nWordId, w);
    if (nHave == 0) return;
    u32 nLabelAt = 0;
    if (nChars == 1) {
        nLabelAt = 1;
        if (((w[0] >> 8) & 15) == 15) {
            u32 nExt = 0;
            if (nHave < 2 || !extensionWords(pDict, w[1], &nExt)) return;
            nLabelAt += nExt;
        }
    } else {
        if ((w[0] & 0x1000) == 0) return;
        nLabelAt = nChars;
        if (nChars == 2 && ((w[0] >> 8) & 15) == 15) {
            u32 nExt = 0;
            if (nHave <= nLabelAt || !extensionWords(pDict, w[nLabelAt], &nExt)) return;
            nLabelAt += nExt;
        }
        if (nChars >= 3 && (w[0] & 0x2000) != 0) nLabelAt++;
    }
    if (nLabelAt >= nHave) return;
    const u16 nLabelWord = w[nLabelAt];
    const u8 nIndex = static_cast<u8>(nLabelWord & 0xFF);
    if (nIndex == 0) return;
    u8 aLetters[kChsDictMaxLabels];
    // The counts are at most kChsDictMaxLabels when the dictionary is
    // opened; the bound is kept here as well, beside the arrays it guards.
    const u8 nCount = std::min<u8>(ChineseDictionary_ReadLabels(pDict, nIndex, aLetters), kChsDictMaxLabels);
    pOut->nCount = nCount;
    for (u32 i = 0; i < nCount; i++) pOut->aLabel[i] = aLetters[i];
    // Values, two a word: bits 0-6 doubled, then bits 7-14. For 3- and
    // 4-character words the label word's own bits 7-14 are the first.
    u32 v = 0, j = nLabelAt + 1;
    if (nChars >= 3 && v < nCount) pOut->aValue[v++] = static_cast<u8>((nLabelWord >> 7) & 0xFF);
    while (v < nCount && j < nHave) {
        pOut->aValue[v++] = static_cast<u8>((w[j] & 0x7F) * 2);
        if (v < nCount) pOut->aValue[v++] = static_cast<u8>((w[j] >> 7) & 0xFF);
        j++;
    }
}

void ChineseDictionary_GetTags(TtsHeapHolder* /*pHolder*/, ChineseDictionary* pDict, u32 nWordId, ChsTags* pOut)
{
    *pOut = {};
    const u32 nChars = nWordId >> 24;
    if (nChars < 1 || nChars > 4) {
        pOut->nCount = 1;
        pOut->aValue[0] = 6;
        return;
    }
    if (pDict == nullptr || pDict->pReader == nullptr) return;
    u16 w[12] = {};
    const u32 nHave = entryWords(pDict, nWordId, w);
    if (nHave == 0) return;
    const bool bCantonese = pDict->nMode == kCeModeCantonese;
    const u32 nType = (w[0] >> 8) & 15;
    if (nType < 15) {
        pOut->nCount = 1;
        pOut->aValue[0] = bCantonese ? 0x80 : 1;
        return;
    }
    // Type 15: the type byte b and the tag values follow the characters.
    const u32 nExtAt = nChars == 1 ? 1 : nChars;
    if (nExtAt >= nHave) return;
    const u16 e = w[nExtAt];
    const u32 nEntry = (e & 0xFFu) + 16;
    if (nEntry > 255) return;
    const u32 nCount = pDict->aTagCount[nEntry];
    if (nCount == 0) return;
    const u8 b = static_cast<u8>((e >> 7) & 0xFF);
    u32 n = 0, j = nExtAt + 1;
    if (bCantonese) {
        pOut->aValue[n++] = 0x80;
        if (nCount > 1) pOut->aValue[n++] = b;
        while (n < nCount && n + 1 < 12 && j < nHave) {
            pOut->aValue[n++] = static_cast<u8>(w[j] & 0x7F);
            pOut->aValue[n++] = static_cast<u8>((w[j] >> 8) & 0x7F);
            j++;
        }
    } else {
        if (nCount == 3) {
            pOut->aValue[n++] = b;
        } else {
            pOut->aValue[n++] = 0;
            if (nCount > 1) pOut->aValue[n++] = b;
        }
        while (n < nCount && n + 1 < 12 && j < nHave) {
            pOut->aValue[n++] = static_cast<u8>((w[j] & 0x7F) * 2);
            pOut->aValue[n++] = static_cast<u8>((w[j] >> 7) & 0xFF);
            j++;
        }
    }
    pOut->nCount = static_cast<u8>(n < nCount ? n : nCount);
}

u32 ChineseDictionary_WordFlag(ChineseDictionary* pDict, u32 nWordId)
{
    const u32 nChars = nWordId >> 24;
    if (pDict == nullptr || pDict->pReader == nullptr || nChars < 2 || nChars > 4) return 0;
    u16 h = 0;
    if (!CeStream_U16(pDict->pReader, (nWordId & 0xFFFFFFu) * 2, &h)) return 0;
    return (h >> 14) & 1u;
}
