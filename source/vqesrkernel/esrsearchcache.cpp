// Acoustic scores of the search's HMM states for the current frame, with a
// codebook preselection and a per-state cache stamped with the frame.

#include "vqesrkernel/esrsearch.h"

#include "common/vqmemory.h"

namespace {

// log(1 + e^(-(k + 0.5) / 4)) in the score unit, for k = 0 .. 15.
constexpr i32 kLogAddTable[16] = {5182, 4285, 3511, 2854, 2303, 1846, 1472, 1168,
                                  924,  728,  572,  449,  352,  275,  215,  168};

// Starting minimum of the nearest-entry search in EsrSearchCachePreselect, so the first codebook
// entry is taken whatever its distance.
constexpr u64 kU64Max = ~0ull;

// Narrows a 64-bit sum to a score by saturating. The floor is kEsrMinusInf, which lies above the
// smallest i32.
i32 clampScore(i64 v)
{
    if (v < kEsrMinusInf) return kEsrMinusInf;
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    return static_cast<i32>(v);
}

// Sum over the 16 dimensions of ((scale x (x - m)) >> 16)^2, in 64 bits.
// A scale and a difference are each below 2^16, so a shifted product is
// below 2^16 and its square below 2^32: the sixteen terms stay below 2^36
// and the sum can neither wrap nor need saturating.
u64 distance(const u16* pScale, const i16* x, const i16* m, const u8* pIndex)
{
    static_assert(kEsrFeatures <= 16, "the bound above counts sixteen terms");
    u64 d = 0;
    if (pIndex != nullptr) {
        for (u32 i = 0; i < kEsrFeatures; ++i) {
            const i64 r = (static_cast<i64>(pScale[pIndex[i]]) * (static_cast<i32>(x[i]) - m[i])) >> 16;
            d += static_cast<u64>(r * r);
        }
    } else {
        for (u32 i = 0; i < kEsrFeatures; ++i) {
            const i64 r = (static_cast<i64>(pScale[i]) * (static_cast<i32>(x[i]) - m[i])) >> 16;
            d += static_cast<u64>(r * r);
        }
    }
    return d;
}

} // namespace

// Adds two likelihoods given as logs: the larger plus log(1 + e^-(gap)), read from the table. One
// natural-log unit is 8192, so a table step is 2048. For 10000 and 5000 the gap 5000 >> 11 gives k
// = 2 and the result 10000 + 3511 = 13511.
i32 EsrLogAdd(i32 a, i32 b)
{
    const i32 hi = a > b ? a : b;
    const i32 lo = a > b ? b : a;
    // The gap of two i32 scores can exceed 31 bits, hence the 64-bit subtraction.
    const i64 k = (static_cast<i64>(hi) - lo) >> 11;
    // From a gap of 32768 on, the smaller term is dropped. This also makes kEsrMinusInf a neutral
    // start value for a sum of ordinary scores.
    if (k >= 16) return hi;
    return clampScore(static_cast<i64>(hi) + kLogAddTable[k]);
}

// Computes (a x b) >> 24 from 16-bit halves; the result must fit 32 bits, as it is not clamped.
// With a = 1 << 24 and b = 5, ah x bl = 1280, and two shifts by 4 give 5.
i32 EsrFixMul24(i32 a, i32 b)
{
    const i32 ah = a >> 16, bh = b >> 16;
    const i32 al = a & 0xFFFF, bl = b & 0xFFFF;
    const i64 hi = (static_cast<i64>(ah) * bh) << 8;
    const i64 mid = ((static_cast<i64>(al) * bh) >> 4) + ((static_cast<i64>(ah) * bl) >> 4) +
                    ((static_cast<i64>(al) * bl) >> 20);
    return static_cast<i32>(hi + (mid >> 4));
}

// Stamps are compared with nFrame for equality only, so they must be cleared when frame numbers
// start over, or old scores would pass as current.
void EsrSearchCacheClear(EsrSearch* pSearch)
{
    vqMemZero(pSearch->pCombinedStamp, pSearch->nStates * 2);
    vqMemZero(pSearch->pMixtureStamp, pSearch->nStates * 2);
}

// Must run once aFeature and pPrec are set for the frame and before any state is scored, because
// the mixture score reads nNearest and pCbScore.
void EsrSearchCachePreselect(EsrSearch* pSearch)
{
    const i16* x = pSearch->aFeature;
    u64 nBestW = kU64Max;
    u32 nNearest = 0;
    for (u32 c = 0; c < kEsrCodebookSize; ++c) {
        const i16* m = pSearch->aCbMeans[c];
        u64 dW = 0;
        for (u32 i = 0; i < kEsrFeatures; ++i) {
            const i16 q = static_cast<i16>((static_cast<i64>(pSearch->aWeights[i]) * (static_cast<i32>(x[i]) - m[i])) >> 16);
            dW += static_cast<u64>(static_cast<i32>(q) * q);
        }
        const u64 dP = distance(pSearch->pPrec, x, m, pSearch->aCbIndex[c]);
        // Stored in units of 256 and capped to fit u16: a distance of 1000000 becomes 3906, and
        // 2^24 or more becomes 65535.
        pSearch->pCbScore[c] = static_cast<u16>((dP >> 8) > 65535 ? 65535 : dP >> 8);
        // On a tie the lower index stays the nearest.
        if (dW < nBestW) {
            nBestW = dW;
            nNearest = c;
        }
    }
    pSearch->nNearest = nNearest;
}

i32 EsrSearchCacheMixtureScore(EsrSearch* pSearch, u32 nState)
{
    if (pSearch->pMixtureStamp[nState] == pSearch->nFrame) return pSearch->pMixture[nState];
    const EsrStateDef& s = pSearch->pStates[nState];
    const u32 c = pSearch->nNearest;
    i32 exact = kEsrMinusInf, approx = kEsrMinusInf;
    for (u32 k = 0; k < s.nGauss; ++k) {
        const EsrGauss& g = pSearch->pGauss[s.nFirst + k];
        // With c = 13 this tests bit 5 of byte 1.
        if ((g.aMask[c >> 3] >> (c & 7)) & 1) {
            const u64 d = distance(pSearch->pPrec, pSearch->aFeature, g.aMean, g.aIndex);
            const i64 v = d >= (1ull << 40) ? kEsrMinusInf : (static_cast<i64>(g.nConst) - static_cast<i64>(d)) >> 2;
            exact = EsrLogAdd(exact, clampScore(v));
        } else {
            const i64 a = static_cast<i64>(g.nConst) -
                          (static_cast<i64>(g.nWeight) * pSearch->pCbScore[g.nEntry] + static_cast<i64>(g.nOffset));
            // Approximated Gaussians are not summed; the best one stands for them all.
            if (a > approx) approx = clampScore(a);
        }
    }
    // True only while exact is still at kEsrMinusInf, so approximations count only when no
    // Gaussian gave an exact score. The shift by 2 brings them to the scale exact terms already
    // have.
    if (exact < -0x77FFFFFF) exact = approx >> 2;
    // The cached score is relative to nPrev, which therefore has to stay unchanged while a frame's
    // states are scored.
    const i32 m = clampScore(static_cast<i64>(exact) - pSearch->nPrev);
    pSearch->pMixture[nState] = m;
    pSearch->pMixtureStamp[nState] = pSearch->nFrame;
    return m;
}

i32 EsrSearchCacheGetScore(EsrSearch* pSearch, u32 nState)
{
    if (pSearch->pCombinedStamp[nState] == pSearch->nFrame) return pSearch->pCombined[nState];
    i32 m = EsrSearchCacheMixtureScore(pSearch, nState);
    const u16 f = pSearch->pFallback[nState];
    if (f != 0) {
        // The fallback's mixture score is used, not its combined one, so fallbacks do not chain,
        // and states sharing one reuse its cached value. With m = -50000 and a fallback at -20000,
        // the result is -36384.
        const i32 fm = clampScore(static_cast<i64>(EsrSearchCacheMixtureScore(pSearch, f)) - kEsrFallbackMargin);
        if (fm > m) m = fm;
    }
    pSearch->pCombined[nState] = m;
    pSearch->pCombinedStamp[nState] = pSearch->nFrame;
    return m;
}
