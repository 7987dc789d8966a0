/*
 * Renders an utterance in floating point: leading silence, the units of each word back to back,
 * trailing silence, then background noise over the whole length and conversion to 16 bits. Vary
 * draws the values that hold for the whole utterance, while Render draws the per-unit values and
 * the noise from a second generator. The order of draws is part of the result: adding, removing or
 * moving one changes the samples that follow it.
 */
#include "support/synthwords.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace synthwords {

namespace {

constexpr double kRate = 8000.0;

// splitmix64: a small generator whose sequence is fixed by its seed.
class Rng {
public:
    explicit Rng(u64 seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    u64 Next()
    {
        u64 z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    double Gauss()
    {
        // The lower bound keeps u1 away from 0, where the logarithm would be infinite.
        const double u1 = Uniform(1e-12, 1.0), u2 = Uniform(0.0, 1.0);
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    u64 m_s;
};

const Unit* findUnit(const std::string& name)
{
    for (const Unit& u : Units())
        if (name == u.name) return &u;
    return nullptr;
}

} // namespace

const std::vector<Unit>& Units()
{
    static const std::vector<Unit> units = {
        {"lo", false, 420.0}, {"mid", false, 900.0}, {"hi", false, 1700.0}, {"hiss", true, 0.0}};
    return units;
}

Variation Vary(u64 seed)
{
    Rng r(seed);
    Variation v;
    v.pitch = r.Uniform(0.96, 1.04);
    v.level = r.Uniform(4500.0, 9000.0);
    v.noiseRms = r.Uniform(15.0, 60.0);
    v.leadMs = static_cast<u32>(r.Uniform(500.0, 700.0));
    v.tailMs = static_cast<u32>(r.Uniform(800.0, 1000.0));
    return v;
}

std::vector<i16> Render(const std::vector<std::vector<std::string>>& words, u64 seed)
{
    const Variation v = Vary(seed);
    // The changed seed gives a sequence other than the one Vary has used; otherwise the first
    // unit's length would follow the same draw as the pitch.
    Rng r(seed ^ 0xA5A5A5A5DEADBEEFull);
    // Milliseconds to samples: a lead of 500 ms is 4000 zeros.
    std::vector<double> x(static_cast<size_t>(v.leadMs * kRate / 1000.0), 0.0);
    for (size_t w = 0; w < words.size(); ++w) {
        
        for (const std::string& name : words[w]) {
            const Unit* u = findUnit(name);
            if (u == nullptr) throw std::invalid_argument("synthwords: no unit " + name);
            const size_t n = static_cast<size_t>(r.Uniform(0.160, 0.240) * kRate);
            const double level = v.level * r.Uniform(0.85, 1.15);
            const double hz = u->hz * v.pitch;
            // Drawn for noise units as well, which ignore it, so each unit makes the same three
            // draws before its samples.
            const double phase = r.Uniform(0.0, 2.0 * std::numbers::pi);
            const size_t ramp = static_cast<size_t>(0.010 * kRate);
            for (size_t i = 0; i < n; ++i) {
                // Linear fades of 80 samples (10 ms) at both ends avoid clicks where units meet:
                // the gain is 1/80 at the first and last sample and 1 from index 79.
                const double env = std::min({1.0, (i + 1.0) / ramp, (n - i) / static_cast<double>(ramp)});
                double s;
                if (u->bNoise) {
                    s = 0.6 * r.Gauss();
                } else {
                    const double t = i / kRate;
                    // The second partial has twice the phase as well as twice the frequency, so
                    // the random phase only shifts the wave in time and leaves its shape alone.
                    s = 0.8 * std::sin(2.0 * std::numbers::pi * hz * t + phase) +
                        0.3 * std::sin(4.0 * std::numbers::pi * hz * t + 2.0 * phase);
                }
                x.push_back(level * env * s);
            }
        }
    }
    x.resize(x.size() + static_cast<size_t>(v.tailMs * kRate / 1000.0), 0.0);
    std::vector<i16> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double s = x[i] + v.noiseRms * r.Gauss();
        out[i] = static_cast<i16>(std::clamp(std::lround(s), -32768L, 32767L));
    }
    return out;
}

} // namespace synthwords
