#pragma once
// Fixed-point voice curves of the text front end: they turn the timbre and
// speed parameters into factors. Every division is an arithmetic right
// shift, as the 16-bit arithmetic of the curves expects.

#include "common/vqtypes.h"

// Timbre ratio (128 = unchanged) of a timbre value v:
// ((v / 4 - 12,288)^2 / 2^21) + 56. v = 0 gives 128, 32,767 gives 64 (half
// the rate), -32,768 gives 256 (double).
[[nodiscard]] u16 TtsCurve_Timbre(i16 v);

// The mirror image of the timbre curve: ((v / 4 + 12,288)^2 / 2^21) + 56.
[[nodiscard]] u16 TtsCurve_Mirror(i16 v);

// A length x scaled by speed s:
// x + ((-(s / 2)) x ((3x + ((-s x x) / 2^15)) / 2) / 2^15). s = 0 leaves x,
// 32,767 roughly halves it, -32,768 doubles it (so the result needs 17 bits).
[[nodiscard]] u32 TtsCurve_Speed(u16 x, i16 s);

// A count of any size scaled by speed s: the curve applied to its low 14
// bits, plus (count / 2^14) times the curve applied to 16,384. Never
// negative.
[[nodiscard]] u64 TtsCurve_ScaleCount(u64 nCount, i16 s);
