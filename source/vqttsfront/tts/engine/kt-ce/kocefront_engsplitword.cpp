#include "vqttsfront/tts/engine/kt-ce/kocefront_engsplitword.h"

#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"


namespace {

constexpr u32 kMaxPhones = 128;  // phones of one reading

// Two-symbol combinations, single symbols and symbols of two phones; ids
// in the engine's order (s 81 ... uw 127).
struct Combination {
    u8 a, b, nPhone;
};
constexpr Combination kPairs[] = {
    {'i', 0xCF, 124}, {'u', 0xCF, 127}, {'a', 0xCF, 108}, {0xC3, 0xCF, 114}, {0xC1, 0xCF, 121},
    {'a', 'i', 111},  {'a', 'u', 110},  {'e', 'i', 117},  {0xC3, 'i', 113},  {0xC1, 'u', 120},
    {'i', 0xC1, 123}, {'u', 0xC1, 126}, {0xC4, 0xC1, 118}, {'t', 'r', 92},    {'d', 'r', 91},
};
struct Single {
    u8 c, nPhone;
};
constexpr Single kSingles[] = {
    {'p', 86},  {'b', 98},   {'t', 87},   {'d', 99},   {'k', 88},   {'g', 100},  {'f', 85},   {'v', 97},
    {'s', 81},  {'z', 95},   {'h', 89},   {'m', 101},  {'n', 102},  {'l', 103},  {'r', 90},   {'w', 106},
    {'j', 105}, {0xC0, 104}, {0xCC, 84},  {0xF0, 94},  {0xC5, 83},  {0xC7, 93},  {0xCB, 82},  {0xC9, 96},
    {'i', 122}, {'u', 125},  {'e', 116},  {0xC4, 116}, {0xE6, 115}, {0xC6, 109}, {0xC1, 119}, {0xC3, 112},
    {'a', 108}, {'o', 114},
};
struct Double {
    u8 c, a, b;
};
constexpr Double kDoubles[] = {{0xCA, 87, 81}, {0xC8, 99, 95}};  // ʦ t s, ʣ d z

// "o'clock": ax k l oo k.
constexpr u8 kOClock[] = {119, 88, 103, 112, 88};

// All-capital words below four letters that are read, not spelled.
constexpr const char* kReadCapitals[] = {"AR",  "ED",  "IT",  "US",  "ASP", "CAD", "DIM", "IDE", "LED",
                                         "MAC", "MIN", "POP", "RIA", "SAR", "SCI", "SHE", "SIM", "WAP"};

u8 fold(u8 c) { return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 32) : c; }

bool equalsFolded(const u8* p, u32 n, const char* sz)
{
    u32 i = 0;
    for (; i < n && sz[i] != 0; i++)
        if (fold(p[i]) != fold(static_cast<u8>(sz[i]))) return false;
    return i == n && sz[i] == 0;
}

bool endsWith(const u8* p, u32 n, const char* sz, u32 k)
{
    if (n <= k) return false;
    for (u32 i = 0; i < k; i++)
        if (fold(p[n - k + i]) != static_cast<u8>(sz[i])) return false;
    return true;
}

// Appends nPhones phones with their syllables' marks (aMarks, one per
// nucleus, may be null: all plain) to the segment state.
void emit(CeSegment* pSeg, const u8* aPhones, u32 nPhones, const u8* aMarks, u32 nMarks)
{
    const u32 nRoom = kCePhoneAreaBytes - 2 > pSeg->nPhoneEnd ? kCePhoneAreaBytes - 2 - pSeg->nPhoneEnd : 0;
    if (nPhones > nRoom) nPhones = nRoom;
    if (nPhones == 0) return;
    const u16 nPos = pSeg->nPhoneEnd;
    for (u32 i = 0; i < nPhones; i++) pSeg->pPhones[nPos + i] = aPhones[i];
    const u8 nFirst = pSeg->nSyllableCount;
    u32 nSyl = CeEnglish_Syllabify(pSeg, nFirst, nPos, static_cast<u16>(nPhones));
    if (nFirst + nSyl > kCeSyllableCapacity) nSyl = kCeSyllableCapacity - nFirst;
    pSeg->nPhoneEnd = static_cast<u16>(nPos + nPhones);
    for (u32 s = 0; s < nSyl; s++) {
        CeSyllableRecord& r = pSeg->pRecords[nFirst + s];
        r = {};
        r.nOne = 1;
        r.nProsody = kCeProsodyNoWord;
        r.nTone = aMarks != nullptr && s < nMarks ? aMarks[s] : kCeStressPlain;
    }
    // Each syllable's record points at its first phone.
    for (u32 i = nPhones; i-- > 0;) {
        const u32 s = pSeg->pPhoneSyllable[nPos + i];
        if (s < nFirst + nSyl) pSeg->pRecords[s].nPhonePos = static_cast<u16>(nPos + i);
    }
    // Groups of at most 127 syllables, one word each.
    for (u32 s = 0; s < nSyl; s += kCeMaxWordSyllables) {
        const u32 n = nSyl - s < kCeMaxWordSyllables ? nSyl - s : kCeMaxWordSyllables;
        for (u32 j = 0; j < n; j++) {
            pSeg->aWordLength[nFirst + s + j] = static_cast<i8>(j == 0 ? static_cast<i32>(n) : -static_cast<i32>(j));
            pSeg->aWordId[nFirst + s + j] = 0;
        }
    }
    pSeg->nSyllableCount = static_cast<u8>(nFirst + nSyl);
}


// Phones a reading may hold: the letter trees' two a letter and an ending.
constexpr u32 kMaxReading = 2 * kCeLtsMaxLetters + 8;

// Endings taken off a word before its stem is looked up, and the phones
// they give back behind the stem's.
enum Ending : u8 {
    kNoEnding,
    kPlural,   // s, es, ies: s after p t k f th, ih z after s z sh zh ch jh, else z
    kPluralV,  // ves: the stem's last f becomes v, then z
    kPast,     // ed: ih d after t d, t after the other voiceless consonants, else d
    kIng,      // ing: ih ng
    kIngs,     // ings: ih ng z
    kEr,       // er: ax
    kEst,      // est: ax s t
    kNot,      // n't: n t after a vowel, else ax n t
    kNotAfterN,  // the t of can't, whose stem keeps its n
    kHave,     // 've: v after a vowel, else ax v
    kWill,     // 'll: l after a vowel, else ax l
    kAre,      // 're: r after a vowel, else ax r
    kWould,    // 'd: d after a vowel, else ax d
    kAm,       // 'm: m
};

struct Contraction {
    const char* szTail;  // the letters after the apostrophe
    Ending tEnding;
};
constexpr Contraction kContractions[] = {
    {"s", kPlural}, {"ve", kHave}, {"ll", kWill}, {"re", kAre}, {"d", kWould}, {"m", kAm},
};

constexpr u8 kEnAx = 119, kEnIh = 122, kEnZ = 95, kEnV = 97, kEnF = 85;

bool isSibilant(u8 p) { return p == kEnS || p == kEnZ || p == 83 || p == 93 || p == 82 || p == 96; }  // s z sh zh ch jh
bool isVoiceless(u8 p) { return p == 86 || p == kEnT || p == kEnK || p == kEnF || p == 84 || p == kEnS || p == 83 || p == 82; }

// Appends the phones of an ending behind the n phones of a reading.
u32 addEnding(u8* aPhones, u32 n, Ending t)
{
    const u8 nLast = n != 0 ? aPhones[n - 1] : 0;
    const bool bAfterVowel = PhoneClass_Nucleus(nLast) != 0;
    // Up to three phones; 0 ends them.
    auto put = [&](u8 a, u8 b = 0, u8 c = 0) {
        const u8 aPut[3] = {a, b, c};
        for (u8 p : aPut)
            if (p != 0 && n < kMaxReading) aPhones[n++] = p;
    };
    switch (t) {
    case kNoEnding: break;
    case kPluralV:
        if (nLast == kEnF) aPhones[n - 1] = kEnV;
        put(kEnZ);
        break;
    case kPlural:
        if (isSibilant(nLast)) put(kEnIh, kEnZ);
        else put(isVoiceless(nLast) ? kEnS : kEnZ);
        break;
    case kPast:
        if (nLast == kEnT || nLast == kEnD) put(kEnIh, kEnD);
        else put(isVoiceless(nLast) ? kEnT : kEnD);
        break;
    case kIng: put(kEnIh, kEnNg); break;
    case kIngs: put(kEnIh, kEnNg, kEnZ); break;
    case kEr: put(kEnAx); break;
    case kEst: put(kEnAx, kEnS, kEnT); break;
    case kNot:
        if (!bAfterVowel) put(kEnAx);
        put(kEnN, kEnT);
        break;
    case kNotAfterN: put(kEnT); break;
    case kHave:
    case kWill:
    case kAre:
    case kWould:
        if (!bAfterVowel) put(kEnAx);
        put(t == kHave ? kEnV : t == kWill ? kEnL : t == kAre ? kEnR : kEnD);
        break;
    case kAm: put(kEnM); break;
    }
    return n;
}

// Copies a dictionary entry's phones and its syllables' marks.
u32 takeEntry(const CeEnglishEntry& e, u8* aPhones, u8* aMarks)
{
    for (u32 i = 0; i < kMaxReading; i++) aMarks[i] = kCeStressPlain;
    if (e.nPrimary < kMaxReading) aMarks[e.nPrimary] = kCeStressPrimary;
    if (e.nSecondary < kMaxReading)
        aMarks[e.nSecondary] = e.bSecondaryIsPrimary != 0 ? kCeStressPrimary : kCeStressSecondary;
    for (u32 i = 0; i < e.nPhones; i++) aPhones[i] = e.aPhones[i];
    return e.nPhones;
}

// The reading of a word or of its stem from the dictionary, with the
// phones of the inflection taken off. The stem of "ing", "ed", "er" and
// "est" is tried as it is, with an e added (baking, bake) and without a
// doubled last letter (running, run). False when none is there.
bool readStored(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict, const u8* pLetters, u32 nWord, u8* aPhones,
                u32* pnPhones, u8* aMarks)
{
    CeEnglishEntry e;
    if (CeEnglishDictionary_Find(pHolder, pDict, pLetters, nWord, &e)) {
        *pnPhones = takeEntry(e, aPhones, aMarks);
        return true;
    }
    static const struct {
        const char* szEnd;
        u32 nEnd;
        u8 nStemEnd;  // a letter put back on the stem, 0 for none
        Ending tEnding;
        bool bVariants;
    } kInflections[] = {
        {"ings", 4, 0, kIngs, true}, {"ves", 3, 'f', kPluralV, false}, {"ies", 3, 'y', kPlural, false},
        {"ing", 3, 0, kIng, true},   {"est", 3, 0, kEst, true},        {"es", 2, 0, kPlural, false},
        {"ed", 2, 0, kPast, true},   {"er", 2, 0, kEr, true},          {"s", 1, 0, kPlural, false},
    };
    for (const auto& f : kInflections) {
        if (!endsWith(pLetters, nWord, f.szEnd, f.nEnd) || nWord - f.nEnd < 2) continue;
        u8 aStem[kCeLtsMaxLetters + 1];
        const u32 n = nWord - f.nEnd;
        if (n + 1 > sizeof(aStem)) continue;
        for (u32 i = 0; i < n; i++) aStem[i] = pLetters[i];
        bool bFound = false;
        if (f.nStemEnd != 0) {
            aStem[n] = f.nStemEnd;
            bFound = CeEnglishDictionary_Find(pHolder, pDict, aStem, n + 1, &e);
        } else {
            bFound = CeEnglishDictionary_Find(pHolder, pDict, aStem, n, &e);
            if (!bFound && f.bVariants) {
                aStem[n] = 'e';
                bFound = CeEnglishDictionary_Find(pHolder, pDict, aStem, n + 1, &e);
            }
            if (!bFound && f.bVariants && n >= 3 && fold(aStem[n - 1]) == fold(aStem[n - 2]))
                bFound = CeEnglishDictionary_Find(pHolder, pDict, aStem, n - 1, &e);
        }
        if (bFound) {
            *pnPhones = addEnding(aPhones, takeEntry(e, aPhones, aMarks), f.tEnding);
            return true;
        }
    }
    return false;
}

// The reading of a word by the letter trees, stressed by the stress tree.
// False when the model gives no phone.
bool readByTrees(TtsHeapHolder* pHolder, const CeEnglishLts* pLts, const u8* pLetters, u32 nWord, u8* aPhones,
                 u32* pnPhones, u8* aMarks)
{
    const u32 n = CeEnglishLts_Read(pHolder, pLts, pLetters, nWord, aPhones);
    if (n == 0) return false;
    for (u32 i = 0; i < kMaxReading; i++) aMarks[i] = kCeStressPlain;
    u32 nSyllables = 0;
    for (u32 i = 0; i < n; i++) nSyllables += PhoneClass_Nucleus(aPhones[i]) != 0;
    CeEnglishLts_Stress(pHolder, pLts, aPhones, n, aMarks, nSyllables);
    *pnPhones = n;
    return true;
}

} // namespace

u8 CeEnglish_Syllabify(CeSegment* pSeg, u8 nFirst, u16 nPhonePos, u16 nPhones)
{
    const u8* p = pSeg->pPhones + nPhonePos;
    u32 nNuclei = 0;
    for (u32 i = 0; i < nPhones; i++) nNuclei += PhoneClass_Nucleus(p[i]) != 0;
    if (nNuclei == 0) {
        for (u32 i = 0; i < nPhones; i++) pSeg->pPhoneSyllable[nPhonePos + i] = nFirst;
        return nPhones > 0 ? 1 : 0;
    }
    // End of each syllable: after its nucleus, moved behind a sonorant that
    // stands between two nuclei, or behind m, n, l, ng before a consonant
    // other than y and w.
    u32 nSyl = 0, nSeen = 0;
    for (u32 i = 0; i < nPhones; i++) {
        pSeg->pPhoneSyllable[nPhonePos + i] = static_cast<u8>(nFirst + nSyl);
        if (PhoneClass_Nucleus(p[i]) == 0) continue;
        nSeen++;
        if (nSeen == nNuclei) {
            for (u32 j = i + 1; j < nPhones; j++) pSeg->pPhoneSyllable[nPhonePos + j] = static_cast<u8>(nFirst + nSyl);
            break;
        }
        u32 nEnd = i;
        const bool bSonorantBetween = i + 2 < nPhones && PhoneClass_Sonorant(p[i + 1]) != 0 &&
                                      PhoneClass_Nucleus(p[i + 1]) == 0 && PhoneClass_Nucleus(p[i + 2]) != 0;
        if (bSonorantBetween) nEnd = i + 1;
        if (nEnd + 2 < nPhones && p[nEnd + 1] >= kEnM && p[nEnd + 1] <= kEnNg && PhoneClass_Nucleus(p[nEnd + 2]) == 0 &&
            p[nEnd + 2] != kEnY && p[nEnd + 2] != kEnW)
            nEnd++;
        for (u32 j = i + 1; j <= nEnd; j++) pSeg->pPhoneSyllable[nPhonePos + j] = static_cast<u8>(nFirst + nSyl);
        i = nEnd;
        nSyl++;
    }
    return static_cast<u8>(nNuclei);
}

void CeEnglish_SymbolsToPhones(CeSegment* pSeg, const u8* pSymbols, u32 nLength)
{
    u8 aPhones[kMaxPhones];
    u8 aMarks[kMaxPhones];
    u32 n = 0, nSyl = 0;
    aMarks[0] = kCeStressPlain;
    for (u32 i = 0; i < nLength && n + 2 <= kMaxPhones; i++) {
        const u8 c = pSymbols[i];
        if (c == kCeSymbolPrimary || c == kCeSymbolSecondary) {
            aMarks[nSyl] = c == kCeSymbolPrimary ? kCeStressPrimary : kCeStressSecondary;
            continue;
        }
        u8 a = 0, b = 0;
        for (const Combination& k : kPairs) {
            if (i + 1 < nLength && k.a == fold(c) && k.b == fold(pSymbols[i + 1])) {
                a = k.nPhone;
                i++;
                break;
            }
        }
        for (u32 j = 0; a == 0 && j < (sizeof(kSingles) / sizeof(kSingles[0])); j++)
            if (kSingles[j].c == fold(c)) a = kSingles[j].nPhone;
        for (u32 j = 0; a == 0 && j < (sizeof(kDoubles) / sizeof(kDoubles[0])); j++) {
            if (kDoubles[j].c == c) {
                a = kDoubles[j].a;
                b = kDoubles[j].b;
            }
        }
        if (a == 0) continue;  // not a phonetic symbol
        const u8 aTwo[2] = {a, b};
        for (u8 ph : aTwo) {
            if (ph == 0) continue;
            aPhones[n++] = ph;
            if (PhoneClass_Nucleus(ph) != 0 && nSyl + 1 < kMaxPhones) aMarks[++nSyl] = kCeStressPlain;
        }
    }
    emit(pSeg, aPhones, n, aMarks, nSyl + 1);
}

void CeEnglish_ReadWord(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict, const CeEnglishLts* pLts, CeSegment* pSeg,
                        const u8* pLetters, u32 nLength)
{
    if (pLetters == nullptr || nLength == 0) return;
    if (equalsFolded(pLetters, nLength, "o'clock")) {
        const u8 aMarks[] = {kCeStressPlain, kCeStressPrimary};
        emit(pSeg, kOClock, (sizeof(kOClock) / sizeof(kOClock[0])), aMarks, 2);
        return;
    }
    // An apostrophe divides the word: the part before it is read, and a
    // contraction after it adds its phones (n't takes the n before the
    // apostrophe with it).
    u32 nWord = nLength;
    for (u32 i = 0; i < nLength && nWord == nLength; i++)
        if (pLetters[i] == '\'') nWord = i;
    const u32 nBeforeApostrophe = nWord;
    Ending tContraction = kNoEnding;
    if (nWord < nLength) {
        const u8* pTail = pLetters + nWord + 1;
        const u32 nTail = nLength - nWord - 1;
        if (nWord >= 2 && fold(pLetters[nWord - 1]) == 'n' && equalsFolded(pTail, nTail, "t")) {
            nWord--;
            tContraction = kNot;
        } else {
            for (const Contraction& c : kContractions)
                if (equalsFolded(pTail, nTail, c.szTail)) tContraction = c.tEnding;
        }
    }
    bool bVowel = false, bLower = false;
    for (u32 i = 0; i < nWord; i++) {
        const u8 c = fold(pLetters[i]);
        bVowel = bVowel || c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
        bLower = bLower || (pLetters[i] >= 'a' && pLetters[i] <= 'z');
    }
    bool bSpell = !bVowel;
    if (!bLower && nWord < 4) {
        bSpell = true;
        for (const char* w : kReadCapitals)
            if (equalsFolded(pLetters, nWord, w)) bSpell = false;
    }
    u8 aPhones[kMaxReading];
    u8 aMarks[kMaxReading];
    if (!bSpell) {
        // can't keeps the n in its stem: "can" and a t.
        static const u8 kCan[] = {'c', 'a', 'n'};
        const u8* pStem = pLetters;
        u32 nStem = nWord;
        if (tContraction == kNot && equalsFolded(pLetters, nWord, "ca")) {
            pStem = kCan;
            nStem = 3;
            tContraction = kNotAfterN;
        }
        u32 n = 0;
        if (readStored(pHolder, pDict, pStem, nStem, aPhones, &n, aMarks) ||
            readByTrees(pHolder, pLts, pStem, nStem, aPhones, &n, aMarks)) {
            n = addEnding(aPhones, n, tContraction);
            emit(pSeg, aPhones, n, aMarks, kMaxReading);
            return;
        }
    }
    // Spelled: one letter at a time, at most what one reading holds.
    const u32 nLetters = nBeforeApostrophe < kMaxPhones / 6 ? nBeforeApostrophe : kMaxPhones / 6;
    const u32 n = CeEnglishDictionary_Spell(pLetters, nLetters, aPhones);
    emit(pSeg, aPhones, n, nullptr, 0);
}
