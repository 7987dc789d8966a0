#pragma once
// SignalGen: deterministic 8 kHz test signals for the speech front end:
// tones, seeded noise, chirps, square waves, silence and their mixes.
// Values are rounded and clamped to 16 bits. The noise comes from our own
// generator (a 64-bit LCG and Box-Muller), so a seed gives the same
// samples everywhere.

#include "common/vqtypes.h"

#include <cstddef>

#include <vector>

namespace signalgen {

inline constexpr double kRate = 8000.0;

std::vector<i16> Silence(size_t n);
std::vector<i16> Tone(double hz, double amplitude, size_t n, double phase = 0.0);
std::vector<i16> Square(double hz, double amplitude, size_t n);
std::vector<i16> Noise(double rms, size_t n, u64 seed);
// A linear chirp from f0 to f1 Hz over n samples.
std::vector<i16> Chirp(double f0, double f1, double amplitude, size_t n);
// a + b sample by sample (the shorter padded with zeros), clamped.
std::vector<i16> Mix(const std::vector<i16>& a, const std::vector<i16>& b);
// a then b.
std::vector<i16> Concat(std::vector<i16> a, const std::vector<i16>& b);
// Samples for a duration in milliseconds.
inline size_t Ms(double ms) { return static_cast<size_t>(ms * kRate / 1000.0); }

} // namespace signalgen
