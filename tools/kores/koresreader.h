#pragma once
// Reads KoResV4 resource containers for listing and extraction: a bare
// container in either layout, or a "Corvane File" data file that holds the
// engine layout. Every field is checked before use: the data-file header
// (magic, byte-order mark, payload size against the file, checksum) and the
// directory (count and every entry's offset and size against the
// container). A bare container's layout is found by trying each one, unless
// the caller names it.

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "tools/kores/koreswriter.h"

#include <optional>
#include <span>
#include <vector>

namespace kores {

struct EntryInfo {
    vqResID id;
    u32 nOffset;  // from the container's first byte
    u32 nSize;    // as stored: 0 = to the container's end
};

struct Container {
    Layout layout = Layout::Tool;
    bool bDataFile = false;        // wrapped in the data-file header
    u32 nCheckSum = 0;             // the header's stored checksum (0 = not checked)
    std::vector<u8> bytes;         // the container itself
    std::vector<EntryInfo> entries;

    // An entry's data: nSize bytes at its offset, or the rest of the
    // container for a stored size of 0.
    std::span<const u8> Data(const EntryInfo& e) const;
};

// Reads image as a data file (when it begins with the data-file magic) or a
// bare container; layout, when given, is the only layout tried. Throws
// std::runtime_error with the reason when the image is not a sound
// container (the caller adds the file's name).
Container ReadContainer(std::span<const u8> image, std::optional<Layout> layout = std::nullopt);

} // namespace kores
