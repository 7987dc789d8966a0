#include "vqttsfront/tts/kernel/vqtts_resample.h"

#include "common/vqerrorcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<i16> Sine(double dFrequency, u32 nRate, u32 n, double dAmplitude)
{
    std::vector<i16> x(n);
    for (u32 i = 0; i < n; i++) x[i] = static_cast<i16>(dAmplitude * std::sin(2 * kPi * dFrequency * i / nRate));
    return x;
}

// Feeds x in calls of nChunk samples and returns every output.
std::vector<i16> Resample(u32 nInRate, u32 nOutRate, const std::vector<i16>& x, u32 nChunk)
{
    ResamplerState state{};
    EXPECT_EQ(Resampler_Init(&state, nInRate, nOutRate), 0u);
    std::vector<i16> y;
    for (u32 nAt = 0; nAt < x.size(); nAt += nChunk) {
        const u32 n = std::min<u32>(nChunk, static_cast<u32>(x.size()) - nAt);
        std::vector<i16> out(Resampler_MaxOutput(&state, n));
        const u32 nOut = Resampler_Run(&state, x.data() + nAt, out.data(), n);
        EXPECT_LE(nOut, out.size());
        y.insert(y.end(), out.begin(), out.begin() + nOut);
    }
    return y;
}

// Power of bin k of an N-point DFT of y (one-sided, so a sine of amplitude
// A that falls on a bin gives A^2 / 2).
double BinPower(const std::vector<double>& y, u32 k)
{
    const size_t n = y.size();
    double re = 0, im = 0;
    for (size_t i = 0; i < n; i++) {
        re += y[i] * std::cos(2 * kPi * k * i / n);
        im -= y[i] * std::sin(2 * kPi * k * i / n);
    }
    return 2 * (re * re + im * im) / (static_cast<double>(n) * n);
}

double MeanPower(const std::vector<double>& y)
{
    double s = 0;
    for (double v : y) s += v * v;
    return s / y.size();
}

TEST(ResamplerFilter, IsTheTruncatedSincItDescribes)
{
    // Entries named as anchors of the kernel, then every entry against
    // trunc(32,767 x sinc(i / (16 pi))).
    EXPECT_EQ(ResamplerFilterTable[0], 32767);
    EXPECT_EQ(ResamplerFilterTable[60], -4994);
    EXPECT_EQ(ResamplerFilterTable[100], -173);
    EXPECT_EQ(ResamplerFilterTable[301], -64);
    for (u32 i = 1; i < kResamplerTableSize; i++) {
        SCOPED_TRACE(i);
        const double x = i / (16 * kPi);
        EXPECT_EQ(ResamplerFilterTable[i], static_cast<i16>(std::trunc(32767 * std::sin(kPi * x) / (kPi * x))));
    }
    // The lobes change sign between entries 50/51, 100/101, 150/151, 201/202, 251/252.
    for (u32 i : {50u, 100u, 150u, 201u, 251u}) {
        SCOPED_TRACE(i);
        EXPECT_LT(ResamplerFilterTable[i] * ResamplerFilterTable[i + 1], 0);
    }
}

TEST(Resampler, InitSetsStepsGainAndCutoff)
{
    struct Case {
        u32 nIn, nOut;
        i16 nGain, nCutoff;
    };
    static const Case kCases[] = {
        {8000, 8000, 32767, 3141},    // cutoff 8,000 x 31,416 / 10,000 / 8 = 3,141
        {8000, 16000, 32767, 3141},   // the lower rate sets the cutoff
        {16000, 8000, 16384, 3141},   // 8,000 x 2^15 / 16,000
        {8000, 4000, 16384, 1570},    // below 4,096 Hz: the steps still fit
        {22050, 44100, 32767, 8659},
        {44100, 22050, 16384, 8659},
        {11025, 11025, 32767, 4329},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.nIn << " -> " << c.nOut);
        ResamplerState s{};
        s.aHistory[3] = 77;
        ASSERT_EQ(Resampler_Init(&s, c.nIn, c.nOut), 0u);
        EXPECT_EQ(s.nGain, c.nGain);
        EXPECT_EQ(s.nCutoff, c.nCutoff);
        EXPECT_EQ(s.nInStep, (1u << 28) / c.nIn);
        EXPECT_EQ(s.nOutStep, (1u << 28) / c.nOut);
        EXPECT_EQ(s.nPhase, static_cast<i32>(s.nOutStep));
        EXPECT_EQ(s.aHistory[3], 0);
    }
}

TEST(Resampler, RefusesRatesItCannotTake)
{
    struct Case {
        u32 nIn, nOut;
    };
    static const Case kCases[] = {{0, 8000}, {8000, 0}, {999, 8000}, {8000, 192001}, {96000, 96000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.nIn << " -> " << c.nOut);
        ResamplerState s{};
        EXPECT_EQ(Resampler_Init(&s, c.nIn, c.nOut), static_cast<u32>(vqErr_InvArg));
    }
}

TEST(Resampler, OutputCountFollowsTheRatio)
{
    // Equal rates: one output per input from the first call on; ratio 2:
    // 15 inputs give about 30 outputs, never more than 32.
    ResamplerState s{};
    ASSERT_EQ(Resampler_Init(&s, 8000, 8000), 0u);
    std::vector<i16> in(15, 100), out(64);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Resampler_Run(&s, in.data(), out.data(), 15), 15u);

    ASSERT_EQ(Resampler_Init(&s, 8000, 16000), 0u);
    u32 nTotal = 0;
    for (int i = 0; i < 20; i++) {
        const u32 n = Resampler_Run(&s, in.data(), out.data(), 15);
        EXPECT_GE(n, 29u);
        EXPECT_LE(n, 32u);
        EXPECT_LE(n, Resampler_MaxOutput(&s, 15));
        nTotal += n;
    }
    EXPECT_NEAR(nTotal, 600, 1);
}

TEST(Resampler, ChunkingDoesNotChangeTheOutput)
{
    // The history and phase carry across calls, so any split of the input,
    // including calls shorter than the history, gives the same samples.
    const std::vector<i16> x = Sine(700, 8000, 400, 9000);
    for (u32 nIn : {8000u, 16000u}) {
        const u32 nOut = nIn == 8000 ? 11025 : 8000;
        SCOPED_TRACE(testing::Message() << nIn << " -> " << nOut);
        const std::vector<i16> whole = Resample(nIn, nOut, x, 400);
        for (u32 nChunk : {1u, 7u, 9u, 15u, 160u}) {
            SCOPED_TRACE(nChunk);
            EXPECT_EQ(Resample(nIn, nOut, x, nChunk), whole);
        }
    }
}

TEST(Resampler, ShortCallKeepsOlderHistoryInFront)
{
    ResamplerState s{};
    ASSERT_EQ(Resampler_Init(&s, 8000, 8000), 0u);
    const i16 first[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const i16 second[3] = {10, 11, 12};
    i16 out[16];
    (void)Resampler_Run(&s, first, out, 9);
    (void)Resampler_Run(&s, second, out, 3);
    const i16 expected[9] = {4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(s.aHistory[i], expected[i]) << i;
}

TEST(Resampler, SineKeepsItsFrequencyAndLevel)
{
    // A sine of amplitude 8,000 resampled; after the first outputs (the
    // window fills) N outputs are analysed at the output rate. The sine's
    // bin (chosen to fall on a whole bin) and its neighbours hold nearly all
    // of the power, and the level is kept within 5 %.
    struct Case {
        const char* name;
        u32 nIn, nOut;
        double dFrequency;
        u32 nPoints;
    };
    static const Case kCases[] = {
        {"up 2:1", 8000, 16000, 500, 1024},        // bin 500 x 1,024 / 16,000 = 32
        {"down 1:2", 16000, 8000, 1000, 512},      // bin 64
        {"equal", 8000, 8000, 1000, 512},          // bin 64
        {"down to 4,000 Hz", 8000, 4000, 500, 256},// bin 32: half the rate, the largest timbre
        {"22,050 to 44,100 Hz", 22050, 44100, 2756.25, 1024},  // bin 64
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const u32 nInputs = static_cast<u32>(static_cast<u64>(c.nPoints) * c.nIn / c.nOut) + 200;
        const std::vector<i16> y = Resample(c.nIn, c.nOut, Sine(c.dFrequency, c.nIn, nInputs, 8000), 15);
        ASSERT_GE(y.size(), 40u + c.nPoints);
        const std::vector<double> w(y.begin() + 40, y.begin() + 40 + c.nPoints);
        const u32 k = static_cast<u32>(std::lround(c.dFrequency * c.nPoints / c.nOut));
        const double dNear = BinPower(w, k - 1) + BinPower(w, k) + BinPower(w, k + 1);
        const double dTotal = MeanPower(w);
        EXPECT_GT(dNear / dTotal, 0.99);
        EXPECT_NEAR(std::sqrt(2 * dTotal), 8000, 400);
    }
}

TEST(Resampler, DownsamplingSuppressesWhatTheLowerRateCannotCarry)
{
    // 6,000 Hz at 16,000 Hz lies above the 4,000 Hz limit of the 8,000 Hz
    // output; unfiltered it would alias to 2,000 Hz at full level. The
    // lowpass must take it down by at least 20 dB.
    const std::vector<i16> y = Resample(16000, 8000, Sine(6000, 16000, 1300, 8000), 15);
    ASSERT_GE(y.size(), 552u);
    const std::vector<double> w(y.begin() + 40, y.begin() + 552);
    EXPECT_LT(std::sqrt(2 * MeanPower(w)), 800);
}

} // namespace
