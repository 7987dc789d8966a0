#pragma once
// Output resampler of the text front end: changes the pitch of outgoing
// 16-bit samples by resampling them from the sample rate to another rate
// with a band-limited interpolator, a 10-tap window slid over the input
// whose coefficients come from a windowless sinc table, with a gain that
// keeps the level when the rate goes down. Pure fixed-point arithmetic over
// a small state held in the instance; it never allocates.
//
// Time is counted in units of 2^-28 s: an input sample lasts nInStep units,
// an output sample nOutStep. The window's tap j (0 to 8 the previous call's
// last nine samples, 9 on the new ones) lies at (j - 4) input steps, so the
// output runs five input samples behind the input.

#include "common/vqtypes.h"

inline constexpr u32 kResamplerHistory = 9;    // input samples carried from one call to the next
inline constexpr u32 kResamplerTaps = 10;      // window length in input samples
inline constexpr u32 kResamplerTableSize = 302;
// Rates accepted by Resampler_Init. The steps hold 2^28 / rate in 32 bits,
// so 4,000 Hz and other rates below 4,096 Hz work as well; the lower of the
// two rates must keep the cutoff step (rate x pi / 8) inside 16 bits.
inline constexpr u32 kResamplerMinRate = 1000;
inline constexpr u32 kResamplerMaxRate = 192000;
inline constexpr u32 kResamplerMaxLowerRate = 65535;

// The Q15 coefficients of the lowpass kernel, indexed by the scaled
// distance from its centre (see vqtts_resample.cpp).
extern const i16 ResamplerFilterTable[kResamplerTableSize];

struct ResamplerState {
    i16 aHistory[kResamplerHistory];  // the last 9 input samples of the previous call, oldest first
    i16 nGain;                        // Q15: 32,767, or output rate / input rate when the rate goes down
    i16 nCutoff;                      // lower rate x pi / 8: scales a distance to a table index
    u32 nOutStep;                     // 2^28 / output rate
    u32 nInStep;                      // 2^28 / input rate
    i32 nPhase;                       // how far the next output lies behind the end of the last input, in 2^-28 s
};

// Programs pState (Out) to resample from nInRate to nOutRate Hz: history
// cleared, steps, gain and cutoff set, the phase at one output step.
// Returns 0, or vqErr_InvArg (state untouched) for a rate outside
// kResamplerMinRate..kResamplerMaxRate or a lower rate above
// kResamplerMaxLowerRate.
[[nodiscard]] u32 Resampler_Init(ResamplerState* pState, u32 nInRate, u32 nOutRate);

// Resamples the n samples of pIn (In) into pOut (Out), which must hold
// Resampler_MaxOutput(pState, n) samples, and carries the history and phase
// to the next call. Returns the number of samples written.
[[nodiscard]] u32 Resampler_Run(ResamplerState* pState, const i16* pIn, i16* pOut, u32 n);

// (input step x n) / output step + 2: an upper bound of the outputs that n
// inputs give.
[[nodiscard]] u32 Resampler_MaxOutput(const ResamplerState* pState, u32 n);
