#include "support/unitmodel.h"

#include "support/frontrig.h"
#include "support/signalgen.h"
#include "vqesrkernel/esrfront/esrfront.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUnitHz[kUnitCount] = {500, 1800, 1000};
constexpr double kUnitAmplitude = 6000;
constexpr double kNoiseRms = 60;
constexpr u32 kFeatures = 16;
constexpr double kSigmaRef = 30000;  // above every spread, so that gconst stays positive
constexpr double kSigmaMin = 200;    // precision 2^23 / sigma fits in 16 bits

struct Stats {
    std::vector<FeatureVector> v;
    void Add(const FeatureVector& x) { v.push_back(x); }
};

// Runs a front end over renditions one after another, as a recogniser
// that lives through several utterances does: the mean normalisation's
// history moves toward each utterance before the next.
class FrontSequence {
public:
    explicit FrontSequence(size_t nBlock) : m_nBlock(nBlock)
    {
        EXPECT_EQ(EsrFrontSetResponseTimeout(&m_rig.front, 0xFFFFFFFFu), 0u);
        EXPECT_EQ(EsrFrontSetSpeechTimeout(&m_rig.front, 0xFFFFFFFFu), 0u);
    }
    // The vectors of the next rendition, read in place (block 0) or through
    // the ring in blocks.
    std::vector<FeatureVector> Next(const std::vector<i16>& audio)
    {
        std::vector<FeatureVector> v = m_rig.Run(audio, m_nBlock).vectors;
        EsrFrontUpdateCMN(&m_rig.front);
        EsrFrontReset(&m_rig.front);
        return v;
    }

private:
    FrontRig m_rig;
    size_t m_nBlock;
};

// Mean and spread of each dimension; the spread is at least kSigmaMin.
void meanAndSigma(const Stats& s, std::array<double, kFeatures>& mean, std::array<double, kFeatures>& sigma)
{
    for (u32 i = 0; i < kFeatures; ++i) {
        double sum = 0, sum2 = 0;
        for (const FeatureVector& x : s.v) {
            sum += x[i];
            sum2 += static_cast<double>(x[i]) * x[i];
        }
        const double n = static_cast<double>(s.v.size());
        mean[i] = sum / n;
        sigma[i] = std::max(kSigmaMin, std::sqrt(std::max(0.0, sum2 / n - mean[i] * mean[i])));
    }
}

} // namespace

std::vector<i16> UnitUtterance(const std::vector<u32>& units, u64 nSeed, const UnitTiming& t)
{
    using namespace signalgen;
    std::vector<i16> s = Silence(Ms(t.msLead));
    for (u32 u : units) s = Concat(s, Tone(kUnitHz[u], kUnitAmplitude, Ms(t.msUnit)));
    s = Concat(s, Silence(Ms(t.msTail)));
    return Mix(s, Noise(kNoiseRms, s.size(), nSeed));
}

std::vector<i16> UnitSilence(double nMs, u64 nSeed)
{
    return signalgen::Noise(kNoiseRms, signalgen::Ms(nMs), nSeed);
}

std::vector<u16> UnitStates(const std::vector<u32>& units)
{
    std::vector<u16> states;
    for (u32 u : units) states.push_back(static_cast<u16>(kUnitFirstState + u));
    return states;
}

TestModel UnitTestModel()
{
    // Every ordered pair of units, so that each unit is seen beside each
    // other one (the mean normalisation removes the utterance's mean),
    // twice over, so that the normalisation's history has moved as it does
    // over the first dozen utterances of an object. Each rendition is read
    // both whole and in blocks as an append call hands it over: the mean
    // removed from a vector is that of the frames analysed by then, so the
    // two give different vectors early in speech.
    std::vector<Stats> perState(kUnitFirstState + kUnitCount);
    Stats all;
    const UnitTiming t;
    const size_t nUnit = static_cast<size_t>(t.msUnit / 10);
    u64 nSeed = 1000;
    FrontSequence wholeRuns(0), blockRuns(160);
    for (u32 nPair = 0; nPair < 2 * kUnitCount * kUnitCount; ++nPair) {
        const u32 a = nPair / kUnitCount % kUnitCount, b = nPair % kUnitCount;
        if (a == b) continue;
        const std::vector<i16> audio = UnitUtterance({a, b}, nSeed++, t);
        const std::vector<FeatureVector> whole = wholeRuns.Next(audio);
        // The first vector of the tone: the first with positive energy
        // when the whole utterance's mean is removed.
        size_t on = 0;
        while (on < whole.size() && whole[on][7] <= 0) ++on;
        const size_t off = on + 2 * nUnit;
        // Boundary vectors (their deltas span the change) go to the
        // segment they lie in, so that each state covers its changes.
        for (const std::vector<FeatureVector>& v : {whole, blockRuns.Next(audio)}) {
            EXPECT_LT(off, v.size());
            for (size_t k = 0; k < v.size(); ++k) {
                all.Add(v[k]);
                const u32 nState = k < on || k >= off ? 1
                                   : k < on + nUnit   ? kUnitFirstState + a
                                                      : kUnitFirstState + b;
                perState[nState].Add(v[k]);
            }
        }
    }
    perState[2] = perState[1];
    perState[3] = perState[1];
    perState[kUnitBackground] = all;

    TestModel m = SimpleTestModel(kUnitFirstState + kUnitCount);
    m.background = kUnitBackground;
    // Nothing is rejected: the thresholds lie far below any match.
    m.thresholds = {0, static_cast<u32>(-400000), static_cast<u32>(-800000), static_cast<u32>(-1200000),
                    static_cast<u32>(-1600000)};
    for (u32 s = 1; s < m.states.size(); ++s) {
        std::array<double, kFeatures> mean{}, sigma{};
        meanAndSigma(perState[s], mean, sigma);
        TestState& st = m.states[s];
        st.selfCost = 100;
        st.exitCost = 8192;  // one nat
        TestGauss& g = st.gauss[0];
        double logNorm = 0;
        for (u32 i = 0; i < kFeatures; ++i) {
            // One precision entry per state and dimension: 2^23 / sigma makes
            // ((p (x - m)) >> 16)^2 >> 2 equal 8192 z^2 / 2, the score unit
            // being 1/8192 nat.
            const u32 nEntry = s * kFeatures + i;
            m.precision[nEntry] = static_cast<u16>(std::lround(8388608.0 / sigma[i]));
            g.index[i] = static_cast<u8>(nEntry);
            g.mean[i] = static_cast<i16>(std::lround(mean[i]));
            logNorm += std::log(kSigmaRef / sigma[i]);
        }
        // score = (gconst - d) >> 2, so gconst carries 4 x 8192 per nat.
        g.gconst = static_cast<u32>(std::lround(32768.0 * logNorm));
    }
    return m;
}
