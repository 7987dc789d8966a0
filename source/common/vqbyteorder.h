#pragma once
// Explicit byte-order helpers: every multi-byte value that crosses a file or
// image boundary is read and written through these, built with shifts, so
// the code never depends on the host's byte order or alignment.

#include "common/vqtypes.h"

[[nodiscard]] constexpr u16 vqRdU16Le(const u8* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

[[nodiscard]] constexpr u32 vqRdU32Le(const u8* p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

[[nodiscard]] constexpr u16 vqRdU16Be(const u8* p)
{
    return static_cast<u16>((p[0] << 8) | p[1]);
}

[[nodiscard]] constexpr u32 vqRdU32Be(const u8* p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) |
           static_cast<u32>(p[3]);
}

constexpr void vqWrU16Le(u8* p, u16 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

constexpr void vqWrU32Le(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

constexpr void vqWrU16Be(u8* p, u16 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

constexpr void vqWrU32Be(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
