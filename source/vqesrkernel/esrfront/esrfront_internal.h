#pragma once
// Shared helpers of the speech front end's source files: saturation to a
// slot's range and access to the frame rings.

#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqtypes.h"

inline constexpr i32 kEsrI32Max = 0x7FFFFFFF;
inline constexpr i32 kEsrI32Min = -0x7FFFFFFF - 1;

[[nodiscard]] inline i32 esrSat32(i64 v)
{
    if (v > kEsrI32Max) return kEsrI32Max;
    if (v < kEsrI32Min) return kEsrI32Min;
    return static_cast<i32>(v);
}

[[nodiscard]] inline i16 esrSat16(i64 v)
{
    v = v < -32768 ? -32768 : v;
    return static_cast<i16>(v > 32767 ? 32767 : v);
}

// Ring slot of frame f (frames are never negative; the mask keeps a slip
// inside the ring all the same).
[[nodiscard]] inline u32 esrSlot(i32 f)
{
    return static_cast<u32>(f) & (kEsrRingFrames - 1);
}

[[nodiscard]] inline i32 esrEnergy(const EsrFront* pFront, i32 f)
{
    return pFront->m_pFrameEnergy[esrSlot(f)];
}

[[nodiscard]] inline i32* esrCepRow(const EsrFront* pFront, i32 f)
{
    return pFront->m_ppMFCC + esrSlot(f) * kEsrStatic;
}

// Clears the cepstral sums (a speech begin or a discard).
void esrClearCMNSums(EsrFront* pFront);
