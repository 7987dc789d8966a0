#pragma once
// The build tool's own memory routines. Their counts are signed 32-bit
// values; a count below 1 touches nothing. The tool also uses the engine's
// shared routines (vqMemCmp, vqMemMove, vqMemZero), declared in
// common/vqmemory.h and linked from the engine library.

#include "common/vqmemory.h"
#include "common/vqtypes.h"

// Copies n bytes from pSrc (In) to pDst (Out); the ranges must not overlap.
// Same word strategy as vqMemCopy. n <= 0 copies nothing.
void vqcMemCopy(void* pDst, const void* pSrc, i32 n);

// First byte equal to c within the n bytes at p (In), or null (also for
// n <= 0).
[[nodiscard]] const u8* vqcMemChr(const void* p, i32 n, u8 c);

// Compares nA bytes of pA with nB bytes of pB as unsigned values over the
// shorter length; a proper prefix sorts first. A negative length counts as
// 0. Returns 1, -1 or 0.
[[nodiscard]] i32 vqcMemCmpLen(const void* pA, i32 nA, const void* pB, i32 nB);

// First occurrence of the m-byte pattern in the n-byte text (both In), or
// null when m > n, there is none, or a count is negative. An empty pattern
// matches at the start of the text.
[[nodiscard]] const u8* vqcMemSearch(const void* pText, i32 n, const void* pPattern, i32 m);
