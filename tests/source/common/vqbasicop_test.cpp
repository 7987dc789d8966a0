// The fixed-point basic operators: their edge values, the division against
// the true quotient and the table cosine against the cosine.
#include "common/vqbasicop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {
constexpr i32 kMax = 0x7FFFFFFF;
// Built by subtraction because the literal 0x80000000 does not fit a signed 32-bit integer.
constexpr i32 kMin = -0x7FFFFFFF - 1;
} // namespace

TEST(VqBasicOp, TwoOperandEdges)
{
    struct Case {
        const char* name;
        i32 (*op)(i32, i32);
        i32 a, b, expected;
    };
    // Each saturating row goes exactly one past the range: kMax - (-1) would be 2^31, so kMax is
    // expected instead of a wrap to kMin.
    static const Case cases[] = {
        {"L_add saturates up", L_add, kMax, 1, kMax},
        {"L_add saturates down", L_add, kMin, -1, kMin},
        {"L_add plain", L_add, 1000, -3000, -2000},
        {"L_sub saturates down", L_sub, kMin, 1, kMin},
        {"L_sub saturates up", L_sub, kMax, -1, kMax},
        {"L_sub plain", L_sub, -5, 7, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(c.a, c.b), c.expected);
    }
}

TEST(VqBasicOp, Shifts)
{
    struct Case {
        i32 x;
        i16 n;
        i32 expected;
    };
    // 1 << 31 is one past kMax and clamps, while -1 << 31 is exactly kMin. Zero stays zero even
    // for a count above the word width, and a negative count leaves 5 as it is.
    static const Case longCases[] = {
        {1, 30, 0x40000000}, {1, 31, kMax}, {-1, 31, kMin}, {0, 40, 0},   {-1, 30, -0x40000000},
        {3, 30, kMax},       {-3, 30, kMin}, {5, 0, 5},     {5, -2, 5},   {0x12345, 4, 0x123450},
    };
    for (const Case& c : longCases) EXPECT_EQ(L_shl(c.x, c.n), c.expected) << c.x << " << " << c.n;
    static const Case shortCases[] = {
        {16384, 1, 32767}, {-16384, 1, -32768}, {1, 14, 16384}, {1, 15, 32767},
        {-1, 15, -32768},  {0, 20, 0},           {300, 2, 1200}, {-1, 14, -16384},
    };
    for (const Case& c : shortCases)
        EXPECT_EQ(shl(static_cast<i16>(c.x), c.n), c.expected) << c.x << " << " << c.n;
}

TEST(VqBasicOp, SaturationToSixteenBits)
{
    struct Case {
        i32 x;
        i16 expected;
        bool bFlag;
    };
    static const Case cases[] = {
        {40000, 32767, true}, {-40000, -32768, true}, {1000, 1000, false}, {32767, 32767, false}, {-32768, -32768, false},
    };
    // Both forms must give the same clamped value; only saturate also reports the clamping, by
    // setting all bits of the flag.
    for (const Case& c : cases) {
        u32 nFlag = 0;
        EXPECT_EQ(saturate(&nFlag, c.x), c.expected) << c.x;
        EXPECT_EQ(nFlag, c.bFlag ? 0xFFFFFFFFu : 0u) << c.x;
        EXPECT_EQ(sat_16(c.x), c.expected) << c.x;
    }
    // A set flag stays set.
    u32 nFlag = 0xFFFFFFFFu;
    EXPECT_EQ(saturate(&nFlag, 5), 5);
    EXPECT_EQ(nFlag, 0xFFFFFFFFu);
}

TEST(VqBasicOp, LSat)
{
    // The first flag is the overflow and the second the carry, which picks the side: set gives
    // kMin, clear gives kMax. The value 123 is ignored once overflow is set, and both flags end up
    // cleared.
    vqSatFlags both{1, 1};
    EXPECT_EQ(L_sat(&both, 123), kMin);
    EXPECT_EQ(both.nOverflow, 0u);
    EXPECT_EQ(both.nCarry, 0u);
    vqSatFlags overflow{1, 0};
    EXPECT_EQ(L_sat(&overflow, 123), kMax);
    EXPECT_EQ(overflow.nOverflow, 0u);
    vqSatFlags clear{0, 1};
    EXPECT_EQ(L_sat(&clear, 123), 123);
    EXPECT_EQ(clear.nCarry, 1u);  // untouched without overflow
}

TEST(VqBasicOp, Normalisation)
{
    struct Case {
        i32 x;
        i16 expected;
    };
    // The result is the left shift that fills the word without overflow: 32768 (2^15) needs 15 to
    // reach 2^30, and -1 needs 31 to reach kMin. Zero has no such shift and gives 0.
    static const Case longCases[] = {
        {1, 30}, {0x40000000, 0}, {kMin, 0}, {0, 0}, {-1, 31}, {32768, 15}, {kMax, 0}, {-2, 30}, {0x3FFFFFFF, 1},
    };
    for (const Case& c : longCases) EXPECT_EQ(norm_l(c.x), c.expected) << c.x;
    // 255 << 7 is 32640, which fits; one more shift would pass 32767.
    static const Case shortCases[] = {
        {1, 14}, {0, 0}, {-1, 15}, {16384, 0}, {-32768, 0}, {32767, 0}, {255, 7}, {-2, 14},
    };
    for (const Case& c : shortCases) EXPECT_EQ(norm_s(static_cast<i16>(c.x)), c.expected) << c.x;
}

// Div_32 stays within 64 units of the Q31 quotient over random normalised
// pairs (denominator in [2^30, 2^31), 0 < numerator < denominator).
TEST(VqBasicOp, DivisionIsCloseToTheTrueQuotient)
{
    // The fixed seed gives the same pairs on every run, so a failure can be repeated.
    u64 state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<u32>(state >> 33);
    };
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const i32 den = static_cast<i32>(0x40000000u + (next() % 0x40000000u));
        const i32 num = static_cast<i32>(1 + next() % static_cast<u32>(den - 1));
        const i16 hi = static_cast<i16>(den >> 16);
        // Bits 1 to 15 of den, so lo is 0 to 32767 and fits an i16. For den 0x40000003, hi is
        // 0x4000 and lo is 1.
        const i16 lo = static_cast<i16>((den >> 1) - hi * 32768);
        // The pair stands for hi 2^16 + lo 2, i.e. den with its last bit dropped.
        const double d = hi * 65536.0 + lo * 2.0;
        const double exact = num / d * 2147483648.0;
        const double err = std::fabs(Div_32(num, hi, lo) - exact);
        worst = std::max(worst, err);
        ASSERT_LE(err, 64.0) << num << " / " << den;
    }
    EXPECT_GT(worst, 0.0);
}

TEST(VqBasicOp, TableCosine)
{
    struct Case {
        u16 phase;
        i32 expected;
    };
    // A full turn is 65536 phase units, so 16384 is a quarter. Phase 0 gives 32767 because 32768
    // does not fit Q15.
    static const Case cases[] = {{0, 32767}, {16384, 0}, {32768, -32768}, {49152, 0}};
    for (const Case& c : cases) EXPECT_EQ(Cos_Q15(c.phase), c.expected) << c.phase;
    // The counter is 32 bits wide because a u16 could never reach 65536 to end the loop.
    for (u32 p = 0; p < 65536; p += 3) {
        const double exact = 32768.0 * std::cos(2 * M_PI * p / 65536.0);
        EXPECT_NEAR(Cos_Q15(static_cast<u16>(p)), exact, 3.0) << p;
    }
}
