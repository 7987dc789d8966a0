// speechnoise: noise at the asked signal-to-noise ratio against the
// speech's active level, the same samples for the same seed, pink noise
// falling with frequency, warped copies whose frequencies are scaled, and
// the tool's WAV output read back.
#include "tools/speechnoise/speechnoise.h"

#include "support/scratchdir.h"
#include "support/wavfile.h"
#include "tools/common/wavreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Half a second of silence, half a second of a 440 Hz tone of amplitude
// 8000 (power 3.2e7), half a second of silence.
std::vector<i16> toneInSilence()
{
    std::vector<i16> s(12000, 0);
    for (size_t i = 4000; i < 8000; ++i)
        s[i] = static_cast<i16>(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 8000)));
    return s;
}

double power(const std::vector<double>& v, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
    return sum / static_cast<double>(to - from);
}

// A tone of hz at amplitude 8000, n samples at 8 kHz.
std::vector<i16> tone(double hz, size_t n)
{
    std::vector<i16> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<i16>(std::lround(8000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 8000)));
    return s;
}

// The power of samples[from, to) at hz (a single-bin DFT), in squared
// amplitude: 6.4e7 / 4 for a whole tone of amplitude 8000 at hz.
double powerAt(const std::vector<i16>& s, size_t from, size_t to, double hz)
{
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / 8000;
        re += s[i] * std::cos(a);
        im += s[i] * std::sin(a);
    }
    const double n = static_cast<double>(to - from);
    return (re * re + im * im) / (n * n);
}

} // namespace

// A warp by F moves a tone of f to F f at the same amplitude and divides
// the length by F; a tone that F would move above 4 kHz is filtered out
// rather than folded back below it.
TEST(SpeechNoise, WarpScalesFrequencies)
{
    const struct {
        double from, factor, to;
    } cases[] = {{440, 1.25, 550}, {1000, 0.8, 800}, {2500, 1.2, 3000}, {2000, 0.5, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz times " << c.factor);
        const std::vector<i16> in = tone(c.from, 8000);
        const std::vector<i16> out = speechnoise::Warp(in, c.factor);
        EXPECT_EQ(out.size(), static_cast<size_t>(8000 / c.factor));
        // Away from the ends, where the kernel runs off the input.
        const size_t a = 200, b = out.size() - 200;
        EXPECT_NEAR(powerAt(out, a, b, c.to), 1.6e7, 1.6e7 * 0.05);
        EXPECT_LT(powerAt(out, a, b, c.from), 1.6e7 * 0.01);
    }
    // 3600 Hz times 1.25 would be 4500 Hz, folded to 3500: nothing is left.
    const std::vector<i16> high = speechnoise::Warp(tone(3600, 8000), 1.25);
    EXPECT_LT(powerAt(high, 200, high.size() - 200, 3500), 1.6e7 * 0.001);
    // Warping by 1 gives the samples back.
    const std::vector<i16> same = speechnoise::Warp(tone(700, 800), 1.0);
    const std::vector<i16> orig = tone(700, 800);
    for (size_t i = 0; i < orig.size(); ++i) EXPECT_NEAR(same[i], orig[i], 1) << i;
}

// The active level is the tone's power (the silent frames do not count);
// the noise added lies the asked number of decibels below it, over the
// whole file, silence included.
TEST(SpeechNoise, AddsNoiseAtTheAskedRatio)
{
    const std::vector<i16> clean = toneInSilence();
    EXPECT_NEAR(speechnoise::ActiveLevel(clean), 3.2e7, 3.2e7 * 0.01);
    for (const speechnoise::Noise kind : {speechnoise::Noise::White, speechnoise::Noise::Pink})
        for (const double snr : {30.0, 20.0, 10.0}) {
            SCOPED_TRACE(testing::Message() << (kind == speechnoise::Noise::White ? "white " : "pink ") << snr);
            const std::vector<i16> noisy = speechnoise::AddNoise(clean, kind, snr, 5);
            std::vector<double> added(noisy.size());
            for (size_t i = 0; i < noisy.size(); ++i) added[i] = noisy[i] - clean[i];
            const double measured = 10 * std::log10(3.2e7 / power(added, 0, added.size()));
            EXPECT_NEAR(measured, snr, 0.1);
            // Noise in the leading silence too, at about the same level
            // (pink noise wanders slowly: a few tenths of a second of it
            // may lie a decibel or two off its mean).
            EXPECT_NEAR(10 * std::log10(3.2e7 / power(added, 0, 4000)), snr, 2.0);
        }
    EXPECT_EQ(speechnoise::AddNoise(std::vector<i16>(100, 0), speechnoise::Noise::White, 20, 1),
              std::vector<i16>(100, 0));
}

// A seed gives the same noise every time, another seed other noise; white
// noise has as much power in its upper half-band as in its lower, pink
// noise far less (3 dB an octave: about a sixth above 2 kHz of what lies
// below at 8 kHz).
TEST(SpeechNoise, SeedsRepeatAndPinkFallsWithFrequency)
{
    const size_t n = 1 << 15;
    EXPECT_EQ(speechnoise::MakeNoise(speechnoise::Noise::Pink, n, 9), speechnoise::MakeNoise(speechnoise::Noise::Pink, n, 9));
    EXPECT_NE(speechnoise::MakeNoise(speechnoise::Noise::White, n, 9), speechnoise::MakeNoise(speechnoise::Noise::White, n, 10));
    // First differences stand for the upper band, sums of neighbours for
    // the lower: for white noise both have the same power.
    auto bandRatio = [&](speechnoise::Noise kind) {
        const std::vector<double> v = speechnoise::MakeNoise(kind, n, 3);
        EXPECT_NEAR(power(v, 0, n), 1.0, 1e-9);
        double hi = 0, lo = 0;
        for (size_t i = 1; i < n; ++i) {
            hi += (v[i] - v[i - 1]) * (v[i] - v[i - 1]);
            lo += (v[i] + v[i - 1]) * (v[i] + v[i - 1]);
        }
        return hi / lo;
    };
    EXPECT_NEAR(bandRatio(speechnoise::Noise::White), 1.0, 0.05);
    EXPECT_LT(bandRatio(speechnoise::Noise::Pink), 0.4);
}

// The tool writes a WAV file that the recogniser's reader takes, holding
// the library's samples; bad arguments are refused with the usage.
TEST(SpeechNoise, ToolWritesWhatTheReaderReads)
{
    ScratchDir d;
    const std::vector<i16> clean = toneInSilence();
    const std::vector<u8> in = BuildWav(clean);
    d.WriteFile("in.wav", std::string(in.begin(), in.end()));
    std::ostringstream out, err;
    ASSERT_EQ(speechnoise::RunSpeechNoise({"pink", "20", "7", d.Join("in.wav"), d.Join("out.wav")}, out, err), 0) << err.str();
    const esrfeat::WavSamples w = esrfeat::ReadWav(d.Join("out.wav"));
    EXPECT_EQ(std::vector<i16>(w.pData, w.pData + w.nSamples), speechnoise::AddNoise(clean, speechnoise::Noise::Pink, 20, 7));
    ASSERT_EQ(speechnoise::RunSpeechNoise({"warp", "1.2", d.Join("in.wav"), d.Join("warped.wav")}, out, err), 0) << err.str();
    const esrfeat::WavSamples ww = esrfeat::ReadWav(d.Join("warped.wav"));
    EXPECT_EQ(std::vector<i16>(ww.pData, ww.pData + ww.nSamples), speechnoise::Warp(clean, 1.2));
    const std::vector<std::vector<std::string>> bad = {
        {"brown", "20", "7", "a", "b"}, {"white", "x", "7", "a", "b"}, {"white", "20", "-1", "a", "b"}, {"white", "20", "7"},
        {"warp", "2.5", "a", "b"},      {"warp", "0.4", "a", "b"},     {"warp", "x", "a", "b"},         {"warp", "1.2", "a"}};
    for (const std::vector<std::string>& args : bad) {
        std::ostringstream o, e;
        EXPECT_EQ(speechnoise::RunSpeechNoise(args, o, e), 2) << args[0];
        EXPECT_NE(e.str().find("usage: speechnoise"), std::string::npos);
        EXPECT_EQ(o.str(), "");
    }
    EXPECT_EQ(out.str(), "");
    std::ostringstream e;
    EXPECT_EQ(speechnoise::RunSpeechNoise({"white", "20", "7", d.Join("none.wav"), d.Join("out2.wav")}, out, e), 1);
    EXPECT_NE(e.str().find("none.wav"), std::string::npos) << e.str();
    EXPECT_FALSE(d.Exists("out2.wav"));
}
