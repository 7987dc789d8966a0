// Every table of the speech front end against its formula evaluated with
// the C library in double precision, rounded half away from zero. No exact
// value lies close to a half, so no other rounding could give other tables.
#include "vqesrkernel/esrfront/esrfronttables.h"

#include "support/frontref.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rounds half away from zero and checks that the value is no tie.
long roundChecked(double v)
{
    const double frac = std::fabs(v - std::trunc(v));
    EXPECT_GT(std::fabs(frac - 0.5), 1e-6) << v << " is nearly a tie";
    return std::lround(v);
}

} // namespace

TEST(EsrFrontTables, Twiddles)
{
    for (int i = 0; i < 192; ++i) {
        const long v = roundChecked(32768.0 * std::cos(2 * M_PI * i / 256));
        EXPECT_EQ(kEsrTwiddle[i], i == 0 ? 32767 : v) << i;
    }
}

TEST(EsrFrontTables, BitReversal)
{
    for (int i = 0; i < 64; ++i) {
        int r = 0;
        for (int b = 0; b < 6; ++b) r = (r << 1) | ((i >> b) & 1);
        EXPECT_EQ(kEsrBitReverse[i], 2 * r) << i;
    }
}

TEST(EsrFrontTables, MelBins)
{
    for (int b = 1; b < 128; ++b) {
        int band = 0;
        const double w = RefMelWeight(b, &band);
        EXPECT_EQ(kEsrMelBins[b].nBand, band) << b;
        EXPECT_EQ(kEsrMelBins[b].nWeight, roundChecked(32768.0 * w)) << b;
    }
    // Every band 0..23 receives some bin.
    for (int c = 0; c < 24; ++c) {
        bool bSeen = false;
        for (int b = 1; b < 128; ++b) bSeen |= kEsrMelBins[b].nBand == c || kEsrMelBins[b].nBand == c + 1;
        EXPECT_TRUE(bSeen) << c;
    }
}

TEST(EsrFrontTables, CosineTransform)
{
    for (int n = 1; n <= 7; ++n)
        for (int k = 0; k < 24; ++k) EXPECT_EQ(kEsrDct[n - 1][k], roundChecked(8192.0 * RefDct(n, k))) << n << "," << k;
}

TEST(EsrFrontTables, LogarithmAndSquareRoot)
{
    for (int i = 1; i < 1024; ++i) EXPECT_EQ(kEsrLnTable[i], roundChecked(32768.0 * std::log(1.0 + i / 1024.0))) << i;
    EXPECT_EQ(kEsrLnTable[0], 0);
    for (int i = 0; i < 768; ++i) {
        const double v = 32768.0 * std::sqrt((i + 256) / 1024.0);
        // Perfect squares give integers, which are no ties.
        EXPECT_EQ(kEsrSqrtTable[i], v == std::trunc(v) ? static_cast<long>(v) : roundChecked(v)) << i;
    }
    EXPECT_EQ(kEsrSqrtTable[768], 32767);
}
