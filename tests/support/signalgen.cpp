/*
 * Generates each sample in double precision and brings it to 16 bits through one shared rounding
 * and clamping step. Time is the sample index over the fixed rate, so a signal depends on its
 * arguments alone. Mix works on finished signals, whose values are already rounded.
 */
#include "support/signalgen.h"

#include <algorithm>
#include <cmath>

namespace signalgen {

namespace {

i16 clamp16(double v)
{
    const double r = std::round(v);
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined; 40000 becomes 32767.
    return static_cast<i16>(std::clamp(r, -32768.0, 32767.0));
}

// Uniform in (0, 1] from a 64-bit LCG (Knuth's MMIX constants).
struct Lcg {
    u64 state;
    double Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits plus one, over 2^53: the result is never 0, which keeps the logarithm in
        // Noise finite.
        return (static_cast<double>(state >> 11) + 1.0) / 9007199254740992.0;
    }
};

} // namespace

std::vector<i16> Silence(size_t n)
{
    return std::vector<i16>(n, 0);
}

std::vector<i16> Tone(double hz, double amplitude, size_t n, double phase)
{
    std::vector<i16> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = clamp16(amplitude * std::sin(2 * M_PI * hz * i / kRate + phase));
    return out;
}

std::vector<i16> Square(double hz, double amplitude, size_t n)
{
    std::vector<i16> out(n);
    // At 1000 Hz a period is 8 samples: indices 0 to 3 are positive, 4 to 7 negative.
    for (size_t i = 0; i < n; ++i) out[i] = clamp16(std::fmod(hz * i / kRate, 1.0) < 0.5 ? amplitude : -amplitude);
    return out;
}

std::vector<i16> Noise(double rms, size_t n, u64 seed)
{
    Lcg g{seed * 2 + 1};
    std::vector<i16> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double u1 = g.Next(), u2 = g.Next();
        out[i] = clamp16(rms * std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2));
    }
    return out;
}

std::vector<i16> Chirp(double f0, double f1, double amplitude, size_t n)
{
    std::vector<i16> out(n);
    const double T = n / kRate;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        // The phase is the integral of the rising frequency, hence the 2 * T: from 100 to 300 Hz,
        // the frequency halfway is 200.
        out[i] = clamp16(amplitude * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * T))));
    }
    return out;
}

std::vector<i16> Mix(const std::vector<i16>& a, const std::vector<i16>& b)
{
    std::vector<i16> out(std::max(a.size(), b.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        const double va = i < a.size() ? a[i] : 0, vb = i < b.size() ? b[i] : 0;
        out[i] = clamp16(va + vb);
    }
    return out;
}

std::vector<i16> Concat(std::vector<i16> a, const std::vector<i16>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace signalgen
