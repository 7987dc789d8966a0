/*
 * Fixed-point arithmetic on plain integers. The saturating operators compute in a wider type and
 * clamp afterwards, while the division wraps each step to 32 bits and multiplies in 16-bit halves.
 * The cosine interpolates in a table built at compile time. No state is kept between calls; the
 * overflow records belong to the caller.
 */
#include "common/vqbasicop.h"

#include "common/vqconstmath.h"

#include <array>

// Cosine of the half period: entry i = round(32768 cos(pi i / 256)),
// i = 0 to 256, with entry 0 held at 32767 so that it fits in Q15.
static constexpr std::array<i16, 257> makeCosTable()
{
    std::array<i16, 257> t{};
    for (int i = 0; i <= 256; ++i) {
        const i64 v = vqConstRound(32768.0 * vqConstCos(kPi * i / 256));
        t[i] = static_cast<i16>(v > 32767 ? 32767 : v);
    }
    return t;
}
static constexpr std::array<i16, 257> kCosTable = makeCosTable();
static_assert(kCosTable[0] == 32767 && kCosTable[128] == 0 && kCosTable[256] == -32768);
static_assert(kCosTable[64] == 23170);  // 32768 cos(pi / 4) = 23170.48

static i32 clampQ31(i64 v)
{
    if (v > kMaxQ31) return kMaxQ31;
    if (v < kMinQ31) return kMinQ31;
    return static_cast<i32>(v);
}

// Plain 32-bit arithmetic that wraps like the processor does, without
// relying on signed overflow.
static i32 wrap32(i64 v)
{
    return static_cast<i32>(static_cast<u32>(static_cast<u64>(v)));
}

// Splits v into the pair (h, l): h = v >> 16, l = (v >> 1) - h * 32768.
static void split32(i32 v, i32* pHi, i32* pLo)
{
    *pHi = v >> 16;
    *pLo = wrap32((static_cast<i64>(v) >> 1) - static_cast<i64>(*pHi) * 32768);
}

// (x * y) >> 15 kept as an i16, as every partial product of the division is.
static i32 mulHalf(i32 x, i32 y)
{
    // The cast wraps instead of clamping: -32768 times -32768 gives 32768, which becomes -32768.
    return static_cast<i16>(static_cast<u16>(static_cast<u64>((static_cast<i64>(x) * y) >> 15)));
}

i32 L_add(i32 a, i32 b)
{
    return clampQ31(static_cast<i64>(a) + b);
}

i32 L_sub(i32 a, i32 b)
{
    return clampQ31(static_cast<i64>(a) - b);
}

i32 L_sat(vqSatFlags* pFlags, i32 x)
{
    // A carry without an overflow has no effect and stays set.
    if (pFlags->nOverflow == 0) return x;
    const i32 r = pFlags->nCarry != 0 ? kMinQ31 : kMaxQ31;
    pFlags->nOverflow = 0;
    pFlags->nCarry = 0;
    return r;
}

i32 L_shl(i32 x, i16 n)
{
    if (n < 0) n = 0;
    if (x == 0) return 0;
    // Below 31 the product stays within 2^61, so 64 bits hold it. At 31 even x = -1 gives exactly
    // the lower limit returned below.
    if (n < 31) {
        const i64 v = static_cast<i64>(x) * (static_cast<i64>(1) << n);
        if (v >= kMinQ31 && v <= kMaxQ31) return static_cast<i32>(v);
    }
    return x < 0 ? kMinQ31 : kMaxQ31;
}

i16 shl(i16 x, i16 n)
{
    if (n < 0) n = 0;
    if (x == 0) return 0;
    if (n < 15) {
        const i32 v = static_cast<i32>(x) * (1 << n);
        if (v >= kMinQ15 && v <= kMaxQ15) return static_cast<i16>(v);
    }
    return x < 0 ? kMinQ15 : kMaxQ15;
}

i16 saturate(u32* pOverflow, i32 x)
{
    if (x > kMaxQ15) {
        *pOverflow = 0xFFFFFFFFu;
        return kMaxQ15;
    }
    if (x < kMinQ15) {
        *pOverflow = 0xFFFFFFFFu;
        return kMinQ15;
    }
    return static_cast<i16>(x);
}

i16 sat_16(i32 x)
{
    if (x > kMaxQ15) return kMaxQ15;
    if (x < kMinQ15) return kMinQ15;
    return static_cast<i16>(x);
}

i16 norm_l(i32 x)
{
    if (x == 0) return 0;
    // Like 0, -1 must leave early: its complement is 0, and the loop below would never end.
    if (x == -1) return 31;
    u32 v = static_cast<u32>(x < 0 ? ~x : x);
    i16 n = 0;
    while (v < 0x40000000u) {
        v <<= 1;
        ++n;
    }
    return n;
}

i16 norm_s(i16 x)
{
    if (x == 0) return 0;
    if (x == -1) return 15;
    u32 v = static_cast<u32>(x < 0 ? ~x : x);
    i16 n = 0;
    // For x = 100 the loop stops after 8 shifts, at 25600.
    while (v < 0x4000u) {
        v <<= 1;
        ++n;
    }
    return n;
}

i32 Div_32(i32 nNum, i16 nDenHi, i16 nDenLo)
{
    // First guess of the reciprocal: 20000 gives 26843. For 16384 the quotient would be 32768, one
    // too large for an i16, hence 32767.
    const i32 a = nDenHi > 16384 ? static_cast<i16>((1 << 29) / nDenHi) : 32767;
    i32 t = wrap32((static_cast<i64>(nDenHi) * a + mulHalf(nDenLo, a)) * 2);
    // One Newton step: t becomes about 2 - d * a in Q30, and a times that is the refined
    // reciprocal u in Q29.
    t = wrap32(static_cast<i64>(0x7FFFFFFF) - t);
    i32 th = 0, tl = 0;
    split32(t, &th, &tl);
    const i32 u = wrap32((static_cast<i64>(th) * a + mulHalf(tl, a)) * 2);
    i32 uh = 0, ul = 0;
    split32(u, &uh, &ul);
    i32 nh = 0, nl = 0;
    split32(nNum, &nh, &nl);
    // The factor 8 is the usual doubling times 4, which lifts Q29 to Q31. With high halves 10000
    // and 20000 and zero low halves, the result is 1073741816, just under one half.
    return wrap32((static_cast<i64>(nh) * uh + mulHalf(nh, ul) + mulHalf(nl, uh)) * 8);
}

i32 Cos_Q15(u16 nPhase)
{
    const i32 i = nPhase >> 7;
    const i32 f = nPhase & 127;
    if (nPhase < 32768) return (f * kCosTable[i + 1] + (128 - f) * kCosTable[i]) >> 7;
    // The second half mirrors the first, as cos(2 pi - x) = cos x. Phase 49152 has i = 384, so j =
    // 127, and with f = 0 the result is entry 128, which is 0.
    const i32 j = 511 - i;
    return ((128 - f) * kCosTable[j + 1] + f * kCosTable[j]) >> 7;
}
