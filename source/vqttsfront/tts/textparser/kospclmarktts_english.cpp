#include "vqttsfront/tts/textparser/kospclmarktts_english.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"
#include "vqttsfront/tts/vlib/konumtrans.h"

static constexpr u8 kTypeSymbol = 2, kTypeChinese = 3, kTypeEnglish = 4, kTypeDigits = 5, kTypeCardinal = 7,
                    kTypeOrdinal = 8;
static constexpr u32 kRangeDigits = 0x10001;   // text range that forces digit-by-digit reading
static constexpr u32 kRangeNumbers = 0x10002;  // text range that forces reading as numbers
static constexpr u32 kCardinalDigits = 6;      // strategy 0 reads shorter digit tokens as numbers

static constexpr u8 kFullStop[2] = {0xA3, 0xAE};    // ．
static constexpr u8 kComma[2] = {0xA3, 0xAC};       // ，
static constexpr u8 kApostrophe[2] = {0xA3, 0xA7};  // ＇
static constexpr u8 kColon[2] = {0xA3, 0xBA};       // ：
static constexpr u8 kRatio[2] = {0xA1, 0xC3};       // ∶
static constexpr u8 kSpace[2] = {0xA1, 0xA1};       // full-width space
static constexpr u8 kLineFeed[2] = {0xDC, 0x87};    // a line feed as the code pages deliver it
static constexpr u8 kHyphen[2] = {0xA3, 0xAD};      // －, also the minus sign
// The range dashes — － ― ～, separated by single spaces.
static const char kRangeDashes[] = "\xA1\xAA \xA3\xAD \xA8\x44 \xA1\xAB";

struct Abbreviation {
    const char* szAbbreviation;  // lower case
    const char* szReading;
};

static const Abbreviation AbbreviationTable[] = {
    {"corp", "Corp"},    {"dr", "doctor"}, {"judg", "judge"},  {"ken", "ken"},     {"lab", "lab"},
    {"ltd", "limited"},  {"mgr", "manager"}, {"mr", "mister"}, {"mrs", "mistress"}, {"ms", "miss"},
    {"oxon", "Oxon"},    {"prof", "prof"}, {"st", "ST"},       {"tex", "tex"},     {"viz", "viz"},
    {"yd", "yard"},
};

// Month names as the date reader compares them (april is stored "aprial").
static const char* const MonthNames[12] = {"january", "february", "march",     "aprial",  "may",      "june",
                                           "july",    "august",   "september", "october", "november", "december"};
static constexpr u8 kMonthNameBytes[12] = {7, 8, 5, 6, 3, 4, 4, 6, 9, 7, 8, 8};

static u32 textLength(const char* sz)
{
    u32 n = 0;
    while (sz[n] != 0) n++;
    return n;
}

static void sendWord(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, const char* szWord)
{
    SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeEnglish, reinterpret_cast<const u8*>(szWord), textLength(szWord));
}

static void sendToken(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nType, u32 i)
{
    EnglishModule_Emit(pHolder, pNorm, nType, TokenManager_Text(pNorm, i), TokenManager_Length(pNorm, i));
}

static bool has(SpecialMarkNormaliser* pNorm, u32 i)
{
    return i < pNorm->tTokens.nCount;
}

static bool isSymbol(SpecialMarkNormaliser* pNorm, u32 i, const u8* pSymbol)
{
    if (!has(pNorm, i) || TokenManager_Class(pNorm, i) != kTokenSymbol || TokenManager_Length(pNorm, i) != 2)
        return false;
    const u8* p = TokenManager_Text(pNorm, i);
    return p[0] == pSymbol[0] && p[1] == pSymbol[1];
}

static bool isDigits(SpecialMarkNormaliser* pNorm, u32 i)
{
    return has(pNorm, i) && TokenManager_Class(pNorm, i) == kTokenDigits;
}

static bool isLetters(SpecialMarkNormaliser* pNorm, u32 i)
{
    return has(pNorm, i) && TokenManager_Class(pNorm, i) == kTokenLetters;
}

static u8 lowerCase(u8 c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<u8>(c | 0x20) : c;
}

// True when token i is letters equal to szLower, ignoring case.
static bool lettersAre(SpecialMarkNormaliser* pNorm, u32 i, const char* szLower)
{
    if (!isLetters(pNorm, i)) return false;
    u32 n = textLength(szLower);
    if (TokenManager_Length(pNorm, i) != n) return false;
    const u8* p = TokenManager_Text(pNorm, i);
    for (u32 j = 0; j < n; j++)
        if (lowerCase(p[j]) != static_cast<u8>(szLower[j])) return false;
    return true;
}

// The first token from i on that is not a full-width space or a line feed;
// never past the window's token count.
static u32 skipBlanks(SpecialMarkNormaliser* pNorm, u32 i)
{
    while (i < pNorm->tTokens.nCount && (isSymbol(pNorm, i, kSpace) || isSymbol(pNorm, i, kLineFeed))) i++;
    return i;
}

static bool isRangeDash(SpecialMarkNormaliser* pNorm, u32 i)
{
    for (u32 j = 0; j + 2 <= sizeof(kRangeDashes) - 1; j += 3)
        if (isSymbol(pNorm, i, reinterpret_cast<const u8*>(kRangeDashes + j))) return true;
    return false;
}

static void wordToSynth(TtsHeapHolder* pHolder, void* pUser, const char* pWord, u32 nLength)
{
    SpecialMarkNormaliser_Emit(pHolder, static_cast<SpecialMarkNormaliser*>(pUser), kTypeEnglish,
                               reinterpret_cast<const u8*>(pWord), nLength);
}

void EnglishModule_Emit(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nType, const u8* pText,
                        u32 nLength)
{
    switch (nType) {
    case kTypeDigits: NumTrans_EnglishDigits(pHolder, pText, nLength, wordToSynth, pNorm); break;
    case kTypeCardinal: NumTrans_EnglishCardinal(pHolder, pText, nLength, wordToSynth, pNorm); break;
    case kTypeOrdinal: NumTrans_EnglishOrdinal(pHolder, pText, nLength, wordToSynth, pNorm); break;
    default: SpecialMarkNormaliser_Emit(pHolder, pNorm, nType, pText, nLength); break;
    }
}

bool EnglishModule_HasOrdinalSuffix(SpecialMarkNormaliser* pNorm, u32 k)
{
    if (!isDigits(pNorm, k) || !isLetters(pNorm, k + 1) || TokenManager_Length(pNorm, k + 1) != 2) return false;
    const u8* pDigits = TokenManager_Text(pNorm, k);
    u32 n = TokenManager_Length(pNorm, k);
    u8 nLast = pDigits[n - 1];
    u8 nTens = n >= 2 ? pDigits[n - 2] : '0';
    const u8* pSuffix = TokenManager_Text(pNorm, k + 1);
    u8 a = lowerCase(pSuffix[0]), b = lowerCase(pSuffix[1]);
    if (a == 't' && b == 'h') return nTens == '1' || nLast == '0' || (nLast >= '4' && nLast <= '9');
    if (a == 's' && b == 't') return nLast == '1';
    if (a == 'n' && b == 'd') return nLast == '2';
    if (a == 'r' && b == 'd') return nLast == '3';
    return false;
}

i32 EnglishModule_ReadOrdinal(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    if (EnglishModule_HasOrdinalSuffix(pNorm, 0)) {
        sendToken(pHolder, pNorm, kTypeOrdinal, 0);
        pNorm->nConsumed = 2;
        return -1;
    }
    if (pNorm->tTokens.nCount >= 3 && lettersAre(pNorm, 0, "the")) {
        // Token 1 is passed over whatever it is.
        u32 j = skipBlanks(pNorm, 2);
        if (isDigits(pNorm, j) && !EnglishModule_HasOrdinalSuffix(pNorm, j)) {
            sendWord(pHolder, pNorm, "the");
            sendToken(pHolder, pNorm, kTypeOrdinal, j);
            pNorm->nConsumed = static_cast<u8>(j + 1);
            return -1;
        }
    }
    return 0;
}

// The am/pm form from token j on, after spaces and line feeds: only the
// whole words am and pm (any case) and the forms a.m. and p.m. name the half
// of the day, so that a word such as amazing is a word of its own. Returns
// the index one past the form and sets *pnAmPm, or returns 0.
static u32 findAmPm(SpecialMarkNormaliser* pNorm, u32 j, u8* pnAmPm)
{
    j = skipBlanks(pNorm, j);
    if (!isLetters(pNorm, j)) return 0;
    const u8* p = TokenManager_Text(pNorm, j);
    const u32 n = TokenManager_Length(pNorm, j);
    const u8 a = lowerCase(p[0]);
    if (a != 'a' && a != 'p') return 0;
    if (n == 2 && lowerCase(p[1]) == 'm') {
        *pnAmPm = static_cast<u8>(j);
        return j + 1;
    }
    if (n == 1 && isSymbol(pNorm, j + 1, kFullStop) && lettersAre(pNorm, j + 2, "m") &&
        isSymbol(pNorm, j + 3, kFullStop)) {
        *pnAmPm = static_cast<u8>(j);
        return j + 4;
    }
    return 0;
}

u32 EnglishModule_FindTime(SpecialMarkNormaliser* pNorm, u32 k, u8* pnHour, u8* pnMinute, u8* pnSecond, u8* pnAmPm)
{
    *pnHour = *pnMinute = *pnSecond = *pnAmPm = kEnglishNone;
    auto isColon = [&](u32 i) { return isSymbol(pNorm, i, kColon) || isSymbol(pNorm, i, kRatio); };
    if (!isDigits(pNorm, k) || TokenManager_Length(pNorm, k) > 2) return 0;
    if (!isColon(k + 1) || !isDigits(pNorm, k + 2) || TokenManager_Length(pNorm, k + 2) != 2) {
        // An hour alone (1 to 12) is a time only with am or pm behind it
        // (7 am, 8pm).
        const u8* h = TokenManager_Text(pNorm, k);
        const u32 nValue = TokenManager_Length(pNorm, k) == 1 ? h[0] - '0' : (h[0] - '0') * 10u + (h[1] - '0');
        if (nValue < 1 || nValue > 12) return 0;
        u8 nAmPm = kEnglishNone;
        const u32 nEnd = findAmPm(pNorm, k + 1, &nAmPm);
        if (nEnd == 0) return 0;
        *pnHour = static_cast<u8>(k);
        *pnAmPm = nAmPm;
        return nEnd - k;
    }
    *pnHour = static_cast<u8>(k);
    *pnMinute = static_cast<u8>(k + 2);
    u32 nOccupied = 3;
    if (isColon(k + 3) && isDigits(pNorm, k + 4) && TokenManager_Length(pNorm, k + 4) == 2) {
        *pnSecond = static_cast<u8>(k + 4);
        nOccupied = 5;
    }
    const u32 nEnd = findAmPm(pNorm, k + nOccupied, pnAmPm);
    if (nEnd != 0) nOccupied = nEnd - k;
    return nOccupied;
}

static bool isDoubleZero(SpecialMarkNormaliser* pNorm, u8 i)
{
    const u8* p = TokenManager_Text(pNorm, i);
    return TokenManager_Length(pNorm, i) == 2 && p[0] == '0' && p[1] == '0';
}

void EnglishModule_EmitTime(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nHour, u8 nMinute, u8 nSecond,
                            u8 nAmPm)
{
    sendToken(pHolder, pNorm, kTypeCardinal, nHour);
    if (nMinute == kEnglishNone) {
        // an hour alone (7 am): no minutes to read
    } else if (isDoubleZero(pNorm, nMinute) && (nSecond == kEnglishNone || isDoubleZero(pNorm, nSecond))) {
        sendWord(pHolder, pNorm, "o'clock");  // one word, as the dictionary holds it
    } else {
        sendToken(pHolder, pNorm, kTypeCardinal, nMinute);
        if (nSecond != kEnglishNone) sendToken(pHolder, pNorm, kTypeCardinal, nSecond);
    }
    if (nAmPm != kEnglishNone) {
        // The letters are said by their names: the capital, since a lone
        // lower-case a is the article (uh), not the letter (ey).
        const u8 aLetter[1] = {static_cast<u8>(TokenManager_Text(pNorm, nAmPm)[0] & 0xDF)};
        SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeEnglish, aLetter, 1);
        sendWord(pHolder, pNorm, "m");
    }
}

i32 EnglishModule_ReadTime(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    u8 h, m, s, ap;
    u32 nOccupied = EnglishModule_FindTime(pNorm, 0, &h, &m, &s, &ap);
    if (nOccupied == 0) return 0;
    pNorm->nConsumed = static_cast<u8>(nOccupied);
    u32 j = skipBlanks(pNorm, nOccupied);
    if (isRangeDash(pNorm, j)) {
        j = skipBlanks(pNorm, j + 1);
        u8 h2, m2, s2, ap2;
        u32 nSecond = EnglishModule_FindTime(pNorm, j, &h2, &m2, &s2, &ap2);
        if (nSecond != 0) {
            sendWord(pHolder, pNorm, "from");
            EnglishModule_EmitTime(pHolder, pNorm, h, m, s, ap);
            sendWord(pHolder, pNorm, "to");
            EnglishModule_EmitTime(pHolder, pNorm, h2, m2, s2, ap2);
            pNorm->nConsumed = static_cast<u8>(j + nSecond);
            return -1;
        }
    }
    EnglishModule_EmitTime(pHolder, pNorm, h, m, s, ap);
    return -1;
}

i32 EnglishModule_ReadAbbreviation(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    if (pNorm->tTokens.nCount < 2 || !isLetters(pNorm, 0) || TokenManager_Class(pNorm, 1) != kTokenSymbol) return 0;
    const u8* p = TokenManager_Text(pNorm, 0);
    u32 n = TokenManager_Length(pNorm, 0);
    if (isSymbol(pNorm, 1, kFullStop)) {
        if (n == 1) {
            // An initialism: letter and stop pairs, at least two of them.
            u32 nPairs = 1;
            while (isLetters(pNorm, 2 * nPairs) && TokenManager_Length(pNorm, 2 * nPairs) == 1 &&
                   isSymbol(pNorm, 2 * nPairs + 1, kFullStop))
                nPairs++;
            if (nPairs >= 2) {
                for (u32 i = 0; i < nPairs; i++)
                    SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeEnglish, TokenManager_Text(pNorm, 2 * i), 1);
                pNorm->nConsumed = static_cast<u8>(2 * nPairs);
                return -1;
            }
        } else if (n == 2 && p[0] == 'C' && lowerCase(p[1]) == 'o') {
            if (isSymbol(pNorm, 2, kComma)) {
                u32 j = skipBlanks(pNorm, 3);
                if (isLetters(pNorm, j) && TokenManager_Length(pNorm, j) == 3) {
                    const u8* q = TokenManager_Text(pNorm, j);
                    if (q[0] == 'L' && lowerCase(q[1]) == 't' && lowerCase(q[2]) == 'd') {
                        sendWord(pHolder, pNorm, "corporation");
                        sendWord(pHolder, pNorm, "limited");
                        pNorm->nConsumed = static_cast<u8>(isSymbol(pNorm, j + 1, kFullStop) ? j + 2 : j + 1);
                        return -1;
                    }
                }
            }
            sendWord(pHolder, pNorm, "company");
            pNorm->nConsumed = 2;
            return -1;
        } else if (n == 2 && p[0] == 'N' && lowerCase(p[1]) == 'o') {
            u32 j = skipBlanks(pNorm, 2);
            if (isDigits(pNorm, j)) {
                sendWord(pHolder, pNorm, "number");
                sendToken(pHolder, pNorm, kTypeCardinal, j);
                pNorm->nConsumed = static_cast<u8>(j + 1);
                return -1;
            }
        } else if (n >= 2 && n <= 4) {
            for (const Abbreviation& a : AbbreviationTable) {
                if (lettersAre(pNorm, 0, a.szAbbreviation)) {
                    sendWord(pHolder, pNorm, a.szReading);
                    pNorm->nConsumed = 2;
                    return -1;
                }
            }
        }
    }
    if (lettersAre(pNorm, 0, "int") && isSymbol(pNorm, 1, kApostrophe) && lettersAre(pNorm, 2, "l")) {
        sendWord(pHolder, pNorm, "international");
        pNorm->nConsumed = 3;
        return -1;
    }
    return 0;
}

// A year of four digits as a speaker says it: the first two digits as a
// number, then the last two, "hundred" for 00 or "O" and the digit for 01
// to 09 (1998, 1900, 1905).
static void sendYear(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u32 i)
{
    const u8* y = TokenManager_Text(pNorm, i);
    EnglishModule_Emit(pHolder, pNorm, kTypeCardinal, y, 2);
    if (y[2] != '0') {
        EnglishModule_Emit(pHolder, pNorm, kTypeCardinal, y + 2, 2);
    } else if (y[3] == '0') {
        sendWord(pHolder, pNorm, "hundred");
    } else {
        sendWord(pHolder, pNorm, "O");
        EnglishModule_Emit(pHolder, pNorm, kTypeCardinal, y + 3, 1);
    }
}

u32 EnglishModule_FindMonth(SpecialMarkNormaliser* pNorm, u32 k)
{
    if (!isLetters(pNorm, k) || TokenManager_Length(pNorm, k) > 9) return 0;
    const u8* p = TokenManager_Text(pNorm, k);
    u32 n = TokenManager_Length(pNorm, k);
    for (u32 m = 0; m < 12; m++) {
        if (n != 3 && n != kMonthNameBytes[m]) continue;
        u32 j = 0;
        while (j < n && lowerCase(p[j]) == static_cast<u8>(MonthNames[m][j])) j++;
        if (j == n) return m + 1;
    }
    return 0;
}

u32 EnglishModule_FindDate(SpecialMarkNormaliser* pNorm, u32 k, u8* pnDay, u8* pnYear)
{
    *pnDay = *pnYear = kEnglishNone;
    if (EnglishModule_FindMonth(pNorm, k) == 0) return 0;
    u32 j = k + 1;
    if (isSymbol(pNorm, j, kFullStop)) j++;
    if (isSymbol(pNorm, j, kComma)) j++;
    j = skipBlanks(pNorm, j);
    if (!isDigits(pNorm, j) || TokenManager_Length(pNorm, j) > 2) return 0;
    *pnDay = static_cast<u8>(j);
    j += EnglishModule_HasOrdinalSuffix(pNorm, j) ? 2 : 1;
    u32 nEnd = j;
    if (isSymbol(pNorm, j, kComma)) j++;
    j = skipBlanks(pNorm, j);
    if (isDigits(pNorm, j) && TokenManager_Length(pNorm, j) <= 4) {
        *pnYear = static_cast<u8>(j);
        nEnd = j + 1;
    }
    return nEnd - k;
}

i32 EnglishModule_ReadDate(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    u8 nDay, nYear;
    u32 nOccupied = EnglishModule_FindDate(pNorm, 0, &nDay, &nYear);
    if (nOccupied == 0) return 0;
    u32 m = EnglishModule_FindMonth(pNorm, 0) - 1;
    SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeEnglish, reinterpret_cast<const u8*>(MonthNames[m]),
                               kMonthNameBytes[m]);
    sendWord(pHolder, pNorm, "the");
    sendToken(pHolder, pNorm, kTypeOrdinal, nDay);
    if (nYear != kEnglishNone) {
        SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeSymbol, kComma, 2);
        if (TokenManager_Length(pNorm, nYear) >= 4 && TokenManager_Text(pNorm, nYear)[1] != '0') {
            sendYear(pHolder, pNorm, nYear);
        } else {
            sendToken(pHolder, pNorm, kTypeCardinal, nYear);
        }
    }
    pNorm->nConsumed = static_cast<u8>(nOccupied);
    return -1;
}

// How digit token i is read: as a number or digit by digit, as the number
// strategy (or a text range that forces one) says.
static u32 numberStrategy(const SpecialMarkNormaliser* pNorm)
{
    if (pNorm->nTextRange == kRangeDigits) return 1;
    if (pNorm->nTextRange == kRangeNumbers) return 2;
    return pNorm->nNumberStrategy;
}

static u8 digitsType(SpecialMarkNormaliser* pNorm, u32 i)
{
    const u32 nStrategy = numberStrategy(pNorm);
    return (nStrategy == 2 || (nStrategy == 0 && TokenManager_Length(pNorm, i) < kCardinalDigits)) ? kTypeCardinal
                                                                                                : kTypeDigits;
}

// A minus sign before a number (not before an ordinal such as 22nd):
// "minus" and the number. A hyphen behind a number or a word never gets
// here: the reading of that token takes the hyphen with it (below).
static i32 readMinus(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    if (!isSymbol(pNorm, 0, kHyphen) || !has(pNorm, 1) || EnglishModule_HasOrdinalSuffix(pNorm, 1)) return 0;
    const u8 nClass = TokenManager_Class(pNorm, 1);
    if (nClass != kTokenDigits && nClass != kTokenDecimal) return 0;
    sendWord(pHolder, pNorm, "minus");
    sendToken(pHolder, pNorm, nClass == kTokenDigits ? digitsType(pNorm, 1) : kTypeCardinal, 1);
    pNorm->nConsumed = 2;
    return -1;
}

static bool isNumber(SpecialMarkNormaliser* pNorm, u32 i)
{
    return has(pNorm, i) && (TokenManager_Class(pNorm, i) == kTokenDigits || TokenManager_Class(pNorm, i) == kTokenDecimal);
}

// A number written with thousands separators from token k on (1,000 and
// 1,234,567.89): a group of 1 to 3 digits, then "，" and groups of three
// digits, the last of which may carry decimals. Copies the digits (and the
// point) into pOut and returns the tokens they occupy; 0 when token k starts
// no such number.
static u32 findThousands(SpecialMarkNormaliser* pNorm, u32 k, u8* pOut, u32 nRoom, u32* pnLength)
{
    if (!isDigits(pNorm, k) || TokenManager_Length(pNorm, k) > 3) return 0;
    u32 n = TokenManager_Length(pNorm, k);
    vqMemCopy(pOut, TokenManager_Text(pNorm, k), n);
    u32 j = k + 1;
    while (isSymbol(pNorm, j, kComma) && isNumber(pNorm, j + 1)) {
        const u8* g = TokenManager_Text(pNorm, j + 1);
        const u32 nGroup = TokenManager_Length(pNorm, j + 1);
        const bool bDecimal = TokenManager_Class(pNorm, j + 1) == kTokenDecimal;
        // Three digits, and for the last group a point behind them.
        if (bDecimal ? nGroup < 5 || g[3] != '.' : nGroup != 3) break;
        if (n + nGroup > nRoom) break;
        vqMemCopy(pOut + n, g, nGroup);
        n += nGroup;
        j += 2;
        if (bDecimal) break;
    }
    if (j == k + 1) return 0;
    *pnLength = n;
    return j - k;
}

// A four-digit year from 1100 to 1999 is read as a speaker says it: the
// first two digits as a number, then the last two (1998: nineteen ninety
// eight), "hundred" for 00 (1900) or "O" and the digit for 01 to 09 (1905).
// A number is taken for a year only behind a word that names a time (in
// 1998, since 1998): 1500 meters stays one thousand five hundred.
static bool isYear(SpecialMarkNormaliser* pNorm, u32 i)
{
    if (!isDigits(pNorm, i) || TokenManager_Length(pNorm, i) != 4) return false;
    const u8* y = TokenManager_Text(pNorm, i);
    return y[0] == '1' && y[1] != '0';
}

static constexpr u32 kNumberBytes = 48;  // digits of a number with thousands separators

// Reads the number at token k: with thousands separators as one cardinal,
// a year as a year, otherwise as the strategy says. Returns the tokens it
// occupies; *pbOne tells whether it was the number 1 (for the singular of
// a currency).
static u32 sendNumber(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u32 k, bool* pbOne)
{
    u8 aDigits[kNumberBytes];
    u32 nDigits = 0;
    const u32 nTokens = findThousands(pNorm, k, aDigits, sizeof aDigits, &nDigits);
    *pbOne = false;
    if (nTokens != 0) {
        EnglishModule_Emit(pHolder, pNorm, kTypeCardinal, aDigits, nDigits);
        return nTokens;
    }
    const u8* p = TokenManager_Text(pNorm, k);
    *pbOne = TokenManager_Length(pNorm, k) == 1 && p[0] == '1';
    if (TokenManager_Class(pNorm, k) == kTokenDecimal) {
        sendToken(pHolder, pNorm, kTypeCardinal, k);
    } else {
        sendToken(pHolder, pNorm, digitsType(pNorm, k), k);
    }
    return 1;
}

// What follows a number at token j: a percent sign reads "percent"; a
// hyphen with a number behind it joins a range and reads "to" (3-5: three
// to five); a hyphen without one is a dash, read with the number so that
// nothing behind it reads as a minus sign. Returns the tokens taken.
static u32 sendAfterNumber(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u32 j)
{
    static constexpr u8 kPercent[2] = {0xA3, 0xA5};  // ％
    if (isSymbol(pNorm, j, kPercent)) {
        sendWord(pHolder, pNorm, "percent");
        return 1 + sendAfterNumber(pHolder, pNorm, j + 1);
    }
    if (!isSymbol(pNorm, j, kHyphen)) return 0;
    if (isNumber(pNorm, j + 1)) {
        sendWord(pHolder, pNorm, "to");
    } else {
        SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeSymbol, kHyphen, 2);
    }
    return 1;
}

// Telephone numbers in hyphenated groups from token k, each group digit by
// digit and the hyphens silent: behind an area code (010-12345678), with a
// long second group (800-1234567), or in three groups of three digits or
// more (400-820-8820). Returns the tokens they occupy, 0 for none.
static u32 sendPhoneGroups(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u32 k)
{
    if (!isDigits(pNorm, k) || !isSymbol(pNorm, k + 1, kHyphen) || !isDigits(pNorm, k + 2)) return 0;
    const u32 n0 = TokenManager_Length(pNorm, k);
    const u32 n2 = TokenManager_Length(pNorm, k + 2);
    const bool bThird = isSymbol(pNorm, k + 3, kHyphen) && isDigits(pNorm, k + 4);
    const bool bAreaCode = TokenManager_Text(pNorm, k)[0] == '0';
    u32 nGroups = 0;
    if (bAreaCode && bThird) nGroups = 3;
    else if (bAreaCode) nGroups = 2;
    else if (n0 > 2 && n2 > 2 && bThird && TokenManager_Length(pNorm, k + 4) > 2) nGroups = 3;
    else if (n0 > 2 && n2 > 6) nGroups = 2;
    if (nGroups == 0) return 0;
    for (u32 g = 0; g < nGroups; g++) sendToken(pHolder, pNorm, kTypeDigits, k + 2 * g);
    return 2 * nGroups - 1;
}

// Short service numbers after call, dial or phone (call 911, dial 10086):
// the word, then the number digit by digit, or its telephone groups. Three
// digits at least: call 2 friends keeps its number.
// Token j is the digits behind the word.
static i32 readServiceNumber(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u32 j)
{
    if (TokenManager_Length(pNorm, j) < 3) return 0;
    if (!lettersAre(pNorm, 0, "call") && !lettersAre(pNorm, 0, "dial") && !lettersAre(pNorm, 0, "phone")) return 0;
    sendToken(pHolder, pNorm, kTypeEnglish, 0);
    u32 nTokens = sendPhoneGroups(pHolder, pNorm, j);
    if (nTokens == 0) {
        sendToken(pHolder, pNorm, kTypeDigits, j);
        nTokens = 1;
    }
    pNorm->nConsumed = static_cast<u8>(j + nTokens);
    return -1;
}

// A year behind a word that names a time (in 1998, since 1905, year 1900,
// until 1999, till 1950): the word, then the year. Token j is the digits
// behind the word.
static i32 readYear(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u32 j)
{
    if (!isYear(pNorm, j) || numberStrategy(pNorm) != 0) return 0;
    static const char* const kYearWords[] = {"in", "since", "year", "until", "till"};
    bool bWord = false;
    for (const char* sz : kYearWords) bWord = bWord || lettersAre(pNorm, 0, sz);
    if (!bWord) return 0;
    sendToken(pHolder, pNorm, kTypeEnglish, 0);
    sendYear(pHolder, pNorm, j);
    pNorm->nConsumed = static_cast<u8>(j + 1 + sendAfterNumber(pHolder, pNorm, j + 1));
    return -1;
}

// A currency sign before an amount is said after it, as a speaker says
// five dollars for $5 (one dollar for $1).
struct Currency {
    u8 aSign[2];             // GBK
    const char* szOne;       // the word after 1
    const char* szMany;      // after any other amount
};
static const Currency kCurrencies[] = {
    {{0xA1, 0xE7}, "dollar", "dollars"},  // ＄
    {{0xA2, 0xE3}, "euro", "euros"},      // €
    {{0xA3, 0xA4}, "yuan", "yuan"},       // ￥
    {{0xA1, 0xEA}, "pound", "pounds"},    // ￡
};

static i32 readAmount(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    if (!isNumber(pNorm, 1)) return 0;
    for (const Currency& c : kCurrencies) {
        if (!isSymbol(pNorm, 0, c.aSign)) continue;
        bool bOne = false;
        const u32 nTokens = sendNumber(pHolder, pNorm, 1, &bOne);
        sendWord(pHolder, pNorm, bOne ? c.szOne : c.szMany);
        pNorm->nConsumed = static_cast<u8>(1 + nTokens + sendAfterNumber(pHolder, pNorm, 1 + nTokens));
        return -1;
    }
    return 0;
}

// The signs a quantity ends with: ℃, ％, ‰ and °.
static bool isQuantitySign(SpecialMarkNormaliser* pNorm, u32 i)
{
    static constexpr u8 kSigns[4][2] = {{0xA1, 0xE6}, {0xA3, 0xA5}, {0xA1, 0xEB}, {0xA1, 0xE3}};
    for (const u8* pSign : kSigns)
        if (isSymbol(pNorm, i, pSign)) return true;
    return false;
}

void EnglishModule_Read(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm)
{
    pNorm->nConsumed = 1;
    if (EnglishModule_ReadOrdinal(pHolder, pNorm) != 0) return;
    if (EnglishModule_ReadTime(pHolder, pNorm) != 0) return;
    if (EnglishModule_ReadAbbreviation(pHolder, pNorm) != 0) return;
    if (readMinus(pHolder, pNorm) != 0) return;
    // The forms below read numbers as English words: only in English
    // reading, since digits inside Chinese text stay Chinese.
    const bool bEnglish = SpecialMarkNormaliser_ReadLanguage(pNorm) == 1;
    if (bEnglish) {
        if (isLetters(pNorm, 0)) {
            // A word that leads a number: call 911, in 1998.
            const u32 j = skipBlanks(pNorm, 1);
            if (isDigits(pNorm, j) &&
                (readServiceNumber(pHolder, pNorm, j) != 0 || readYear(pHolder, pNorm, j) != 0))
                return;
        } else if (TokenManager_Class(pNorm, 0) == kTokenSymbol) {
            if (readAmount(pHolder, pNorm) != 0) return;
        } else if (isNumber(pNorm, 0)) {
            u32 nTokens = sendPhoneGroups(pHolder, pNorm, 0);
            if (nTokens == 0) {
                bool bOne = false;
                nTokens = sendNumber(pHolder, pNorm, 0, &bOne);
                nTokens += sendAfterNumber(pHolder, pNorm, nTokens);
            }
            pNorm->nConsumed = static_cast<u8>(nTokens);
            return;
        }
    }
    u8 nType;
    switch (TokenManager_Class(pNorm, 0)) {
    case kTokenSymbol: nType = kTypeSymbol; break;
    case kTokenDigits: nType = digitsType(pNorm, 0); break;
    case kTokenDecimal: nType = kTypeCardinal; break;
    case kTokenLetters:
    case kTokenPhonetic: nType = kTypeEnglish; break;  // phonetic letters are read as English words too
    case kTokenChinese: nType = kTypeChinese; break;
    default: return;  // nothing else reaches the module: consumed unread
    }
    sendToken(pHolder, pNorm, nType, 0);
    pNorm->nConsumed = 1;
    // A hyphen between a quantity's sign and a number (5℃-10℃) joins a
    // range, as between numbers.
    if (bEnglish && nType == kTypeSymbol && isQuantitySign(pNorm, 0) && isSymbol(pNorm, 1, kHyphen) &&
        isNumber(pNorm, 2)) {
        sendWord(pHolder, pNorm, "to");
        pNorm->nConsumed = 2;
        return;
    }
    // A hyphen right behind a number or a word (3-5, A-1) is a dash, read
    // with it, so that the number behind it is no negative number.
    if (nType != kTypeSymbol && nType != kTypeChinese && isSymbol(pNorm, 1, kHyphen)) {
        SpecialMarkNormaliser_Emit(pHolder, pNorm, kTypeSymbol, kHyphen, 2);
        pNorm->nConsumed = 2;
    }
}
