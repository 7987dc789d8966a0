#include "vqttsfront/tts/kernel/vqtts_resample.h"

#include "common/vqerrorcode.h"

// ResamplerFilterTable[i] = trunc(32767 x sinc(i / (16 pi))), with
// sinc(x) = sin(pi x) / (pi x): the kernel of a lowpass at the lower rate r,
// where an index i stands for a distance of i / (16 pi r) seconds (see the
// index formula in Resampler_Run), so the zero crossings fall every 16 pi =
// 50.27 entries (between entries 50 and 51, 100 and 101, ...). Entry 60 is
// -4,994, entry 100 -173, entry 301 -64.
const i16 ResamplerFilterTable[kResamplerTableSize] = {
    32767, 32745, 32681, 32575, 32426, 32236, 32004, 31731, 31418, 31066,  // 0
    30675, 30246, 29780, 29278, 28742, 28173, 27572, 26940, 26279, 25591,  // 10
    24876, 24137, 23375, 22592, 21789, 20970, 20134, 19285, 18424, 17552,  // 20
    16673, 15787, 14897, 14004, 13111, 12219, 11331, 10447, 9570, 8702,  // 30
    7844, 6997, 6165, 5348, 4547, 3765, 3002, 2260, 1541, 845,  // 40
    173, -471, -1090, -1682, -2245, -2779, -3284, -3758, -4201, -4613,  // 50
    -4994, -5343, -5660, -5945, -6199, -6421, -6612, -6771, -6900, -6998,  // 60
    -7067, -7106, -7117, -7101, -7057, -6988, -6893, -6774, -6632, -6468,  // 70
    -6284, -6079, -5856, -5616, -5360, -5090, -4806, -4510, -4203, -3887,  // 80
    -3563, -3232, -2896, -2556, -2213, -1869, -1525, -1183, -842, -505,  // 90
    -173, 152, 471, 782, 1084, 1376, 1657, 1927, 2184, 2428,  // 100
    2658, 2874, 3075, 3260, 3430, 3583, 3719, 3839, 3942, 4029,  // 110
    4098, 4150, 4185, 4203, 4205, 4190, 4159, 4113, 4052, 3976,  // 120
    3885, 3781, 3664, 3534, 3393, 3240, 3078, 2905, 2724, 2535,  // 130
    2339, 2136, 1929, 1716, 1500, 1281, 1060, 838, 615, 394,  // 140
    173, -44, -259, -470, -677, -878, -1073, -1262, -1443, -1617,  // 150
    -1782, -1938, -2085, -2222, -2348, -2464, -2569, -2663, -2745, -2815,  // 160
    -2874, -2921, -2956, -2979, -2991, -2990, -2978, -2955, -2920, -2875,  // 170
    -2818, -2752, -2675, -2589, -2494, -2390, -2278, -2158, -2032, -1898,  // 180
    -1759, -1614, -1465, -1311, -1154, -994, -832, -668, -503, -338,  // 190
    -173, -10, 152, 312, 469, 623, 773, 918, 1059, 1194,  // 200
    1323, 1445, 1561, 1670, 1772, 1865, 1950, 2027, 2096, 2155,  // 210
    2206, 2248, 2280, 2304, 2318, 2323, 2319, 2306, 2284, 2254,  // 220
    2215, 2167, 2112, 2049, 1979, 1901, 1817, 1726, 1629, 1527,  // 230
    1420, 1308, 1192, 1072, 949, 824, 696, 567, 436, 305,  // 240
    173, 42, -87, -216, -343, -467, -589, -708, -823, -933,  // 250
    -1040, -1141, -1237, -1328, -1413, -1492, -1564, -1630, -1689, -1740,  // 260
    -1785, -1823, -1853, -1875, -1890, -1898, -1898, -1891, -1877, -1855,  // 270
    -1826, -1791, -1748, -1699, -1644, -1583, -1516, -1444, -1367, -1284,  // 280
    -1198, -1107, -1013, -915, -814, -711, -606, -499, -391, -282,  // 290
    -173, -64,  // 300
};

// Cutoff step of a rate: (rate x 31,416 / 10,000) / 8, i.e. rate x pi / 8
// truncated; e.g. 4,000 Hz 1,570, 8,000 Hz 3,141, 11,025 Hz 4,329,
// 44,100 Hz 17,318, 48,000 Hz 18,849.
static i16 cutoffFor(u32 nRate)
{
    return static_cast<i16>((static_cast<u64>(nRate) * 31416 / 10000) / 8);
}

// a x b / 2^15 for a 32-bit a >= 0 and a Q15 b >= 0, as two 16-bit halves:
// (b x low 16 bits of a) / 2^15 + b x (a / 2^16) x 2.
static inline i32 mpy32x16(u32 a, i16 b)
{
    return static_cast<i32>((static_cast<i64>(b) * (a & 0xFFFF)) >> 15) +
           static_cast<i32>(static_cast<i64>(b) * (a >> 16) * 2);
}

static inline i16 saturate16(i64 v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<i16>(v);
}

u32 Resampler_Init(ResamplerState* pState, u32 nInRate, u32 nOutRate)
{
    if (pState == nullptr) return vqErr_InvArg;
    if (nInRate < kResamplerMinRate || nInRate > kResamplerMaxRate) return vqErr_InvArg;
    if (nOutRate < kResamplerMinRate || nOutRate > kResamplerMaxRate) return vqErr_InvArg;
    const u32 nLower = nInRate < nOutRate ? nInRate : nOutRate;
    if (nLower > kResamplerMaxLowerRate) return vqErr_InvArg;

    for (i16& s : pState->aHistory) s = 0;
    pState->nOutStep = (1u << 28) / nOutRate;
    pState->nInStep = (1u << 28) / nInRate;
    pState->nGain = nOutRate >= nInRate ? 32767 : static_cast<i16>((static_cast<u64>(nOutRate) << 15) / nInRate);
    pState->nCutoff = cutoffFor(nLower);
    pState->nPhase = static_cast<i32>(pState->nOutStep);
    return 0;
}

u32 Resampler_Run(ResamplerState* pState, const i16* pIn, i16* pOut, u32 n)
{
    // Times are kept in 64 bits: the span of a long call and the distances
    // of low rates would pass 32 bits.
    const i64 nInStep = pState->nInStep;
    const i64 nOutStep = pState->nOutStep;
    const i64 nSpan = nInStep * n;
    i64 t = -static_cast<i64>(pState->nPhase);  // time of the latest output
    i64 a = t;                                  // t less k input steps
    u32 k = 0;                                  // first tap of the window
    u32 nCount = 0;

    while (t + nOutStep < nSpan) {
        t += nOutStep;
        a += nOutStep;
        while (a >= nInStep) {
            a -= nInStep;
            k++;
        }
        i32 nSum = 0;
        for (u32 j = k; j < k + kResamplerTaps; j++) {
            const i64 d = (static_cast<i64>(j) - 4) * nInStep - t;
            const u64 nDist = static_cast<u64>(d < 0 ? -d : d);
            u32 nIndex = kResamplerTableSize - 1;
            if (nDist <= 0xFFFFFFFFu) {
                const u32 nScaled = static_cast<u32>(mpy32x16(static_cast<u32>(nDist), pState->nCutoff)) / 64;
                if (nScaled < nIndex) nIndex = nScaled;
            }
            const i16 nSample = j < kResamplerHistory ? pState->aHistory[j] : pIn[j - kResamplerHistory];
            nSum += (static_cast<i32>(ResamplerFilterTable[nIndex]) * nSample) >> 15;
        }
        pOut[nCount++] = saturate16((static_cast<i64>(pState->nGain) * nSum) >> 15);
    }

    if (n >= kResamplerHistory) {
        for (u32 i = 0; i < kResamplerHistory; i++) pState->aHistory[i] = pIn[n - kResamplerHistory + i];
    } else {
        // Fewer new samples than the history holds: the older ones move to
        // the front and the new ones fill the end.
        for (u32 i = 0; i + n < kResamplerHistory; i++) pState->aHistory[i] = pState->aHistory[i + n];
        for (u32 i = 0; i < n; i++) pState->aHistory[kResamplerHistory - n + i] = pIn[i];
    }
    // 0 < span - t <= one output step, so the phase always fits.
    pState->nPhase = static_cast<i32>(nSpan - t);
    return nCount;
}

u32 Resampler_MaxOutput(const ResamplerState* pState, u32 n)
{
    return static_cast<u32>(static_cast<u64>(pState->nInStep) * n / pState->nOutStep + 2);
}
