/*
 * Converts one Unicode code at a time into one or two bytes for the parser and a class that tells
 * how to take them. UnicodeTable_Init opens the table resources and registers an observer; they
 * stay open until UnicodeTable_Uninit. UnicodeTable_ToGbk settles special codes first, then
 * searches the six tables of the current language and the extra table, and hands the pair it found
 * to UnicodeTable_ClassifyGbk. Parameter changes set flags and a counter without reopening tables,
 * so they act from the next conversion on. Because the last code is remembered, codes must arrive
 * in text order.
 */
#include "vqttsfront/tts/textparser/kounicodetable.h"

#include "common/vqmemory.h"
#include "common/vqres.h"
#include "vqttsfront/tts/kernel/koparamnames.h"

// These become sources 0 to 5. The first table that holds a code wins, so the order decides
// between tables that overlap. Index 0 is also tried inline by UnicodeTable_ToGbk, which pays off
// when it is a range table held in memory.
const vqResID UniToGbkTables[kUniToGbkTableCount] = {
    {0x7F6D6595, 0xF281, 0x43B0, {0x9E, 0xE5, 0x6D, 0xD8, 0x9A, 0x42, 0x05, 0x48}},
    {0x6E492B86, 0x24A7, 0x4A41, {0xA9, 0xEF, 0x6B, 0x79, 0x89, 0xB8, 0x96, 0x28}},
    {0x6C27173B, 0x61A9, 0x4A6F, {0xB2, 0x19, 0x7C, 0x17, 0x93, 0xD6, 0x1A, 0x8F}},
    {0x18C9471B, 0x457F, 0x4315, {0xB1, 0x77, 0x04, 0xC9, 0xA1, 0x1A, 0x14, 0x68}},
    {0xF75B8F6D, 0xD8F6, 0x4D92, {0xAE, 0xE7, 0x1B, 0x95, 0x9E, 0x57, 0x72, 0x0B}},
    {0xEE7F32A0, 0xD87D, 0x4D9D, {0xBD, 0x6C, 0x1A, 0x07, 0xCD, 0x96, 0xC4, 0xD2}},
};
// These become sources 6 to 11 and replace the Mandarin six for a Cantonese speaker; the two sets
// are not mixed within one conversion.
const vqResID UniToGbkTablesCantonese[kUniToGbkTableCount] = {
    {0x89413931, 0x6887, 0x4C6F, {0x94, 0x60, 0xB6, 0xE9, 0xC7, 0x31, 0x4E, 0xD8}},
    {0x001ECB73, 0xBF8B, 0x40CA, {0xBB, 0xA7, 0xD6, 0x04, 0x47, 0x1C, 0xFA, 0x9D}},
    {0x4ACCE600, 0x95FE, 0x4744, {0xB4, 0x84, 0xFC, 0xBE, 0x80, 0x13, 0x00, 0x9E}},
    {0x4EFDA8E4, 0x7AA9, 0x4792, {0xA2, 0xE8, 0xAC, 0xF0, 0xBB, 0x81, 0x2B, 0xB0}},
    {0xAB85982A, 0x074E, 0x4760, {0xAA, 0xE2, 0xEE, 0xC0, 0xA8, 0x34, 0x49, 0xAA}},
    {0x8713D9DF, 0x0648, 0x4D66, {0x86, 0xD0, 0x2F, 0xA3, 0x27, 0x40, 0xEF, 0x0A}},
};
const vqResID UniToGbkExtraTable = {0xC8B3A238, 0x7601, 0x4C05, {0x96, 0xE1, 0x02, 0x8E, 0x0E, 0x52, 0x97, 0xBB}};
// Its presence in the speaker's sub-pack is the whole signal: UnicodeTable_OnParam opens it and
// closes it without reading the content.
const vqResID CantoneseMarker = {0xA728D074, 0x3612, 0x406F, {0x82, 0x77, 0x13, 0x4C, 0xEB, 0x5E, 0x40, 0x89}};
const vqResID GbkCodeTable = {0x79056E6E, 0xF29D, 0x430C, {0x9E, 0x74, 0x69, 0x97, 0x9A, 0x5B, 0x8E, 0x50}};
const vqResID Gb18030Table = {0x611C81AA, 0xD141, 0x4BBC, {0xB1, 0x3E, 0x30, 0xA6, 0x50, 0x98, 0xCB, 0x30}};
const vqResID Big5Table = {0x2DCE3FE5, 0x19EA, 0x4B6A, {0x93, 0xF9, 0x32, 0xEE, 0x72, 0xB2, 0xEE, 0xCD}};
const vqResID Big5FallbackTable = {0x9A8130C2, 0xEECE, 0x4D4D, {0x8F, 0x89, 0x42, 0xE7, 0xFE, 0x10, 0xDC, 0x2D}};

// Unicode letters of the phonetic alphabets and of Latin-1 that the
// English readings take as single bytes (class 5).
struct LatinPhoneticByte {
    u16 nCode;
    u8 nByte;
};
// Several codes may share a byte, so the map cannot be reversed: U+01DD and U+0259 both give C1,
// U+01F3 and U+02A3 both give C8.
static const LatinPhoneticByte kLatinPhoneticBytes[] = {
    {0x0192, 0x83}, {0x0160, 0x8A}, {0x0152, 0x8C}, {0x0161, 0x9A}, {0x0153, 0x9C}, {0x0178, 0x9F},
    {0x00A0, 0xA0}, {0x00AD, 0xAD}, {0x00E6, 0xE6}, {0x00F0, 0xF0}, {0x014B, 0xC0}, {0x019F, 0xCC},
    {0x01DD, 0xC1}, {0x01F3, 0xC8}, {0x0251, 0x61}, {0x0254, 0xC3}, {0x0259, 0xC1}, {0x025B, 0xC4},
    {0x0261, 0x67}, {0x026A, 0x69}, {0x0283, 0xC5}, {0x028A, 0x75}, {0x028C, 0xC6}, {0x0292, 0xC7},
    {0x02A3, 0xC8}, {0x02A4, 0xC9}, {0x02A6, 0xCA}, {0x02A7, 0xCB}, {0x02C8, 0xCD}, {0x02CC, 0xCE},
    {0x02D0, 0xCF},
};

// UnicodeTable_ToGbk skips the list for codes above this bound, so adding a larger code without
// raising it would leave that entry unreachable.
static constexpr u32 kLatinPhoneticLast = 0x02D0;  // the largest code of the list

// The small forms and the full-width forms they are read as. ﹛ and ﹜
// become the Unicode braces U+FF5B and U+FF5D: their GBK codes A3FB and
// A3FD are no Unicode values.
struct SmallForm {
    u16 nSmall;
    u16 nFull;
};
static const SmallForm kSmallFormRemap[] = {
    {0xFE30, 0x2236}, {0xFE50, 0xFF0C}, {0xFE51, 0x3001}, {0xFE52, 0xFF0E}, {0xFE54, 0xFF1B}, {0xFE55, 0xFF1A},
    {0xFE56, 0xFF1F}, {0xFE57, 0xFF01}, {0xFE59, 0xFF08}, {0xFE5A, 0xFF09}, {0xFE5B, 0xFF5B}, {0xFE5C, 0xFF5D},
    {0xFE5D, 0x3014}, {0xFE5E, 0x3015}, {0xFE5F, 0xFF03}, {0xFE60, 0xFF06}, {0xFE61, 0xFF0A}, {0xFE62, 0xFF0B},
    {0xFE63, 0xFF0D}, {0xFE64, 0xFF1C}, {0xFE65, 0xFF1E}, {0xFE66, 0xFF1D}, {0xFE68, 0xFF3C}, {0xFE69, 0xFF04},
    {0xFE6A, 0xFF05}, {0xFE6B, 0xFF20},
};

// Characters the Taiwan rules read as another character.
static const SmallForm kTaiwanSubstitutes[] = {{0x5D01, 0x574E}, {0x6F27, 0x524D}, {0x823A, 0x5CAC}, {0x8914, 0x798F}};

static constexpr u32 kMandarinSyllables = 696;   // inline syllable codes name indexes below this
// Two fewer than Mandarin, so the indexes 694 and 695 are accepted for Mandarin and refused for
// Cantonese.
static constexpr u32 kCantoneseSyllables = 694;

// Maps a position in aSources to its resource, and so fixes the layout the lookups rely on: i = 7
// gives the second Cantonese table, i = 12 the extra one.
static const vqResID* sourceId(u32 i)
{
    if (i < kUniToGbkTableCount) return &UniToGbkTables[i];
    if (i < 2 * kUniToGbkTableCount) return &UniToGbkTablesCantonese[i - kUniToGbkTableCount];
    return &UniToGbkExtraTable;
}

// Opens one table and checks that its entries lie inside the resource: a
// count that overruns it leaves the table absent.
static void openSource(vqResGroup* pGroup, const vqResID* pId, UnicodeTableSource* pSource)
{
    *pSource = {};
    ResReader* pReader = vqResGroup_OpenResource(pGroup, pId);
    if (pReader == nullptr) return;
    const u32 nSize = pReader->nEnd - pReader->nStart;
    // Without this test the subtraction that gives nRest below could wrap to a huge size for a
    // resource shorter than its header.
    bool bGood = nSize >= kUniTableHeaderBytes;
    u32 nEntries = 0;
    u32 nDataBytes = 0;
    if (bGood) {
        (void)ResReader_ReadU32(pReader);  // not used
        pSource->tHeader.nType = ResReader_ReadU32(pReader);
        pSource->tHeader.nFirst = ResReader_ReadU32(pReader);
        pSource->tHeader.nCount = ResReader_ReadU32(pReader);
        const u32 nRest = nSize - kUniTableHeaderBytes;
        // A type that is neither range nor pairs still passes as good, with no entries;
        // UnicodeTable_Lookup then answers 0 for it.
        if (pSource->tHeader.nType == kUniTableTypeRange) {
            nEntries = pSource->tHeader.nCount;
            // Halving the rest instead of doubling the count keeps a huge count from wrapping:
            // 0x80000001 doubled is 2 in 32 bits and would pass.
            bGood = nEntries <= nRest / 2;
            nDataBytes = 2 * nEntries;
        } else if (pSource->tHeader.nType == kUniTableTypePairs) {
            bGood = nRest >= 4;
            if (bGood) {
                // The pair count is a word of its own after the header, hence the 4 bytes taken
                // off the rest: with 20 bytes left, at most (20 - 4) / 4 = 4 pairs fit.
                nEntries = ResReader_ReadU32(pReader);
                bGood = nEntries <= (nRest - 4) / kUniTablePairBytes;
                nDataBytes = kUniTablePairBytes * nEntries;
            }
        }
    }
    // The source is cleared again because the header fields were filled in before the check; a
    // null pReader is what marks it absent.
    if (!bGood) {
        ResReader_Destroy(pReader);
        *pSource = {};
        return;
    }
    pSource->pReader = pReader;
    pSource->nEntries = nEntries;
    pSource->bLittleEndian = pReader->bDataLittleEndian;
    // The entries stay lent for the table's life: nothing maps on this
    // reader again. Without memory the lookups read through the reader.
    pSource->pData = nDataBytes == 0 ? nullptr : ResReader_MapBytes(pReader, nDataBytes);
    // A successful mapping has moved the reader past the entries, so the first one lies nDataBytes
    // back. Unmapped, the reader still stands on it.
    pSource->nDataPos = pReader->nPos - (pSource->pData != nullptr ? nDataBytes : 0);
}

u32 UnicodeTable_Init(TtsHeapHolder* pHolder, UnicodeTable* pTable, vqResGroup* pGroup, vqParamObserver** ppObservers)
{
    vqMemZero(pTable, sizeof(UnicodeTable));
    pTable->pGroup = pGroup;
    pTable->ppObservers = ppObservers;
    if (pGroup != nullptr) {
        // A table that fails to open is no error here. With no group at all, the sources stay
        // zeroed and the table still works for the codes that need no lookup.
        for (u32 i = 0; i < kUnicodeTableSources; i++) openSource(pGroup, sourceId(i), &pTable->aSources[i]);
    }
    // Registered last, so a failure leaves just the readers to undo. The list keeps the address of
    // pTable, which must therefore stay in place until UnicodeTable_Uninit.
    const u32 rc = vqParam_AddObserver(pHolder, ppObservers, UnicodeTable_OnParam, pTable);
    if (rc != 0) {
        for (u32 i = kUnicodeTableSources; i-- > 0;) {
            if (pTable->aSources[i].pReader != nullptr) ResReader_Destroy(pTable->aSources[i].pReader);
        }
        // Zeroing leaves a state that UnicodeTable_Uninit accepts, so a caller may run its normal
        // cleanup after the failure.
        vqMemZero(pTable, sizeof(UnicodeTable));
        return rc;
    }
    return 0;
}

void UnicodeTable_Uninit(TtsHeapHolder* pHolder, UnicodeTable* pTable)
{
    // The call names no observer, since the newest one is taken off. Owners that share the list
    // must therefore uninit in the reverse order of their init.
    if (pTable->ppObservers != nullptr) vqParam_RemoveObserver(pHolder, pTable->ppObservers);
    for (u32 i = kUnicodeTableSources; i-- > 0;) {
        if (pTable->aSources[i].pReader != nullptr) ResReader_Destroy(pTable->aSources[i].pReader);
    }
    vqMemZero(pTable, sizeof(UnicodeTable));
}

// The nBytes at byte nOffset of the table's entries.
static bool readEntry(const UnicodeTableSource* pSource, u32 nOffset, u8* pDst, u32 nBytes)
{
    if (pSource->pData != nullptr) {
        for (u32 i = 0; i < nBytes; i++) pDst[i] = pSource->pData[nOffset + i];
        return true;
    }
    ResReader* pReader = pSource->pReader;
    // This path moves the shared reader, so even a lookup on a const source changes state, and two
    // lookups in one table must not overlap.
    pReader->nPos = pSource->nDataPos + nOffset;
    ResReader_ReadBytes(pReader, pDst, nBytes);
    return true;
}

i32 UnicodeTable_Lookup(const UnicodeTableSource* pSource, u32 nCode, u8* pDst)
{
    // Testing against the first code before subtracting keeps nKey from wrapping. On a miss pDst
    // is left as it was.
    if (pSource->pReader == nullptr || nCode < pSource->tHeader.nFirst) return 0;
    const u32 nKey = nCode - pSource->tHeader.nFirst;
    if (pSource->tHeader.nType == kUniTableTypeRange) {
        if (nKey >= pSource->nEntries) return 0;
        (void)readEntry(pSource, 2 * nKey, pDst, 2);
        return -1;
    }
    if (pSource->tHeader.nType != kUniTableTypePairs) return 0;
    // Keys are 16 bits: a code further from the first than that is in no
    // pair, rather than aliasing one.
    if (nKey > 0xFFFF) return 0;
    // Binary search over the half-open span nLow to nHigh. It needs the keys in ascending order;
    // an empty table ends at once because both bounds are 0.
    u32 nLow = 0;
    u32 nHigh = pSource->nEntries;
    while (nLow != nHigh) {
        const u32 nMid = (nLow + nHigh) / 2;
        u8 aPair[kUniTablePairBytes];
        (void)readEntry(pSource, kUniTablePairBytes * nMid, aPair, kUniTablePairBytes);
        // Just the key depends on the byte order. With first code 0x4E00, U+4E05 has key 5, stored
        // as 05 00 or 00 05; lead and trail are single bytes in fixed places.
        const u32 nMidKey = pSource->bLittleEndian != 0 ? static_cast<u32>(aPair[0] | aPair[1] << 8)
                                                        : static_cast<u32>(aPair[0] << 8 | aPair[1]);
        if (nMidKey == nKey) {
            pDst[0] = aPair[2];
            pDst[1] = aPair[3];
            return -1;
        }
        if (nMidKey > nKey) {
            nHigh = nMid;
        } else {
            nLow = nMid + 1;
        }
    }
    return 0;
}

u32 UnicodeTable_SmallFormToFull(u32 nCode)
{
    // Codes without an entry come back unchanged, even inside the block: U+FE50 gives U+FF0C, but
    // U+FE53 stays U+FE53.
    for (const SmallForm& f : kSmallFormRemap) {
        if (f.nSmall == nCode) return f.nFull;
    }
    return nCode;
}

TtsCharClass UnicodeTable_ClassifyGbk(u8 nLead, u8 nTrail, u32 bCantonese, u8* pDst)
{
    // A range table has a slot for each code of its span, filled or not. Lead 0 is no GBK
    // character, so such a slot gives class 0 and writes nothing.
    if (nLead == 0) return TtsChar_None;
    if (nLead >= 0xB0 && nLead <= 0xF7 && nTrail >= 0xA1) {
        pDst[0] = nLead;
        pDst[1] = nTrail;
        return TtsChar_Hanzi;
    }
    // A trail below 0x80 keeps these codes apart from the hanzi above, whose trail starts at 0xA1.
    // Example: 81 11 is code 17, so index 0 with tone 1.
    if (nLead > 0x80 && nTrail < 0x80) {
        // An inline syllable code: (index + 1) x 16 + tone. Codes below 16
        // would name index -1.
        const u32 nCode = (nLead - 0x81u) * 128u + nTrail;
        const u32 nTone = nCode & 15;
        const u32 nLimit = bCantonese != 0 ? kCantoneseSyllables : kMandarinSyllables;
        // Tones run from 1 to 9. The largest Mandarin code is 696 x 16 + 9 = 11145, which is the
        // pair D8 09.
        if (nCode < 16 || nTone < 1 || nTone > 9 || nCode / 16 - 1 >= nLimit) return TtsChar_None;
        pDst[0] = nLead;
        pDst[1] = nTrail;
        return TtsChar_Hanzi;
    }
    // Row A3 holds the full-width ASCII forms at trail = ASCII + 0x80, so clearing the top bit
    // gives the plain byte: A3 B5 becomes '5', A3 C1 becomes 'A'.
    if (nLead == 0xA3 && nTrail >= 0xB0 && nTrail <= 0xB9) {
        pDst[0] = static_cast<u8>(nTrail & 0x7F);
        return TtsChar_Digit;
    }
    if (nLead == 0xA3 && ((nTrail >= 0xC1 && nTrail <= 0xDA) || (nTrail >= 0xE1 && nTrail <= 0xFA))) {
        pDst[0] = static_cast<u8>(nTrail & 0x7F);
        return TtsChar_Letter;
    }
    pDst[0] = nLead;
    pDst[1] = nTrail;
    return TtsChar_Symbol;
}

TtsCharClass UnicodeTable_ToGbk(UnicodeTable* pTable, u32 nCode, u8* pDst)
{
    // The mark is replaced by the remembered code, which then runs through all the steps below.
    // The mark itself is not stored, so a run of marks keeps repeating the same character. At the
    // start of a text there is nothing to repeat and the class is 0.
    if (nCode == 0x3003 || nCode == 0x3005) {
        nCode = pTable->nPrevious;
        if (nCode == 0) return TtsChar_None;
    } else {
        // Stored before any mapping and before it is known whether the code converts. A mark after
        // a code that nothing converts therefore gives class 0 too.
        pTable->nPrevious = nCode;
    }
    if (nCode > 0xFFFF) return TtsChar_None;
    if (pTable->bTaiwanRules != 0) {
        // No replacement is itself a key of the list, so going on after a hit cannot change the
        // code twice.
        for (const SmallForm& f : kTaiwanSubstitutes) {
            if (f.nSmall == nCode) nCode = f.nFull;
        }
    }
    if (nCode < 129) return SingleByteToGbk(static_cast<u8>(nCode), pDst);
    // The euro sign takes the same route as the single byte 0x80, which the test above lets
    // through as code 128.
    if (nCode == 0x20AC) return SingleByteToGbk(0x80, pDst);
    // Comes before the tables so that a phonetic letter stays one byte: U+00E6 gives E6 as a
    // letter whatever pair a table holds for it. Other codes in this span go on to the tables.
    if (nCode <= kLatinPhoneticLast) {
        for (const LatinPhoneticByte& l : kLatinPhoneticBytes) {
            if (l.nCode == nCode) {
                pDst[0] = l.nByte;
                return TtsChar_Letter;
            }
        }
    }
    if (nCode == 0x3007) nCode = 0x96F6;  // 〇 reads as 零
    // GBK holds the yen and pound signs only in their full-width forms ￥
    // and ￡; the Latin-1 forms ¥ and £ would otherwise be lost from an
    // amount such as ¥100.
    if (nCode == 0x00A5) nCode = 0xFFE5;
    if (nCode == 0x00A3) nCode = 0xFFE1;

    u8 aGbk[2] = {0, 0};
    // The two languages lie side by side in aSources, so the flag just moves the start of the
    // search from 0 to 6.
    const u32 nFirst = pTable->bCantonese != 0 ? kUniToGbkTableCount : 0;
    bool bFound = false;
    // The common case first: a direct range in memory that holds the code.
    const UnicodeTableSource* s = &pTable->aSources[nFirst];
    // The lower bound is tested before the subtraction, which would wrap otherwise. With first
    // code 0x4E00, U+4E01 takes bytes 2 and 3.
    if (s->pData != nullptr && s->tHeader.nType == kUniTableTypeRange && nCode >= s->tHeader.nFirst &&
        nCode - s->tHeader.nFirst < s->nEntries) {
        const u8* e = s->pData + 2 * (nCode - s->tHeader.nFirst);
        aGbk[0] = e[0];
        aGbk[1] = e[1];
        bFound = true;
    }
    // Starts again at the same first table, because the shortcut above does not cover pairs or a
    // table read through its reader.
    for (u32 i = nFirst; i < nFirst + kUniToGbkTableCount && !bFound; i++) {
        bFound = UnicodeTable_Lookup(&pTable->aSources[i], nCode, aGbk) != 0;
    }
    // Small forms are tried under their own code in the language tables first and are widened just
    // for this last lookup. The extra table serves both languages.
    if (!bFound) {
        bFound = UnicodeTable_Lookup(&pTable->aSources[kUnicodeTableExtra], UnicodeTable_SmallFormToFull(nCode),
                                     aGbk) != 0;
    }
    if (!bFound) return TtsChar_None;
    return UnicodeTable_ClassifyGbk(aGbk[0], aGbk[1], pTable->bCantonese, pDst);
}

void UnicodeTable_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    (void)pOwner;
    UnicodeTable* pTable = static_cast<UnicodeTable*>(pUser);
    // Counts each notification, also for parameters that do not concern this table, so a
    // remembered conversion may be dropped without need but is not kept past a change.
    pTable->nChanges++;
    if (TtsParam_IsName(nParamId, kTtsNameSpeaker)) {
        // Cleared first, so the early returns below, for a missing speaker, group or sub-pack, all
        // end with the Mandarin tables.
        pTable->bCantonese = 0;
        // For this parameter the value is a pointer to the speaker's resource identifier; it is
        // used during this call and not kept.
        const vqResID* pSpeaker = reinterpret_cast<const vqResID*>(nValue);
        if (pSpeaker == nullptr || pTable->pGroup == nullptr) return;
        vqResGroup* pSub = vqResGroup_SubGroup(pTable->pGroup, pSpeaker);
        if (pSub == nullptr) return;
        ResReader* pMarker = vqResGroup_OpenResource(pSub, &CantoneseMarker);
        if (pMarker != nullptr) {
            pTable->bCantonese = 0xFFFFFFFFu;
            ResReader_Destroy(pMarker);
        }
        // The marker's reader is closed before the sub-pack it was opened from.
        vqResGroup_Destroy(pSub);
    } else if (TtsParam_IsName(nParamId, kTtsNameTaiwanRules)) {
        pTable->bTaiwanRules = nValue != 0 ? 1 : 0;
    }
}
