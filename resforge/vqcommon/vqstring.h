#pragma once
// The build tool's own string routines. Unlike the engine's, their counts
// are signed 32-bit values and the n-byte comparisons do not stop at a zero
// byte. The tool also uses the engine's shared routines (vqStrCmp,
// vqStrLen, vqWcsLen, vqStrToInt), declared in common/vqstring.h and linked
// from the engine library.

#include "common/vqstring.h"
#include "common/vqtypes.h"

// Compares exactly n bytes as unsigned values; a zero byte does not end the
// comparison. Returns 1, -1 or 0 (0 also for n <= 0).
[[nodiscard]] i32 vqcStrNCmp(const char* pA, const char* pB, i32 n);

// As vqcStrNCmp, but two ASCII letters compare with bit 0x20 cleared.
[[nodiscard]] i32 vqcStrNICmp(const char* pA, const char* pB, i32 n);

// Writes nValue in decimal to pOut (Out), most significant digit first,
// without a terminating zero; returns the number of characters. A negative
// value gives "-" and its magnitude.
u32 vqcIntToStr(i32 nValue, char* pOut);
