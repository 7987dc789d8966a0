/*
 * Checks the integer curves that turn signed 16-bit voice settings into a timbre ratio, its mirror
 * and a scaled length. The expected values are worked out by hand, including where shifts round
 * negative numbers down.
 */
#include "vqttsfront/tts/kernel/vqtts_voicecurve.h"

#include <gtest/gtest.h>

namespace {

// Both curves square a quarter of v less 12,288, shift right by 21 and add 56; the mirror negates
// the quarter first. The ratio runs from 64 (half) through 128 (unchanged) to 256 (double).
TEST(VoiceCurve, TimbreAndMirror)
{
    struct Case {
        i16 v;
        u16 nTimbre;
        u16 nMirror;
    };
    static const Case kCases[] = {
        // v / 4 = 0: (-12,288)^2 = 150,994,944 >> 21 = 72, + 56 = 128 (both curves).
        {0, 128, 128},
        // 8,191 - 12,288 = -4,097: 16,785,409 >> 21 = 8 -> 64; mirror 20,479^2 = 419,389,441 >> 21 = 199 -> 255.
        {32767, 64, 255},
        // -8,192 - 12,288 = -20,480: 419,430,400 >> 21 = 200 -> 256; mirror 4,096^2 >> 21 = 8 -> 64.
        {-32768, 256, 64},
        // -10,549 >> 2 = -2,638 (rounds down): -14,926^2 = 222,785,476 >> 21 = 106 -> 162;
        // mirror 9,650^2 = 93,122,500 >> 21 = 44 -> 100.
        {-10549, 162, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(TtsCurve_Timbre(c.v), c.nTimbre);
        EXPECT_EQ(TtsCurve_Mirror(c.v), c.nMirror);
    }
}

TEST(VoiceCurve, SpeedScalesALength)
{
    struct Case {
        u16 x;
        i16 s;
        // Wider than the length, since doubling 65,535 gives 131,070, which does not fit in 16
        // bits.
        u32 nScaled;
    };
    static const Case kCases[] = {
        {16384, 0, 16384},
        {1000, 0, 1000},
        // s = -32,768: inner = (3x + x) / 2 = 2x, 16,384 x 2x / 2^15 = x: doubled.
        {16384, -32768, 32768},
        {65535, -32768, 131070},
        // s = 32,767, x = 16,384: -s x / 2^15 = -16,384 (rounds down), inner = 16,384,
        // -16,383 x 16,384 / 2^15 = -8,192 (rounds down): halved.
        {16384, 32767, 8192},
        {0, 32767, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << " at " << c.s);
        EXPECT_EQ(TtsCurve_Speed(c.x, c.s), c.nScaled);
    }
}

TEST(VoiceCurve, LargeCountsScaleInFourteenBitSteps)
{
    // 2,205,000 = 134 x 16,384 + 9,544.
    EXPECT_EQ(TtsCurve_ScaleCount(2205000, 0), 2205000u);
    // Doubled piece by piece: 134 x 32,768 + 19,088 = 4,410,000.
    EXPECT_EQ(TtsCurve_ScaleCount(2205000, -32768), 4410000u);
    // Halving: 134 x 8,192 plus the curve on 9,544.
    EXPECT_EQ(TtsCurve_ScaleCount(2205000, 32767), 134u * 8192 + TtsCurve_Speed(9544, 32767));
}

} // namespace
