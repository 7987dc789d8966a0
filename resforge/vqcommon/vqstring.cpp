/*
 * Runs both comparisons through one byte loop, with letter folding as a flag, and leaves decimal
 * conversion to the engine's vqIntToStr.
 */
#include "resforge/vqcommon/vqstring.h"

static inline bool isAsciiLetter(u8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static i32 compareBytes(const char* pA, const char* pB, i32 n, bool bFoldLetters)
{
    for (i32 i = 0; i < n; i++) {
        u8 a = static_cast<u8>(pA[i]);
        u8 b = static_cast<u8>(pB[i]);
        // Both bytes must be letters: '[' (0x5B) and '{' (0x7B) also differ only in bit 0x20, yet
        // stay unequal.
        if (bFoldLetters && isAsciiLetter(a) && isAsciiLetter(b)) {
            a &= static_cast<u8>(~0x20);
            b &= static_cast<u8>(~0x20);
        }
        if (a != b) return a > b ? 1 : -1;
    }
    return 0;
}

i32 vqcStrNCmp(const char* pA, const char* pB, i32 n)
{
    return compareBytes(pA, pB, n, false);
}

i32 vqcStrNICmp(const char* pA, const char* pB, i32 n)
{
    return compareBytes(pA, pB, n, true);
}

u32 vqcIntToStr(i32 nValue, char* pOut)
{
    return vqIntToStr(nValue, pOut);
}
