#include "vqttsfront/tts/kernel/vqtts_voicecurve.h"

u16 TtsCurve_Timbre(i16 v)
{
    const i32 d = (static_cast<i32>(v) >> 2) - 12288;
    return static_cast<u16>(((d * d) >> 21) + 56);
}

u16 TtsCurve_Mirror(i16 v)
{
    const i32 d = (static_cast<i32>(v) >> 2) + 12288;
    return static_cast<u16>(((d * d) >> 21) + 56);
}

u32 TtsCurve_Speed(u16 x, i16 s)
{
    // Every intermediate fits 32 bits for x up to 65,535 and any s; 64-bit
    // products keep that obvious.
    const i64 nX = x;
    const i64 nS = s;
    const i64 nInner = (3 * nX + ((-nS * nX) >> 15)) >> 1;
    return static_cast<u32>(nX + (((-(nS >> 1)) * nInner) >> 15));
}

u64 TtsCurve_ScaleCount(u64 nCount, i16 s)
{
    return TtsCurve_Speed(static_cast<u16>(nCount & 0x3FFF), s) + (nCount >> 14) * TtsCurve_Speed(16384, s);
}
