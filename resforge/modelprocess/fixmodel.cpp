/*
 * Turns a floating-point Gaussian mixture model into fixed-point records and joins them, behind a
 * checksummed header, into one memory image. CalcQuantShift scans the whole model for its extremes
 * and derives a QuantShift, ConvertGaussToFixed applies that to the Gaussians, BuildGaussPool
 * locates the special states and packs the records, and TransformModel has FillFixModelHdr write
 * the header before it copies both parts together. The order matters, because later steps read
 * what earlier ones left in QuantShift, FixedHMMSet and ProductRes. Apart from FillFixModelHdr,
 * which returns nothing, these steps give -1 on success and 0 after a printed message.
 */
#include "resforge/modelprocess/fixmodel.h"

#include "resforge/checksum16.h"
#include "resforge/console.h"
#include "common/vqbyteorder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

static constexpr u32 kGroupDims = 8;                      // dimensions per scale group
// Only the multipliers and shifts meant for the header carry this division; meanQ6 and varIndex
// work with the undivided fFeaScale.
static constexpr float kGroupDivisor[2] = {1.0f, 10.0f};  // group 1 (dimensions 8-15) is scaled down by 10

// k - 1 for the smallest k in 0..kMax with 2^k * value > limit, or kMax when
// there is none.
static i32 shiftFor(double value, double limit, i32 kMax)
{
    // Stopping at the first overshoot yields the largest shift that keeps the value at or below
    // the limit: 0.25 against 32768 gives 17, as 2^17 * 0.25 is exactly 32768. A value already
    // above the limit gives -1, which CalcQuantShift tests for in the feature scales.
    for (i32 k = 0; k <= kMax; k++)
        if (std::ldexp(1.0, k) * value > limit) return k - 1;
    return kMax;
}

// Scaled variance: the variance times the square of its dimension's scale,
// in single precision.
static float scaledVar(float fVar, float fScale) { return fVar * fScale * fScale; }

// Levels of the variance scale in the unscaled domain of each dimension:
// level k of dimension d is 2.71828^(k / fVarCoefb) / scale[d]^2, for k
// from -1 to 33 (kept at k + 1). Filled once per conversion.
static constexpr i32 kLevelMin = -1, kLevelMax = kVarIndexMax + 2;
using VarLevels = double[kFeaDim][kLevelMax - kLevelMin + 1];

static void fillLevels(const QuantShift& quant, float fVarCoefb, VarLevels& level)
{
    for (u32 d = 0; d < kFeaDim; d++) {
        // With the squared scale divided out of the levels, varIndex can compare them with the raw
        // variance directly.
        const double s2 = static_cast<double>(quant.fFeaScale[d] * quant.fFeaScale[d]);
        // varIndex lets k run from -1 to 32 and also reads level k + 1, hence the entries from -1
        // to 33.
        for (i32 k = kLevelMin; k <= kLevelMax; k++)
            level[d][k - kLevelMin] = std::pow(kVarLevelBase, static_cast<double>(static_cast<float>(k) / fVarCoefb)) / s2;
    }
}

// Variance level index of dimension d: k from the log of the scaled
// variance, then the nearer of the levels k and k + 1. Returns false when the
// index falls outside 0..31.
static bool varIndex(float fVar, u32 d, const QuantShift& quant, const VarLevels& level, float fVarCoefb,
                     i32* pIndex)
{
    float x = scaledVar(fVar, quant.fFeaScale[d]);
    // This inverts the level formula: a scaled variance of 0.5 with a coefficient of -4 gives
    // -0.693 * -4 = 2.77. With a negative coefficient, smaller variances get higher indexes.
    float fk = static_cast<float>(std::log(static_cast<double>(x)) * static_cast<double>(fVarCoefb));
    // Beyond this range no k can give an index in 0..31; the test also keeps
    // the conversion to int defined.
    if (!(fk > -2.0f && fk < 33.0f)) {
        *pIndex = fk > 999.0f ? 999 : fk < -999.0f ? -999 : static_cast<i32>(fk);   // for the message
        return false;
    }
    // The cast truncates toward zero, so -0.5 becomes 0 and -1.5 becomes -1; the range test above
    // therefore leaves k within the table.
    i32 k = static_cast<i32>(fk);
    double lo = level[d][k - kLevelMin];
    double hi = level[d][k + 1 - kLevelMin];
    double v = static_cast<double>(fVar);
    // Nearness is measured between variances, not logarithms. In the example of 0.5 and -4, with
    // scale 1, k is 2, levels 2 and 3 are 0.607 and 0.472, and 3 wins. At k = 31 the upper level
    // is not considered, so values a little past the last level still get 31 instead of being
    // refused.
    i32 nIndex = (std::fabs(v - lo) < std::fabs(v - hi) || k == kVarIndexMax) ? k : k + 1;
    *pIndex = nIndex;
    return nIndex >= 0 && nIndex <= kVarIndexMax;
}

// Q6 mean: halves go away from zero.
static i32 meanQ6(float fMean, float fScale)
{
    float m = fMean * fScale;
    // The cast drops the fraction, so the half must carry the sign of the mean: 2.5 becomes 3 and
    // -2.5 becomes -3.
    double q = static_cast<double>(m * 64.0f);
    return static_cast<i32>(m >= 0 ? q + 0.5 : q - 0.5);
}

i32 CalcQuantShift(const FloatHMMSet* pFloat, QuantShift* pQuant)
{
    QuantShift& quant = *pQuant;
    float fMaxMean[kFeaDim] = {};
    float fMaxLogW = -INFINITY, fMinLogW = INFINITY;
    float fMaxG = -INFINITY, fMinG = INFINITY;
    for (const FloatState& state : pFloat->states)
        for (u32 m = 0; m < state.nMixNum; m++) {
            const FloatGauss& g = state.gauss[m];
            for (u32 d = 0; d < kFeaDim; d++) fMaxMean[d] = std::fmax(fMaxMean[d], std::fabs(g.fMean[d]));
            fMaxLogW = std::fmax(fMaxLogW, g.fLogWeight);
            fMinLogW = std::fmin(fMinLogW, g.fLogWeight);
            fMaxG = std::fmax(fMaxG, g.fGConst);
            fMinG = std::fmin(fMinG, g.fGConst);
            // GConst > 0 is what the scales of the recogniser are laid out for.
            if (!(g.fGConst > 0)) {
                ConPrintf("Error:mixture %u of state \"%s\" has GConst %g; GConst must be above 0.\r\n", m + 1,
                          state.szName, static_cast<double>(g.fGConst));
                return 0;
            }
        }
    if (pFloat->states.empty()) {
        ConPrintf("Error:the model holds no state to scale.\r\n");
        return 0;
    }

    for (u32 d = 0; d < kFeaDim; d++) {
        // A dimension without a non-zero mean has no scale: it would divide
        // by zero and turn every quantised value into nonsense.
        if (!(fMaxMean[d] > 0)) {
            ConPrintf("Error:all means of dimension %u are 0; the model cannot be scaled.\r\n", d + 1);
            return 0;
        }
        // The largest mean of a dimension lands on 0.25, which is 16 in Q6, or on 0.2 in dimension
        // 7, which rounds to 13. Means converted with scales from their own model thus stay far
        // inside the limit of 63.
        quant.fFeaScale[d] = 1.0f / ((d == 7 ? 5.0f : 4.0f) * fMaxMean[d]);
    }

    float fXMin = INFINITY;
    for (const FloatState& state : pFloat->states)
        for (const FloatGauss& g : state.gauss)
            for (u32 d = 0; d < kFeaDim; d++) fXMin = std::fmin(fXMin, scaledVar(g.fVar[d], quant.fFeaScale[d]));
    double lnXMin = std::log(static_cast<double>(fXMin));
    // This coefficient would put the smallest scaled variance on level 31 and a scaled variance of
    // 1 on level 0; for 0.01 it is 31 / -4.605 = -6.73. ConvertGaussToFixed does not read it but
    // takes its coefficient as a parameter.
    quant.fVarCoefbOrigin = lnXMin < 0 ? static_cast<float>(31.0 / lnXMin) : 0.0f;

    double w = std::fmax(std::fabs(fMaxLogW), std::fabs(fMinLogW));
    quant.nWeightShift = shiftFor(w, 65536.0, 15);
    // Every GConst has passed the test for being above 0, so this is simply the largest one. A
    // maximum of 100 gives shift 8, since 25600 fits below 32768 and 51200 does not.
    double g = std::fmax(std::fabs(fMaxG), fMinG);
    quant.nGConstShift = shiftFor(g, 32768.0, 14);

    for (u32 i = 0; i < 2; i++) {
        float fMaxScale = 0;
        u32 dMax = 8 * i;
        // The loop stops before the eighth dimension of the group, which gets a shift of its own
        // below; otherwise its scale would influence the precision of the other seven.
        for (u32 d = kGroupDims * i; d < kGroupDims * i + 7; d++)
            if (quant.fFeaScale[d] / kGroupDivisor[i] > fMaxScale) {
                fMaxScale = quant.fFeaScale[d] / kGroupDivisor[i];
                dMax = d;
            }
        quant.nFeaShift[i] = shiftFor(fMaxScale, 32768.0, 30);
        const u32 dLast = kGroupDims * i + 7;
        quant.nFeaShiftLast[i] = shiftFor(quant.fFeaScale[dLast] / kGroupDivisor[i], 32768.0, 30);
        // A shift of -1 means a scale above 32768: means too small to be told
        // apart from 0 by the recogniser's multipliers.
        u32 dBad = quant.nFeaShift[i] < 0 ? dMax : quant.nFeaShiftLast[i] < 0 ? dLast : kFeaDim;
        if (dBad < kFeaDim) {
            ConPrintf("Error:the means of dimension %u are too small to be scaled (largest |mean| %g).\r\n", dBad + 1,
                      static_cast<double>(fMaxMean[dBad]));
            return 0;
        }
    }
    for (u32 d = 0; d < kFeaDim; d++) {
        const u32 i = d / kGroupDims;
        i32 nShift = d % kGroupDims == 7 ? quant.nFeaShiftLast[i] : quant.nFeaShift[i];
        float fScale = quant.fFeaScale[d] / kGroupDivisor[i];
        // The shift must be the one chosen for this scale, as that bounds the product by 32768 and
        // keeps it within sixteen bits. A scale of 0.5 in group 1 becomes 0.05, gets shift 19 if
        // it is the group's largest, and is stored as 26214.
        quant.nFeaScaleFix[d] = static_cast<i32>(static_cast<double>(fScale) * std::ldexp(1.0, nShift) + 0.5);
    }
    return -1;
}

// A conversion that fails has already replaced *pFixed and leaves it partly filled, so the caller
// must not use it after a 0.
i32 ConvertGaussToFixed(const FloatHMMSet* pFloat, const QuantShift& quant, FixedHMMSet* pFixed, float fVarCoefb)
{
    *pFixed = FixedHMMSet{};
    pFixed->nDim = pFloat->nDim;
    pFixed->nReserved = pFloat->nReserved;
    pFixed->states.resize(pFloat->states.size());
    VarLevels level;
    fillLevels(quant, fVarCoefb, level);
    u32 nClamped = 0;
    const double dWeightScale = std::ldexp(1.0, quant.nWeightShift);
    for (size_t s = 0; s < pFloat->states.size(); s++) {
        const FloatState& src = pFloat->states[s];
        FixedState& dst = pFixed->states[s];
        memcpy(dst.szName, src.szName, sizeof dst.szName);
        dst.nMixNum = src.nMixNum;
        dst.gauss.resize(src.nMixNum);
        pFixed->nMixTotal += src.nMixNum;
        for (u32 m = 0; m < src.nMixNum; m++) {
            const FloatGauss& g = src.gauss[m];
            FixedGauss& f = dst.gauss[m];
            // With shift 12 a log weight of -10 becomes 40960, already more than an i16 holds.
            // BuildGaussPool does not pack this field; in the pool the weight counts only through
            // nGConst.
            f.nWeight = static_cast<i32>(-dWeightScale * static_cast<double>(g.fLogWeight) + 0.5);
            float c = 2.0f * g.fLogWeight - g.fGConst;
            // Subtracting the half rounds to nearest for negative terms, the usual case with a
            // positive GConst: a log weight of -1 and a GConst of 18.3 give -20.3, then -5197.3,
            // stored as -5197.
            double t = static_cast<double>(c * 256.0f) - 0.5;
            // Out-of-range terms are clamped and counted rather than refused, unlike means and
            // variances: a term of -132 would be -33792 and is stored as -32768.
            if (t < -32768.0 || t >= 32768.0) {
                nClamped++;
                t = t < 0 ? -32768.0 : 32767.0;
            }
            f.nGConst = static_cast<i32>(t);
            for (u32 d = 0; d < kFeaDim; d++) {
                i32 q = meanQ6(g.fMean[d], quant.fFeaScale[d]);
                i32 nIndex = 0;
                if (q < -kMeanQ6Max || q > kMeanQ6Max) {
                    ConPrintf("Error:the mean %g of state \"%s\", mixture %u, dimension %u does not fit 7 bits.\r\n",
                              static_cast<double>(g.fMean[d]), src.szName, m + 1, d + 1);
                    return 0;
                }
                // An index outside 0..31 would spill into the mean bits of
                // the packed word: stop instead of storing a wrong Gaussian.
                if (!varIndex(g.fVar[d], d, quant, level, fVarCoefb, &nIndex)) {
                    ConPrintf("Error:the variance %g of state \"%s\", mixture %u, dimension %u lies outside the "
                              "variance scale (index %d, allowed 0..31).\r\n",
                              static_cast<double>(g.fVar[d]), src.szName, m + 1, d + 1, nIndex);
                    return 0;
                }
                // Both casts are lossless only because the two checks above have bounded q to
                // -63..63 and the index to 0..31.
                f.nMean[d] = static_cast<i16>(q);
                f.nVar[d] = static_cast<u8>(nIndex);
            }
        }
    }
    if (nClamped > 0)
        ConPrintf("Warning:%u GConst terms lie outside -128..128 and were clamped to -32768..32767 (Q8).\r\n", nClamped);
    pFixed->monoHMMs.resize(pFloat->monoHMMs.size());
    for (size_t i = 0; i < pFloat->monoHMMs.size(); i++) {
        memcpy(pFixed->monoHMMs[i].szName, pFloat->monoHMMs[i].szName, kModelNameBytes);
        pFixed->monoHMMs[i].nN = pFloat->monoHMMs[i].nN;
    }
    return -1;
}

// The part after "~~~" must equal a listed name exactly; a longer name that merely begins with one
// does not count.
static bool isTagFiller(const char* szName)
{
    std::string_view name(szName);
    if (!name.starts_with("~~~")) return false;
    for (std::string_view tag : kTagFillerNames)
        if (name.substr(3) == tag) return true;
    return false;
}

// Takes state s of pFixed as the one state that *pnIndex stands for (the
// silence or the filler) and adds its mixtures to *pnMix. A second such
// state is refused with a message that names both and szWhat.
static bool takeSpecialState(const FixedHMMSet& fixed, u32 s, const char* szWhat, i32* pnIndex, u32* pnMix)
{
    const FixedState& state = fixed.states[s];
    if (*pnIndex >= 0) {
        ConPrintf("Error:states \"%s\" and \"%s\" are both taken for %s.\r\n",
                  fixed.states[static_cast<u32>(*pnIndex)].szName, state.szName, szWhat);
        return false;
    }
    *pnIndex = static_cast<i32>(s);
    *pnMix += state.nMixNum;
    return true;
}

i32 BuildGaussPool(const FixedHMMSet* pFixed, ProductRes* pRes)
{
    *pRes = ProductRes{};
    pRes->nDim = pFixed->nDim;
    pRes->nStateNum = static_cast<u32>(pFixed->states.size());
    i32 iFirstOrdinary = -1;
    for (u32 s = 0; s < pRes->nStateNum; s++) {
        const FixedState& state = pFixed->states[s];
        pRes->nMixTotal += state.nMixNum;
        pRes->nPoolSize += kFixGaussBytes * state.nMixNum;
        // The order of these tests decides the kind of a state. The tag test compares whole names,
        // while the silence and filler tests accept their text anywhere in the name, so an
        // ordinary state containing it would be taken as special.
        if (isTagFiller(state.szName)) {
            if (pRes->nTagIndex < 0) {
                pRes->nTagIndex = static_cast<i32>(s);
                pRes->nTagMix = state.nMixNum;
            } else if (state.nMixNum != pRes->nTagMix) {
                ConPrintf("Error:tag filler \"%s\" has %u mixtures, but \"%s\" has %u; all tag fillers must have the "
                          "same count.\r\n",
                          state.szName, state.nMixNum, pFixed->states[static_cast<u32>(pRes->nTagIndex)].szName,
                          pRes->nTagMix);
                return 0;
            }
            pRes->nTagNum++;
        } else if (strstr(state.szName, kSilName)) {
            if (!takeSpecialState(*pFixed, s, "the silence state", &pRes->nSilIndex, &pRes->nSilMix)) return 0;
        } else if (strstr(state.szName, kNewFillerName.data())) {
            if (!takeSpecialState(*pFixed, s, "the \"~~Newfiller\" state", &pRes->nFillerIndex, &pRes->nFillerMix))
                return 0;
        } else if (iFirstOrdinary < 0) {
            iFirstOrdinary = static_cast<i32>(s);
            pRes->nMixPerState = state.nMixNum;
        } else if (state.nMixNum != pRes->nMixPerState) {
            // The block offsets of the header count M mixtures per ordinary state.
            ConPrintf("Error:state \"%s\" has %u mixtures, but \"%s\" has %u; all ordinary states must have the same "
                      "count.\r\n",
                      state.szName, state.nMixNum, pFixed->states[static_cast<u32>(iFirstOrdinary)].szName,
                      pRes->nMixPerState);
            return 0;
        }
    }
    if (pRes->nFillerIndex < 0 || pRes->nTagIndex < 0) {
        ConPrintf("Error:浮点模型里缺少filler模型,请检查.\r\n");
        return 0;
    }
    if (pRes->nSilIndex < 0) {
        ConPrintf("Error:the model has no silence state (a \"sil_\" state macro or the model ~h \"sil\").\r\n");
        return 0;
    }
    // The header addresses the special blocks behind M mixtures per state:
    // silence, "~~Newfiller" and the tag fillers must be the last states, in
    // this order, which the names give when ordinary names sort before "~".
    const i32 nSpecial = 2 + static_cast<i32>(pRes->nTagNum);
    // With 100 states and 5 tag fillers the silence must be state 93, "~~Newfiller" 94 and the tag
    // fillers 95 to 99.
    const i32 iSilWanted = static_cast<i32>(pRes->nStateNum) - nSpecial;
    // Checking the first tag filler is enough: exactly nTagNum places remain from there to the
    // end, and all nTagNum tag fillers must lie in them.
    if (pRes->nSilIndex != iSilWanted || pRes->nFillerIndex != iSilWanted + 1 || pRes->nTagIndex != iSilWanted + 2) {
        const char* szOdd = "";
        for (i32 s = iSilWanted < 0 ? 0 : iSilWanted; s < static_cast<i32>(pRes->nStateNum); s++)
            if (s != pRes->nSilIndex && s != pRes->nFillerIndex &&
                !(s >= pRes->nTagIndex && s < pRes->nTagIndex + static_cast<i32>(pRes->nTagNum))) {
                szOdd = pFixed->states[static_cast<u32>(s)].szName;
                break;
            }
        ConPrintf("Error:the silence, \"~~Newfiller\" and tag-filler states must be the last states, in this order; "
                  "state \"%s\" sorts among them (ordinary state names must sort before \"~\").\r\n",
                  szOdd);
        return 0;
    }

    // The size comes from the nMixNum fields but the loop below walks the gauss vectors, so the
    // two must agree for every state, as ConvertGaussToFixed ensures.
    pRes->pool.assign(pRes->nPoolSize, 0);
    u8* p = pRes->pool.data();
    for (const FixedState& state : pFixed->states)
        for (const FixedGauss& g : state.gauss) {
            vqWrU16Le(p, static_cast<u16>(static_cast<i16>(g.nGConst)));
            // Masking keeps the two's complement form of negative means: mean -3 with index 5
            // gives -91, stored as 0xFFA5, from which an arithmetic shift right by 5 recovers -3
            // and the low five bits recover 5.
            for (u32 d = 0; d < kFeaDim; d++)
                vqWrU16Le(p + 2 + 2 * d, static_cast<u16>(static_cast<u32>(g.nMean[d] * 32 + g.nVar[d]) & 0xFFFF));
            p += kFixGaussBytes;
        }
    pRes->hdr.assign(kFixHdrBytes, 0);
    return -1;
}

void FillFixModelHdr(ProductRes* pRes, const QuantShift& quant, u32 nMagic, u32 nOffsetUnit)
{
    pRes->hdr.assign(kFixHdrBytes, 0);
    u8* h = pRes->hdr.data();
    vqWrU32Le(h + kFixHdrMagicAt, nMagic);
    vqWrU32Le(h + kFixHdrStateNumAt, pRes->nStateNum);
    vqWrU32Le(h + kFixHdrMixAt, pRes->nMixPerState);
    vqWrU32Le(h + kFixHdrSilMixAt, pRes->nSilMix);
    vqWrU32Le(h + kFixHdrFillerMixAt, pRes->nFillerMix);
    vqWrU32Le(h + kFixHdrTagMixAt, pRes->nTagMix);
    vqWrU32Le(h + kFixHdrTagNumAt, pRes->nTagNum);
    // This holds only if every state before the silence has nMixPerState mixtures, which a
    // successful BuildGaussPool guarantees. With 2 mixtures per state and the silence at index 3,
    // the block starts at 116 + 34 * 2 * 3 = 320.
    const u32 nSilAt = kFixHdrBytes + kFixGaussBytes * pRes->nMixPerState * static_cast<u32>(pRes->nSilIndex);
    const u32 nFillerAt = nSilAt + kFixGaussBytes * pRes->nSilMix;
    const u32 nTagAt = pRes->nTagNum > 0 ? nFillerAt + kFixGaussBytes * pRes->nFillerMix : 0;
    // Header and record sizes are both even, so dividing by a unit of 2 loses nothing; byte offset
    // 320 becomes 160.
    vqWrU32Le(h + kFixHdrPoolAt, kFixHdrBytes / nOffsetUnit);
    vqWrU32Le(h + kFixHdrSilAt, nSilAt / nOffsetUnit);
    vqWrU32Le(h + kFixHdrFillerAt, nFillerAt / nOffsetUnit);
    vqWrU32Le(h + kFixHdrTagAt, nTagAt / nOffsetUnit);
    for (u32 d = 0; d < kFeaDim; d++) {
        const u32 i = d / 8;
        i32 nShift = d % 8 == 7 ? quant.nFeaShiftLast[i] : quant.nFeaShift[i];
        // A multiplier of exactly 32768 is stored as 0x8000, so these fields have to be read as
        // unsigned.
        vqWrU16Le(h + kFixHdrScaleAt + 2 * d, static_cast<u16>(quant.nFeaScaleFix[d] & 0xFFFF));
        vqWrU16Le(h + kFixHdrShiftAt + 2 * d, static_cast<u16>(nShift));
    }
    u32 nSum = 0, nCount = 0;
    // Both calls pass the same sum and count, and they must come after every other header write.
    // Any later change to the header fields or the pool makes the stored checksum stale.
    CalcCheckSum16(h + kFixHdrCheckedAt, kFixHdrBytes - kFixHdrCheckedAt, &nSum, &nCount);
    CalcCheckSum16(pRes->pool.data(), pRes->nPoolSize, &nSum, &nCount);
    vqWrU32Le(h + kFixHdrSumAt, nSum);
    vqWrU32Le(h + kFixHdrCountAt, nCount);
}

i32 TransformModel(ProductRes* pRes, const QuantShift& quant, u8** ppFixModel, u32* pnFixModelSize)
{
    FillFixModelHdr(pRes, quant, kFixModelMagic, 1);
    const u8* h = pRes->hdr.data();
    const u32 nSize = kFixHdrBytes + pRes->nPoolSize;
    // The new image is allocated before the old one is freed, so a failure leaves the caller's
    // pointer and size valid, although pRes->hdr has already been rewritten.
    u8* pImage = static_cast<u8*>(malloc(nSize));
    if (!pImage) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(nSize));
        return 0;
    }
    memcpy(pImage, h, kFixHdrBytes);
    if (pRes->nPoolSize > 0) memcpy(pImage + kFixHdrBytes, pRes->pool.data(), pRes->nPoolSize);
    // *ppFixModel must be null or come from malloc on entry; the caller owns the new image and
    // releases it with free.
    free(*ppFixModel);
    *ppFixModel = pImage;
    *pnFixModelSize = nSize;
    return -1;
}
