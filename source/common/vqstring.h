#pragma once
// String and byte-search routines of the engine library, in place of the C
// library. Narrow strings are bytes ending in a zero byte; wide strings are
// UTF-16 units ending in a zero unit. Counts are u32. None of them
// allocates, keeps state or calls the host.

#include "common/vqtypes.h"

// Longest pattern for which vqMemSearch builds its failure table on the
// stack; longer patterns are searched without one.
inline constexpr u32 kMemSearchMaxTable = 256;

// Copies szSrc (In) with its zero byte to pDst (Out). Returns pDst, or null
// without copying when either pointer is null.
char* vqStrCopy(char* pDst, const char* szSrc);

// Copies szSrc (In) with its zero unit to pDst (Out). Returns pDst, or null
// without copying when either pointer is null.
u16* vqWcsCopy(u16* pDst, const u16* szSrc);

// Bytes before the zero byte of sz (In).
[[nodiscard]] u32 vqStrLen(const char* sz);

// Units before the zero unit of sz (In).
[[nodiscard]] u32 vqWcsLen(const u16* sz);

// Compares the bytes of szA and szB as signed 8-bit values up to the first
// difference or the end of szA: 1, -1 or 0. A byte 0x80 sorts before 0x41.
[[nodiscard]] i32 vqStrCmp(const char* szA, const char* szB);

// Compares at most n bytes as unsigned values; a zero byte that both texts
// share ends the comparison as equal. Returns 1, -1 or 0.
[[nodiscard]] i32 vqStrNCmp(const char* szA, const char* szB, u32 n);

// As vqStrNCmp, but two ASCII letters compare with bit 0x20 cleared, so
// upper and lower case are equal; non-letters compare as they are.
[[nodiscard]] i32 vqStrNICmp(const char* szA, const char* szB, u32 n);

// Compares UTF-16 units as unsigned values up to the first difference or
// the end of szA: 1, -1 or 0.
[[nodiscard]] i32 vqWcsCmp(const u16* szA, const u16* szB);

// Compares UTF-16 units with bit 0x20 of every unit cleared, letter or not.
// The comparison ends as equal at the first position where szA's folded
// unit is 0, so a space (0x20) in szA ends it like the terminator.
[[nodiscard]] i32 vqWcsICmp(const u16* szA, const u16* szB);

// Compares nA bytes of pA with nB bytes of pB as unsigned values over the
// shorter length; when one is a proper prefix of the other the shorter
// sorts first. Returns 1, -1 or 0.
[[nodiscard]] i32 vqMemCmpLen(const void* pA, u32 nA, const void* pB, u32 nB);

// First byte equal to c within the n bytes at p (In), or null.
[[nodiscard]] const u8* vqMemChr(const void* p, u32 n, u8 c);

// First occurrence of the m-byte pattern pPattern (In) in the n-byte text
// pText (In), or null when m > n or there is none. An empty pattern matches
// at the start of the text.
[[nodiscard]] const u8* vqMemSearch(const void* pText, u32 n, const void* pPattern, u32 m);

// Reads a decimal number from the n bytes at s (In): skips bytes below 33,
// takes one "-" followed by more such bytes, then digits up to a non-digit
// or the end of the n bytes. No digits give 0; "+" is not a sign. The value
// wraps modulo 2^32 like the 32-bit arithmetic it is computed in.
[[nodiscard]] i32 vqStrToInt(const u8* s, u32 n);

// Writes nValue in decimal to pOut (Out), most significant digit first,
// without a terminating zero, and returns the number of characters written.
// 0 gives "0"; a negative value gives "-" and its magnitude (at most 11
// characters for -2147483648).
u32 vqIntToStr(i32 nValue, char* pOut);

// Writes to pOut (Out) szName (In) followed by ".grm" (nKind 1), ".lex"
// (nKind 2) or ".rsl" (nKind 3) and the zero unit; pOut needs the name's
// length plus 5 units and may be szName itself. Any other nKind writes
// nothing.
void vqAppendFileExt(u16* pOut, const u16* szName, u16 nKind);
