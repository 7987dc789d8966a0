#include "vqttsfront/tts/engine/kt-ce/kocefront_chssplitword.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chscontext.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_ctnsymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"


namespace {

// The 21 characters that read otherwise under the Taiwan rules, as GBK
// codes with the SyllableCode of that reading ((row + 1) x 16 + tone).
struct CharReading {
    u16 nChar;
    u16 nCode;
};
constexpr CharReading kPolyphoneReadings[] = {
    {0xC6F3, 0x0FD4},  // 企 qi4
    {0xBBAE, 0x07C4},  // 划 hua4
    {0xDBDA, 0x19A4},  // 圳 zun4
    {0xDBFD, 0x00B1},  // 埤 bei1
    {0xB5CC, 0x1452},  // 堤 ti2
    {0xC6C1, 0x0F92},  // 屏 ping2
    {0xB8DA, 0x0601},  // 岗 gang1
    {0xC7B6, 0x0FF1},  // 嵌 qian1
    {0xB7AB, 0x0552},  // 帆 fan2
    {0xB8C9, 0x05F1},  // 干 gan1
    {0xCFA2, 0x15A2},  // 息 xi2
    {0xCFA7, 0x15A2},  // 惜 xi2
    {0xB0D8, 0x0142},  // 柏 bo2
    {0xCFAB, 0x15A4},  // 汐 xi4
    {0xD7C5, 0x1855},  // 着 zhe5
    {0xBEBF, 0x08C4},  // 究 jiu4
    {0xD6FE, 0x18C2},  // 筑 zhu2
    {0xCBE7, 0x13A1},  // 绥 sui1
    {0xDCBA, 0x1052},  // 芎 qiong2
    {0xD2EA, 0x16D2},  // 谊 yi2
    {0xCEFD, 0x15A2},  // 锡 xi2
};
static_assert((sizeof(kPolyphoneReadings) / sizeof(kPolyphoneReadings[0])) == 21);

// Chinese digits (零 to 九 and 两) and the units that stand alone inside a
// number (十 百 千 亿 万 点), as GBK codes.
constexpr u16 kDigitChars[] = {0xC1E3, 0xD2BB, 0xB6FE, 0xC8FD, 0xCBC4, 0xCEE5,
                               0xC1F9, 0xC6DF, 0xB0CB, 0xBEC5, 0xC1BD};
constexpr u16 kUnitChars[] = {0xCAAE, 0xB0D9, 0xC7A7, 0xD2DA, 0xCDF2, 0xB5E3};

constexpr u16 kPlaceholder = 0xA1F5;  // □: an inline syllable code once read

bool isIn(const u16* p, u32 n, u16 c)
{
    for (u32 i = 0; i < n; i++)
        if (p[i] == c) return true;
    return false;
}
bool isDigit(u16 c) { return isIn(kDigitChars, (sizeof(kDigitChars) / sizeof(kDigitChars[0])), c); }
bool isUnit(u16 c) { return isIn(kUnitChars, (sizeof(kUnitChars) / sizeof(kUnitChars[0])), c); }

u16 charAt(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }

// Per position of the run, in the temporary block.
struct Slot {
    u32 nCost;        // cost from this position to the end of the run
    u32 nReadingAt;   // this character's reading list
    u32 nWordId;      // the chosen word's id, 0 for none
    u8 nLength;       // the chosen word's length-and-structure byte
    u8 nWordCost;     // its cost byte
    u8 nReadings;     // this character's reading count
    u8 nDefault;      // this character's default reading
    u8 aSel[kChsMaxWordChars];  // reading index per character of the chosen word
    u8 nLexicon;      // characters of the lexicon word that begins here, 0 for none
};

void decode(const CeFrontEnd* pFront, u16 nCode, u8* pInitial, u8* pFinal, u8* pTone)
{
    if (pFront->tDict.nMode == kCeModeCantonese)
        CantoneseSyllable_Decode(nCode, pInitial, pFinal, pTone);
    else
        MandarinSyllable_Decode(nCode, pInitial, pFinal, pTone);
}

// Reading nIndex of a character, or its default when the index is not one
// of its readings (a damaged selection never reads beyond its list).
void readingOf(CeFrontEnd* pFront, const Slot& s, u8 nIndex, u8* pInitial, u8* pFinal, u8* pTone)
{
    if (nIndex >= s.nReadings) nIndex = s.nDefault < s.nReadings ? s.nDefault : 0;
    if (s.nReadings == 0) {
        *pInitial = *pFinal = *pTone = 0;
        return;
    }
    ChineseDictionary_GetReading(&pFront->tDict, s.nReadingAt, nIndex, pInitial, pFinal, pTone);
}

// Appends a one-alternative record of the two ids; false (and status 1)
// when the instance's records are full.
bool appendRecord(CeSegment* pSeg, u8 nInitial, u8 nFinal)
{
    if (*pSeg->pnWordCount >= kChsMaxRecords) {
        *pSeg->pnWordStatus = 1;
        return false;
    }
    TtsWordRecord& r = pSeg->pWords[*pSeg->pnWordCount];
    r = {};
    r.aIds[0] = nInitial;
    r.aIds[1] = nFinal;
    r.nLength = 2;
    r.nAlternatives = 1;
    (*pSeg->pnWordCount)++;
    return true;
}

// Replaces the k records at nFirst by one record of the lexicon's readings
// followed by theirs. Readings that do not fit the record's id bytes (with
// one separator between alternatives, added when the words are written)
// are left out; when none fits, the records stay as they are (false).
bool buildLexiconRecord(CeFrontEnd* pFront, CeSegment* pSeg, const Slot* pSlots, u32 nPos, u32 k, u32 nFirst)
{
    u8 aSlots[kLexMaxReadings * kLexSpellingSlotBytes];
    TtsWordRecord tNew = {};
    u32 nKept = 0;
    for (u32 c = 0; c < k; c++) {
        for (u8& b : aSlots) b = 0;
        u8 nCount = 0;
        if (WordLexicon_GetReadings(&pFront->tLexicon, static_cast<u8>(c), aSlots, &nCount) != 1) return false;
        u32 nFit = 0;
        while (nFit < nCount && 2 * k * (nFit + 2) + (nFit + 1) <= kChsRecordIdBytes) nFit++;
        if (c == 0) nKept = nFit;
        if (nKept == 0) return false;
        for (u32 r = 0; r < nKept; r++) {
            const u8* s = aSlots + kLexSpellingSlotBytes * r;
            u32 nLetters = 0;
            while (nLetters < kLexSpellingSlotBytes && s[nLetters] >= 'A') nLetters++;
            u8 nInitial = 0, nFinal = 0, nTone = 0;
            bool bDict = true;
            if (nLetters > 0 && nLetters < kLexSpellingSlotBytes && s[nLetters] >= '1' && s[nLetters] <= '9') {
                const u16 nRow = MandarinSyllable_FindSpelling(reinterpret_cast<const char*>(s), static_cast<u8>(nLetters));
                // A spelling the syllable table does not know takes the
                // dictionary's reading, like a character without spelling.
                if (nRow != kSyllableNotFound) {
                    MandarinSyllable_Decode(static_cast<u16>((nRow + 1) * 16 + (s[nLetters] - '0')), &nInitial,
                                            &nFinal, &nTone);
                    bDict = false;
                }
            }
            if (bDict) readingOf(pFront, pSlots[nPos + c], pSlots[nPos + c].nDefault, &nInitial, &nFinal, &nTone);
            tNew.aIds[2 * (k * r + c)] = nInitial;
            tNew.aIds[2 * (k * r + c) + 1] = nFinal;
        }
    }
    // The segmentation's reading is the last alternative.
    for (u32 c = 0; c < k; c++) {
        tNew.aIds[2 * (k * nKept + c)] = pSeg->pWords[nFirst + c].aIds[0];
        tNew.aIds[2 * (k * nKept + c) + 1] = pSeg->pWords[nFirst + c].aIds[1];
    }
    tNew.nLength = 2 * k * (nKept + 1);
    tNew.nAlternatives = static_cast<u8>(nKept + 1);
    pSeg->pWords[nFirst] = tNew;
    const u32 nCount = *pSeg->pnWordCount;
    for (u32 j = nFirst + 1; j + k - 1 < nCount; j++) pSeg->pWords[j] = pSeg->pWords[j + k - 1];
    // The records given up are emptied: every record behind the count is
    // empty for the next writer, which starts its record in place.
    for (u32 j = nCount - (k - 1); j < nCount; j++) pSeg->pWords[j] = {};
    *pSeg->pnWordCount = static_cast<u8>(nCount - (k - 1));
    return true;
}

} // namespace

void ChineseSegmentation_Run(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg)
{
    if (pSeg->nBufferEnd <= pSeg->nRunStart) return;
    u32 n = (pSeg->nBufferEnd - pSeg->nRunStart) / 2u;
    const u32 nBase = pSeg->nSyllableCount;
    // The driver keeps a run within the sentence's areas; this only guards.
    if (nBase + n > kCeSyllableCapacity) n = nBase < kCeSyllableCapacity ? kCeSyllableCapacity - nBase : 0;
    if (n == 0) return;
    u8* pText = pSeg->pBuffer + pSeg->nRunStart;
    const u32 nPhoneBase = pSeg->nPhoneEnd;
    const bool bMandarin = pFront->tDict.nMode != kCeModeCantonese;

    // Number the run's characters behind the pending syllables.
    for (u32 i = 0; i < n; i++) {
        const u32 s = nBase + i;
        CeSyllableRecord& r = pSeg->pRecords[s];
        r.nPhonePos = static_cast<u16>(nPhoneBase + 2 * i);
        r.nTextOffset = static_cast<u8>(pSeg->nRunStart + 2 * i);
        r.nOne = 1;
        r.nProsody = kCeProsodyNoWord;
        pSeg->pPhoneSyllable[nPhoneBase + 2 * i] = static_cast<u8>(s);
        pSeg->pPhoneSyllable[nPhoneBase + 2 * i + 1] = static_cast<u8>(s);
    }
    pSeg->nSyllableCount = static_cast<u8>(nBase + n);
    pSeg->nPhoneEnd = static_cast<u16>(nPhoneBase + 2 * n);

    const u32 nBlock = (n + 1) * static_cast<u32>(sizeof(Slot));
    Slot* pSlots = static_cast<Slot*>(TtsHeap_AllocTemp(pHolder->pHeap, nBlock));
    if (pSlots == nullptr) {
        *pSeg->pnWordStatus = 1;
        return;
    }
    for (u32 i = 0; i <= n; i++) pSlots[i] = {};

    // Cheapest split, right to left.
    for (u32 ii = n; ii-- > 0;) {
        const u32 i = ii;
        Slot& cur = pSlots[i];
        u8* p = pText + 2 * i;
        const u32 s = nBase + i;
        u32 L = n - i < kChsMaxWordChars ? n - i : kChsMaxWordChars;
        const u16 c = charAt(p);
        if (i > 0 && L > 2 && isUnit(c) && isDigit(charAt(p + 2)) &&
            (isDigit(charAt(p - 2)) || isUnit(charAt(p - 2))) && isUnit(charAt(p + 4)))
            L = 1;
        cur.nLength = 1;
        cur.nCost = pSlots[i + 1].nCost + kChsWordCost;
        if (SyllableCode_IsInline(p[0], p[1])) {
            if ((pSeg->aFlags[s] & kCeFlagFixed) == 0) {
                u8 nTone = 0;
                decode(pFront, SyllableCode_FromInline(p[0], p[1]), &pSeg->pPhones[nPhoneBase + 2 * i],
                       &pSeg->pPhones[nPhoneBase + 2 * i + 1], &nTone);
                pSeg->pRecords[s].nTone = nTone;
                pSeg->aFlags[s] |= kCeFlagFixed;
            }
            p[0] = static_cast<u8>(kPlaceholder >> 8);
            p[1] = static_cast<u8>(kPlaceholder & 0xFF);
            continue;
        }
        if (p[0] < 0xB0) continue;  // a symbol: no entry, reads 0, 0
        ChsCandidates cand;
        ChineseDictionary_GetWords(pHolder, &pFront->tDict, p, static_cast<u8>(L), &cand);
        cur.nReadingAt = cand.nReadingAt;
        cur.nReadings = cand.nReadings;
        cur.nDefault = cand.nDefault;
        bool bAny = false;
        u32 nBest = 0;
        for (u32 k = L; k >= 1; k--) {
            if (cand.aWordId[k - 1] == 0) continue;
            const u32 nCost = cand.aCost[k - 1] + pSlots[i + k].nCost + kChsWordCost + (k == 1 ? kChsSingleCost : 0);
            if (!bAny || nCost < nBest) {
                bAny = true;
                nBest = nCost;
                cur.nWordId = cand.aWordId[k - 1];
                cur.nLength = cand.aLength[k - 1];
                cur.nWordCost = cand.aCost[k - 1];
                const u8* pSel = k == 1 ? nullptr : k == 2 ? cand.aSel2 : k == 3 ? cand.aSel3 : cand.aSel4;
                for (u32 j = 0; j < kChsMaxWordChars; j++) cur.aSel[j] = j < k && pSel != nullptr ? pSel[j] : 0;
                if (k == 1) cur.aSel[0] = cand.nDefault;
            }
        }
        // A character without candidate reads as no word rather than
        // stopping the run.
        if (bAny) cur.nCost = nBest;
        if (bMandarin && WordLexicon_Match(&pFront->tLexicon, p, 2 * (n - i)) != 0) {
            const i32 nLen = WordLexicon_MatchedLength(&pFront->tLexicon);
            if (nLen > 0 && static_cast<u32>(nLen) <= n - i) cur.nLexicon = static_cast<u8>(nLen);
        }
    }

    // Walk the best path: mark the words and read the characters.
    for (u32 i = 0; i < n;) {
        const Slot& w = pSlots[i];
        u32 k = w.nLength & 15u;
        if (k == 0 || i + k > n) k = 1;
        for (u32 j = 0; j < k; j++) {
            const u32 s = nBase + i + j;
            pSeg->aWordLength[s] = static_cast<i8>(j == 0 ? static_cast<i32>(k) : -static_cast<i32>(j));
            pSeg->aWordShape[s] = j == 0 ? w.nLength : static_cast<u8>(-static_cast<i32>(j));
            pSeg->aWordCost[s] = j == 0 ? w.nWordCost : 0;
            pSeg->aWordId[s] = j == 0 ? w.nWordId : 0;
            pSeg->pRecords[s].nProsody = w.nWordId == 0 ? kCeProsodyNoWord : 0;
            u8* pPair = &pSeg->pPhones[nPhoneBase + 2 * (i + j)];
            if ((pSeg->aFlags[s] & kCeFlagFixed) == 0) {
                u8 nTone = 0;
                if (w.nWordId == 0)
                    pPair[0] = pPair[1] = 0;
                else
                    readingOf(pFront, pSlots[i + j], w.aSel[j], &pPair[0], &pPair[1], &nTone);
                pSeg->pRecords[s].nTone = nTone;
            }
        }
        i += k;
    }
    // Polyphones whose reading depends on the neighbouring words.
    if (bMandarin) ChineseContext_Apply(pSeg, &pFront->tDict, pText, nBase, n, nPhoneBase);
    // One record per syllable.
    const u32 nFirstRecord = *pSeg->pnWordCount;
    for (u32 i = 0; i < n; i++) {
        const u8* pPair = &pSeg->pPhones[nPhoneBase + 2 * i];
        if (!appendRecord(pSeg, pPair[0], pPair[1])) break;
    }

    // Taiwan rules: the segment state only, the records stay.
    for (u32 i = 0; i < n; i++) {
        const u32 s = nBase + i;
        const u16 c = charAt(pText + 2 * i);
        if ((c & 0xFF) == 0xFF || pFront->tDict.bAltReading == 0 || (pSeg->aFlags[s] & kCeFlagFixed) != 0) continue;
        for (const CharReading& r : kPolyphoneReadings) {
            if (r.nChar != c) continue;
            u8 nTone = 0;
            MandarinSyllable_Decode(r.nCode, &pSeg->pPhones[nPhoneBase + 2 * i], &pSeg->pPhones[nPhoneBase + 2 * i + 1],
                                    &nTone);
            pSeg->pRecords[s].nTone = nTone;
            pSeg->aFlags[s] |= kCeFlagFixed;
        }
    }
    for (u32 i = 0; i < n; i++) pSeg->aFlags[nBase + i] = 0;

    // Lexicon words replace their records, walking positions and records together.
    if (bMandarin) {
        u32 nRecord = nFirstRecord;
        for (u32 i = 0; i < n && nRecord < *pSeg->pnWordCount;) {
            const u32 k = pSlots[i].nLexicon;
            if (k > 0 && nRecord + k <= *pSeg->pnWordCount && WordLexicon_Match(&pFront->tLexicon, pText + 2 * i, 2 * k) != 0 &&
                WordLexicon_MatchedLength(&pFront->tLexicon) == static_cast<i32>(k)) {
                nRecord += buildLexiconRecord(pFront, pSeg, pSlots, i, k, nRecord) ? 1 : k;
                i += k;
            } else {
                nRecord++;
                i++;
            }
        }
    }
    TtsHeap_FreeTemp(pHolder->pHeap, pSlots, nBlock);
}
