#pragma once
// Writes KoResV4 resource containers (common/vqkoreslayout.h): the build
// tool's layout, or the engine's layout in either byte order, optionally
// wrapped in the engine's "Corvane File" data-file header
// (common/vqfileheader.h). Entries keep the order they are given in; each
// entry's data starts on a 4-byte boundary of the container (zero padding),
// so 16- and 32-bit values in it stay aligned when the container is mapped.
// The output is a pure function of the input: no time, no path.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <span>
#include <string>
#include <vector>

namespace kores {

enum class Layout {
    Tool,           // count at 12, directory at 16, little-endian
    Engine,         // count at 16, directory at 20, little-endian
    EngineSwapped,  // the engine layout written in big-endian order
};

inline constexpr u32 kEntryDataAlign = 4;

struct Entry {
    vqResID id;
    std::vector<u8> data;  // at least one byte: a stored size of 0 means "to the container's end"
    std::string source;    // where the data came from, for messages
};

// The container bytes for the entries in the layout. Throws
// std::runtime_error (naming the entry's source) for an empty entry, or
// when the container would not fit 32-bit offsets.
std::vector<u8> WriteContainer(const std::vector<Entry>& entries, Layout layout);

// The payload behind a 28-byte data-file header: magic "Corvane File", the
// order byte (0xFF in the writer's own order; 0 for the big-endian form, so
// a little-endian reader converts it), the mark 0xFFFE55AA, the payload size
// and its CalcCheckSum (or 0 without bCheckSum), all in the writer's byte
// order (big-endian when bSwapped). Throws std::runtime_error when the file
// would pass 4 GiB.
std::vector<u8> WrapDataFile(std::span<const u8> payload, bool bSwapped, bool bCheckSum);

} // namespace kores
