/*
 * Recognises the prefixes and suffixes of English words and turns them into phones, with two
 * tables as the shared, read-only data. A search returns a table row, 0 for none, and that row
 * number is what the fit tests and the phone writers take. Fit tests answer -1 for yes and 0 for
 * no. Parts of speech travel with the stem: a row may demand a tag of it and replaces its set when
 * its phones are fetched. Fetching suffix phones can also alter or drop the stem's last phone, so
 * the stem must be read after that call. Two small classifiers for characters and punctuation
 * stand beside this.
 */
#include "vqttsfront/tts/engine/kt-pe/wordfix.h"

#include "vqttsfront/tts/engine/kt-pe/dictionary.h"
#include "vqttsfront/tts/engine/kt-pe/posset.h"

#include <array>
#include <cstring>

// No condition and no result: the affix fits any stem and leaves the stem's set as it was.
static constexpr EnglishAffixPos kNoPos = {0, 0, {}};
static constexpr u8 kNN = kPosTagNN, kJJ = kPosTagJJ, kNNP = kPosTagNNP, kNNS = kPosTagNNS, kPRP = kPosTagPRP,
                    kVB = kPosTagVB;

// Phones are English phone ids (s 1 .. uw 47).
constexpr EnglishPrefix EnglishPrefixTable[kEnglishPrefixRows + 1] = {
    {"", {0}, kNoPos},
    {"anti", {35, 22, 7, 42, 0}, kNoPos},  // 1
    {"arch", {28, 2, 0}, kNoPos},  // 2
    {"auto", {34, 7, 39, 0}, kNoPos},  // 3
    {"bi", {18, 31, 0}, kNoPos},  // 4
    {"counter", {8, 30, 22, 7, 39, 0}, kNoPos},  // 5
    {"co", {8, 40, 0}, kNoPos},  // 6
    {"de", {19, 42, 0}, kNoPos},  // 7
    {"dis", {19, 42, 1, 0}, kNoPos},  // 8
    {"en", {39, 22, 0}, {1, 2, {kNN, 5, kJJ, 5}}},  // 9
    {"ex", {36, 8, 1, 0}, kNoPos},  // 10
    {"fore", {5, 34, 255}, kNoPos},  // 11
    {"hyper", {9, 31, 6, 41, 0}, kNoPos},  // 12
    {"im", {42, 21, 0}, kNoPos},  // 13
    {"in", {42, 22, 0}, kNoPos},  // 14
    {"inter", {42, 22, 7, 41, 255}, kNoPos},  // 15
    {"KoMini", {21, 42, 22, 42, 0}, kNoPos},  // 16
    {"mal", {21, 35, 23, 0}, kNoPos},  // 17
    {"micro", {21, 31, 8, 10, 40, 0}, kNoPos},  // 18
    {"mis", {21, 42, 1, 0}, kNoPos},  // 19
    {"mono", {21, 32, 22, 39, 0}, kNoPos},  // 20
    {"multi", {21, 29, 23, 7, 42, 0}, kNoPos},  // 21
    {"neo", {22, 44, 40, 0}, kNoPos},  // 22
    {"non", {22, 32, 22, 0}, kNoPos},  // 23
    {"out", {30, 7, 0}, {1, 0, {5}}},  // 24
    {"over", {40, 17, 39, 0}, kNoPos},  // 25
    {"poly", {6, 32, 23, 42, 0}, kNoPos},  // 26
    {"post", {6, 40, 1, 7, 0}, kNoPos},  // 27
    {"pre", {6, 10, 42, 0}, kNoPos},  // 28
    {"pro", {6, 10, 40, 0}, kNoPos},  // 29
    {"re", {10, 44, 0}, kNoPos},  // 30
    {"self", {1, 36, 23, 5, 0}, kNoPos},  // 31
    {"semi", {1, 36, 21, 42, 0}, kNoPos},  // 32
    {"sub", {1, 29, 18, 0}, kNoPos},  // 33
    {"super", {1, 25, 47, 6, 39, 0}, kNoPos},  // 34
    {"tele", {7, 36, 23, 36, 0}, kNoPos},  // 35
    {"trans", {7, 10, 35, 22, 1, 254}, kNoPos},  // 36
    {"tri", {7, 10, 31, 0}, kNoPos},  // 37
    {"ultra", {29, 23, 7, 10, 39, 0}, kNoPos},  // 38
    {"un", {29, 22, 0}, kNoPos},  // 39
    {"under", {29, 22, 19, 39, 0}, kNoPos},  // 40
    {"uni", {25, 47, 22, 42, 0}, kNoPos},  // 41
    {"vice", {17, 31, 1, 0}, kNoPos},  // 42
};

// Each row holds the pattern, the phones up to a 0 (a kRule code may come first), the mask of stem
// variants, the part-of-speech pairs and the stem endings allowed, nullptr for any. A pair is a
// tag the stem must have, then the set the word gets; tag 0 suits any stem. Rows below
// kEnglishSuffixSorted are tried in order and may start with a marker; the rest must stay sorted
// and unmarked, since they are searched by halving, and rows of one pattern must stay adjacent.
const EnglishSuffix EnglishSuffixTable[kEnglishSuffixRows + 1] = {
    {"", {0}, 0, kNoPos, nullptr},
    {"#ed", {kRulePast, 0}, 1, {1, 3, {kNNP, 2, kNN, 2, kVB, 6}}, nullptr},  // 1
    {"#est", {42, 1, 7, 0}, 1, {1, 1, {kJJ, 20}}, nullptr},  // 2
    {"+ing", {42, 24, 0}, 3, {1, 2, {kVB, 11, 0, 1}}, nullptr},  // 3
    {"'d", {19, 0}, 1, {1, 0, {5}}, nullptr},  // 4
    {"'ll", {23, 0}, 1, {1, 0, {5}}, nullptr},  // 5
    {"'re", {28, 0}, 1, {1, 0, {5}}, nullptr},  // 6
    {"'s", {kRulePossessive, 0}, 1, {1, 2, {kPRP, 66, 0, 2}}, nullptr},  // 7
    {"'ve", {17, 0}, 1, {1, 0, {5}}, nullptr},  // 8
    {"able", {39, 18, 39, 23, 0}, 1, {1, 0, {2}}, nullptr},  // 9
    {"age", {42, 16, 0}, 1, {1, 0, {1}}, nullptr},  // 10
    {"al", {39, 23, 0}, 1, {1, 0, {2}}, nullptr},  // 11
    {"an", {39, 22, 0}, 1, {1, 0, {2}}, nullptr},  // 12
    {"ance", {39, 22, 1, 0}, 1, {1, 0, {1}}, nullptr},  // 13
    {"ant", {39, 22, 7, 0}, 1, {1, 0, {2}}, nullptr},  // 14
    {"ary", {39, 10, 42, 0}, 1, {1, 0, {2}}, nullptr},  // 15
    {"ate", {42, 7, 0}, 1, {1, 0, {1}}, nullptr},  // 16
    {"dom", {19, 39, 21, 0}, 1, {1, 0, {1}}, nullptr},  // 17
    {"ee", {44, 0}, 1, {1, 0, {3}}, nullptr},  // 18
    {"eer", {43, 0}, 1, {1, 0, {1}}, nullptr},  // 19
    {"en", {39, 22, 0}, 1, {1, 0, {2}}, nullptr},  // 20
    {"ence", {39, 22, 1, 0}, 1, {1, 0, {1}}, nullptr},  // 21
    {"ent", {39, 22, 7, 0}, 1, {1, 0, {1}}, nullptr},  // 22
    {"er", {43, 0}, 1, {1, 0, {1}}, ";e;"},  // 23
    {"er", {39, 0}, 1, {1, 2, {kJJ, 15, 0, 1}}, nullptr},  // 24
    {"es", {42, 15, 0}, 1, {1, 4, {kNN, 4, kNNP, 10, kVB, 9, 0, 1}}, ";s;x;ch;sh;"},  // 25
    {"ese", {44, 15, 0}, 1, {1, 0, {4}}, nullptr},  // 26
    {"ess", {42, 1, 0}, 1, {1, 0, {1}}, nullptr},  // 27
    {"ette", {36, 7, 0}, 1, {1, 0, {1}}, nullptr},  // 28
    {"ful", {5, 45, 23, 0}, 1, {1, 0, {2}}, nullptr},  // 29
    {"hood", {9, 45, 19, 0}, 1, {1, 0, {1}}, nullptr},  // 30
    {"iage", {16, 0}, 4, {1, 0, {1}}, nullptr},  // 31
    {"ial", {39, 23, 0}, 4, {1, 0, {2}}, nullptr},  // 32
    {"ian", {kRuleChangeLast, 39, 22, 0}, 1, {1, 0, {3}}, nullptr},  // 33
    {"iance", {kRuleDropLast, 43, 39, 22, 1, 0}, 4, {1, 0, {1}}, ";r;"},  // 34
    {"iance", {22, 1, 0}, 4, {1, 0, {1}}, nullptr},  // 35
    {"ible", {42, 18, 39, 23, 0}, 1, {1, 0, {2}}, nullptr},  // 36
    {"ic", {42, 8, 0}, 1, {1, 0, {2}}, nullptr},  // 37
    {"ies", {15, 0}, 4, {1, 4, {kNN, 4, kNNP, 10, kVB, 9, 0, 1}}, nullptr},  // 38
    {"ify", {42, 5, 31, 0}, 1, {1, 0, {5}}, nullptr},  // 39
    {"iness", {22, 42, 1, 0}, 1, {1, 0, {1}}, nullptr},  // 40
    {"ion", {kRuleChangeLast, 39, 22, 0}, 1, {1, 0, {1}}, ";t;s;"},  // 41
    {"ish", {42, 3, 0}, 1, {1, 0, {2}}, nullptr},  // 42
    {"ism", {42, 15, 39, 21, 0}, 1, {1, 0, {1}}, nullptr},  // 43
    {"ist", {42, 1, 7, 0}, 1, {1, 0, {3}}, nullptr},  // 44
    {"ity", {10, 42, 7, 42, 0}, 2, {1, 0, {1}}, ";r;"},  // 45
    {"ity", {7, 42, 0}, 2, {1, 0, {1}}, nullptr},  // 46
    {"ity", {42, 7, 42, 0}, 1, {1, 0, {1}}, nullptr},  // 47
    {"ive", {42, 17, 0}, 1, {1, 0, {2}}, nullptr},  // 48
    {"ize", {31, 15, 0}, 1, {1, 0, {5}}, nullptr},  // 49
    {"less", {23, 42, 1, 0}, 1, {1, 0, {2}}, nullptr},  // 50
    {"let", {23, 42, 7, 0}, 1, {1, 0, {1}}, nullptr},  // 51
    {"like", {23, 31, 8, 0}, 1, {1, 0, {2}}, nullptr},  // 52
    {"ly", {23, 42, 0}, 1, {1, 2, {kNN, 2, 0, 7}}, nullptr},  // 53
    {"ment", {21, 39, 22, 7, 0}, 3, {1, 0, {1}}, nullptr},  // 54
    {"n't", {22, 7, 0}, 1, {1, 0, {5}}, nullptr},  // 55
    {"ness", {22, 42, 1, 0}, 1, {1, 0, {1}}, nullptr},  // 56
    {"or", {39, 0}, 1, {1, 0, {1}}, nullptr},  // 57
    {"ous", {39, 1, 0}, 1, {1, 0, {2}}, nullptr},  // 58
    {"ry", {10, 42, 0}, 1, {1, 0, {1}}, nullptr},  // 59
    {"s", {kRulePlural, 0}, 1, {1, 4, {kNN, 4, kNNP, 10, kVB, 9, 0, 1}}, nullptr},  // 60
    {"ship", {3, 42, 6, 0}, 1, {1, 0, {1}}, nullptr},  // 61
    {"some", {1, 39, 21, 0}, 1, {1, 0, {2}}, nullptr},  // 62
    {"th", {4, 0}, 1, {1, 0, {1}}, nullptr},  // 63
    {"tion", {3, 39, 22, 0}, 1, {1, 0, {1}}, nullptr},  // 64
    {"tte", {36, 7, 0}, 1, {1, 0, {1}}, ";e;"},  // 65
    {"ty", {7, 42, 0}, 1, {1, 0, {1}}, nullptr},  // 66
    {"ure", {kRuleChangeLast, 39, 0}, 3, {1, 0, {1}}, ";t;z;s;"},  // 67
    {"ure", {25, 46, 0}, 1, {1, 0, {1}}, nullptr},  // 68
    {"ves", {kRuleDropLast, 17, 15, 0}, 24, {1, 4, {kNN, 4, kNNP, 10, kVB, 9, 0, 1}}, nullptr},  // 69
    {"ward", {26, 39, 19, 0}, 1, {1, 2, {kNN, 7, kJJ, 7}}, nullptr},  // 70
    {"wise", {26, 31, 15, 0}, 1, {1, 3, {kNN, 7, kJJ, 7, kNNS, 7}}, nullptr},  // 71
    {"y", {42, 0}, 1, {1, 0, {1}}, nullptr},  // 72
};

static constexpr const char* kPunctuation[] = {",", ".", "?", ";", "!", "..."};

// Folds only A to Z, so hyphens, apostrophes and the final 0 compare as themselves.
static constexpr char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }
static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Ids 27 to 47 count as vowels; 0, used below for a missing phone, does not.
static bool isVowel(u8 nPhone) { return nPhone >= 27 && nPhone <= 47; }

// Returns the index of the first entry that starts the text, or -1, in which case *pnLength is
// left unwritten. The text's final 0 equals no pattern character, so the comparison stops there.
i32 EnglishPunctuation_Match(const char* szText, u32* pnLength)
{
    for (u32 i = 0; i < std::size(kPunctuation); i++) {
        const u32 n = static_cast<u32>(std::strlen(kPunctuation[i]));
        u32 k = 0;
        while (k < n && szText[k] == kPunctuation[i][k]) k++;
        if (k == n) {
            *pnLength = n;
            return static_cast<i32>(i);
        }
    }
    return -1;
}

// *pnLength is written only for kCharPunct; with any other class the caller must not read it.
u32 EnglishCharClass(const char* szText, u32* pnLength)
{
    const char c = *szText;
    if (c == 0) return kCharNul;
    if (isLetter(c)) return kCharLetter;
    if (c == ' ') return kCharSpace;
    if (c == '\n' || c == '\r') return kCharLineEnd;
    if (EnglishPunctuation_Match(szText, pnLength) >= 0) return kCharPunct;
    return kCharOther;
}

// For each letter a-z, the first row whose text starts with that letter or
// a later one (case folded), then the end: the rows go in order of their
// first letters, so the rows of one letter are those from its entry to the
// next one's.
static constexpr std::array<u8, 27> kPrefixLetterRows = [] {
    // Rows 1 to 3 start with a and row 4 with b, so a[0] is 1 and a[1] is 4. A letter without rows
    // gets an empty range: j and k both get 16, the row of KoMini, whose capital is folded here. A
    // row out of first-letter order would fall outside its letter's range and be missed.
    std::array<u8, 27> a{};
    u32 r = 1;
    for (u32 c = 0; c < 26; c++) {
        while (r <= kEnglishPrefixRows && static_cast<u32>(fold(EnglishPrefixTable[r].szText[0]) - 'a') < c) r++;
        a[c] = static_cast<u8>(r);
    }
    a[26] = static_cast<u8>(kEnglishPrefixRows + 1);
    return a;
}();

// Compares the text with a prefix row: 0 when the text starts with it,
// < 0 when the text sorts before it, > 0 after.
static int comparePrefix(const char* szText, const char* szRow)
{
    // A text shorter than the row ends in 0, which is below any letter, so it sorts before the row
    // and nothing past its end is read.
    for (u32 k = 0; szRow[k] != 0; k++) {
        const char t = fold(szText[k]), r = fold(szRow[k]);
        if (t != r) return static_cast<u8>(t) < static_cast<u8>(r) ? -1 : 1;
    }
    return 0;
}

// Length to skip in the text: "non-stop" gives 4 for the row non, "nonstop" gives 3.
static u32 prefixLength(const char* szText, u32 nRow)
{
    const u32 n = static_cast<u32>(std::strlen(EnglishPrefixTable[nRow].szText));
    return szText[n] == '-' ? n + 1 : n;
}

// Returns the row and the length including a following hyphen, or 0 with length 0. It looks at
// spelling only; whether the stem accepts the prefix is for EnglishPrefix_CheckPos.
u32 EnglishPrefix_Find(const char* szText, u32* pnLength)
{
    *pnLength = 0;
    // Only a row with the text's first letter can start it (every row
    // starts with a letter); most words have no prefix and end here.
    const u32 c = static_cast<u32>(fold(szText[0]) - 'a');
    // The subtraction is unsigned, so characters below a, the final 0 included, wrap to large
    // values and are turned away by this one test.
    if (c >= 26) return 0;
    // The longest row that starts the text, kept as the answer in case the halving below meets
    // none.
    u32 nBest = 0;
    for (u32 r = kPrefixLetterRows[c]; r < kPrefixLetterRows[c + 1]; r++)
        if (comparePrefix(szText, EnglishPrefixTable[r].szText) == 0 &&
            (nBest == 0 || std::strlen(EnglishPrefixTable[r].szText) > std::strlen(EnglishPrefixTable[nBest].szText)))
            nBest = r;
    if (nBest == 0) return 0;
    // Some row starts the text: the row a halving over all rows meets
    // first is taken, else the longest (the halving can pass a row that
    // starts the text: un before uni and under).
    u32 nLow = 1, nHigh = kEnglishPrefixRows + 1;
    // The first hit wins even over a longer row. For "counterpart" the probes are 22 (neo), 11
    // (fore) and 6 (co), so co is returned although counter starts the text too. Adding or moving
    // a row shifts the probes and can change the prefix chosen for existing words.
    while (nLow < nHigh) {
        const u32 nProbe = (nLow + nHigh) / 2;
        const int c = comparePrefix(szText, EnglishPrefixTable[nProbe].szText);
        if (c == 0) {
            nBest = nProbe;
            break;
        }
        if (c < 0)
            nHigh = nProbe;
        else
            nLow = nProbe + 1;
    }
    *pnLength = prefixLength(szText, nBest);
    return nBest;
}

// -1 when the affix may join a stem with this set, 0 when it may not. A row without pairs accepts
// any stem; otherwise one pair whose tag is in the set, or whose tag is 0, is enough.
i32 EnglishAffix_CheckPos(const EnglishAffixPos* pPos, u32 nSet)
{
    if (pPos->bPresent == 0 || pPos->n == 0) return -1;
    for (u32 i = 0; i < pPos->n; i++) {
        const u8 nTag = pPos->a[2 * i];
        if (nTag == 0 || PosSet_Contains(nSet, nTag) != 0) return -1;
    }
    return 0;
}

// The first fitting pair decides, so a pair with tag 0 must come last as the default. For ly the
// pairs are NN to 2 and 0 to 7: a stem that can be NN gives 2, any other gives 7. Without pairs
// a[0] is the result itself, and when nothing fits the set stays unchanged.
u32 EnglishAffix_MapPos(const EnglishAffixPos* pPos, u32 nSet)
{
    if (pPos->bPresent == 0) return nSet;
    if (pPos->n == 0) return pPos->a[0];
    for (u32 i = 0; i < pPos->n; i++) {
        const u8 nTag = pPos->a[2 * i];
        if (nTag == 0 || PosSet_Contains(nSet, nTag) != 0) return pPos->a[2 * i + 1];
    }
    return nSet;
}

// Row 0 and rows without a condition pass before the dictionary is asked for the stem's set. In
// the present table only en can refuse: its stem must have NN or JJ.
i32 EnglishPrefix_CheckPos(const EnglishDictContext* pCtx, u32 nRow, u32 nStemRef)
{
    if (nRow == 0 || nRow > kEnglishPrefixRows) return -1;
    const EnglishAffixPos& pos = EnglishPrefixTable[nRow].pos;
    if (pos.bPresent == 0) return -1;
    return EnglishAffix_CheckPos(&pos, EnglishDictionary_GetPosSet(pCtx, nStemRef));
}

// Writes the prefix's phones to pOut, at most 8, and returns their count. The stem's phones are
// only read, to fit the prefix's end to them; its part-of-speech set is replaced.
u32 EnglishPrefix_GetPhones(u32 nRow, EnglishPronRecord* pStem, u8* pOut)
{
    if (nRow == 0 || nRow > kEnglishPrefixRows) return 0;
    const EnglishPrefix& row = EnglishPrefixTable[nRow];
    pStem->nPosSet = static_cast<u8>(EnglishAffix_MapPos(&row.pos, pStem->nPosSet));
    u32 n = 0;
    while (n < 8 && row.aPhones[n] != 0 && row.aPhones[n] != kPrefixEndVowelR && row.aPhones[n] != kPrefixEndVoiceS) {
        pOut[n] = row.aPhones[n];
        n++;
    }
    // An end code is looked at only when fewer than 8 phones were copied, which leaves room for
    // the one phone that may be added below.
    const u8 nEnd = n < 8 ? row.aPhones[n] : 0;
    const u8 nFirst = pStem->nPhones > 0 ? pStem->aPhones[0] : 0;
    // Before a vowel the r is sounded: 10 is added, and a final 41 first becomes 36. A prefix
    // ending in 7 41 thus ends in 7 36 10, while before a consonant or an empty stem it stays 7
    // 41.
    if (nEnd == kPrefixEndVowelR && isVowel(nFirst)) {
        if (n > 0 && pOut[n - 1] == 41) pOut[n - 1] = 36;
        pOut[n++] = 10;
    } else if (nEnd == kPrefixEndVoiceS && n > 0) {
        // Only these first phones of the stem turn the prefix's last phone into 15; other vowels
        // leave it alone.
        static constexpr u8 kVoicing[] = {35, 44, 41, 37, 39, 42, 40};
        for (u8 v : kVoicing)
            if (nFirst == v) pOut[n - 1] = 15;
    }
    return n;
}

// -1 when the stem's spelling ends with one of the listed endings or no list is given, else 0.
// With ";s;x;ch;sh;" the stem "church" passes by ch.
i32 EnglishSuffix_StemEndsWith(const char* szStem, const char* szEndings)
{
    if (szEndings == nullptr) return -1;
    const u32 nStem = static_cast<u32>(std::strlen(szStem));
    for (const char* p = szEndings; *p != 0;) {
        while (*p == ';') p++;
        const char* pEnd = p;
        while (*pEnd != 0 && *pEnd != ';') pEnd++;
        const u32 n = static_cast<u32>(pEnd - p);
        // The semicolon that closes the list leaves an empty piece, which would match every stem
        // if its length were not tested.
        if (n > 0 && n <= nStem) {
            bool bSame = true;
            for (u32 k = 0; k < n && bSame; k++) bSame = fold(szStem[nStem - n + k]) == fold(p[k]);
            if (bSame) return -1;
        }
        p = pEnd;
    }
    return 0;
}

// Returns the count of text letters used when the text starts with the pattern, -1 when the text
// sorts before it and 0 when it sorts after. Text may follow the match. The argument c is the
// stem's last letter, needed for the marked patterns.
i32 EnglishSuffix_Match(const char* szText, char c, const char* szPattern)
{
    const char* pPattern = szPattern;
    const char* pText = szText;
    const char nMarker = *pPattern;
    if (nMarker == '+' || nMarker == '#' || nMarker == '-') {
        pPattern++;
        // The text repeats the stem's last letter. After "run" the text "ning" skips one n, then
        // matches +ing with length 4.
        const bool bDoubled = fold(*pText) == fold(c) && fold(*pPattern) != fold(c);
        if (nMarker != '-' && bDoubled) {
            // Markers + and # allow the doubled letter; the skipped letter still counts in the
            // returned length.
            pText++;
        } else if (nMarker != '+' && fold(*pPattern) == fold(c) && fold(*pText) != fold(c)) {
            // Markers # and - let the stem's last letter serve as the pattern's first. After
            // "bake" the text "d" matches #ed with length 1, the e being taken from the stem.
            pPattern++;
        }
    }
    for (; *pPattern != 0; pPattern++, pText++) {
        const char t = fold(*pText), p = fold(*pPattern);
        if (t != p) return static_cast<u8>(t) < static_cast<u8>(p) ? -1 : 0;
    }
    return static_cast<i32>(pText - szText);
}

// A row fits a stem: its variant, part of speech and ending.
static bool acceptable(u32 nRow, const char* szStem, u32 nVariant, u32 nSet)
{
    const EnglishSuffix& row = EnglishSuffixTable[nRow];
    // Mask and variant need one bit in common: mask 3 takes variants 1 and 2, mask 24 takes 8 and
    // 16.
    return (row.nMask & nVariant) != 0 && EnglishAffix_CheckPos(&row.pos, nSet) != 0 &&
           EnglishSuffix_StemEndsWith(szStem, row.szEndings) != 0;
}

// Returns the row of a suffix that starts szText and fits the stem, with its length in *pnLength,
// or 0 with length 0. Marked rows come first, then a halving search over the sorted rows, then the
// neighbours of the row it found.
u32 EnglishSuffix_Find(const EnglishDictContext* pCtx, const char* szText, const char* szStem,
                       const EnglishStub* pStub, u16* pnLength)
{
    *pnLength = 0;
    const u32 nStem = static_cast<u32>(std::strlen(szStem));
    const char c = nStem > 0 ? szStem[nStem - 1] : 0;
    const u32 nSet = EnglishDictionary_GetPosSet(pCtx, pStub->nRef);
    auto take = [&](u32 nRow, i32 nLength) {
        *pnLength = static_cast<u16>(nLength);
        return nRow;
    };
    for (u32 r = 1; r < kEnglishSuffixSorted; r++) {
        const i32 m = EnglishSuffix_Match(szText, c, EnglishSuffixTable[r].szPattern);
        if (m > 0) {
            if (acceptable(r, szStem, pStub->nVariant, nSet)) return take(r, m);
            // Only the first leading row that matches is considered; if the stem refuses it, the
            // search goes on in the sorted rows.
            break;
        }
    }
    // The sorted rows carry no marker and no capital, so a first character
    // that differs decides a probe as EnglishSuffix_Match would.
    const char t0 = fold(szText[0]);
    u32 nLow = kEnglishSuffixSorted, nHigh = kEnglishSuffixRows + 1, nProbe = 0;
    i32 m = 0;
    while (nLow < nHigh) {
        nProbe = (nLow + nHigh) / 2;
        const char p0 = EnglishSuffixTable[nProbe].szPattern[0];
        if (t0 != p0)
            m = static_cast<u8>(t0) < static_cast<u8>(p0) ? -1 : 0;
        else
            m = EnglishSuffix_Match(szText, c, EnglishSuffixTable[nProbe].szPattern);
        if (m > 0) break;
        if (m < 0)
            nHigh = nProbe;
        else
            nLow = nProbe + 1;
    }
    // A match uses at least one letter, so 0 and -1 both mean that the halving ended without one.
    if (m <= 0) return 0;
    // The halving stops at any matching row, not at the best one, so a refusal here says nothing
    // about rows such as the two for er, which differ in the stem ending and tags they ask for.
    if (acceptable(nProbe, szStem, pStub->nVariant, nSet)) return take(nProbe, m);
    // Rows with the same or an overlapping pattern sit next to the one found.
    for (u32 r = nProbe - 1; r >= 1; r--) {
        // Each walk ends at the first row that does not match. Lower rows are tried before higher
        // ones, nearest first, so row order decides between several that fit.
        const i32 k = EnglishSuffix_Match(szText, c, EnglishSuffixTable[r].szPattern);
        if (k <= 0) break;
        if (acceptable(r, szStem, pStub->nVariant, nSet)) return take(r, k);
    }
    for (u32 r = nProbe + 1; r <= kEnglishSuffixRows; r++) {
        const i32 k = EnglishSuffix_Match(szText, c, EnglishSuffixTable[r].szPattern);
        if (k <= 0) return 0;
        if (acceptable(r, szStem, pStub->nVariant, nSet)) return take(r, k);
    }
    return 0;
}

template <size_t N>
static bool isOneOf(u8 v, const std::array<u8, N>& set)
{
    for (u8 x : set)
        if (v == x) return true;
    return false;
}

static constexpr std::array<u8, 6> kVoiceless = {6, 5, 8, 1, 3, 2};  // p f k s sh ch: -ed is t
static constexpr std::array<u8, 5> kSibilants = {1, 2, 3, 16, 15};   // s ch sh jh z: -s is ih z

// Writes the suffix's phones to pOut and returns their count without joining them to the stem. It
// may change the last of aPhones or lower *pnPhones, so the caller's stem is edited in place. An
// empty stem is allowed and counts as last phone 0.
u32 EnglishSuffix_GetPhonesRaw(u32 nRow, const char* szStem, u8* aPhones, u32* pnPhones, u8* pOut)
{
    if (nRow == 0 || nRow > kEnglishSuffixRows) return 0;
    const EnglishSuffix& row = EnglishSuffixTable[nRow];
    const u32 nStem = static_cast<u32>(std::strlen(szStem));
    const char r = nStem > 0 ? fold(szStem[nStem - 1]) : 0;
    const u8 L = *pnPhones > 0 ? aPhones[*pnPhones - 1] : 0;
    const u8* pSuffix = row.aPhones;
    u32 n = 0;
    switch (pSuffix[0]) {
    case kRulePossessive:
        if (L != 1) pOut[n++] = 1;
        return n;
    case kRulePast:
        // After t or d (7, 19) the ending is a syllable of its own, 42 19. Otherwise a last phone
        // 8 gives 7 and a last phone 22 gives 19. Since 7 is absent from kVoiceless, this test has
        // to catch it.
        if (L == 7 || L == 19) {
            pOut[n++] = 42;
            pOut[n++] = 19;
        } else {
            pOut[n++] = isOneOf(L, kVoiceless) ? 7 : 19;
        }
        return n;
    case kRulePlural:
        // Must come before the range test, because 1, 2 and 3 also lie within 1 to 8. A last phone
        // 2 gives 42 15, 7 gives 1 and 22 gives 15.
        if (isOneOf(L, kSibilants)) {
            pOut[n++] = 42;
            pOut[n++] = 15;
        } else {
            pOut[n++] = L >= 1 && L <= 8 ? 1 : 15;
        }
        return n;
    case kRuleChangeLast:
        if (*pnPhones > 0) {
            u8& last = aPhones[*pnPhones - 1];
            // t becomes ch, z becomes jh and s becomes sh; other phones stay. With the first ure
            // row, a stem ending in 7 then ends in 2 and is followed by 39.
            last = last == 7 ? 2 : last == 15 ? 16 : last == 1 ? 3 : last;
        }
        pSuffix++;
        break;
    case kRuleDropLast:
        // The suffix brings its own replacement: for ves a stem ending in 5 loses it and gets 17
        // 15.
        if (*pnPhones > 0) (*pnPhones)--;
        pSuffix++;
        break;
    default:
        break;
    }
    // Smooths the join, using the last phone as the rules above left it. The past, plural and
    // possessive rules have already returned and skip this.
    if (pSuffix[0] != 0 && *pnPhones > 0) {
        u8& last = aPhones[*pnPhones - 1];
        if (isVowel(pSuffix[0])) {
            // The test is on the spelling, not the phones: a stem written with a final r gets 10
            // before a vowel suffix. Otherwise a final 27 becomes 23.
            if (r == 'r')
                pOut[n++] = 10;
            else if (last == 27)
                last = 23;
        } else if (pSuffix[0] == last) {
            (*pnPhones)--;
        }
    }
    while (*pSuffix != 0 && n < 8) pOut[n++] = *pSuffix++;
    return n;
}

u32 EnglishSuffix_GetPhones(u32 nRow, const char* szStem, EnglishPronRecord* pStem, u8* pOut)
{
    if (nRow == 0 || nRow > kEnglishSuffixRows) return 0;
    // The new set is stored in the record, so a further affix applied to the same record is mapped
    // from this set and not from the original one.
    pStem->nPosSet = static_cast<u8>(EnglishAffix_MapPos(&EnglishSuffixTable[nRow].pos, pStem->nPosSet));
    // The record keeps its count in a byte while the raw function wants a u32, hence the copy out
    // and back; without the copy back a dropped phone would remain in the stem.
    u32 nPhones = pStem->nPhones;
    const u32 n = EnglishSuffix_GetPhonesRaw(nRow, szStem, pStem->aPhones, &nPhones, pOut);
    pStem->nPhones = static_cast<u8>(nPhones);
    return n;
}
