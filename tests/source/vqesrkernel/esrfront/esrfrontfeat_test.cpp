// Frame analysis of the speech front end: the logarithm and square root,
// the constant frame worked out by hand, the bands and cepstra of tones,
// noise and a chirp against the double-precision reference, the first
// frame's context, the feature writer and inputs at the edges of the range.
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqerrorcode.h"
#include "support/frontref.h"
#include "support/frontrig.h"
#include "support/signalgen.h"
#include "vqesrkernel/esrfront/esrfronttables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kQ22 = 4194304.0;

// Analyses window f of the signal (samples 80 f to 80 f + 199) as frame F.
void analyse(EsrFront& front, const std::vector<i16>& s, size_t f)
{
    ASSERT_EQ(EsrFrontInit2(&front), vqErr_Success);
    EsrFrontAnalyseFrame(&front, s.data() + 80 * f);
    ++front.nFramesAnalysed;
    EsrFrontFreeFFT(&front);
}

const i32* row(const EsrFront& front, i32 f)
{
    return front.m_ppMFCC + (f & 127) * 8;
}

} // namespace

TEST(EsrLnQ22, ValuesWorkedOutByHand)
{
    struct Case {
        const char* name;
        u32 x;
        i8 e;
        i32 expected;
    };
    static const Case cases[] = {
        {"ln 1", 0, 0, 0},
        {"ln 2", 1, 0, 2907270},
        {"ln (4 / 4)", 3, 2, 0},
        {"ln 2^-15, the constant frame", 1, 16, -15 * 2907270},
        // v = 3 is 3 * 2^30 after 30 shifts, bit 31 set:
        // (31 - 30) ln 2 + L[(3 * 2^30 - 2^31) >> 21] * 128 = ln 2 + L[512] * 128
        {"ln 3", 2, 0, 2907270 + 13286 * 128},
        // 0xFFFFFFFF + 1 saturates: v = 2^32 - 1, n = 0, bit 31 set:
        // 31 ln 2 + L[1023] * 128 = 90125370 + 22697 * 128
        {"the largest x does not wrap", 0xFFFFFFFFu, 0, 31 * 2907270 + 22697 * 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EsrLnQ22(c.x, c.e), c.expected);
    }
}

TEST(EsrLnQ22, FollowsTheNaturalLogarithm)
{
    // The table keeps ten bits of the mantissa: within ln(1 + 1/1024) below,
    // and its entries are rounded (half a Q15 unit, 64 in Q22) above.
    for (u32 x = 1; x < 0xF0000000u; x = x * 3 + 7) {
        const double exact = std::log(static_cast<double>(x) + 1.0) * kQ22;
        const double got = EsrLnQ22(x, 0);
        EXPECT_LE(got, exact + 65) << x;
        EXPECT_GE(got, exact - std::log(1 + 1.0 / 1024) * kQ22 - 128) << x;
    }
}

TEST(EsrSqrtQ15, FollowsTheSquareRoot)
{
    // sqrt(1) 2^14 = 16384 exactly: S[0] = 16384, shifted by 15.
    EXPECT_EQ(EsrSqrtQ15(0), 16384);
    for (u32 x = 1; x < 0xF0000000u; x = x * 5 + 3) {
        const double exact = std::sqrt(static_cast<double>(x) + 1.0) * 16384.0;
        EXPECT_NEAR(EsrSqrtQ15(x), exact, exact * 0.002 + 1) << x;
    }
    EXPECT_GT(EsrSqrtQ15(0xFFFFFFFFu), 0);
}

TEST(EsrFrontAnalyseFrame, ConstantFrameByHand)
{
    FrontRig rig;
    ASSERT_EQ(rig.rcInit, vqErr_Success);
    const std::vector<i16> s(200, 1234);
    analyse(rig.front, s, 0);
    // Every deviation from the mean is 0: the frame is zeros, its peak
    // 32768 (the OR'ed floor), norm_l(32768) = 15, block shift 17 - 15 = 2,
    // exponent 15 - 2 - 5 scaled stages = 8; every power is 0, so every
    // band is ln((0 + 1 + 1) 2^-16) = -15 ln 2.
    for (int k = 0; k < 24; ++k) EXPECT_EQ(rig.front.m_pFilterBank[k], -15 * 2907270) << k;
    // Cepstra: c[n] = 4 sum_k ((B D[n][k]) >> 15) with B = -43609050.
    const i64 B = -15 * 2907270;
    for (int n = 0; n < 7; ++n) {
        i64 sum = 0;
        for (int k = 0; k < 24; ++k) {
            const double d = std::sqrt(2.0 / 24) * (1 + 11 * std::sin(M_PI * (n + 1) / 22)) *
                             std::cos(M_PI * (n + 1) * (k + 0.5) / 24) * 8192;
            sum += (B * static_cast<i64>(std::lround(d))) >> 15;
        }
        EXPECT_EQ(row(rig.front, 0)[n], 4 * sum) << n;
    }
    // Energy term: 24 * (B >> 2) = 24 * -10902263 = -261654312, times 9459 >> 15.
    EXPECT_EQ(row(rig.front, 0)[7], (-261654312LL * 9459) >> 15);
}

TEST(EsrFrontAnalyseFrame, FirstFrameStandsForFramesZeroToFour)
{
    FrontRig rig;
    const std::vector<i16> s = signalgen::Tone(700, 3000, 400);
    analyse(rig.front, s, 0);
    EXPECT_EQ(rig.front.nFramesAnalysed, 5);
    for (int f = 1; f <= 4; ++f) {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(row(rig.front, f)[i], row(rig.front, 0)[i]);
        EXPECT_EQ(rig.front.m_pFrameEnergy[f], rig.front.m_pFrameEnergy[0]);
    }
    analyse(rig.front, s, 1);
    EXPECT_EQ(rig.front.nFramesAnalysed, 6);
}

TEST(EsrFrontAnalyseFrame, FrameEnergyOfKnownSamples)
{
    FrontRig rig;
    rig.front.EnhanceVAD = 0;
    // Samples alternate +100 and -100: mean 0, each energy
    // (10000 + 128) >> 8 = 39, frame energy 200 * 39 >> 2 = 1950.
    std::vector<i16> s(200);
    for (size_t i = 0; i < s.size(); ++i) s[i] = i % 2 ? -100 : 100;
    analyse(rig.front, s, 0);
    EXPECT_EQ(rig.front.m_pFrameEnergy[0], 1950);
}

TEST(EsrFrontAnalyseFrame, EnhancedEnergyNeverBelowItsFloor)
{
    FrontRig rig;
    rig.front.EnhanceVAD = 1;
    const std::vector<i16> s = signalgen::Concat(signalgen::Silence(2000), signalgen::Tone(40, 20, 2000));
    for (size_t f = 0; f + 3 <= s.size() / 80; ++f) analyse(rig.front, s, f);
    for (int f = 0; f < rig.front.nFramesAnalysed; ++f) EXPECT_GE(rig.front.m_pFrameEnergy[f], 391) << f;
}

// Bands within 30 dB of the frame's strongest agree with the reference to
// 0.05 nat; the cepstra agree within what those band errors allow through
// the cosine transform.
TEST(EsrFrontAnalyseFrame, AgreesWithTheDoublePrecisionReference)
{
    struct Case {
        std::string name;
        std::vector<i16> signal;
    };
    std::vector<Case> cases;
    for (double hz : {300.0, 1000.0, 2200.0, 3100.0})
        for (double amp : {30.0, 1000.0, 30000.0})
            cases.push_back({"tone " + std::to_string(int(hz)) + " Hz at " + std::to_string(int(amp)),
                             signalgen::Tone(hz, amp, 1600, 0.3)});
    cases.push_back({"noise", signalgen::Noise(2000, 1600, 7)});
    cases.push_back({"quiet noise", signalgen::Noise(40, 1600, 8)});
    cases.push_back({"chirp", signalgen::Chirp(200, 3800, 8000, 1600)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontRig rig;
        for (size_t f = 0; f + 3 <= c.signal.size() / 80; ++f) {
            analyse(rig.front, c.signal, f);
            const RefFrame ref = RefAnalyse(c.signal.data() + 80 * f);
            double strongest = -1e300;
            for (double b : ref.bands) strongest = std::max(strongest, b);
            double maxErr = 0;
            bool bAll = true;
            for (int k = 0; k < 24; ++k) {
                const double err = std::fabs(rig.front.m_pFilterBank[k] / kQ22 - ref.bands[k]);
                if (ref.bands[k] >= strongest - std::log(1000.0)) {
                    EXPECT_LT(err, 0.05) << "frame " << f << " band " << k;
                } else {
                    bAll = false;
                }
                maxErr = std::max(maxErr, err);
            }
            if (!bAll) continue;
            const i32* r = row(rig.front, rig.front.nFramesAnalysed - 1);
            for (int n = 0; n < 7; ++n) {
                double gain = 0;
                for (int k = 0; k < 24; ++k) gain += std::fabs(RefDct(n + 1, k));
                // Band errors, the Q13 rounding of D (half a unit per term)
                // and the truncating shifts (4 units of Q22 per term).
                const double tol = gain * maxErr + 24 * 0.5 / 8192 * 30 + 24 * 4 / kQ22 + 1e-6;
                EXPECT_NEAR(r[n] / kQ22, ref.cep[n], tol) << "frame " << f << " c" << n + 1;
            }
            EXPECT_NEAR(r[7] / kQ22, ref.energyTerm, 24 * maxErr * 0.0722 + 1e-5) << "frame " << f;
        }
    }
}

TEST(EsrFrontAnalyseFrame, InputsAtTheEdgesOfTheRangeStayDefined)
{
    struct Case {
        const char* name;
        std::vector<i16> signal;
    };
    std::vector<i16> spikes(1600, 30000);
    for (size_t i = 0; i < spikes.size(); i += 37) spikes[i] = -32768;
    std::vector<i16> impulses(1600, 0);
    for (size_t i = 0; i < impulses.size(); i += 200) impulses[i] = 32767;
    const Case cases[] = {
        {"full-scale square wave", signalgen::Square(250, 32767, 1600)},
        {"full-scale high square wave", signalgen::Square(4000, 32767, 1600)},
        {"DC offset with spikes", spikes},
        {"single full-scale impulses", impulses},
        {"full-scale noise", signalgen::Noise(40000, 1600, 3)},
        {"silence", signalgen::Silence(1600)},
    };
    for (bool bEnhance : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bEnhance ? " enhanced" : ""));
            FrontRig rig;
            rig.front.EnhanceVAD = bEnhance;
            for (size_t f = 0; f + 3 <= c.signal.size() / 80; ++f) analyse(rig.front, c.signal, f);
            for (int f = 0; f < rig.front.nFramesAnalysed; ++f) EXPECT_GE(rig.front.m_pFrameEnergy[f], 0);
            // Bands are logarithms of at most 2^32 times a block scale.
            for (int k = 0; k < 24; ++k) EXPECT_LT(std::abs(rig.front.m_pFilterBank[k] / kQ22), 60.0);
        }
    }
}

TEST(EsrFrontWriteFeatures, ScalesShiftsAndClamps)
{
    FrontModelHeader h;
    h.scales = {16384, -16384, 32767, 8192, 16384, 16384, 16384, 32767,
                16384, 16384, 16384, 16384, 16384, 16384, 16384, -32768};
    h.shifts = {18, 17, 40, 20, 19, 50};
    FrontRig rig(h);
    ASSERT_EQ(rig.rcInit, vqErr_Success);
    EsrFront& f = rig.front;
    // Cepstra of frames 8 to 12 around output frame 10: c[t][i] = 4096 * i * t,
    // the energy term 2^30 everywhere but frame 12.
    for (i32 t = 8; t <= 12; ++t) {
        i32* r = f.m_ppMFCC + t * 8;
        for (int i = 0; i < 7; ++i) r[i] = 4096 * i * t;
        r[7] = t == 12 ? -0x40000000 : 0x40000000;
    }
    for (int i = 0; i < 8; ++i) f.m_ps32CMNMean[i] = 4096 * i;
    f.nOutputFrame = 10;
    i16 out[16];
    EsrFrontWriteFeatures(&f, out);
    // Statics: (c - m) = 4096 i * 9; times scale >> 15 >> (shift - 8) = 10.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], ((36864LL * -16384) >> 15) >> 10);      // -18432 >> 10 = -18
    EXPECT_EQ(out[2], ((73728LL * 32767) >> 15) >> 10);       // 72
    EXPECT_EQ(out[3], ((110592LL * 8192) >> 15) >> 10);       // 27
    // Energy: (2^30 - 28672) * 32767 >> 15 >> 10 = 1048515, clamped to 32767.
    EXPECT_EQ(out[7], 32767);
    // Deltas: (c[11] - c[9]) + 2 (c[12] - c[8]) = 4096 i (2 + 8) = 40960 i,
    // shift 17 - 8 = 9.
    EXPECT_EQ(out[9], ((40960LL * 16384) >> 15) >> 9);        // 40
    // Energy delta: (2^30 - 2^30) + 2 (-2^30 - 2^30) = -2^32, times -32768 >> 15
    // = 2^32 >> (19 - 10) = 2^23: clamped to 32767.
    EXPECT_EQ(out[15], 32767);
    EXPECT_EQ(f.nFeaturesWritten, 1u);
}
