/*
 * Takes one window through mean removal, pre-emphasis, windowing and a directly summed DFT into 24
 * band powers, from whose logarithms the cepstrum and energy term follow. RefMelWeight gives the
 * share of the upper of two neighbouring bands, and RefAnalyse leaves the rest to the lower one.
 */
#include "support/frontref.h"

#include "vqesrkernel/esrfront/esrfronttables.h"

#include <cmath>
#include <complex>

double RefMel(double f)
{
    return 1127.0 * std::log(1.0 + f / 700.0);
}

double RefDct(int n, int k)
{
    return std::sqrt(2.0 / 24) * (1 + 11 * std::sin(M_PI * n / 22)) * std::cos(M_PI * n * (k + 0.5) / 24);
}

double RefMelWeight(int bin, int* pBand)
{
    double cf[26];
    for (int c = 0; c <= 25; ++c) cf[c] = c * RefMel(4000.0) / 25;
    const double m = RefMel(bin * 8000.0 / 256);
    // Bins 1 to 127 lie below 4000 Hz, so the search ends by c = 25.
    int c = 1;
    while (cf[c] < m) ++c;
    *pBand = c - 1;
    return (m - cf[c - 1]) / (cf[c] - cf[c - 1]);
}

RefFrame RefAnalyse(const i16* pWindow)
{
    long sum = 0;
    for (int k = 0; k < 200; ++k) sum += pWindow[k];
    const long mean = sum / 200;  // toward zero, as the front end defines it
    double frame[256] = {};
    for (int k = 0; k < 200; ++k) {
        const double d = pWindow[k] - mean;
        const double dPrev = k == 0 ? 0.0 : pWindow[k - 1] - mean;
        const double y = k == 0 ? d : d - dPrev * 31785.0 / 32768.0;
        frame[k] = y * kEsrWindow[k] / 32768.0;
    }
    double power[24] = {};
    for (int b = 1; b < 128; ++b) {
        std::complex<double> x = 0;
        for (int k = 0; k < 256; ++k) x += frame[k] * std::polar(1.0, -2 * M_PI * b * k / 256);
        const double p = std::norm(x);
        int band = 0;
        const double w = RefMelWeight(b, &band);
        // Bands 24 and -1 do not exist, so a bin near either end of the scale gives power to one
        // band only.
        if (band <= 23) power[band] += w * p;
        if (band - 1 >= 0) power[band - 1] += (1 - w) * p;
    }
    RefFrame r{};
    // A window of equal samples leaves no power, and its bands become minus infinity.
    for (int i = 0; i < 24; ++i) r.bands[i] = std::log(power[i]);
    for (int n = 1; n <= 7; ++n) {
        double c = 0;
        for (int k = 0; k < 24; ++k) c += r.bands[k] * RefDct(n, k);
        r.cep[n - 1] = c;
    }
    double e = 0;
    for (int k = 0; k < 24; ++k) e += r.bands[k];
    r.energyTerm = e * std::sqrt(2.0 / 24) / 4;
    return r;
}
