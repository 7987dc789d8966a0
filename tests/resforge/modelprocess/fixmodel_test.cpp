/*
 * Tests the path from a floating-point Gaussian model to the finished 16-bit model block.
 * CalcQuantShift derives scales and shifts from a FloatHMMSet, ConvertGaussToFixed applies them to
 * fill a FixedHMMSet, BuildGaussPool packs that set into the byte pool of a ProductRes, and
 * TransformModel puts a header in front of the pool. The conversion tests run the first two stages
 * in that order, while the pool tests start from a hand-made FixedHMMSet. A stage returns -1 on
 * success; where a test provokes a failure it expects 0 and compares the message with the console
 * text kept by ModelTestEnv.
 */
#include "resforge/modelprocess/fixmodel.h"

#include "common/vqbyteorder.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One mixture in short form. A test that needs a single odd dimension builds the set first and
// then overwrites that dimension, as the reject cases do.
struct GaussSpec {
    float fWeight;   // mixture weight (1 for a single mixture)
    float fGConst;
    float fMean;     // every dimension
    float fVar;      // every dimension
};

// Appends a state with one mixture per entry of gauss. The tests find states and mixtures by
// position afterwards, so the order of the calls and of the entries matters.
FloatState& addState(FloatHMMSet* pSet, const char* szName, std::vector<GaussSpec> gauss)
{
    FloatState& s = pSet->states.emplace_back();
    strcpy(s.szName, szName);
    s.nMixNum = static_cast<u32>(gauss.size());
    for (const GaussSpec& g : gauss) {
        FloatGauss& f = s.gauss.emplace_back();
        // Weights are kept as natural logarithms: 0.5 becomes -0.693, and a weight of 1 becomes
        // exactly 0, which is also what a state without mixtures of its own stands for.
        f.fLogWeight = g.fWeight == 1.0f ? 0.0f : std::log(g.fWeight);
        f.fGConst = g.fGConst;
        for (u32 d = 0; d < kFeaDim; d++) {
            f.fMean[d] = g.fMean;
            f.fVar[d] = g.fVar;
        }
    }
    return s;
}

// A model whose largest |mean| is 2.0 in every dimension: scale 0.125, and
// 0.1 for dimension 7.
FloatHMMSet scaledModel()
{
    FloatHMMSet set;
    set.nDim = 16;
    // Holds the mean of 2.0 that fixes the feature scales. Raising a mean elsewhere above 2.0
    // would shift nearly every number expected by the tests that use this model.
    addState(&set, "a", {{1.0f, 20.0f, 2.0f, 0.5f}});
    addState(&set, "b", {{1.0f, 20.0f, 1.0f, 50.0f}});
    addState(&set, "c", {{1.0f, 20.0f, -1.0f, 0.66f}});
    // The only state with weights below 1 and the one with the largest GConst, 40, so it supplies
    // both values from which the weight and GConst shifts are found. Its means of 0.3125 land on a
    // half, 2.5, in fixed point and so show the rounding.
    addState(&set, "d", {{0.5f, 30.0f, 0.3125f, 0.5f}, {0.5f, 40.0f, -0.3125f, 0.5f}});
    return set;
}

TEST(CalcQuantShift, ScalesFromTheLargestMeans)
{
    ModelTestEnv env;
    FloatHMMSet set = scaledModel();
    QuantShift quant;
    ASSERT_EQ(CalcQuantShift(&set, &quant), -1) << env.Console();
    // With a largest |mean| of 2.0 this is 1 / (4 * 2.0); dimension 7 alone divides by 5.
    EXPECT_EQ(quant.fFeaScale[0], 0.125f);
    EXPECT_EQ(quant.fFeaScale[7], 0.1f);                       // 1 / (5 * 2.0)
    EXPECT_EQ(quant.fFeaScale[15], 0.125f);
    // Largest |ln w| is ln 2 = 0.693: no k in 0..15 has 2^k * 0.693 > 65536.
    EXPECT_EQ(quant.nWeightShift, 15);
    // Largest GConst 40: 2^10 * 40 = 40960 is the first product above 32768.
    EXPECT_EQ(quant.nGConstShift, 9);
    // 2^19 * 0.125 = 65536 is the first above 32768; group 1 divides by 10:
    // 2^22 * 0.0125 = 52428.8.
    EXPECT_EQ(quant.nFeaShift[0], 18);
    // The last dimension of each group of eight has a shift of its own. For dimension 7, 2^19 *
    // 0.1 = 52428.8 is the first product above 32768, so it ends at 18 like its neighbours
    // although its scale differs.
    EXPECT_EQ(quant.nFeaShiftLast[0], 18);
    EXPECT_EQ(quant.nFeaShift[1], 21);
    EXPECT_EQ(quant.nFeaShiftLast[1], 21);
    // 0.125 * 2^18 is exactly 32768: the limit itself is still accepted, and the value needs an
    // unsigned 16-bit field.
    EXPECT_EQ(quant.nFeaScaleFix[0], 32768);
    EXPECT_EQ(quant.nFeaScaleFix[7], 26214);                   // 0.1 * 2^18 = 26214.4
    EXPECT_EQ(quant.nFeaScaleFix[8], 26214);                   // 0.0125 * 2^21 = 26214.4
    // Smallest scaled variance 0.5 * 0.1^2 = 0.005: 31 / ln 0.005.
    EXPECT_NEAR(quant.fVarCoefbOrigin, -5.850914f, 1e-5f);
    // ConvertGaussToFixed is handed this coefficient and not fVarCoefbOrigin, so the variance
    // levels expected in the tests below follow from -2.854596.
    EXPECT_EQ(env.build.fVarCoefb, -2.854596f);
}

// When all weights are 1 the largest |ln w| is 0, no shift can carry the product over the limit,
// and the search ends at the top of its range.
TEST(CalcQuantShift, SingleMixtureModelHasWeightShift15)
{
    ModelTestEnv env;
    FloatHMMSet set;
    addState(&set, "a", {{1.0f, 20.0f, 1.0f, 0.5f}});
    QuantShift quant;
    ASSERT_EQ(CalcQuantShift(&set, &quant), -1);
    EXPECT_EQ(quant.nWeightShift, 15);   // W = 0
    EXPECT_EQ(quant.nGConstShift, 10);   // 2^11 * 20 = 40960
}

// Checks each fixed field against a hand calculation. A mean becomes mean * scale * 64, rounded. A
// variance becomes the rounded level ln(variance * scale^2) * fVarCoefb, so a larger variance gets
// a smaller level. The GConst term takes in 2 ln w and is stored negated in 1/256 steps.
TEST(ConvertGaussToFixed, QuantisesMeansVariancesAndWeights)
{
    ModelTestEnv env;
    FloatHMMSet set = scaledModel();
    // A phone is added by hand, since scaledModel has none, to show that its name and nN are
    // carried over to the fixed set.
    strcpy(set.monoHMMs.emplace_back().szName, "Cn_a");
    set.monoHMMs[0].nN = 5;
    QuantShift quant;
    ASSERT_EQ(CalcQuantShift(&set, &quant), -1);
    FixedHMMSet fixed;
    ASSERT_EQ(ConvertGaussToFixed(&set, quant, &fixed, env.build.fVarCoefb), -1) << env.Console();
    ASSERT_EQ(fixed.states.size(), 4u);
    EXPECT_EQ(fixed.nMixTotal, 5u);
    EXPECT_STREQ(fixed.monoHMMs[0].szName, "Cn_a");
    EXPECT_EQ(fixed.monoHMMs[0].nN, 5u);
    const FixedGauss& b = fixed.states[1].gauss[0];
    EXPECT_EQ(b.nMean[0], 8);      // 1.0 * 0.125 * 64
    // 50 * 0.125^2 = 0.78125, whose logarithm -0.247 times -2.854596 gives 0.70, rounded to 1.
    EXPECT_EQ(b.nVar[0], 1);       // variance 50 -> 1
    const FixedGauss& c = fixed.states[2].gauss[0];
    EXPECT_EQ(c.nMean[0], -8);     // -1.0
    // 0.66 * 0.125^2 = 0.0103, logarithm -4.574, level 13.06. The next variance, 0.5, gives 13.85
    // and so rounds up to 14.
    EXPECT_EQ(c.nVar[0], 13);      // variance 0.66 -> 13
    EXPECT_EQ(fixed.states[0].gauss[0].nVar[0], 14);   // variance 0.5 -> 14
    EXPECT_EQ(fixed.states[0].gauss[0].nMean[7], 13);  // 2.0 * 0.1 * 64 = 12.8
    // Weight 1 adds nothing, so the term is -20 * 256 - 0.5 = -5120.5, and the conversion to an
    // integer drops the fraction.
    EXPECT_EQ(fixed.states[0].gauss[0].nGConst, -5120);
    EXPECT_EQ(fixed.states[0].gauss[0].nWeight, 0);
    const FixedGauss& d1 = fixed.states[3].gauss[0];
    const FixedGauss& d2 = fixed.states[3].gauss[1];
    EXPECT_EQ(d1.nMean[0], 3);     // 0.3125 * 8 = 2.5: halves go away from zero
    EXPECT_EQ(d2.nMean[0], -3);
    EXPECT_EQ(d1.nGConst, -8035);  // (2 ln 0.5 - 30) * 256 - 0.5 = -8035.39
    EXPECT_EQ(d2.nGConst, -10595); // (2 ln 0.5 - 40) * 256 - 0.5 = -10595.39
    // The weight is stored as the magnitude of ln w, scaled by the weight shift of 15.
    EXPECT_EQ(d1.nWeight, 22713);  // 2^15 * 0.693147 + 0.5 = 22713.6, wider than i16 would wrap at 32768
}

// GConst terms are Q8 in 16 bits: (2 ln w - GConst) beyond -128..128 is
// clamped, and the clamp is reported.
TEST(ConvertGaussToFixed, ClampsGConstTermsToSixteenBits)
{
    ModelTestEnv env;
    FloatHMMSet set;
    addState(&set, "a", {{1.0f, 200.0f, 1.0f, 0.5f}});   // -200 * 256 = -51200
    addState(&set, "b", {{1.0f, 127.0f, 1.0f, 0.5f}});   // -127 * 256 - 0.5 = -32512.5 -> -32512
    QuantShift quant;
    ASSERT_EQ(CalcQuantShift(&set, &quant), -1);
    FixedHMMSet fixed;
    ASSERT_EQ(ConvertGaussToFixed(&set, quant, &fixed, env.build.fVarCoefb), -1);
    EXPECT_EQ(fixed.states[0].gauss[0].nGConst, -32768);
    EXPECT_EQ(fixed.states[1].gauss[0].nGConst, -32512);
    // Only state "a" is counted, since -32512 still fits in 16 bits. Clamping is a warning and not
    // a failure: the call above still returns -1.
    EXPECT_EQ(env.Console(), "Warning:1 GConst terms lie outside -128..128 and were clamped to -32768..32767 (Q8).\r\n");
}

struct RejectCase {
    const char* name;
    FloatHMMSet (*build)();
    const char* message;
};

FloatHMMSet zeroDimension()
{
    // All four states are cleared, because one mean other than 0 would be enough to give the
    // dimension a scale. Index 3 is reported as dimension 4: messages count dimensions and
    // mixtures from 1.
    FloatHMMSet set = scaledModel();
    for (FloatState& s : set.states)
        for (FloatGauss& g : s.gauss) g.fMean[3] = 0.0f;
    return set;
}

FloatHMMSet tinyMeans()
{
    FloatHMMSet set = scaledModel();
    for (FloatState& s : set.states)
        for (FloatGauss& g : s.gauss) g.fMean[9] = 1e-7f;
    return set;
}

FloatHMMSet negativeGConst()
{
    FloatHMMSet set = scaledModel();
    set.states[3].gauss[1].fGConst = -3.0f;
    return set;
}

FloatHMMSet largeVariance()
{
    FloatHMMSet set = scaledModel();
    set.states[3].gauss[1].fVar[4] = 100.0f;   // x = 100 * 0.125^2 = 1.5625: ln x * -2.85 = -1.27 -> k -1, level 0 is 64
    return set;
}

FloatHMMSet smallVariance()
{
    FloatHMMSet set = scaledModel();
    // Dimension 7 has the scale 0.1, hence x = 1e-4 * 0.1^2. The level 39 lies above 31, the
    // highest that fits the five bits the pool gives it.
    set.states[2].gauss[0].fVar[7] = 1e-4f;   // x = 1e-6: ln x * -2.85 = 39.4
    return set;
}

TEST(ConvertGaussToFixed, StopsOnValuesItCannotRepresent)
{
    static const RejectCase kCases[] = {
        {"dimension of zero means", zeroDimension, "Error:all means of dimension 4 are 0; the model cannot be scaled.\r\n"},
        {"means too small", tinyMeans, "Error:the means of dimension 10 are too small to be scaled (largest |mean| 1e-07).\r\n"},
        {"GConst below 0", negativeGConst, "Error:mixture 2 of state \"d\" has GConst -3; GConst must be above 0.\r\n"},
        {"variance above the scale", largeVariance,
         "Error:the variance 100 of state \"d\", mixture 2, dimension 5 lies outside the variance scale (index -1, "
         "allowed 0..31).\r\n"},
        {"variance below the scale", smallVariance,
         "Error:the variance 0.0001 of state \"c\", mixture 1, dimension 8 lies outside the variance scale (index 39, "
         "allowed 0..31).\r\n"},
    };
    for (const RejectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        FloatHMMSet set = c.build();
        FixedHMMSet fixed;
        QuantShift quant;
        i32 rc = CalcQuantShift(&set, &quant);
        // The second stage runs only if the first succeeded. A case may therefore be refused by
        // either stage, and its one message must be all that reaches the console.
        if (rc) rc = ConvertGaussToFixed(&set, quant, &fixed, env.build.fVarCoefb);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(env.Console(), c.message);
    }
}

// A fixed model set of named states with the given mixture counts; every
// Gaussian has GConst term -100, means 0 and index 0.
FixedHMMSet fixedSet(std::vector<std::pair<const char*, u32>> states)
{
    FixedHMMSet set;
    set.nDim = 16;
    // States keep the order given here; nothing sorts them. Callers must list them as
    // SortModelNames would leave them, unless a wrong layout is the point of the test.
    for (auto [name, nMix] : states) {
        FixedState& s = set.states.emplace_back();
        strcpy(s.szName, name);
        s.nMixNum = nMix;
        s.gauss.resize(nMix);
        for (FixedGauss& g : s.gauss) {
            g = FixedGauss{};
            g.nGConst = -100;
        }
        set.nMixTotal += nMix;
    }
    return set;
}

// Each Gaussian takes 34 bytes: the GConst term, then one 16-bit word per dimension holding mean *
// 32 + variance level. The level fills the low five bits and the mean the bits above. The three
// extra states are there because a set without silence, filler and tag filler is refused.
TEST(BuildGaussPool, PacksMeanAndIndexIntoOneWord)
{
    ModelTestEnv env;
    FixedHMMSet set = fixedSet({{"a", 1}, {"~sil", 1}, {"~~Newfiller", 1}, {"~~~F_Adult_filler", 1}});
    set.states[0].gauss[0].nMean[0] = -1;
    set.states[0].gauss[0].nVar[0] = 5;
    set.states[0].gauss[0].nMean[1] = 63;
    set.states[0].gauss[0].nVar[1] = 31;
    set.states[0].gauss[0].nGConst = -8035;
    ProductRes res;
    ASSERT_EQ(BuildGaussPool(&set, &res), -1) << env.Console();
    ASSERT_EQ(res.pool.size(), 4u * 34u);
    EXPECT_EQ(vqRdU16Le(&res.pool[0]), 0xE09Du);   // -8035
    EXPECT_EQ(vqRdU16Le(&res.pool[2]), 0xFFE5u);   // -1 * 32 + 5
    EXPECT_EQ(vqRdU16Le(&res.pool[4]), 0x07FFu);   // 63 * 32 + 31 = 2047
    EXPECT_EQ(vqRdU16Le(&res.pool[6]), 0x0000u);
}

TEST(TransformModel, HeaderAddressesTheSpecialBlocks)
{
    ModelTestEnv env;
    // "~garbage" counts as an ordinary state despite its "~", so the ordinary block has three
    // states and the silence index is 3.
    FixedHMMSet set = fixedSet({{"a", 2}, {"b", 2}, {"~garbage", 2}, {"~sil", 1}, {"~~Newfiller", 2},
                                {"~~~Cn_Adult_filler", 3}, {"~~~M_Child_filler", 3}});
    ProductRes res;
    ASSERT_EQ(BuildGaussPool(&set, &res), -1) << env.Console();
    EXPECT_EQ(res.nSilIndex, 3);
    EXPECT_EQ(res.nFillerIndex, 4);
    EXPECT_EQ(res.nTagIndex, 5);
    EXPECT_EQ(res.nMixTotal, 15u);
    QuantShift quant;
    quant.nFeaScaleFix[0] = 0x12345;   // the header keeps the low 16 bits
    quant.nFeaShift[0] = 18;
    quant.nFeaShiftLast[0] = 17;
    quant.nFeaShift[1] = 21;
    ASSERT_EQ(TransformModel(&res, quant, &env.build.pFixModel, &env.build.nFixModelSize), -1);
    // 52 bytes of single fields, 16 two-byte scales and 16 two-byte shifts make 116 bytes. ASSERT
    // ends the test on a wrong size, before the reads below could leave the block.
    ASSERT_EQ(env.build.nFixModelSize, 116u + 15u * 34u);
    const u8* h = env.build.pFixModel;
    EXPECT_EQ(vqRdU32Le(h + 8), 0x20110107u);
    EXPECT_EQ(vqRdU32Le(h + 12), 116u);
    EXPECT_EQ(vqRdU32Le(h + 16), 320u);   // 116 + 34 * 2 mixtures * 3 states
    EXPECT_EQ(vqRdU32Le(h + 20), 354u);   // + 34 * 1 silence mixture
    EXPECT_EQ(vqRdU32Le(h + 24), 422u);   // + 34 * 2 ~~Newfiller mixtures
    EXPECT_EQ(vqRdU32Le(h + 28), 2u);
    EXPECT_EQ(vqRdU32Le(h + 32), 3u);
    EXPECT_EQ(vqRdU32Le(h + 36), 1u);
    EXPECT_EQ(vqRdU32Le(h + 40), 2u);
    EXPECT_EQ(vqRdU32Le(h + 44), 2u);
    EXPECT_EQ(vqRdU32Le(h + 48), 7u);
    EXPECT_EQ(vqRdU16Le(h + 52), 0x2345u);   // scale of dimension 0
    EXPECT_EQ(vqRdU16Le(h + 84), 18u);       // shifts: dimensions 0-6 of group 0
    EXPECT_EQ(vqRdU16Le(h + 84 + 2 * 7), 17u);   // dimension 7
    EXPECT_EQ(vqRdU16Le(h + 84 + 2 * 8), 21u);   // dimensions 8-14
    // Dimension 15 takes its shift from nFeaShiftLast[1], which this test leaves at its default.
    EXPECT_EQ(vqRdU16Le(h + 84 + 2 * 15), 0u);   // dimension 15
    // The sum covers everything after the first 8 bytes, so the field does not include itself: 54
    // header words and 255 pool words, 309 in all.
    EXPECT_EQ(vqRdU32Le(h + 4), (116u - 8u) / 2 + 15u * 17u);   // words summed
    EXPECT_EQ(memcmp(h + 116, res.pool.data(), res.pool.size()), 0);
}

struct PoolRejectCase {
    const char* name;
    std::vector<std::pair<const char*, u32>> states;
    const char* message;
};

// The header describes each block by an offset and counts, which works only if mixture counts are
// equal within a block and the special states stand last and in order. Each case breaks one such
// rule. "~silence" and "~~Newfiller2" show that a longer name with the special prefix is taken for
// the special state too. The two Chinese messages say that the model lacks a filler model.
TEST(BuildGaussPool, RejectsLayoutsTheHeaderCannotDescribe)
{
    static const PoolRejectCase kCases[] = {
        {"mixed mixture counts", {{"a", 2}, {"b", 1}, {"~sil", 1}, {"~~Newfiller", 1}, {"~~~F_Adult_filler", 1}},
         "Error:state \"b\" has 1 mixtures, but \"a\" has 2; all ordinary states must have the same count.\r\n"},
        {"no filler", {{"a", 1}, {"~sil", 1}, {"~~~F_Adult_filler", 1}}, "Error:浮点模型里缺少filler模型,请检查.\r\n"},
        {"no tag filler", {{"a", 1}, {"~sil", 1}, {"~~Newfiller", 1}}, "Error:浮点模型里缺少filler模型,请检查.\r\n"},
        {"no silence", {{"a", 1}, {"~~Newfiller", 1}, {"~~~F_Adult_filler", 1}},
         "Error:the model has no silence state (a \"sil_\" state macro or the model ~h \"sil\").\r\n"},
        {"tag fillers of unequal size", {{"a", 1}, {"~sil", 1}, {"~~Newfiller", 1}, {"~~~F_Adult_filler", 1}, {"~~~M_Adult_filler", 2}},
         "Error:tag filler \"~~~M_Adult_filler\" has 2 mixtures, but \"~~~F_Adult_filler\" has 1; all tag fillers must "
         "have the same count.\r\n"},
        {"ordinary state among the special ones", {{"a", 1}, {"~sil", 1}, {"~sz", 1}, {"~~Newfiller", 1}, {"~~~F_Adult_filler", 1}},
         "Error:the silence, \"~~Newfiller\" and tag-filler states must be the last states, in this order; state \"~sz\" "
         "sorts among them (ordinary state names must sort before \"~\").\r\n"},
        {"two silence states", {{"a", 1}, {"~sil", 1}, {"~silence", 1}, {"~~Newfiller", 1}, {"~~~F_Adult_filler", 1}},
         "Error:states \"~sil\" and \"~silence\" are both taken for the silence state.\r\n"},
        {"two filler states", {{"a", 1}, {"~sil", 1}, {"~~Newfiller", 1}, {"~~Newfiller2", 1}, {"~~~F_Adult_filler", 1}},
         "Error:states \"~~Newfiller\" and \"~~Newfiller2\" are both taken for the \"~~Newfiller\" state.\r\n"},
    };
    for (const PoolRejectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        FixedHMMSet set = fixedSet(c.states);
        ProductRes res;
        EXPECT_EQ(BuildGaussPool(&set, &res), 0);
        EXPECT_EQ(env.Console(), c.message);
    }
}

} // namespace
