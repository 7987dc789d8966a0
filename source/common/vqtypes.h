#pragma once
// Fixed-width value types of the engine library. They sit at global scope
// with the same names and underlying types as the build tool's own aliases,
// so engine and tool headers can be included together.

#include <cstdint>

using u8 = uint8_t;
using i8 = int8_t;
using u16 = uint16_t;
using i16 = int16_t;
using u32 = uint32_t;
using i32 = int32_t;
using u64 = uint64_t;
using i64 = int64_t;
