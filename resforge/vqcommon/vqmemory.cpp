#include "resforge/vqcommon/vqmemory.h"

#include "common/vqstring.h"

// The tool's routines share their algorithms with the engine's: once a
// signed count is known to be non-negative, it is the same count unsigned.
static inline u32 countOf(i32 n)
{
    return n > 0 ? static_cast<u32>(n) : 0;
}

void vqcMemCopy(void* pDst, const void* pSrc, i32 n)
{
    if (n > 0) vqMemCopy(pDst, pSrc, static_cast<u32>(n));
}

const u8* vqcMemChr(const void* p, i32 n, u8 c)
{
    return vqMemChr(p, countOf(n), c);
}

i32 vqcMemCmpLen(const void* pA, i32 nA, const void* pB, i32 nB)
{
    return vqMemCmpLen(pA, countOf(nA), pB, countOf(nB));
}

const u8* vqcMemSearch(const void* pText, i32 n, const void* pPattern, i32 m)
{
    if (n < 0 || m < 0) return nullptr;
    return vqMemSearch(pText, static_cast<u32>(n), pPattern, static_cast<u32>(m));
}
