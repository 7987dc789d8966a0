#pragma once
// Whole-file input and output for the container tool. Output goes to a
// temporary file beside the target that is renamed into place only when
// everything was written, so a failed run never leaves a half-written file
// or spoils the previous one.

#include "common/vqtypes.h"

#include <span>
#include <string>
#include <vector>

namespace kores {

// The file's bytes. Throws std::runtime_error naming the file when it cannot
// be read.
std::vector<u8> ReadFileBytes(const std::string& path);

// Writes bytes to path through a temporary file and a rename. Throws
// std::runtime_error naming the file on failure; the temporary file is
// removed and path is left as it was.
void WriteFileAtomic(const std::string& path, std::span<const u8> bytes);

} // namespace kores
