/*
 * Hands out scratch memory from a sentence's work record and answers questions about where its
 * syllables, phones, words and units stand. The arena has a permanent mark and a bytes-in-use
 * count: temporary blocks raise the count, and a reset drops it back to the mark. The level
 * queries walk outward from a syllable until they meet a boundary of the asked level. Syllable and
 * unit counts are capped at their table sizes, and the queries leave the record unchanged.
 */
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"

static constexpr u32 kEdgeBoundary = 5;

static u32 roundUp4(u32 n) { return (n + 3) & ~3u; }

void* EnglishWorkRecord_AllocTemp(EnglishWorkRecord* w, u32 n)
{
    const u32 nSize = roundUp4(n);
    // The first test keeps the subtraction from wrapping. With 2,300 bytes in use, 4 more fit
    // exactly, while 5 round up to 8 and give null.
    if (w->nScratchUsed > kEnglishScratchBytes || nSize > kEnglishScratchBytes - w->nScratchUsed) return nullptr;
    void* p = w->aScratch + w->nScratchUsed;
    w->nScratchUsed += nSize;
    return p;
}

void EnglishWorkRecord_ResetTemp(EnglishWorkRecord* w) { w->nScratchUsed = w->nScratchMark; }

void* EnglishWorkRecord_Alloc(EnglishWorkRecord* w, u32 n)
{
    const u32 nSize = roundUp4(n);
    if (w->nScratchMark > kEnglishScratchBytes || nSize > kEnglishScratchBytes - w->nScratchMark) return nullptr;
    // Permanent blocks start at the mark, where temporary blocks start too, not at the bytes in
    // use. Make them while no temporary block is live, or the two share bytes.
    void* p = w->aScratch + w->nScratchMark;
    w->nScratchMark += nSize;
    // Keeps the bytes in use at or above the mark, so the next temporary block begins after this
    // one.
    if (w->nScratchUsed < w->nScratchMark) w->nScratchUsed = w->nScratchMark;
    return p;
}

// --- Queries ---

static u32 count(const EnglishWorkRecord* w) { return w->nSyllables < kEnglishMaxSyllables ? w->nSyllables : kEnglishMaxSyllables; }
// A boundary lies after its syllable, so a unit's start is found by testing the syllable before
// it. With boundaries 0, 1, 0, 3, 0 and level 3, syllable 2 is in the unit 0 to 3, and syllable 4
// is a unit of its own.
static u32 boundary(const EnglishWorkRecord* w, u32 s) { return w->aSyllables[s].nBoundary; }

// The first and last syllable of the unit at level L around syllable i.
static u32 unitStart(const EnglishWorkRecord* w, u32 i, u32 L)
{
    while (i > 0 && boundary(w, i - 1) < L) i--;
    return i;
}
static u32 unitEnd(const EnglishWorkRecord* w, u32 i, u32 L)
{
    while (i + 1 < count(w) && boundary(w, i) < L) i++;
    return i;
}

static bool inRange(const EnglishWorkRecord* w, u32 i) { return i < count(w); }

u32 EnglishWorkRecord_SyllablesAfter(const EnglishWorkRecord* w, u32 i, u32 L)
{
    return inRange(w, i) ? unitEnd(w, i, L) - i : 0;
}

u32 EnglishWorkRecord_SyllablesBefore(const EnglishWorkRecord* w, u32 i, u32 L)
{
    return inRange(w, i) ? i - unitStart(w, i, L) : 0;
}

static u32 marked(const EnglishWorkRecord* w, u32 a, u32 b)
{
    u32 n = 0;
    for (u32 k = a; k <= b; k++) n += w->aSyllables[k].nSyllableMark == 1;
    return n;
}

u32 EnglishWorkRecord_CountMarked(const EnglishWorkRecord* w, u32 i, u32 L)
{
    return inRange(w, i) ? marked(w, unitStart(w, i, L), unitEnd(w, i, L)) : 0;
}

u32 EnglishWorkRecord_CountMarkedBefore(const EnglishWorkRecord* w, u32 i)
{
    return inRange(w, i) ? marked(w, unitStart(w, i, 3), i) : 0;
}

u32 EnglishWorkRecord_UnitLength(const EnglishWorkRecord* w, u32 i, u32 L)
{
    return inRange(w, i) ? unitEnd(w, i, L) - unitStart(w, i, L) + 1 : 0;
}

u32 EnglishWorkRecord_WordOfSyllable(const EnglishWorkRecord* w, u32 s)
{
    const u32 nWords = w->nWords < kEnglishMaxWords ? w->nWords : kEnglishMaxWords;
    for (u32 k = 0; k < nWords; k++) {
        const EnglishWordEntry& e = w->aWords[k];
        if (s >= e.nFirstSyllable && s < static_cast<u32>(e.nFirstSyllable) + e.nSyllables) return k;
    }
    return nWords;
}

u32 EnglishWorkRecord_UnitWords(const EnglishWorkRecord* w, u32 i, u32 L)
{
    if (!inRange(w, i)) return 0;
    const u32 a = EnglishWorkRecord_WordOfSyllable(w, unitStart(w, i, L));
    const u32 b = EnglishWorkRecord_WordOfSyllable(w, unitEnd(w, i, L));
    // A start syllable that no word holds gets the word count as its index, which can lie above b;
    // the test keeps the subtraction from wrapping. Words 2 to 4 give 3.
    return b >= a ? b - a + 1 : 0;
}

i32 EnglishWorkRecord_SyllableOfPhone(const EnglishWorkRecord* w, u32 p)
{
    for (u32 k = 0; k < count(w); k++) {
        const u32 nEnd = k + 1 < count(w) ? w->aSyllables[k + 1].nFirstPhone : w->nPhones;
        if (p >= w->aSyllables[k].nFirstPhone && p < nEnd) return static_cast<i32>(k);
    }
    return -1;
}

u32 EnglishWorkRecord_FirstVowel(const EnglishWorkRecord* w, u32 s)
{
    if (!inRange(w, s)) return 0;
    const u32 nPhones = w->nPhones < kEnglishMaxPhones ? w->nPhones : kEnglishMaxPhones;
    // Ids 27 to 47 are taken as vowels. The scan is bounded by the phone string, not by the
    // syllable, so a syllable without a vowel yields that of a later one. The result is the phone
    // id, not its index.
    for (u32 p = w->aSyllables[s].nFirstPhone; p < nPhones; p++)
        if (w->aPhones[p] >= 27 && w->aPhones[p] <= 47) return w->aPhones[p];
    return 0;
}

u32 EnglishWorkRecord_BoundaryBefore(const EnglishWorkRecord* w, u32 s)
{
    // The last syllable takes the edge value like the first, and the same test catches indexes
    // past the table. With 10 syllables, 1 to 8 read the table.
    return s == 0 || s + 1 >= count(w) ? kEdgeBoundary : boundary(w, s - 1);
}

u32 EnglishWorkRecord_BoundaryAt(const EnglishWorkRecord* w, u32 s)
{
    return s == 0 || s + 1 >= count(w) ? kEdgeBoundary : boundary(w, s);
}

static u32 unitCount(const EnglishWorkRecord* w) { return w->nUnits < kEnglishMaxUnits ? w->nUnits : kEnglishMaxUnits; }

// First syllable of unit k, or the syllable count past the last unit.
static u32 unitFirst(const EnglishWorkRecord* w, u32 k)
{
    if (k >= unitCount(w)) return count(w);
    return w->aUnitStarts[k] < count(w) ? w->aUnitStarts[k] : count(w);
}

u32 EnglishWorkRecord_UnitStartBoundary(const EnglishWorkRecord* w, u32 k)
{
    if (k >= unitCount(w)) return kEdgeBoundary;
    const u32 s = unitFirst(w, k);
    return s == 0 || s > count(w) ? kEdgeBoundary : boundary(w, s - 1);
}

u32 EnglishWorkRecord_UnitEndBoundary(const EnglishWorkRecord* w, u32 k)
{
    if (k >= unitCount(w)) return kEdgeBoundary;
    const u32 s = unitFirst(w, k + 1);
    // If the next unit starts at syllable 7, this reads the boundary after syllable 5; the first
    // test keeps s - 2 from wrapping.
    return s < 2 || s - 2 >= count(w) ? kEdgeBoundary : boundary(w, s - 2);
}

i32 EnglishWorkRecord_UnitEndsPhrase(const EnglishWorkRecord* w, u32 k)
{
    if (k >= unitCount(w)) return -1;
    const u32 s = unitFirst(w, k + 1);
    if (s == 0) return -1;
    return boundary(w, s - 1) >= 4 ? 1 : 0;
}

i32 EnglishWorkRecord_WordEndsPhrase(const EnglishWorkRecord* w, u32 nWord)
{
    if (nWord + 1 >= w->nWords || nWord >= kEnglishMaxWords) return -1;
    const EnglishWordEntry& e = w->aWords[nWord];
    if (e.nSyllables == 0) return -1;
    const u32 s = e.nFirstSyllable + e.nSyllables - 1u;
    if (!inRange(w, s)) return -1;
    return boundary(w, s) >= 3 ? 1 : 0;
}

u32 EnglishWorkRecord_UnitSyllables(const EnglishWorkRecord* w, u32 k)
{
    if (k >= unitCount(w)) return 0;
    const u32 a = unitFirst(w, k), b = unitFirst(w, k + 1);
    if (b <= a) return 0;
    u32 n = b - a;
    const u32 nEndPhone = b < count(w) ? w->aSyllables[b].nFirstPhone : w->nPhones;
    // A unit whose last phone is the comma mark counts one syllable less: syllables 4 to 7 then
    // give 3, not 4.
    if (nEndPhone >= 1 && nEndPhone - 1 < kEnglishMaxPhones && w->aPhones[nEndPhone - 1] == kEnglishMarkComma && n > 0) n--;
    return n;
}

static u32 phraseBoundaries(const EnglishWorkRecord* w, u32 a, u32 b)
{
    u32 n = 0;
    for (u32 k = a; k <= b; k++) n += boundary(w, k) >= 3;
    return n;
}

u32 EnglishWorkRecord_PhraseCount(const EnglishWorkRecord* w, u32 i)
{
    return inRange(w, i) ? phraseBoundaries(w, unitStart(w, i, 4), unitEnd(w, i, 4)) : 0;
}

u32 EnglishWorkRecord_PhraseIndex(const EnglishWorkRecord* w, u32 i)
{
    if (!inRange(w, i)) return 1;
    const u32 a = unitStart(w, i, 4);
    // Counts from 1 and leaves out the boundary after i, which closes the phrase i is in. With
    // boundaries 0, 3, 0, 3, 0, 4 the phrase count is 3 and syllable 2 has index 2.
    const u32 n = i > a ? phraseBoundaries(w, a, i - 1) + 1 : 1;
    return n;
}

static u32 stressed(const EnglishWorkRecord* w, u32 a, u32 b)
{
    u32 n = 0;
    for (u32 k = a; k <= b; k++) n += w->aSyllables[k].nStress == kEnglishStressSecond || w->aSyllables[k].nStress == kEnglishStressStress;
    return n;
}

u32 EnglishWorkRecord_StressedAfter(const EnglishWorkRecord* w, u32 i)
{
    return inRange(w, i) ? stressed(w, i, unitEnd(w, i, 3)) : 0;
}

u32 EnglishWorkRecord_StressedBefore(const EnglishWorkRecord* w, u32 i)
{
    return inRange(w, i) ? stressed(w, unitStart(w, i, 3), i) : 0;
}

u32 EnglishWorkRecord_UnitEndPhone(const EnglishWorkRecord* w, u32 p, u8* pnMark)
{
    *pnMark = 0;
    // The clamp below needs five phones, the length at which 2 and the count less 3 meet.
    if (w->nPhones < 5) return p;
    u32 q = p < 2 ? 2 : p;
    if (q > w->nPhones - 3) q = w->nPhones - 3;
    const u32 n = count(w);
    // The first three and last three syllables are passed over: with 10 syllables, 3 to 6 are
    // tried. A miss returns p as given, not the clamped q.
    for (u32 k = 3; k + 3 < n; k++) {
        if (q >= w->aSyllables[k].nFirstPhone && q < w->aSyllables[k + 1].nFirstPhone) {
            const u32 e = unitEnd(w, k, 3);
            *pnMark = w->aSyllables[e].nUnitMark;
            return e + 1 < n ? w->aSyllables[e + 1].nFirstPhone : w->nPhones;
        }
    }
    return p;
}

const char* EnglishWorkRecord_StressName(u32 nStress)
{
    switch (nStress) {
    case kEnglishStressLight: return "Light";
    case kEnglishStressOneSyl: return "OneSyl";
    case kEnglishStressSecond: return "Second";
    case kEnglishStressStress: return "Stress";
    default: return "XX";
    }
}
