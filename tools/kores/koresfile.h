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

// Every size and offset in a container is 32-bit, so no container, entry
// or list file read for one is larger.
inline constexpr u64 kMaxFileBytes = 0xFFFFFFFFu;

// The bytes of the regular file path, which may hold at most nMaxBytes.
// Throws std::runtime_error naming the file when it cannot be read, is no
// regular file (a device such as /dev/zero, a pipe) or is larger; szWhat
// ("a container entry") names the kind of file in that message.
std::vector<u8> ReadFileBytes(const std::string& path, u64 nMaxBytes, const char* szWhat);

// Writes bytes to path through a temporary file and a rename. Throws
// std::runtime_error naming the file on failure; the temporary file is
// removed and path is left as it was.
void WriteFileAtomic(const std::string& path, std::span<const u8> bytes);

} // namespace kores
