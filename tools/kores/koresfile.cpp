/*
 * Reads a whole file into a byte vector and writes one back through a temporary file, turning the
 * platform layer's read errors into runtime errors that name the path.
 */
#include "tools/kores/koresfile.h"

#include "platform/atomicfile.h"
#include "platform/file.h"

#include <stdexcept>
#include <string_view>

namespace kores {

std::vector<u8> ReadFileBytes(const std::string& path, u64 nMaxBytes, const char* szWhat)
{
    try {
        const std::string bytes = platform::ReadFileAtMost(path, nMaxBytes, szWhat);
        return std::vector<u8>(bytes.begin(), bytes.end());
    } catch (const platform::FileError& e) {
        // The wording of e.what() only picks the verb: a message with any other start becomes
        // "cannot read".
        const bool bOpen = std::string_view(e.what()).starts_with("Cannot open");
        throw std::runtime_error((bOpen ? "cannot open " : "cannot read ") + path + ": " + e.GetReason());
    }
}

void WriteFileAtomic(const std::string& path, std::span<const u8> bytes)
{
    // FileError is a std::runtime_error that names the file and the reason.
    platform::AtomicFile out(path);
    out.GetFile().Write(bytes.data(), bytes.size());
    out.Commit();
}

} // namespace kores
