#pragma once
// Fixed-point basic operators in the style of the speech codecs' basic
// operator set: saturating 32- and 16-bit arithmetic and shifts,
// normalisation counts, a double-precision division and a table cosine.
// Q15 values live in i16, Q31 values in i32, both two's complement.
// Operators that report saturation write into a record of the caller's,
// never into globals. The recogniser's front end uses norm_l for its block
// scaling (vqesrkernel/esrfront/esrfront.h).

#include "common/vqtypes.h"

// Saturation flags of L_sat.
struct vqSatFlags {
    u32 nOverflow;  // nonzero: the last result overflowed
    u32 nCarry;     // nonzero: it overflowed downwards
};

inline constexpr i32 kMaxQ31 = 0x7FFFFFFF;
inline constexpr i32 kMinQ31 = -0x7FFFFFFF - 1;
inline constexpr i16 kMaxQ15 = 0x7FFF;
inline constexpr i16 kMinQ15 = -0x8000;

// a + b and a - b saturated to [-2^31, 2^31 - 1].
[[nodiscard]] i32 L_add(i32 a, i32 b);
[[nodiscard]] i32 L_sub(i32 a, i32 b);

// x while pFlags (In/Out) shows no overflow; otherwise -2^31 after a carry,
// else 2^31 - 1, and both flags are cleared.
[[nodiscard]] i32 L_sat(vqSatFlags* pFlags, i32 x);

// x << n when the result fits in 32 bits; otherwise, and for n >= 31, 0 for
// x = 0, -2^31 for negative and 2^31 - 1 for positive x. n must be >= 0; a
// negative n is treated as 0 (the set has no right shift for it).
[[nodiscard]] i32 L_shl(i32 x, i16 n);

// x << n when n < 15 and the result fits in 16 bits; otherwise 0 for x = 0,
// -32768 for negative and 32767 for positive x. A negative n counts as 0.
[[nodiscard]] i16 shl(i16 x, i16 n);

// x clamped to [-32768, 32767]; when clamping was needed *pOverflow (Out)
// becomes 0xFFFFFFFF, otherwise it is left alone.
[[nodiscard]] i16 saturate(u32* pOverflow, i32 x);

// x clamped to [-32768, 32767].
[[nodiscard]] i16 sat_16(i32 x);

// Left shifts that bring x (or the complement of a negative x) into
// [2^30, 2^31): 0 for x = 0, 31 for x = -1.
[[nodiscard]] i16 norm_l(i32 x);

// The same for 16 bits, into [16384, 32768): 0 for 0, 15 for -1.
[[nodiscard]] i16 norm_s(i16 x);

// nNum / denominator in Q31, the denominator given as the pair
// nDenHi * 2^16 + nDenLo * 2, normalised (nDenHi >= 16384), with
// 0 < nNum < denominator. Newton-Raphson from a 2^29 / nDenHi start, in
// plain 32-bit arithmetic; outside that contract the result is meaningless
// but defined.
[[nodiscard]] i32 Div_32(i32 nNum, i16 nDenHi, i16 nDenLo);

// cos(2 pi nPhase / 65536) in Q15, interpolated linearly in a 257-entry
// half-period table.
[[nodiscard]] i32 Cos_Q15(u16 nPhase);
