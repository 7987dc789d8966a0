/*
 * Loops over caller-supplied memory to copy, measure, compare and search text, convert decimal
 * numbers and build file names. The vqMem routines and vqStrToInt stay within the byte counts
 * passed in, while the other readers rely on a terminator, a difference or a count to stop. None
 * of the writing routines takes a destination size, so the caller must provide enough room.
 * vqMemSearch picks a table-driven scan or searchNaive by pattern length.
 */
#include "common/vqstring.h"

// File-name extensions by kind: 1 grammar, 2 lexicon, 3 text record.
static const char kFileExts[3][5] = {".grm", ".lex", ".rsl"};

static inline bool isAsciiLetter(u8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Callers rule out equality first, since equal arguments would give -1.
static inline i32 order(u32 a, u32 b)
{
    return a > b ? 1 : -1;
}

// Plain search used for patterns too long for the failure table.
static const u8* searchNaive(const u8* pText, u32 n, const u8* pPattern, u32 m)
{
    // Needs m <= n, because the unsigned n - m would otherwise wrap and let the scan run past the
    // text.
    for (u32 i = 0; i <= n - m; i++) {
        u32 j = 0;
        while (j < m && pText[i + j] == pPattern[j]) j++;
        if (j == m) return pText + i;
    }
    return nullptr;
}

char* vqStrCopy(char* pDst, const char* szSrc)
{
    if (pDst == nullptr || szSrc == nullptr) return nullptr;
    // The assignment inside the condition stores the terminator before testing it, so it is copied
    // too.
    u32 i = 0;
    while ((pDst[i] = szSrc[i]) != 0) i++;
    return pDst;
}

u16* vqWcsCopy(u16* pDst, const u16* szSrc)
{
    if (pDst == nullptr || szSrc == nullptr) return nullptr;
    u32 i = 0;
    while ((pDst[i] = szSrc[i]) != 0) i++;
    return pDst;
}

u32 vqStrLen(const char* sz)
{
    u32 n = 0;
    while (sz[n] != 0) n++;
    return n;
}

u32 vqWcsLen(const u16* sz)
{
    u32 n = 0;
    while (sz[n] != 0) n++;
    return n;
}

i32 vqStrCmp(const char* szA, const char* szB)
{
    u32 i = 0;
    while (szA[i] != 0 && szA[i] == szB[i]) i++;
    // The signedness of plain char depends on the platform; the explicit cast fixes the sort order
    // everywhere.
    const i8 a = static_cast<i8>(szA[i]);
    const i8 b = static_cast<i8>(szB[i]);
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

i32 vqStrNCmp(const char* szA, const char* szB, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        const u8 a = static_cast<u8>(szA[i]);
        const u8 b = static_cast<u8>(szB[i]);
        if (a != b) return order(a, b);
        if (a == 0) break;
    }
    return 0;
}

i32 vqStrNICmp(const char* szA, const char* szB, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        u8 a = static_cast<u8>(szA[i]);
        u8 b = static_cast<u8>(szB[i]);
        // Both bytes must be letters before folding, or '@' (0x40) and '`' (0x60) would compare
        // equal.
        if (isAsciiLetter(a) && isAsciiLetter(b)) {
            a &= static_cast<u8>(~0x20);
            b &= static_cast<u8>(~0x20);
        }
        if (a != b) return order(a, b);
        if (a == 0) break;
    }
    return 0;
}

i32 vqWcsCmp(const u16* szA, const u16* szB)
{
    u32 i = 0;
    while (szA[i] != 0 && szA[i] == szB[i]) i++;
    if (szA[i] == szB[i]) return 0;
    return order(szA[i], szB[i]);
}

i32 vqWcsICmp(const u16* szA, const u16* szB)
{
    for (u32 i = 0;; i++) {
        const u16 a = static_cast<u16>(szA[i] & ~0x20);
        if (a == 0) return 0;
        // If szB ends first, its 0 differs from the nonzero a, so the loop returns before reading
        // past that terminator.
        const u16 b = static_cast<u16>(szB[i] & ~0x20);
        if (a != b) return order(a, b);
    }
}

i32 vqMemCmpLen(const void* pA, u32 nA, const void* pB, u32 nB)
{
    const u8* a = static_cast<const u8*>(pA);
    const u8* b = static_cast<const u8*>(pB);
    const u32 n = nA < nB ? nA : nB;
    for (u32 i = 0; i < n; i++) {
        if (a[i] != b[i]) return order(a[i], b[i]);
    }
    // The shared bytes are equal here, so length decides: "ab" against "abc" gives -1.
    if (nA == nB) return 0;
    return nA > nB ? 1 : -1;
}

const u8* vqMemChr(const void* p, u32 n, u8 c)
{
    const u8* s = static_cast<const u8*>(p);
    for (u32 i = 0; i < n; i++) {
        if (s[i] == c) return s + i;
    }
    return nullptr;
}

const u8* vqMemSearch(const void* pText, u32 n, const void* pPattern, u32 m)
{
    const u8* t = static_cast<const u8*>(pText);
    const u8* p = static_cast<const u8*>(pPattern);
    if (m > n) return nullptr;
    // The failure table has room for kMemSearchMaxTable + 2 entries; a longer
    // pattern would run past it, so it takes the plain search instead.
    if (m > kMemSearchMaxTable) return searchNaive(t, n, p, m);

    // Knuth-Morris-Pratt, 1-based: next[i] is where to resume in the pattern
    // after a mismatch at pattern position i.
    u32 next[kMemSearchMaxTable + 2];
    // The 0 marks that no shorter prefix is left to try. For the pattern "aab" the loop below
    // fills next[2] = 1 and next[3] = 2.
    next[1] = 0;
    u32 i = 1;
    u32 j = 0;
    while (i < m) {
        if (j == 0 || p[i - 1] == p[j - 1]) {
            i++;
            j++;
            next[i] = j;
        } else {
            j = next[j];
        }
    }

    // The text index is 64-bit so that a text of 2^32 - 1 bytes cannot wrap it.
    u64 k = 1;
    j = 1;
    while (k <= n && j <= m) {
        if (j == 0 || t[k - 1] == p[j - 1]) {
            k++;
            j++;
        } else {
            // Only j falls back; k never moves backwards. With "aab" in "aaab", the mismatch at k
            // = 3, j = 3 resumes at j = 2, and the match ends with k = 5, giving offset 5 - 3 - 1
            // = 1.
            j = next[j];
        }
    }
    if (j > m) return t + (k - m - 1);
    return nullptr;
}

i32 vqStrToInt(const u8* s, u32 n)
{
    u32 i = 0;
    while (i < n && s[i] < 33) i++;
    bool bNegative = false;
    if (i < n && s[i] == '-') {
        bNegative = true;
        i++;
        while (i < n && s[i] < 33) i++;
    }
    // Unsigned accumulation: the value wraps instead of overflowing a signed int.
    u32 nValue = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        nValue = nValue * 10 + static_cast<u32>(s[i] - '0');
        i++;
    }
    // Negating modulo 2^32 lets "-2147483648" come out exactly, although its magnitude does not
    // fit an i32.
    if (bNegative) nValue = 0u - nValue;
    return static_cast<i32>(nValue);
}

u32 vqIntToStr(i32 nValue, char* pOut)
{
    u32 nLen = 0;
    u32 nMagnitude = static_cast<u32>(nValue);
    if (nValue < 0) {
        pOut[nLen++] = '-';
        // Unsigned negation also handles -2147483648, whose magnitude of 2147483648 has ten digits
        // and just fills the buffer.
        nMagnitude = 0u - nMagnitude;
    }
    char digits[10];
    u32 nDigits = 0;
    // The body runs at least once so that 0 still yields a digit; digits come out lowest first and
    // are then written in reverse.
    do {
        digits[nDigits++] = static_cast<char>('0' + nMagnitude % 10);
        nMagnitude /= 10;
    } while (nMagnitude != 0);
    while (nDigits != 0) pOut[nLen++] = digits[--nDigits];
    return nLen;
}

void vqAppendFileExt(u16* pOut, const u16* szName, u16 nKind)
{
    if (nKind < 1 || nKind > 3) return;
    u32 i = 0;
    // Each unit is written back at its own index and the extension follows only once the end is
    // found, which is why pOut may be szName.
    for (; szName[i] != 0; i++) pOut[i] = szName[i];
    const char* szExt = kFileExts[nKind - 1];
    for (u32 k = 0; k < 4; k++) pOut[i + k] = static_cast<u8>(szExt[k]);
    pOut[i + 4] = 0;
}
