// The engine's value types and the build tool's own aliases name the same
// types, so both headers can be included in one translation unit.
#include "common/vqtypes.h"
#include "resforge/globals.h"

#include <cstdint>
#include <type_traits>

static_assert(std::is_same_v<u8, std::uint8_t> && std::is_same_v<i16, std::int16_t> &&
              std::is_same_v<u16, std::uint16_t> && std::is_same_v<i32, std::int32_t> &&
              std::is_same_v<u32, std::uint32_t>);
