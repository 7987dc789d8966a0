#pragma once
// speechnoise: noisy copies of spoken words for training and testing the
// recogniser. White or pink noise (fixed seed) is added at a signal-to-noise
// ratio measured against the speech's active level, and the result is
// written as 8 kHz mono 16-bit PCM WAV.
//
// Usage: speechnoise white|pink SNR_DB SEED IN.wav OUT.wav

#include "common/vqtypes.h"

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace speechnoise {

// 10 ms frames at 8 kHz; a frame is active when its power is within
// kActiveRangeDb of the loudest frame's.
inline constexpr size_t kFrameSamples = 80;
inline constexpr double kActiveRangeDb = 30.0;

enum class Noise { White, Pink };

// The mean power (in squared sample units) of the active frames of
// samples; 0 for silence or no samples.
double ActiveLevel(std::span<const i16> samples);

// Unit-power noise of n samples from seed: white is Gaussian, pink is white
// through a filter falling 3 dB an octave. The same seed gives the same
// samples.
std::vector<double> MakeNoise(Noise kind, size_t n, u64 seed);

// samples (In) plus noise whose power lies snrDb below the active level,
// rounded and clipped to 16 bits. Silent input comes back unchanged.
std::vector<i16> AddNoise(std::span<const i16> samples, Noise kind, double snrDb, u64 seed);

// A WAVE image of 8 kHz mono 16-bit PCM samples.
std::vector<u8> WavImage(std::span<const i16> samples);

// Runs the tool with args (without the program name): 0 when OUT.wav was
// written, 1 on a failure (message on err), 2 for bad usage.
int RunSpeechNoise(const std::vector<std::string>& args, std::ostream& err);

} // namespace speechnoise
