#include "common/vqmemory.h"

#include <cstring>

// Word moves go through fixed-size memcpy: the compiler turns them into
// single loads and stores, without the aliasing trouble of casting the
// byte pointers to wider types.
static inline void moveBlock(u8*& pDst, const u8*& pSrc, u32 nBytes)
{
    memcpy(pDst, pSrc, nBytes);
    pDst += nBytes;
    pSrc += nBytes;
}

i32 vqMemCmp(const void* pA, const void* pB, u32 n)
{
    const u8* a = static_cast<const u8*>(pA);
    const u8* b = static_cast<const u8*>(pB);
    for (u32 i = 0; i < n; i++) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

void vqMemCopy(void* pDst, const void* pSrc, u32 n)
{
    u8* d = static_cast<u8*>(pDst);
    const u8* s = static_cast<const u8*>(pSrc);
    const uintptr_t nDiff = reinterpret_cast<uintptr_t>(d) ^ reinterpret_cast<uintptr_t>(s);
    if (n > 16 && (nDiff & 1) == 0) {
        if ((nDiff & 3) == 0) {
            // Same place within a 32-bit word: align dst, then move words.
            while ((reinterpret_cast<uintptr_t>(d) & 3) != 0) {
                *d++ = *s++;
                n--;
            }
            if (n & 4) moveBlock(d, s, 4);
            if (n & 8) moveBlock(d, s, 8);
            for (u32 k = n >> 4; k != 0; k--) moveBlock(d, s, 16);
            for (u32 k = n & 3; k != 0; k--) *d++ = *s++;
        } else {
            // Both 2-byte aligned after at most one leading byte: move 16-bit units.
            if ((reinterpret_cast<uintptr_t>(d) & 1) != 0) {
                *d++ = *s++;
                n--;
            }
            const u32 nUnits = n >> 1;
            if (nUnits & 1) moveBlock(d, s, 2);
            if (nUnits & 2) moveBlock(d, s, 4);
            for (u32 k = nUnits >> 2; k != 0; k--) moveBlock(d, s, 8);
            if (n & 1) *d = *s;
        }
        return;
    }
    for (u32 i = 0; i < n; i++) d[i] = s[i];
}

void vqMemMove(void* pDst, const void* pSrc, u32 n)
{
    u8* d = static_cast<u8*>(pDst);
    const u8* s = static_cast<const u8*>(pSrc);
    if (reinterpret_cast<uintptr_t>(d) > reinterpret_cast<uintptr_t>(s)) {
        while (n != 0) {
            n--;
            d[n] = s[n];
        }
    } else {
        for (u32 i = 0; i < n; i++) d[i] = s[i];
    }
}

// Zeroing goes through memset, which the search's per-utterance reset of
// its pools leans on; a byte loop costs far more where it is instrumented.
void vqMemZero(void* p, u32 n)
{
    if (n != 0) memset(p, 0, n);
}

void vqZeroWords(u16* p, u32 nBytes)
{
    // Whole units only, so an odd count never reaches the byte after it.
    const u32 nUnits = nBytes >> 1;
    if (nUnits != 0) memset(p, 0, size_t{nUnits} * 2);
}

void vqCopyWords(u16* pDst, const u16* pSrc, u32 nBytes)
{
    const u32 nUnits = nBytes >> 1;
    for (u32 i = 0; i < nUnits; i++) pDst[i] = pSrc[i];
}
