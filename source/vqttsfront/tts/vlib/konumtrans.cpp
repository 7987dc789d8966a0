/*
 * Turns digit strings into readings: GBK characters for Chinese, words passed to a callback for
 * English, and group lengths for phone numbers. The number readers take ASCII digits, while the
 * phone functions take GBK digit characters of two bytes each. Chinese output goes through a
 * moving write position into the caller's buffer, whose room the entry functions check before they
 * write. English output passes through a WordOut that can hold one word back until it is known
 * whether it is the last. Nothing is kept between calls.
 */
#include "vqttsfront/tts/vlib/konumtrans.h"

// GBK characters of the Chinese readings.
static const u8 kDigitChars[10][2] = {
    {0xC1, 0xE3}, {0xD2, 0xBB}, {0xB6, 0xFE}, {0xC8, 0xFD}, {0xCB, 0xC4},  // 零 一 二 三 四
    {0xCE, 0xE5}, {0xC1, 0xF9}, {0xC6, 0xDF}, {0xB0, 0xCB}, {0xBE, 0xC5},  // 五 六 七 八 九
};
static const u8 kYao[2] = {0xE7, 0xDB};     // 幺
static const u8 kLiang[2] = {0xC1, 0xBD};   // 两
// Indexed by the place within a group of four. Place 0, the ones, has no unit; its zero pair is a
// filler that is not written.
static const u8 kUnits[4][2] = {{0, 0}, {0xCA, 0xAE}, {0xB0, 0xD9}, {0xC7, 0xA7}};  // -, 十 百 千
static const u8 kYi[2] = {0xD2, 0xDA};      // 亿
static const u8 kWan[2] = {0xCD, 0xF2};     // 万
static const u8 kDian[2] = {0xB5, 0xE3};    // 点

// Leading-group codes and the prefixes that select them, tried in order.
struct PhonePrefixGroup {
    // Not simply a length: 3 and 4 stand for one leading group of that size, but
    // NumTrans_PhoneGroups turns 5 into two groups, of 2 and 3.
    u32 nCode;
    const char* szPrefixes;
};
// The first matching row wins, so special prefixes must stand before the general "0". A number in
// 021 stops at "02" with code 3; moved behind "0" it would get 4.
static const PhonePrefixGroup kPhonePrefixGroups[] = {
    {3, "13;15"}, {4, "013"}, {3, "010;02"}, {4, "0755;0512;0571;0577;0574;0898"},
    {5, "0828;0829;084;086;080;098"}, {4, "0"}, {3, "168"}, {3, "126;127;128;129"}, {3, "19"},
};

static bool isDigit(u8 c) { return c >= '0' && c <= '9'; }

// Writes two bytes without a check of the room. The callers make sure beforehand that the whole
// result fits.
static void put(u8** ppOut, u32* pnLength, const u8* pChar)
{
    (*ppOut)[0] = pChar[0];
    (*ppOut)[1] = pChar[1];
    *ppOut += 2;
    *pnLength += 2;
}

static bool sameChar(const u8* a, const u8* b) { return a[0] == b[0] && a[1] == b[1]; }

// --- Chinese ---

i32 NumTrans_ChineseDigits(const u8* pDigits, u32 n, u8* pOut, u32* pnRoom, u32 bYao)
{
    // On entry *pnRoom is the room in bytes, on success the bytes written. Each input byte gives
    // at most one character, so 2 x n is enough; on failure the value stays untouched.
    if (pnRoom == nullptr || n > *pnRoom / 2) return 0;
    u32 nWritten = 0;
    u8* p = pOut;
    for (u32 i = 0; i < n; i++) {
        const u8 c = pDigits[i];
        if (c == '.') {
            put(&p, &nWritten, kDian);
        } else if (isDigit(c)) {
            // With bYao, 110 reads 幺幺零; without it, 一一零.
            put(&p, &nWritten, c == '1' && bYao != 0 ? kYao : kDigitChars[c - '0']);
        }
        // Any other byte has no reading: skipped.
    }
    *pnRoom = nWritten;
    return -1;
}

// Reads a whole number in groups of four digits, each closed by 万 or 亿. It does not check the
// room: the caller must provide 4 bytes per digit. A full group needs just that, seven characters
// and a group mark, 16 bytes for 4 digits.
void NumTrans_ChineseInteger(const u8* pDigits, u32 n, u8** ppOut, u32* pnLength)
{
    if (n == 0) return;
    u32 i = 0;
    while (i < n && pDigits[i] == '0') i++;
    // A string of zeros reads as a single 零, whatever its length.
    if (i == n) {
        put(ppOut, pnLength, kDigitChars[0]);
        return;
    }
    const u8* d = pDigits + i;
    const u32 m = n - i;
    // The first group takes the odd digits so that the others have four: 12345 splits into 1 and
    // 2345, read 一万两千三百四十五.
    u32 nGroup = m % 4 == 0 ? 4 : m % 4;
    // Carries a zero at the end of one group over to the next, where it is spoken just if another
    // digit follows: 100500 reads 十万零五百, but 100000 reads 十万.
    bool bZeroPending = false;
    bool bFirst = true;
    u32 idx = 0;
    while (idx < m) {
        const u8* g = d + idx;
        u32 nZeros = 0;
        bool bAllZero = true;
        bool bFirstNonZero = true;
        bool bEndedZero = false;
        u32 j = 0;
        if (bFirst && nGroup == 2 && g[0] == '1') {
            // 十 for a leading 1x, not 一十; 十二 at once for 12.
            put(ppOut, pnLength, kUnits[1]);
            bAllZero = false;
            j = 1;
            // The 2 is written here because the loop below would take it for the first digit of
            // its group and read 120000 as 十两万 instead of 十二万.
            if (g[1] == '2') {
                put(ppOut, pnLength, kDigitChars[2]);
                j = 2;
            }
        }
        for (; j < nGroup; j++) {
            const u8 c = g[j];
            const u32 nPlace = nGroup - 1 - j;
            // A byte that is no digit counts as zero, so it keeps its place in the number.
            if (!isDigit(c) || c == '0') {
                nZeros++;
                bEndedZero = true;
                continue;
            }
            bAllZero = false;
            bEndedZero = false;
            // A run of zeros gives one 零, written when the next digit turns up: 10005 reads 一万零五.
            if (nZeros > 0 || bZeroPending) {
                put(ppOut, pnLength, kDigitChars[0]);
                nZeros = 0;
                bZeroPending = false;
            }
            const bool bLast = idx + j == m - 1;
            // 两 needs a 2 that leads its group, is not in the tens and is not the last digit of
            // the number: 200 is 两百 and 20000 is 两万, but 20 is 二十 and 2 is 二.
            put(ppOut, pnLength, c == '2' && bFirstNonZero && nPlace != 1 && !bLast ? kLiang : kDigitChars[c - '0']);
            bFirstNonZero = false;
            if (nPlace != 0) put(ppOut, pnLength, kUnits[nPlace]);
        }
        idx += nGroup;
        const u32 nLeft = m - idx;
        if (nLeft > 0) {
            // 亿 is written even after a group of zeros, since it closes the higher groups too. 万
            // belongs to its own group and is dropped when that is all zero: 100000000 reads 一亿,
            // not 一亿万.
            if (nLeft % 8 == 0) {
                put(ppOut, pnLength, kYi);
            } else if (!bAllZero) {
                put(ppOut, pnLength, kWan);
            }
        }
        if (bEndedZero) bZeroPending = true;
        nGroup = 4;
        bFirst = false;
    }
}

i32 NumTrans_ChineseNumber(const u8* pDigits, u32 n, u8* pOut, u32* pnLength)
{
    // Four bytes per input byte is the most NumTrans_ChineseInteger needs, and the fraction needs
    // less. On failure *pnLength is unchanged.
    if (pnLength == nullptr || n > *pnLength / 4) return 0;
    u32 nWritten = 0;
    u8* p = pOut;
    u32 nPoint = n;
    for (u32 i = 0; i < n; i++) {
        if (pDigits[i] == '.') {
            nPoint = i;
            break;
        }
    }
    // The cases by the first point: 12 has none, 3.14 reads 三点一四, .5 reads 零点五, a lone point reads
    // 点, and 5. reads 五 without its point. An empty string succeeds with length 0.
    if (nPoint == n) {
        NumTrans_ChineseInteger(pDigits, n, &p, &nWritten);
    } else if (nPoint + 1 < n) {
        if (nPoint == 0) {
            put(&p, &nWritten, kDigitChars[0]);
        } else {
            NumTrans_ChineseInteger(pDigits, nPoint, &p, &nWritten);
        }
        put(&p, &nWritten, kDian);
        // Two bytes per digit is what NumTrans_ChineseDigits asks for, so the call cannot fail. It
        // also reads any further point in the fraction as 点.
        u32 nRoom = 2 * (n - nPoint - 1);
        (void)NumTrans_ChineseDigits(pDigits + nPoint + 1, n - nPoint - 1, p, &nRoom, 0);  // room is exact
        nWritten += nRoom;
    } else if (n == 1) {
        put(&p, &nWritten, kDian);
    } else {
        NumTrans_ChineseInteger(pDigits, n - 1, &p, &nWritten);
    }
    *pnLength = nWritten;
    return -1;
}

// Returns the ASCII digit, not its number, so that 零 ('0') differs from the 0 for no digit.
u8 NumTrans_DigitValue(const u8* pChar)
{
    if (sameChar(pChar, kYao)) return '1';
    if (sameChar(pChar, kLiang)) return '2';
    for (u32 i = 0; i < 10; i++) {
        if (sameChar(pChar, kDigitChars[i])) return static_cast<u8>('0' + i);
    }
    return 0;
}

// Accepts 两 but not 幺, unlike NumTrans_DigitValue, which reads 幺 as 1.
i32 NumTrans_DigitChar(const u8* pChar)
{
    if (sameChar(pChar, kLiang)) return -1;
    for (const u8* c : kDigitChars) {
        if (sameChar(pChar, c)) return -1;
    }
    return 0;
}

// 点 counts as a unit here as well; the filler kUnits[0] is left out of the test.
i32 NumTrans_UnitChar(const u8* pChar)
{
    if (sameChar(pChar, kUnits[1]) || sameChar(pChar, kUnits[2]) || sameChar(pChar, kUnits[3])) return -1;
    if (sameChar(pChar, kYi) || sameChar(pChar, kWan) || sameChar(pChar, kDian)) return -1;
    return 0;
}

i32 NumTrans_GroupUnitChar(const u8* pChar) { return sameChar(pChar, kYi) || sameChar(pChar, kWan) ? -1 : 0; }

i32 NumTrans_MatchPrefix(const u8* pGbkDigits, u32 nDigits, const char* szPrefixes)
{
    u32 i = 0;
    while (szPrefixes[i] != 0) {
        u32 k = 0;
        bool bMatch = true;
        while (szPrefixes[i] != 0 && szPrefixes[i] != ';') {
            // A prefix longer than the string does not match it.
            if (k >= nDigits || NumTrans_DigitValue(pGbkDigits + 2 * k) != static_cast<u8>(szPrefixes[i])) {
                bMatch = false;
            }
            k++;
            i++;
        }
        // An empty prefix, which would fit any number, does not count as a match.
        if (bMatch && k > 0) return -1;
        if (szPrefixes[i] == ';') i++;
    }
    return 0;
}

u32 NumTrans_PhonePrefixGroup(const u8* pGbkDigits, u32 nDigits)
{
    // Short numbers get no leading group, even if they begin like an area code.
    if (nDigits < 8) return 0;
    for (const PhonePrefixGroup& r : kPhonePrefixGroups) {
        if (NumTrans_MatchPrefix(pGbkDigits, nDigits, r.szPrefixes) != 0) return r.nCode;
    }
    return 0;
}

// Splits n digits into groups of 2 to 4, with the short one last: 8 gives 4 4, 7 gives 4 3, 10
// gives 4 4 2. An n below 5 is one group, and 0 gives none. On failure the count stays 0, though
// pGroups may already be partly written.
i32 NumTrans_SplitGroups(u32 n, u8* pGroups, u32 nCapacity, u32* pnGroups)
{
    *pnGroups = 0;
    u32 nCount = 0;
    while (n >= 6) {
        // A first group of 4 when what is left can still be split, else 3.
        const u32 nTake = n - 4 == 5 ? 3 : 4;
        if (nCount >= nCapacity) return 0;
        pGroups[nCount++] = static_cast<u8>(nTake);
        n -= nTake;
    }
    if (n == 5) return 0;
    if (n > 0) {
        if (nCount >= nCapacity) return 0;
        pGroups[nCount++] = static_cast<u8>(n);
    }
    *pnGroups = nCount;
    return -1;
}

// Puts the groups chosen by the prefix first and splits the rest behind them. Eleven digits
// starting with 138 give 3 4 4; eleven starting with 0755 give 4 3 4, since the remaining 7 are
// split 4 3 and then turned round.
u32 NumTrans_PhoneGroups(const u8* pGbkDigits, u32 nBytes, u8* pGroups, u32 nCapacity)
{
    const u32 nDigits = nBytes / 2;
    u32 nCount = 0;
    u32 nLead = 0;
    const u32 nCode = NumTrans_PhonePrefixGroup(pGbkDigits, nDigits);
    u8 aLead[2] = {0, 0};
    u32 nLeadGroups = 0;
    if (nCode == 5) {
        aLead[0] = 2;
        aLead[1] = 3;
        nLeadGroups = 2;
    } else if (nCode == 6) {
        aLead[0] = 3;
        aLead[1] = 3;
        nLeadGroups = 2;
    } else if (nCode != 0) {
        aLead[0] = static_cast<u8>(nCode);
        nLeadGroups = 1;
    }
    for (u32 i = 0; i < nLeadGroups && nCount < nCapacity; i++) {
        pGroups[nCount++] = aLead[i];
        nLead += aLead[i];
    }
    const u32 nRest = nDigits > nLead ? nDigits - nLead : 0;
    const u32 nFirstRest = nCount;
    // NumTrans_SplitGroups refuses 5, so it is settled here. After the reversal below it reads 2
    // 3, as for a five-digit service number.
    if (nRest == 5) {
        if (nCount < nCapacity) pGroups[nCount++] = 3;
        if (nCount < nCapacity) pGroups[nCount++] = 2;
    } else {
        u32 nSplit = 0;
        if (NumTrans_SplitGroups(nRest, pGroups + nCount, nCapacity - nCount, &nSplit) != 0) nCount += nSplit;
    }
    // The short group of the rest comes first.
    for (u32 a = nFirstRest, b = nCount; a + 1 < b; a++, b--) {
        const u8 t = pGroups[a];
        pGroups[a] = pGroups[b - 1];
        pGroups[b - 1] = t;
    }
    // A closing 0 is added when there is room. A full array has none, so callers should go by the
    // returned count.
    if (nCount < nCapacity) pGroups[nCount] = 0;
    return nCount;
}

// --- English ---

struct EnglishWord {
    const char* szCardinal;
    const char* szOrdinal;
};
static const EnglishWord kOnes[20] = {
    {"zero", "zeroth"},       {"one", "first"},         {"two", "second"},        {"three", "third"},
    {"four", "fourth"},       {"five", "fifth"},        {"six", "sixth"},         {"seven", "seventh"},
    {"eight", "eighth"},      {"nine", "ninth"},        {"ten", "tenth"},         {"eleven", "eleventh"},
    {"twelve", "twelfth"},    {"thirteen", "thirteenth"}, {"fourteen", "fourteenth"}, {"fifteen", "fifteenth"},
    {"sixteen", "sixteenth"}, {"seventeen", "seventeenth"}, {"eighteen", "eighteenth"}, {"nineteen", "nineteenth"},
};
static const EnglishWord kTens[10] = {
    {nullptr, nullptr},      {nullptr, nullptr},       {"twenty", "twentieth"}, {"thirty", "thirtieth"},
    {"forty", "fortieth"},   {"fifty", "fiftieth"},    {"sixty", "sixtieth"},   {"seventy", "seventieth"},
    {"eighty", "eightieth"}, {"ninety", "ninetieth"},
};
static const EnglishWord kHundred = {"hundred", "hundredth"};
// Indexed by nLeft / 3 % 3, which explains the order: 3 digits left give 1, thousand; 6 give 2,
// million; 9 give 0, billion.
static const EnglishWord kScales[3] = {{"billion", "billionth"}, {"thousand", "thousandth"}, {"million", "millionth"}};
static const EnglishWord kAnd = {"and", "and"};
static const EnglishWord kNought = {"nought", "nought"};
static const EnglishWord kPoint = {"point", "point"};
static const EnglishWord kO = {"O", "O"};

static u32 wordLength(const char* sz)
{
    u32 n = 0;
    while (sz[n] != 0) n++;
    return n;
}

struct WordOut {
    TtsHeapHolder* pHolder;
    NumTransWordCallback lpfnWord;
    void* pUser;
    const EnglishWord* pHeld;  // the word held back, so the last can go out as an ordinal
};

static void say(WordOut* o, const char* sz) { o->lpfnWord(o->pHolder, o->pUser, sz, wordLength(sz)); }

// Sends the word held before, in its cardinal form, and keeps the new one. At most one word waits,
// and whoever uses this must send the last one itself.
static void hold(WordOut* o, const EnglishWord* w)
{
    if (o->pHeld != nullptr) say(o, o->pHeld->szCardinal);
    o->pHeld = w;
}

// Reads groups of three digits. Leading zeros must be stripped by the caller: "zero" is said for
// an empty string, while a single "0" passes without a word.
void NumTrans_EnglishWords(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                           void* pUser, u32 bOrdinal)
{
    if (lpfnWord == nullptr) return;
    WordOut o = {pHolder, lpfnWord, pUser, nullptr};
    if (n == 0) {
        say(&o, bOrdinal == 1 ? kOnes[0].szOrdinal : kOnes[0].szCardinal);
        return;
    }
    u32 idx = 0;
    u32 nGroup = (n - 1) % 3 + 1;
    while (idx < n) {
        u32 v[3] = {0, 0, 0};
        for (u32 j = 0; j < nGroup; j++) {
            const u8 c = pDigits[idx + j];
            // Aligns a short first group to the right, so v is hundreds, tens, ones for any group
            // size. A byte that is no digit counts as 0.
            v[3 - nGroup + j] = isDigit(c) ? c - '0' : 0;
        }
        idx += nGroup;
        const u32 nLeft = n - idx;
        const u32 h = v[0], t = v[1];
        u32 ones = v[2];
        if (h != 0 || t != 0 || ones != 0) {
            if (h != 0) {
                hold(&o, &kOnes[h]);
                hold(&o, &kHundred);
                // "and" follows a hundred within the same group: 105 is "one hundred and five",
                // but 1005 is "one thousand five".
                if (t != 0 || ones != 0) hold(&o, &kAnd);
            }
            if (t == 1) {
                // Teens are single words in kOnes, so 1 and 2 become index 12, and 10 itself is
                // index 10.
                ones += 10;
            } else if (t >= 2) {
                hold(&o, &kTens[t]);
            }
            if (ones != 0) hold(&o, &kOnes[ones]);
            // No scale word follows the last group, where nLeft is 0, nor a group that ends at a
            // billion, which is handled below.
            if (nLeft % 9 != 0) hold(&o, &kScales[nLeft / 3 % 3]);
        }
        // Outside the test for a non-zero group, because billion closes the groups above it as
        // well: 1000000000000 is "one thousand" from its first group and "billion" from the zeros
        // after it.
        if (nLeft > 0 && nLeft % 9 == 0) hold(&o, &kScales[0]);
        nGroup = 3;
    }
    // Just the last word turns ordinal: 21 gives "twenty", "first". The test is for exactly 1, so
    // another non-zero value of bOrdinal gives cardinals.
    if (o.pHeld != nullptr) say(&o, bOrdinal == 1 ? o.pHeld->szOrdinal : o.pHeld->szCardinal);
}

void NumTrans_EnglishDigits(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                            void* pUser)
{
    if (lpfnWord == nullptr) return;
    WordOut o = {pHolder, lpfnWord, pUser, nullptr};
    for (u32 i = 0; i < n; i++) {
        if (!isDigit(pDigits[i])) continue;
        // A zero read digit by digit is "O", unlike the "zero" of a whole number. Each word goes
        // out at once, since none needs an ordinal form.
        say(&o, pDigits[i] == '0' ? kO.szCardinal : kOnes[pDigits[i] - '0'].szCardinal);
    }
}

void NumTrans_EnglishCardinal(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                              void* pUser)
{
    if (lpfnWord == nullptr) return;
    WordOut o = {pHolder, lpfnWord, pUser, nullptr};
    u32 i = 0;
    while (i < n && pDigits[i] == '0') i++;
    // Zeros or nothing before the point read as "nought": 0.5 and .5 both give "nought point
    // five". A point with no digits behind it does not come this way.
    if (i < n && pDigits[i] == '.' && i + 1 < n) {
        say(&o, kNought.szCardinal);
        say(&o, kPoint.szCardinal);
        NumTrans_EnglishDigits(pHolder, pDigits + i + 1, n - i - 1, lpfnWord, pUser);
        return;
    }
    u32 nPoint = i;
    while (nPoint < n && pDigits[nPoint] != '.') nPoint++;
    // If all digits were zeros the length is 0 here, which makes NumTrans_EnglishWords say "zero".
    NumTrans_EnglishWords(pHolder, pDigits + i, nPoint - i, lpfnWord, pUser, 0);
    if (nPoint < n) {
        // NumTrans_EnglishWords has sent its held word before it returns, so "point" cannot
        // overtake the number: 3.05 gives "three point O five".
        say(&o, kPoint.szCardinal);
        NumTrans_EnglishDigits(pHolder, pDigits + nPoint + 1, n - nPoint - 1, lpfnWord, pUser);
    }
}

// Works on whole numbers, as no point is split off. Stripping the zeros makes 007 "seventh", and a
// string of zeros becomes empty and reads "zeroth".
void NumTrans_EnglishOrdinal(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                             void* pUser)
{
    u32 i = 0;
    while (i < n && pDigits[i] == '0') i++;
    NumTrans_EnglishWords(pHolder, pDigits + i, n - i, lpfnWord, pUser, 1);
}
