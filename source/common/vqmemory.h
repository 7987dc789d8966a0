#pragma once
// Memory routines of the engine library, used by the engine, the text front
// end and the recognition runtime in place of the C library, and linked by
// the build tool as well. Counts are u32 bytes. None of them allocates,
// keeps state or calls the host.

#include "common/vqtypes.h"

// Compares n bytes as unsigned values. Returns 1 when the first differing
// byte of pA is larger, -1 when it is smaller, 0 when all n bytes agree.
[[nodiscard]] i32 vqMemCmp(const void* pA, const void* pB, u32 n);

// Copies n bytes from pSrc (In) to pDst (Out). The ranges must not overlap.
// Copies of more than 16 bytes between addresses of the same parity move
// aligned 32-bit or 16-bit words; everything else moves bytes.
void vqMemCopy(void* pDst, const void* pSrc, u32 n);

// Copies n bytes from pSrc (In) to pDst (Out); the ranges may overlap.
void vqMemMove(void* pDst, const void* pSrc, u32 n);

// Sets n bytes at p (Out) to 0.
void vqMemZero(void* p, u32 n);

// Sets nBytes / 2 16-bit units at p (Out) to 0. An odd byte count leaves
// its last byte alone.
void vqZeroWords(u16* p, u32 nBytes);

// Copies nBytes / 2 16-bit units from pSrc (In) to pDst (Out); the ranges
// must not overlap. An odd byte count leaves the last byte of pDst alone.
void vqCopyWords(u16* pDst, const u16* pSrc, u32 nBytes);
