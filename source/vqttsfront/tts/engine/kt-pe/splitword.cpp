#include "vqttsfront/tts/engine/kt-pe/splitword.h"

#include "vqttsfront/tts/engine/kt-pe/wordfix.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <cstring>

// Letter names for spelling (w is made in code: two syllables). Each is
// CMU's reading of the letter through the dictionary's phone table, so a
// spelled word sounds as the same letters read from the dictionary: r is
// AA1 R, oo r (the front end's aa is a phone no dictionary word has).
static constexpr u8 kLetterNamePhones[26][4] = {
    {37},     {18, 44}, {1, 44},  {19, 44},    {44},     {36, 5},  {16, 44}, {37, 2},  {31},
    {16, 37}, {8, 37},  {36, 23}, {36, 21},    {36, 22}, {40},     {6, 44},  {8, 25, 47}, {32, 10},
    {36, 1},  {7, 44},  {25, 47}, {17, 44},    {0},      {36, 8, 1}, {26, 31}, {15, 44},
};
static constexpr u8 kLetterW1[] = {19, 29, 18}, kLetterW2[] = {23, 25, 47};
static constexpr u8 kPhoneEy = 37;
static constexpr u32 kDictRefFlag = 1u << 29;  // a dictionary reference in a word entry

// Room kept in the tables for closing a sentence: three pause syllables,
// the two end bytes; a comma takes two word entries.
static constexpr u32 kCloseSyllables = 3, kClosePhones = 2;

static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

namespace {

// Where the words of a run go.
struct Sink {
    EnglishFront* pFront;
    EnglishWorkRecord* w;
    TtsWordRecord* aWords;
    u8* pnWordCount;
    u32* pnStatus;
    bool bFull;  // a table of the work record ran out: the sentence closes after this word

    // The current result record, or null once 128 records are written.
    TtsWordRecord* Record()
    {
        if (*pnWordCount >= kTtsMaxWords) {
            *pnStatus = 1;
            return nullptr;
        }
        return &aWords[*pnWordCount];
    }
    void AppendRecord(const u8* p, u32 n)
    {
        TtsWordRecord* r = Record();
        if (r == nullptr) return;
        if (r->nLength + n > kTtsWordIdBytes) {
            *pnStatus = 2;
            return;
        }
        std::memcpy(r->aIds + r->nLength, p, n);
        r->nLength += n;
    }
    // Notes how the current record was read: the first way wins unless
    // bReplace (a compound's split over its parts' dictionary readings).
    void SetPath(EnglishReadingPath nPath, bool bReplace = false)
    {
        if (*pnWordCount >= kTtsMaxWords) return;
        u8& r = pFront->aRecordPath[*pnWordCount];
        if (r == EnglishPath_None || bReplace) r = nPath;
    }
    bool PhonesFit(u32 n) const { return w->nPhones + n + kClosePhones <= kEnglishMaxPhones; }
    void AppendPhones(const u8* p, u32 n)
    {
        if (!PhonesFit(n)) {
            bFull = true;
            return;
        }
        std::memcpy(w->aPhones + w->nPhones, p, n);
        w->nPhones += n;
    }
    EnglishWordEntry* AddWord(const char* pText, u32 nLength, u8 nSet, u8 nClass, u32 nRef)
    {
        if (w->nWords >= kEnglishMaxWords) {
            bFull = true;
            return nullptr;
        }
        EnglishWordEntry* e = &w->aWords[w->nWords];
        *e = {pText, static_cast<u8>(nLength), nSet, nClass, 0, static_cast<u16>(w->nSyllables), nRef};
        pFront->aWordRecord[w->nWords] = *pnWordCount < kTtsMaxWords ? *pnWordCount : 255;
        w->nWords++;
        return e;
    }
    EnglishSyllableEntry* AddSyllable(u8 nStress, u8 nBoundary, u32 nFirstPhone, const char* pText)
    {
        if (w->nSyllables + kCloseSyllables >= kEnglishMaxSyllables) {
            bFull = true;
            return nullptr;
        }
        EnglishSyllableEntry* s = &w->aSyllables[w->nSyllables++];
        *s = {0, 0, nStress, nBoundary, static_cast<u16>(nFirstPhone), pText};
        return s;
    }
};

}  // namespace

// --- Open, close, run ---

void EnglishFront_Open(TtsHeapHolder* pHolder, EnglishFront* pFront, vqResGroup* pGroup)
{
    *pFront = {};
    // A failed open leaves the part empty; the front end then finds nothing.
    (void)EnglishDictionary_Open(pHolder, &pFront->dict, pGroup);
    (void)Lts_Open(pHolder, &pFront->lts, pGroup);
}

void EnglishFront_Close(TtsHeapHolder* pHolder, EnglishFront* pFront)
{
    Lts_Close(pHolder, &pFront->lts);
    EnglishDictionary_Close(pHolder, &pFront->dict);
}

void EnglishFront_Run(TtsHeapHolder* pHolder, EnglishFront* pFront, EnglishWorkRecord* pWork, const char* szSentence,
                      u32, TtsWordRecord* aWords, u8* pnWordCount, u32* pnWordStatus, void*)
{
    pWork->pTextCursor = szSentence;
    pWork->nScratchMark = 0;
    while (EnglishFront_SplitSentence(pHolder, pFront, pWork, aWords, pnWordCount, pnWordStatus) != 0) {}
}

static void openFront(TtsHeapHolder* pHolder, EnglishFront* pFront, vqResGroup* pGroup) { EnglishFront_Open(pHolder, pFront, pGroup); }

const EnglishFrontOps EnglishFront_Ops = {
    .nFrontBytes = static_cast<u32>((sizeof(EnglishFront) + 7) & ~size_t{7}),
    .lpfnOpen = openFront,
    .lpfnClose = EnglishFront_Close,
    .lpfnRun = EnglishFront_Run,
};

// --- Parsing ---

static u32 parse(TtsHeapHolder* pHolder, const EnglishFront* pFront, const char* p, EnglishParse* aParses, u32 nMode)
{
    if (!isLetter(*p)) return 0;
    u32 n = 0;
    for (u32 nPass = 0; nPass < 2; nPass++) {
        const char* pText = p;
        u32 nPrefix = 0, nPrefixLen = 0;
        u16 nBase = 1;
        if (nPass == 1) {
            nPrefix = EnglishPrefix_Find(p, &nPrefixLen);
            if (nPrefix == 0) break;
            pText = p + nPrefixLen;
            nBase = p[nPrefixLen - 1] == '-' ? 1 : 3;
        }
        EnglishStub aStubs[kEnglishMaxStubs];
        const u32 nStubs = EnglishDictionary_Lookup(pHolder, &pFront->dict, pText, aStubs, nMode);
        if (nStubs == 0) continue;
        u32 iLongest = 0;
        for (u32 i = 1; i < nStubs; i++)
            if (aStubs[i].nLetters > aStubs[iLongest].nLetters) iLongest = i;
        auto parseOf = [&](const EnglishStub& s, u32 nSuffix, u32 nSuffixLen, u16 nWeight) {
            const u32 nTotal = nPrefixLen + s.nLetters + nSuffixLen;
            return EnglishParse{static_cast<u8>(nPrefix), static_cast<u8>(nSuffix), nWeight, s.nRef,
                                static_cast<u8>(nPrefixLen), s.nLetters, static_cast<u8>(nSuffixLen),
                                static_cast<u8>(nTotal > 255 ? 255 : nTotal)};
        };
        auto prefixFits = [&](const EnglishStub& s) {
            return nPrefix == 0 || EnglishPrefix_CheckPos(&pFront->dict, nPrefix, s.nRef) != 0;
        };
        const EnglishStub& longest = aStubs[iLongest];
        if (pText[longest.nLetters] == ' ' && longest.nVariant == kEnglishVariantExact && prefixFits(longest)) {
            aParses[0] = parseOf(longest, 0, 0, nBase);
            return 1;
        }
        for (u32 i = 0; i < nStubs && n < kEnglishMaxParses - 1; i++) {
            const EnglishStub& s = aStubs[i];
            if (!prefixFits(s)) continue;
            if (s.nLetters > 1) {
                char aStem[kEnglishStemCopy + 1];
                const u32 nCopy = s.nLetters < kEnglishStemCopy ? s.nLetters : kEnglishStemCopy;
                std::memcpy(aStem, pText, nCopy);
                aStem[nCopy] = 0;
                u16 nSuffixLen = 0;
                const u32 nSuffix = EnglishSuffix_Find(&pFront->dict, pText + s.nLetters, aStem, &s, &nSuffixLen);
                if (nSuffix != 0) {
                    if (pText[s.nLetters + nSuffixLen] == ' ') {
                        aParses[0] = parseOf(s, nSuffix, nSuffixLen, static_cast<u16>(nBase + 1));
                        return 1;
                    }
                    aParses[n++] = parseOf(s, nSuffix, nSuffixLen, static_cast<u16>(nBase + 4));
                }
            }
            if (s.nVariant == kEnglishVariantExact && n < kEnglishMaxParses - 1) {
                const EnglishParse c = parseOf(s, 0, 0, 0);
                aParses[n] = c;
                aParses[n++].nWeight = c.nTotal == 1 ? 9 : static_cast<u16>(nBase + 3);
            }
        }
    }
    if (n == 0) return 0;
    for (u32 L = 3; n < kEnglishMaxParses && L < 256 && isLetter(p[L - 1]); L++)
        aParses[n++] = EnglishParse{0, 0, 10, 0, 0, 0, 0, static_cast<u8>(L)};
    return n;
}

u32 EnglishFront_ParseWord(TtsHeapHolder* pHolder, const EnglishFront* pFront, const char* szText, EnglishParse* aParses)
{
    return parse(pHolder, pFront, szText, aParses, 0);
}

u32 EnglishFront_ParseException(TtsHeapHolder* pHolder, const EnglishFront* pFront, const char* szText,
                                EnglishParse* aParses)
{
    return parse(pHolder, pFront, szText, aParses, 1);
}

// --- Writing words ---

// The phones of a stem reading: prefix, stem (as the suffix leaves it),
// suffix. Returns their count in aOut (room for 32).
static u32 readingPhones(const EnglishFront* pFront, const char* p, const EnglishParse& c, EnglishPronRecord* pPron,
                         u8* aOut)
{
    char aStem[kEnglishStemCopy + 1];
    const u32 nCopy = c.nStemLen < kEnglishStemCopy ? c.nStemLen : kEnglishStemCopy;
    std::memcpy(aStem, p + c.nPrefixLen, nCopy);
    aStem[nCopy] = 0;
    (void)EnglishDictionary_GetPron(&pFront->dict, &pFront->lts, c.nStemRef, pPron, aStem, nCopy);
    u8 aPrefix[8], aSuffix[8];
    const u32 nPrefix = EnglishPrefix_GetPhones(c.nPrefix, pPron, aPrefix);
    const u32 nSuffix = EnglishSuffix_GetPhones(c.nSuffix, aStem, pPron, aSuffix);
    u32 n = 0;
    std::memcpy(aOut + n, aPrefix, nPrefix), n += nPrefix;
    std::memcpy(aOut + n, pPron->aPhones, pPron->nPhones), n += pPron->nPhones;
    std::memcpy(aOut + n, aSuffix, nSuffix), n += nSuffix;
    return n;
}

static void emitDictWord(Sink* s, const char* p, const EnglishParse& c)
{
    EnglishPronRecord pron;
    u8 aPhones[2 * 8 + kEnglishPronPhones];
    const u32 n = readingPhones(s->pFront, p, c, &pron, aPhones);
    if (!s->PhonesFit(n)) {
        s->bFull = true;
        return;
    }
    s->AppendPhones(aPhones, n);
    s->AppendRecord(aPhones, n);
    s->SetPath(c.nPrefix == 0 && c.nSuffix == 0 ? EnglishPath_Dictionary : EnglishPath_Affixes);
    const u32 nRef = (c.nStemRef & 0x80000000u) != 0 ? c.nStemRef : (c.nStemRef | kDictRefFlag);
    (void)s->AddWord(p, c.nTotal, pron.nPosSet, pron.nClass, nRef);
}

static void emitExceptionWord(Sink* s, const char* p, const EnglishParse& c)
{
    char aStem[kEnglishStemCopy + 1];
    const u32 nCopy = c.nStemLen < kEnglishStemCopy ? c.nStemLen : kEnglishStemCopy;
    std::memcpy(aStem, p + c.nPrefixLen, nCopy);
    aStem[nCopy] = 0;
    // The affixes' phones as they fit the first record's pronunciation.
    EnglishPronRecord stem;
    (void)EnglishDictionary_GetPron(&s->pFront->dict, nullptr, c.nStemRef, &stem, aStem, nCopy);
    u8 aPrefix[8], aSuffix[8];
    const u32 nPrefix = EnglishPrefix_GetPhones(c.nPrefix, &stem, aPrefix);
    const u32 nSuffix = EnglishSuffix_GetPhones(c.nSuffix, aStem, &stem, aSuffix);
    if (s->Record() == nullptr) return;
    s->SetPath(EnglishPath_Exception);
    EnglishExceptionList_EmitHomographs(&s->pFront->dict, c.nStemRef, s->aWords, s->pnWordCount, s->pnStatus, aPrefix,
                                        nPrefix, aSuffix, nSuffix);
    static constexpr u8 kSeparator = 0;
    s->AppendRecord(&kSeparator, 1);
}

// Writes the n letters at p as their names, one syllable each (w two).
static void spellLetters(Sink* s, const char* p, u32 n)
{
    u8 aPhones[2 * kEnglishChunkLetters * 3];
    u32 nPhones = 0, nSyllables = 0;
    EnglishWordEntry* e = s->AddWord(p, n, 3, 1, 0);
    EnglishSyllableEntry* pLast = nullptr;
    for (u32 i = 0; i < n; i++) {
        const u32 letter = static_cast<u32>((p[i] | 0x20) - 'a');
        if (letter == 'w' - 'a') {
            pLast = s->AddSyllable(kEnglishStressStress, 0, s->w->nPhones + nPhones, p + i);
            for (u8 x : kLetterW1) aPhones[nPhones++] = x;
            EnglishSyllableEntry* pSecond = s->AddSyllable(kEnglishStressLight, 0, s->w->nPhones + nPhones, p + i);
            if (pSecond != nullptr) pLast = pSecond;
            for (u8 x : kLetterW2) aPhones[nPhones++] = x;
            nSyllables += 2;
        } else {
            EnglishSyllableEntry* pSyl = s->AddSyllable(kEnglishStressStress, 0, s->w->nPhones + nPhones, p + i);
            if (pSyl != nullptr) pLast = pSyl;
            for (u32 k = 0; k < 4 && kLetterNamePhones[letter][k] != 0; k++) aPhones[nPhones++] = kLetterNamePhones[letter][k];
            nSyllables++;
        }
    }
    if (pLast != nullptr) pLast->nBoundary = 1;
    if (e != nullptr) e->nSyllables = static_cast<u8>(nSyllables);
    s->AppendPhones(aPhones, nPhones);
    s->AppendRecord(aPhones, nPhones);
    s->SetPath(EnglishPath_Spelling);
}

// Spells a word letter by letter when it is all capitals, has no vowel, or
// has one or two letters not starting with a. True when spelled.
static bool spellWord(Sink* s, const char* p, u32 n)
{
    bool bLower = false, bVowel = false;
    for (u32 i = 0; i < n; i++) {
        bLower = bLower || p[i] > 'Z';
        bVowel = bVowel || std::memchr("aAeEiIoOuUyY", p[i], 12) != nullptr;
    }
    if (n >= 3 && bLower && bVowel) return false;
    if (n < 3 && (p[0] == 'a' || p[0] == 'A')) return false;
    spellLetters(s, p, n);
    return true;
}

// True when the nLetters letters at p are two or three capitals that name
// letters (AI, PM, HDR): every such word but those the dictionary marks as
// read as words in capitals too (US, OFF), whose whole-word reading among
// aParses carries kEnglishClassCapitalWord. Capitals before an apostrophe
// (AI's) are left to the joined word's readings.
static bool namesLetters(const EnglishFront* pFront, const char* p, u32 nLetters, const EnglishParse* aParses, u32 nParses)
{
    if (nLetters < 2 || nLetters > 3 || p[nLetters] == '\'') return false;
    for (u32 i = 0; i < nLetters; i++)
        if (p[i] < 'A' || p[i] > 'Z') return false;
    for (u32 i = 0; i < nParses; i++) {
        const EnglishParse& c = aParses[i];
        if (c.nTotal != nLetters || c.nPrefix != 0 || c.nSuffix != 0 || c.nStemRef == 0) continue;
        EnglishPronRecord pron;
        (void)EnglishDictionary_GetPron(&pFront->dict, nullptr, c.nStemRef, &pron, p, nLetters);
        if ((pron.nClass & kEnglishClassCapitalWord) != 0) return false;
    }
    return true;
}

static void emitLtsWord(Sink* s, const char* p, u32 n)
{
    if (spellWord(s, p, n)) return;
    u8 aPhones[2 * kEnglishChunkLetters];
    const u32 nPhones = Lts_Convert(&s->pFront->lts, aPhones, p, n);
    u32 nLetters = 0;
    while (nLetters < n && isLetter(p[nLetters])) nLetters++;
    (void)s->AddWord(p, nLetters, 1, 1, 0);
    s->AppendPhones(aPhones, nPhones);
    s->AppendRecord(aPhones, nPhones);
    s->SetPath(EnglishPath_LetterToSound);
}

// Takes back the separator an exception reading ends with, when no other
// reading follows it.
static void dropSeparator(Sink* s)
{
    TtsWordRecord* r = s->Record();
    if (r != nullptr && r->nLength > 0 && r->aIds[r->nLength - 1] == 0) r->nLength--;
}

// Keeps each alternative of a finished record once, at its first place: an
// exception reading and the dictionary's often agree, and a repeated
// alternative would only repeat every combination of the result.
static void dropRepeatedAlternatives(TtsWordRecord* r)
{
    u8 aOut[kTtsWordIdBytes];
    u32 aStart[kTtsWordIdBytes], aLength[kTtsWordIdBytes];
    u32 nKept = 0, nOut = 0, nStart = 0;
    const u32 nLength = r->nLength <= kTtsWordIdBytes ? r->nLength : kTtsWordIdBytes;
    if (std::memchr(r->aIds, 0, nLength) == nullptr) {
        // One alternative (most records): nothing to drop.
        r->nLength = nLength;
        r->nAlternatives = 1;
        return;
    }
    for (u32 i = 0; i <= nLength; i++) {
        if (i < nLength && r->aIds[i] != 0) continue;
        const u8* pAlt = r->aIds + nStart;
        const u32 n = i - nStart;
        bool bSeen = false;
        for (u32 k = 0; k < nKept && !bSeen; k++)
            bSeen = aLength[k] == n && std::memcmp(aOut + aStart[k], pAlt, n) == 0;
        if (!bSeen) {
            if (nKept > 0) aOut[nOut++] = 0;
            aStart[nKept] = nOut, aLength[nKept] = n;
            std::memcpy(aOut + nOut, pAlt, n);
            nOut += n;
            nKept++;
        }
        nStart = i + 1;
    }
    std::memcpy(r->aIds, aOut, nOut);
    r->nLength = nOut;
    r->nAlternatives = static_cast<u8>(nKept);
}

// --- Sentences ---

// A stored word of at least four letters read from the start of a part.
static bool storedPart(const EnglishParse& c) { return c.nStemRef != 0 && c.nStemLen >= kEnglishMinCompoundPart; }

// Reads a word that has no whole-word reading. A compound is split only
// when every part (two or three) is a stored word of four letters or more;
// the split with the longest first part wins. A stored reading that covers
// every letter before a hyphen is taken as it is. Otherwise letter-to-sound
// reads the word in chunks of up to 31 letters. Returns the letters
// written; *pbNoException (Out) is set when the remainder of a cut chunk
// must not be looked up in the exception list.
static u32 splitWord(Sink* s, TtsHeapHolder* pHolder, const char* p, const EnglishParse* aParses, u32 nParses,
                     EnglishParse* aLattice, bool* pbNoException)
{
    u32 nLetters = 0;
    while (nLetters < 255 && isLetter(p[nLetters])) nLetters++;
    // The slots read below, 0 to nLetters, start empty (all fields 0); the
    // others are never read, so they are left as they are.
    const u32 nRead = nLetters < kEnglishLatticeSlots ? nLetters + 1 : kEnglishLatticeSlots;
    std::memset(aLattice, 0, nRead * sizeof(EnglishParse));
    // Only stored readings take lattice slots: a letter-to-sound chunk of the
    // same length must not hide a stored word that could start a compound.
    for (u32 i = 0; i < nParses; i++)
        if (aParses[i].nTotal < kEnglishLatticeSlots && aParses[i].nStemRef != 0) aLattice[aParses[i].nTotal] = aParses[i];

    u32 aPoint[3] = {0, 0, 0};
    EnglishParse aPart[3];
    for (u32 q = nLetters; q >= kEnglishMinCompoundPart && aPoint[0] == 0; q--) {
        if (q >= kEnglishLatticeSlots || aLattice[q].nWeight == 0 || !storedPart(aLattice[q])) continue;
        EnglishParse aNext[kEnglishMaxParses];
        const u32 nNext = EnglishFront_ParseWord(pHolder, s->pFront, p + q, aNext);
        if (nNext == 0) continue;
        if (storedPart(aNext[0]) && p[q + aNext[0].nTotal] == ' ') {
            aPoint[0] = q, aPoint[1] = q + aNext[0].nTotal;
            aPart[0] = aLattice[q], aPart[1] = aNext[0];
            break;
        }
        for (u32 k = 0; k < nNext; k++) {
            if (!storedPart(aNext[k])) continue;
            const u32 r = q + aNext[k].nTotal;
            EnglishParse aLast[kEnglishMaxParses];
            if (r >= nLetters || EnglishFront_ParseWord(pHolder, s->pFront, p + r, aLast) == 0) continue;
            if (storedPart(aLast[0]) && p[r + aLast[0].nTotal] == ' ') {
                aPoint[0] = q, aPoint[1] = r, aPoint[2] = r + aLast[0].nTotal;
                aPart[0] = aLattice[q], aPart[1] = aNext[k], aPart[2] = aLast[0];
                break;
            }
        }
    }
    if (aPoint[0] != 0) {
        u32 nStart = 0;
        for (u32 k = 0; k < 3 && aPoint[k] != 0; k++) {
            emitDictWord(s, p + nStart, aPart[k]);
            nStart = aPoint[k];
        }
        s->SetPath(EnglishPath_Split, true);
        return nStart;
    }
    // A stored reading that ends where the letters end (before a hyphen).
    for (u32 i = 0; i < nParses; i++)
        if (aParses[i].nStemRef != 0 && aParses[i].nTotal == nLetters) {
            emitDictWord(s, p, aParses[i]);
            return nLetters;
        }
    const u32 nChunk = nLetters > kEnglishChunkLetters ? kEnglishChunkLetters : nLetters;
    *pbNoException = nLetters > kEnglishChunkLetters;
    emitLtsWord(s, p, nChunk);
    return nChunk;
}

static void closeSentence(Sink* s)
{
    EnglishWorkRecord* w = s->w;
    if (w->nPhones > 0 && w->aPhones[w->nPhones - 1] == kEnglishMarkComma && w->nWords >= 3) {
        w->nWords -= 2;
        if (w->aWords[w->nWords - 1].nSyllables > 0) w->aWords[w->nWords - 1].nSyllables--;
        w->nPhones--;
        w->nSyllables--;
    }
    if (w->nSyllables > 0) w->aSyllables[w->nSyllables - 1].nBoundary = 5;
    for (u32 k = 0; k < 3 && w->nSyllables < kEnglishMaxSyllables; k++)
        w->aSyllables[w->nSyllables++] = {0, 0, kEnglishStressPause, 0, static_cast<u16>(w->nPhones + (k == 0 ? 0 : 1)), nullptr};
    if (w->nPhones + 2 <= kEnglishMaxPhones) {
        w->aPhones[w->nPhones++] = kEnglishMarkSentenceEnd;
        w->aPhones[w->nPhones++] = 0;
    }
    // A capital A is the letter's name when it stands alone, ends the
    // sentence, comes before another one-letter word (A B C) or after a word
    // of its phrase (press the A button, Plan A). Only a capital A that
    // starts its sentence or phrase before another word is the article.
    for (u32 i = 0; i < w->nWords; i++) {
        const EnglishWordEntry& e = w->aWords[i];
        if (e.nLength != 1 || e.pText == nullptr || e.pText[0] != 'A') continue;
        u32 j = i + 1;
        while (j < w->nWords && w->aWords[j].nLength == 0) j++;
        const bool bAfterWord = i > 0 && w->aWords[i - 1].nLength != 0;
        const bool bLetter = j >= w->nWords || w->aWords[j].nLength == 1 || bAfterWord;
        const u8 r = s->pFront->aWordRecord[i];
        if (!bLetter || r == 255) continue;
        TtsWordRecord& rec = s->aWords[r];
        if (rec.nAlternatives == 1 && rec.nLength == 1) rec.aIds[0] = kPhoneEy;
    }
}

i32 EnglishFront_SplitSentence(TtsHeapHolder* pHolder, EnglishFront* pFront, EnglishWorkRecord* w, TtsWordRecord* aWords,
                               u8* pnWordCount, u32* pnWordStatus)
{
    const char* p = w->pTextCursor;
    if (p == nullptr || *p == 0) return 0;
    w->nScratchUsed = w->nScratchMark;
    EnglishParse* aLattice = static_cast<EnglishParse*>(EnglishWorkRecord_AllocTemp(w, kEnglishScratchBytes));
    if (aLattice == nullptr) return 0;
    w->aPhones[0] = 0;
    w->aPhones[1] = kEnglishMarkSentenceStart;
    w->nPhones = 2;
    for (u32 k = 0; k < 3; k++) w->aSyllables[k] = {0, 0, kEnglishStressPause, 0, 0, nullptr};
    w->aSyllables[2].nBoundary = 5;
    w->aSyllables[2].nFirstPhone = 1;
    w->nSyllables = 3;
    w->nWords = 0;
    for (u8& r : pFront->aWordRecord) r = 255;
    Sink s{pFront, w, aWords, pnWordCount, pnWordStatus, false};
    bool bException = true;

    for (;;) {
        if (*p == 0) {
            w->pTextCursor = p;
            if (w->nWords == 0) return 0;
            break;
        }
        if (w->nWords >= kEnglishSentenceWords) {
            w->pTextCursor = p;
            break;
        }
        u32 nLength = 0;
        const u32 nClass = EnglishCharClass(p, &nLength);
        if (nClass != kCharLetter) {
            bException = true;
            const char* pRun = p;
            while (p[1] != 0 && !isLetter(p[1])) p++;
            if (nClass == kCharPunct) {
                // The run's first character gave the class and the row.
                const i32 iRow = EnglishPunctuation_Match(pRun, &nLength);
                w->pTextCursor = p + nLength;
                if (w->nWords == 0) {
                    p = w->pTextCursor;
                    continue;
                }
                if (iRow != 0) break;
                if (w->nWords + 2 <= kEnglishMaxWords && w->nSyllables + 1 + kCloseSyllables < kEnglishMaxSyllables &&
                    w->nPhones + 1 + kClosePhones <= kEnglishMaxPhones) {
                    w->aSyllables[w->nSyllables - 1].nBoundary = 4;
                    w->aSyllables[w->nSyllables++] = {0, 0, kEnglishStressPause, 4, static_cast<u16>(w->nPhones), nullptr};
                    w->aPhones[w->nPhones++] = kEnglishMarkComma;
                    w->aWords[w->nWords - 1].nSyllables++;
                    w->aWords[w->nWords] = {};
                    w->aWords[w->nWords + 1] = {};
                    pFront->aWordRecord[w->nWords] = pFront->aWordRecord[w->nWords + 1] = 255;
                    w->nWords += 2;
                }
            }
            p++;
            continue;
        }

        // A word starts at p.
        if (*pnWordCount < kTtsMaxWords) pFront->aRecordPath[*pnWordCount] = EnglishPath_None;
        EnglishParse aParses[kEnglishMaxParses];
        const u32 n = EnglishFront_ParseWord(pHolder, pFront, p, aParses);
        const bool bStoredWhole = n > 0 && p[aParses[0].nTotal] == ' ';
        u32 nLetters = 0;
        while (nLetters < 255 && isLetter(p[nLetters])) nLetters++;
        const bool bLetterNames = namesLetters(pFront, p, nLetters, aParses, n);
        u32 nExceptionEnd = 0;  // where a whole-word exception reading ends
        EnglishParse aException[kEnglishMaxParses];
        if (bException && !bLetterNames) {
            const u32 nException = EnglishFront_ParseException(pHolder, pFront, p, aException);
            const EnglishParse& c = aException[0];
            // A word stored whole is read from its own entry, not from an
            // exception of its stem with an affix.
            const bool bOwnEntry = bStoredWhole && aParses[0].nPrefix == 0 && aParses[0].nSuffix == 0;
            if (nException > 0 && p[c.nTotal] == ' ' && !(bOwnEntry && (c.nPrefix != 0 || c.nSuffix != 0))) {
                emitExceptionWord(&s, p, c);
                nExceptionEnd = c.nTotal;
            }
        }
        const char* pEnd;
        bool bNoException = false;
        if (bLetterNames) {
            spellLetters(&s, p, nLetters);
            pEnd = p + nLetters;
        } else if (nExceptionEnd > nLetters) {
            // An exception written with an apostrophe or a hyphen (don't,
            // x-ray) is the whole word: the dictionary, which holds letters
            // only, has nothing to add after it.
            dropSeparator(&s);
            EnglishPronRecord pron;
            (void)EnglishDictionary_GetPron(&pFront->dict, nullptr, aException[0].nStemRef, &pron, p, 0);
            (void)s.AddWord(p, nExceptionEnd, pron.nPosSet, pron.nClass, aException[0].nStemRef);
            pEnd = p + nExceptionEnd;
        } else if (bStoredWhole) {
            emitDictWord(&s, p, aParses[0]);
            pEnd = p + aParses[0].nTotal;
        } else if (n > 0) {
            pEnd = p + splitWord(&s, pHolder, p, aParses, n, aLattice, &bNoException);
        } else {
            const u32 nChunk = nLetters > kEnglishChunkLetters ? kEnglishChunkLetters : nLetters;
            bNoException = nLetters > kEnglishChunkLetters;
            emitLtsWord(&s, p, nChunk);
            pEnd = p + nChunk;
        }
        // Finish the word: one more alternative in its record, one more record.
        if (*pnWordCount < kTtsMaxWords) {
            aWords[*pnWordCount].nAlternatives++;
            if (*pnWordStatus == TtsWordStatus_Good) dropRepeatedAlternatives(&aWords[*pnWordCount]);
            (*pnWordCount)++;
        } else {
            *pnWordStatus = 1;
        }
        bException = !bNoException;
        p = pEnd;
        if (*p == 0) {
            w->pTextCursor = p;
            break;
        }
        if (s.bFull || w->nWords > kEnglishSentenceWords || w->nPhones > kEnglishSentencePhones ||
            w->nSyllables > kEnglishSentenceSyllables) {
            w->pTextCursor = p;
            break;
        }
    }
    closeSentence(&s);
    return -1;
}
