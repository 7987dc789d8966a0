#pragma once
// Compile-time mathematics for the engine's constant tables. The engine
// links no mathematics library, so tables that a formula defines (cosines,
// logarithms, square roots) are computed by these constexpr functions when
// the engine is compiled and never at run time. Each is accurate to a few
// units in the last place of a double over the ranges the tables use, far
// below the half unit that rounding to an integer table entry can notice.

#include "common/vqtypes.h"

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kLn2 = 0.6931471805599453;

// cos x for any finite x: reduced to [0, pi / 2] by symmetry, then the
// Taylor series, summed until the terms vanish.
[[nodiscard]] constexpr double vqConstCos(double x)
{
    const double twoPi = 2.0 * kPi;
    if (x < 0) x = -x;
    while (x > twoPi) x -= twoPi;
    if (x > kPi) x = twoPi - x;
    double sign = 1.0;
    if (x > kPi / 2) {
        x = kPi - x;
        sign = -1.0;
    }
    double sum = 1.0, term = 1.0;
    for (int n = 1; n < 40; ++n) {
        term *= -x * x / ((2.0 * n - 1) * (2.0 * n));
        sum += term;
    }
    return sign * sum;
}

[[nodiscard]] constexpr double vqConstSin(double x)
{
    return vqConstCos(kPi / 2 - x);
}

// Natural logarithm of x > 0: x = m * 2^k with m in [0.75, 1.5), then
// ln m = 2 artanh((m - 1) / (m + 1)).
[[nodiscard]] constexpr double vqConstLn(double x)
{
    int k = 0;
    while (x >= 1.5) {
        x /= 2;
        ++k;
    }
    while (x < 0.75) {
        x *= 2;
        --k;
    }
    const double z = (x - 1) / (x + 1);
    const double z2 = z * z;
    double sum = 0, power = z;
    for (int n = 1; n < 80; n += 2) {
        sum += power / n;
        power *= z2;
    }
    return 2 * sum + k * kLn2;
}

// Square root of x >= 0 by Newton's iteration.
[[nodiscard]] constexpr double vqConstSqrt(double x)
{
    if (x <= 0) return 0;
    double r = x < 1 ? 1.0 : x;
    for (int i = 0; i < 200; ++i) {
        const double next = 0.5 * (r + x / r);
        if (next == r) break;
        r = next;
    }
    return r;
}

// Rounds half away from zero.
[[nodiscard]] constexpr i64 vqConstRound(double x)
{
    return x >= 0 ? static_cast<i64>(x + 0.5) : -static_cast<i64>(-x + 0.5);
}
