#pragma once
// speechnoise: noisy and warped copies of spoken words for training and
// testing the recogniser. White or pink noise (fixed seed) is added at a
// signal-to-noise ratio measured against the speech's active level; or every
// frequency of the word is scaled by a factor (pitch and vocal tract
// together, as a tape played faster or slower), so that a few voices also
// stand for higher or lower ones. The result is written as 8 kHz mono
// 16-bit PCM WAV.
//
// Usage: speechnoise white|pink SNR_DB SEED IN.wav OUT.wav
//        speechnoise warp FACTOR IN.wav OUT.wav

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

// The limits of a warp factor: beyond them a word no longer sounds like
// speech of the same word.
inline constexpr double kMinWarp = 0.5;
inline constexpr double kMaxWarp = 2.0;

// samples (8 kHz) played factor times as fast: every frequency times
// factor, the length divided by it. Band-limited (windowed-sinc)
// interpolation; above 1 the input is first low-passed at 4 kHz / factor so
// that nothing folds back below the Nyquist frequency. Rounded and clipped
// to 16 bits. factor lies in [kMinWarp, kMaxWarp].
std::vector<i16> Warp(std::span<const i16> samples, double factor);

// A WAVE image of 8 kHz mono 16-bit PCM samples.
std::vector<u8> WavImage(std::span<const i16> samples);

// Runs the tool with args (without the program name): 0 when OUT.wav was
// written or the usage asked for with "--help" or "-h" was printed on out,
// 1 on a failure (message on err), 2 for bad usage (the reason and the
// usage on err).
int RunSpeechNoise(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace speechnoise
