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

void CeEnglish_ReadWord(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict, CeSegment* pSeg, const u8* pLetters,
                        u32 nLength)
{
    if (pLetters == nullptr || nLength == 0) return;
    if (equalsFolded(pLetters, nLength, "o'clock")) {
        const u8 aMarks[] = {kCeStressPlain, kCeStressPrimary};
        emit(pSeg, kOClock, (sizeof(kOClock) / sizeof(kOClock[0])), aMarks, 2);
        return;
    }
    // An apostrophe divides the word: the part before it is read, n't
    // (after n, before t) and the other contractions follow below.
    u32 nWord = nLength;
    for (u32 i = 0; i < nLength; i++)
        if (pLetters[i] == '\'') nWord = i;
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
    u8 aPhones[kMaxPhones];
    if (!bSpell) {
        CeEnglishEntry e;
        bool bFound = CeEnglishDictionary_Find(pHolder, pDict, pLetters, nWord, &e);
        // Inflections: the stem is looked up without them (ves as f, ies
        // as y, the others taken off), longest first.
        static const struct {
            const char* szEnd;
            u32 nEnd;
            const char* szStemEnd;
        } kInflections[] = {{"ings", 4, ""}, {"ves", 3, "f"}, {"ies", 3, "y"}, {"ing", 3, ""}, {"est", 3, ""},
                            {"es", 2, ""},   {"ed", 2, ""},   {"er", 2, ""},   {"s", 1, ""}};
        for (u32 k = 0; !bFound && k < (sizeof(kInflections) / sizeof(kInflections[0])); k++) {
            const auto& f = kInflections[k];
            if (!endsWith(pLetters, nWord, f.szEnd, f.nEnd) || nWord - f.nEnd < 2) continue;
            u8 aStem[64];
            u32 n = nWord - f.nEnd;
            if (n + 1 > sizeof(aStem)) continue;
            for (u32 i = 0; i < n; i++) aStem[i] = pLetters[i];
            if (f.szStemEnd[0] != 0) aStem[n++] = static_cast<u8>(f.szStemEnd[0]);
            bFound = CeEnglishDictionary_Find(pHolder, pDict, aStem, n, &e);
        }
        if (bFound) {
            u8 aMarks[kCeEnglishMaxPhones + 1];
            for (u8& m : aMarks) m = kCeStressPlain;
            if (e.nPrimary <= kCeEnglishMaxPhones) aMarks[e.nPrimary] = kCeStressPrimary;
            if (e.nSecondary <= kCeEnglishMaxPhones)
                aMarks[e.nSecondary] = e.bSecondaryIsPrimary != 0 ? kCeStressPrimary : kCeStressSecondary;
            emit(pSeg, e.aPhones, e.nPhones, aMarks, kCeEnglishMaxPhones + 1);
            return;
        }
    }
    // Spelled: one letter at a time, at most what one reading holds.
    const u32 nLetters = nWord < kMaxPhones / 6 ? nWord : kMaxPhones / 6;
    const u32 n = CeEnglishDictionary_Spell(pLetters, nLetters, aPhones);
    emit(pSeg, aPhones, n, nullptr, 0);
}
