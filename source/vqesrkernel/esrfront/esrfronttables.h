#pragma once
// Constant tables of the speech front end (vqesrkernel/esrfront/esrfront.h).
// The analysis window is given; every other table comes from its formula,
// evaluated when the engine is compiled (common/vqconstmath.h). "round"
// rounds half away from zero; no entry lies near a half, so the choice
// does not show.

#include "common/vqconstmath.h"
#include "common/vqtypes.h"

#include <array>

// Analysis window, Q15. It rises to 32767 at entry 100 and falls again, not
// symmetrically; entry 0 also stands in for the missing pre-emphasis of the
// window's first sample.
inline constexpr std::array<i16, 200> kEsrWindow = {
    79, 2629, 2651, 2689, 2741, 2808, 2890, 2986, 3097, 3223, 3363, 3517, 3685, 3867, 4063, 4272, 4495, 4731, 4979, 5241,  // 0-19
    5514, 5800, 6097, 6406, 6726, 7057, 7399, 7751, 8112, 8483, 8864, 9253, 9650, 10056, 10468, 10889, 11316, 11749, 12188, 12632,  // 20-39
    13082, 13536, 13994, 14456, 14922, 15390, 15860, 16332, 16805, 17279, 17754, 18229, 18703, 19176, 19647, 20117, 20584, 21049, 21510, 21967,  // 40-59
    22420, 22869, 23312, 23750, 24181, 24606, 25025, 25436, 25839, 26235, 26622, 27000, 27368, 27728, 28077, 28416, 28744, 29062, 29368, 29662,  // 60-79
    29945, 30215, 30473, 30719, 30951, 31171, 31377, 31569, 31748, 31912, 32063, 32199, 32321, 32429, 32522, 32600, 32663, 32712, 32745, 32764,  // 80-99
    32767, 32756, 32730, 32689, 32633, 32562, 32477, 32377, 32262, 32133, 31989, 31832, 31660, 31474, 31275, 31063, 30837, 30598, 30346, 30082,  // 100-119
    29805, 29516, 29216, 28904, 28581, 28248, 27904, 27549, 27185, 26812, 26429, 26038, 25639, 25231, 24817, 24395, 23966, 23531, 23091, 22645,  // 120-139
    22194, 21739, 21280, 20817, 20351, 19883, 19412, 18939, 18466, 17991, 17517, 17042, 16568, 16096, 15624, 15155, 14689, 14225, 13765, 13309,  // 140-159
    12857, 12409, 11968, 11531, 11101, 10678, 10261, 9852, 9450, 9057, 8672, 8297, 7930, 7574, 7227, 6890, 6565, 6250, 5947, 5655,  // 160-179
    5376, 5108, 4854, 4611, 4382, 4166, 3963, 3775, 3599, 3438, 3291, 3158, 3040, 2936, 2847, 2773, 2713, 2668, 2638, 2623,  // 180-199
};

// Twiddles: T[i] = round(32768 cos(2 pi i / 256)), held at 32767 for i = 0.
// The sine of angle i is -T[64 + i].
inline constexpr std::array<i16, 192> kEsrTwiddle = [] {
    std::array<i16, 192> t{};
    for (int i = 0; i < 192; ++i) {
        const i64 v = vqConstRound(32768.0 * vqConstCos(2.0 * kPi * i / 256));
        t[i] = static_cast<i16>(v > 32767 ? 32767 : v);
    }
    return t;
}();
static_assert(kEsrTwiddle[0] == 32767 && kEsrTwiddle[32] == 23170 && kEsrTwiddle[64] == 0 &&
              kEsrTwiddle[128] == -32768);

// Bit reversal of the 64 complex pairs: entry i = 2 * (i with its 6 bits
// reversed), the index of the pair's real sample.
inline constexpr std::array<u8, 64> kEsrBitReverse = [] {
    std::array<u8, 64> t{};
    for (int i = 0; i < 64; ++i) {
        int r = 0;
        for (int b = 0; b < 6; ++b)
            if (i & (1 << b)) r |= 1 << (5 - b);
        t[i] = static_cast<u8>(2 * r);
    }
    return t;
}();
static_assert(kEsrBitReverse[1] == 64 && kEsrBitReverse[2] == 32 && kEsrBitReverse[63] == 126);

// Mel scale: mel(f) = 1127 ln(1 + f / 700).
constexpr double vqEsrMel(double f)
{
    return 1127.0 * vqConstLn(1.0 + f / 700.0);
}

// Mel filter bank for FFT bins 1 to 127 (f = 31.25 b Hz): 24 triangular
// channels with centres cf[c] = c mel(4000) / 25, c = 0 to 25, channel c - 1
// centred on cf[c]. A bin whose upper centre (the first >= mel(f)) is cf[c]
// gives band c - 1 the share round(32768 (mel(f) - cf[c-1]) / (cf[c] -
// cf[c-1])) of its power and band c - 2 the rest; bands -1 and 24 are guards.
struct EsrMelBin {
    i8 nBand;     // c - 1, 0 to 24
    u16 nWeight;  // share of band nBand, Q15, 1 to 32768
};
inline constexpr std::array<EsrMelBin, 128> kEsrMelBins = [] {
    std::array<EsrMelBin, 128> t{};
    double cf[26] = {};
    for (int c = 0; c <= 25; ++c) cf[c] = c * vqEsrMel(4000.0) / 25;
    for (int b = 1; b < 128; ++b) {
        const double m = vqEsrMel(b * 8000.0 / 256);
        int c = 1;
        while (cf[c] < m) ++c;
        t[b].nBand = static_cast<i8>(c - 1);
        t[b].nWeight = static_cast<u16>(vqConstRound(32768.0 * (m - cf[c - 1]) / (cf[c] - cf[c - 1])));
    }
    return t;
}();
static_assert(kEsrMelBins[1].nBand == 0 && kEsrMelBins[127].nBand == 24);

// Cosine transform with cepstral liftering 22, Q13:
// D[n - 1][k] = round(8192 sqrt(2/24) (1 + 11 sin(pi n / 22)) cos(pi n (k + 0.5) / 24)),
// n = 1 to 7, k = 0 to 23.
inline constexpr std::array<std::array<i16, 24>, 7> kEsrDct = [] {
    std::array<std::array<i16, 24>, 7> t{};
    const double norm = vqConstSqrt(2.0 / 24);
    for (int n = 1; n <= 7; ++n) {
        const double lift = 1.0 + 11.0 * vqConstSin(kPi * n / 22);
        for (int k = 0; k < 24; ++k)
            t[n - 1][k] = static_cast<i16>(vqConstRound(8192.0 * norm * lift * vqConstCos(kPi * n * (k + 0.5) / 24)));
    }
    return t;
}();

// Logarithm: L[i] = round(32768 ln(1 + i / 1024)), Q15.
inline constexpr std::array<i16, 1024> kEsrLnTable = [] {
    std::array<i16, 1024> t{};
    for (int i = 0; i < 1024; ++i) t[i] = static_cast<i16>(vqConstRound(32768.0 * vqConstLn(1.0 + i / 1024.0)));
    return t;
}();
static_assert(kEsrLnTable[0] == 0 && kEsrLnTable[512] == 13286);  // 32768 ln 1.5 = 13286.3

// Square root: S[i] = round(32768 sqrt((i + 256) / 1024)), the last held at 32767.
inline constexpr std::array<i16, 769> kEsrSqrtTable = [] {
    std::array<i16, 769> t{};
    for (int i = 0; i <= 768; ++i) {
        const i64 v = vqConstRound(32768.0 * vqConstSqrt((i + 256) / 1024.0));
        t[i] = static_cast<i16>(v > 32767 ? 32767 : v);
    }
    return t;
}();
static_assert(kEsrSqrtTable[0] == 16384 && kEsrSqrtTable[768] == 32767);
