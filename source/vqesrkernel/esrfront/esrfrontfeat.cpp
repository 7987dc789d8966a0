// Frame analysis of the speech front end: sample and frame energies, the
// pre-emphasised and windowed frame, the block-scaled 256-point real FFT
// (a 128-point complex FFT and a split), mel band logarithms, cepstra, and
// the feature writer.
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqbasicop.h"
#include "vqesrkernel/esrfront/esrfront_internal.h"
#include "vqesrkernel/esrfront/esrfronttables.h"

#include <array>

// Pre-emphasis factor 0.97 in Q15.
static constexpr i32 kPreEmphasis = 31785;
// The energy term: sum of the bands / 4 times sqrt(2/24) in Q15 (9459 =
// round(32768 * 0.288675)).
static constexpr i32 kEnergyTermScale = 9459;
static_assert(kEnergyTermScale == vqConstRound(32768.0 * 0.28867513459481287));

// (a * b) >> 15 with the product in 64 bits.
static i64 mulQ15(i64 a, i64 b)
{
    return (a * b) >> 15;
}

// The EnhanceVAD filter over one raw sample: a resonant high-pass section
// and a first-order stage; returns the sample's energy. The state
// saturates to 32 bits, so no input can make it wrap.
static i32 hiPassEnergy(i32* s, i32 x)
{
    const i64 w = mulQ15(x, 12798) - 2 * mulQ15(s[0], -31908) - mulQ15(s[1], 31283);
    const i64 y = w + 2 * mulQ15(s[0], -32753) + s[1];
    s[1] = s[0];
    s[0] = esrSat32(w);
    const i64 z = 4 * mulQ15(esrSat32(y), 19135) - mulQ15(s[2], -14252);
    const i64 o = z - s[2];
    s[2] = esrSat32(z);
    // o stays far below 2^31 (it is made of saturated 32-bit values), so
    // its square fits in 64 bits.
    return esrSat32((o * o + 63) >> 7);
}

void EsrFrontAnalyseFrame(EsrFront* pFront, const i16* pWindow)
{
    i32* frame = pFront->m_pFrameCache;
    i64 nSum = 0;
    for (u32 k = 0; k < kEsrWindowSamples; ++k) nSum += pWindow[k];
    const i32 mean = static_cast<i32>(nSum / static_cast<i64>(kEsrWindowSamples));

    // Per-sample energies of the new samples into their ring.
    const u32 nFirstNew = pFront->nFramesAnalysed == 0 ? 0 : kEsrWindowSamples - kEsrHopSamples;
    for (u32 k = nFirstNew; k < kEsrWindowSamples; ++k) {
        i32 energy;
        if (pFront->EnhanceVAD != 0) {
            energy = hiPassEnergy(pFront->aFilterState, pWindow[k]);
        } else {
            const i64 d = pWindow[k] - mean;
            energy = static_cast<i32>((d * d + 128) >> 8);
        }
        i32* pSlot = pFront->m_ps32HiPassEnergy + pFront->nSampleRingIndex;
        pFront->nSampleRingSum += static_cast<i64>(energy) - *pSlot;
        *pSlot = energy;
        if (++pFront->nSampleRingIndex >= static_cast<i32>(kEsrSampleEnergies)) pFront->nSampleRingIndex = 0;
    }
    // The sum of the 200 slots, kept exactly in 64 bits as they change.
    i32 nFrameEnergy = esrSat32(pFront->nSampleRingSum >> 2);
    if (pFront->EnhanceVAD != 0 && nFrameEnergy < kEsrEnhanceMinEnergy) nFrameEnergy = kEsrEnhanceMinEnergy;
    const i32 F = pFront->nFramesAnalysed;
    pFront->m_pFrameEnergy[esrSlot(F)] = nFrameEnergy;

    // Pre-emphasis and window (each value depends only on the samples, so
    // the order does not matter); the values saturate symmetrically so that
    // their magnitude fits in 31 bits.
    u32 nPeak = 32768;
    for (u32 k = 1; k < kEsrWindowSamples; ++k) {
        const i64 d = pWindow[k] - mean;
        const i64 dPrev = pWindow[k - 1] - mean;
        i64 v = ((d * 32768 - dPrev * kPreEmphasis) * kEsrWindow[k]) >> 15;
        v = v < -kEsrI32Max ? -kEsrI32Max : v;
        v = v > kEsrI32Max ? kEsrI32Max : v;
        frame[k] = static_cast<i32>(v);
        nPeak |= static_cast<u32>(v < 0 ? -v : v);
    }
    frame[0] = (pWindow[0] - mean) * kEsrWindow[0];
    for (u32 k = kEsrWindowSamples; k < kEsrFftSize; ++k) frame[k] = 0;

    // Block scaling: the peak (at least 2^15) is brought below 2^14.
    const i32 s = 17 - norm_l(static_cast<i32>(nPeak));
    const i64 r = static_cast<i64>(1) << (s - 1);

    // First butterfly (half-span 1) of the 128-point complex FFT over the
    // frame read as complex pairs (even samples real, odd imaginary), in
    // bit-reversed order.
    i16* re = pFront->m_pFFTRealOut;
    i16* im = pFront->m_pFFTImageOut;
    for (u32 i = 0; i < 128; i += 2) {
        const u32 b = kEsrBitReverse[i / 2];
        re[i] = esrSat16((static_cast<i64>(frame[b]) + r + frame[b + 128]) >> s);
        re[i + 1] = esrSat16((static_cast<i64>(frame[b]) + r - frame[b + 128]) >> s);
        im[i] = esrSat16((static_cast<i64>(frame[b + 1]) + r + frame[b + 129]) >> s);
        im[i + 1] = esrSat16((static_cast<i64>(frame[b + 1]) + r - frame[b + 129]) >> s);
    }
    i32* bands = pFront->m_pFilterBank;
    EsrFFTMel(re, im, bands, 15 - s);

    i32* row = esrCepRow(pFront, F);
    EsrCepstrum(bands, row);
    i64 nBandSum = 0;
    for (u32 k = 0; k < kEsrMelBands; ++k) nBandSum += bands[k] >> 2;
    row[7] = esrSat32((nBandSum * kEnergyTermScale) >> 15);

    // The very first frame also stands for frames 1 to 4, which gives the
    // deltas their context from the start.
    if (F == 0) {
        for (i32 f = 1; f <= 4; ++f) {
            i32* copy = esrCepRow(pFront, f);
            for (u32 i = 0; i < kEsrStatic; ++i) copy[i] = row[i];
            pFront->m_pFrameEnergy[f] = nFrameEnergy;
        }
        pFront->nFramesAnalysed = 4;
    }
}

// The twiddles of each stage in the order its butterflies use them: for
// half-span h the h pairs c = T[k 128 / h], s = T[64 + k 128 / h],
// k = 0 .. h - 1, stored from offset h - 2 (2 + 4 + ... + 64 = 126).
struct StageTwiddles {
    std::array<i16, 126> c, s;
};
static constexpr StageTwiddles kStageTwiddles = [] {
    StageTwiddles t{};
    for (u32 h = 2; h <= 64; h *= 2)
        for (u32 k = 0; k < h; ++k) {
            t.c[h - 2 + k] = kEsrTwiddle[k * (128 / h)];
            t.s[h - 2 + k] = kEsrTwiddle[64 + k * (128 / h)];
        }
    return t;
}();

static i32 sat16(i32 v)
{
    v = v < -32768 ? -32768 : v;
    return v > 32767 ? 32767 : v;
}

// One radix-2 stage of half-span h; bScale halves the results. The
// products fit in 32 bits: |c| + |s| <= 32768 sqrt 2, so |re c - im s| stays
// below 32768 * 46342 < 2^31.
template <bool bScale>
static void fftStage(i16* re, i16* im, u32 h)
{
    const i16* cs = kStageTwiddles.c.data() + (h - 2);
    const i16* sn = kStageTwiddles.s.data() + (h - 2);
    for (u32 g = 0; g < 128; g += 2 * h) {
        i16* ra = re + g;
        i16* ia = im + g;
        i16* rb = ra + h;
        i16* ib = ia + h;
        for (u32 k = 0; k < h; ++k) {
            const i32 c = cs[k], s = sn[k];
            const i32 tr = (rb[k] * c - ib[k] * s + 16384) >> 15;
            const i32 ti = (ib[k] * c + rb[k] * s + 16384) >> 15;
            const i32 ar = ra[k], ai = ia[k];
            if constexpr (bScale) {
                ra[k] = static_cast<i16>(sat16((ar + tr + 1) >> 1));
                ia[k] = static_cast<i16>(sat16((ai + ti + 1) >> 1));
                rb[k] = static_cast<i16>(sat16((ar - tr + 1) >> 1));
                ib[k] = static_cast<i16>(sat16((ai - ti + 1) >> 1));
            } else {
                ra[k] = static_cast<i16>(sat16(ar + tr));
                ia[k] = static_cast<i16>(sat16(ai + ti));
                rb[k] = static_cast<i16>(sat16(ar - tr));
                ib[k] = static_cast<i16>(sat16(ai - ti));
            }
        }
    }
}

void EsrFFTMel(i16* re, i16* im, i32* pBands, i32 nExp)
{
    // Half-spans 2, 4, 16, 32 and 64 halve their results; 8 does not.
    fftStage<true>(re, im, 2);
    fftStage<true>(re, im, 4);
    fftStage<false>(re, im, 8);
    fftStage<true>(re, im, 16);
    fftStage<true>(re, im, 32);
    fftStage<true>(re, im, 64);
    nExp -= 5;

    // Split of the complex spectrum of the packed pairs into the spectrum
    // of the 256 real samples, bins 0 to 128.
    re[128] = re[0];
    im[128] = im[0];
    // 32 bits suffice here as in the stages: |c| + |s| <= 32768 sqrt 2.
    for (u32 k = 0; k < 64; ++k) {
        const u32 m = 128 - k;
        const i32 c = kEsrTwiddle[k];
        const i32 s = kEsrTwiddle[64 + k];
        const i32 A = (re[k] + re[m] + 1) >> 1;
        const i32 B = (im[k] - im[m] + 1) >> 1;
        const i32 C = (im[k] + im[m] + 1) >> 1;
        const i32 Dd = (re[m] - re[k] + 1) >> 1;
        re[k] = static_cast<i16>(sat16(((C * c - Dd * s + 16384) >> 15) + A));
        const i32 t = (C * s + Dd * c + 16384) >> 15;
        im[k] = static_cast<i16>(sat16(t + B));
        re[m] = static_cast<i16>(sat16(((Dd * s - C * c + 16384) >> 15) + A));
        im[m] = static_cast<i16>(sat16(t - B));
    }

    // Mel bands; the sums run in 64 bits (127 bins of up to 2^31 each).
    // acc[0] and acc[25] are the guard bands -1 and 24.
    u64 acc[kEsrMelBands + 2] = {};
    for (u32 b = 1; b < 128; ++b) {
        const u64 p = static_cast<u64>(static_cast<i64>(re[b]) * re[b] + static_cast<i64>(im[b]) * im[b]);
        const u64 q = (p * (32768u - kEsrMelBins[b].nWeight)) >> 15;
        const u32 nBand = static_cast<u32>(kEsrMelBins[b].nBand);
        acc[nBand + 1] += p - q;
        acc[nBand] += q;
    }
    for (u32 i = 0; i < kEsrMelBands; ++i) {
        const u64 v = acc[i + 1] + 1;
        pBands[i] = EsrLnQ22(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(v), static_cast<i8>(2 * nExp));
    }
}

i32 EsrLnQ22(u32 x, i8 e)
{
    // x + 1 saturates: 0xFFFFFFFF must not wrap to 0 and read before the table.
    u32 v = x == 0xFFFFFFFFu ? x : x + 1;
    i32 n = e;
    if (v < (1u << 16)) {
        v <<= 16;
        n += 16;
    }
    if (v < (1u << 24)) {
        v <<= 8;
        n += 8;
    }
    if (v < (1u << 28)) {
        v <<= 4;
        n += 4;
    }
    if (v < (1u << 30)) {
        v <<= 2;
        n += 2;
    }
    if ((v & 0x80000000u) != 0) return (31 - n) * kEsrLn2Q22 + kEsrLnTable[(v - 0x80000000u) >> 21] * 128;
    return (30 - n) * kEsrLn2Q22 + kEsrLnTable[(2 * v - 0x80000000u) >> 21] * 128;
}

void EsrCepstrum(const i32* pBands, i32* pCep)
{
    for (u32 n = 0; n < kEsrCepstra; ++n) {
        i64 sum = 0;
        for (u32 k = 0; k < kEsrMelBands; ++k) sum += (static_cast<i64>(pBands[k]) * kEsrDct[n][k]) >> 15;
        pCep[n] = esrSat32(4 * sum);
    }
}

i32 EsrSqrtQ15(u32 x)
{
    u32 v = x == 0xFFFFFFFFu ? x : x + 1;
    i32 k = 0;
    if (v < (1u << 16)) {
        v <<= 16;
        k += 8;
    }
    if (v < (1u << 24)) {
        v <<= 8;
        k += 4;
    }
    if (v < (1u << 28)) {
        v <<= 4;
        k += 2;
    }
    if ((v & 0xC0000000u) != 0) return (kEsrSqrtTable[(v + 0xC01FFFFFu) >> 22] * 32768) >> k;
    return (kEsrSqrtTable[(4 * v + 0xC01FFFFFu) >> 22] * 32768) >> (k + 1);
}

// One feature value: (value * scale) >> 15, then >> nShift, clamped to 16 bits.
static i16 featureValue(i64 value, i16 nScale, u32 nShift)
{
    return esrSat16(((value * nScale) >> 15) >> nShift);
}

void EsrFrontWriteFeatures(EsrFront* pFront, i16* pOut)
{
    const i32 t = pFront->nOutputFrame;
    const i32* c0 = esrCepRow(pFront, t);
    const i32* cp1 = esrCepRow(pFront, t + 1);
    const i32* cm1 = esrCepRow(pFront, t - 1);
    const i32* cp2 = esrCepRow(pFront, t + 2);
    const i32* cm2 = esrCepRow(pFront, t - 2);
    const i32* m = pFront->m_ps32CMNMean;
    const u8* sh = pFront->aShifts;
    for (u32 i = 0; i < kEsrStatic; ++i) {
        const bool bEnergy = i == kEsrStatic - 1;
        const u32 nStatic = bEnergy ? sh[3] - 10u : sh[0] - 8u;
        const u32 nDelta = bEnergy ? sh[4] - 10u : sh[1] - 8u;
        const i64 delta = (static_cast<i64>(cp1[i]) - cm1[i]) + 2 * (static_cast<i64>(cp2[i]) - cm2[i]);
        pOut[i] = featureValue(static_cast<i64>(c0[i]) - m[i], pFront->aScales[i], nStatic);
        pOut[kEsrStatic + i] = featureValue(delta, pFront->aScales[kEsrStatic + i], nDelta);
    }
    ++pFront->nFeaturesWritten;
}
