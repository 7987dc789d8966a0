#include "tools/kores/koresfile.h"

#include "platform/atomicfile.h"
#include "platform/file.h"

#include <cstring>
#include <stdexcept>

namespace kores {

static std::string failure(const std::string& what, const std::string& path, int nErrno)
{
    return what + " " + path + ": " + strerror(nErrno);
}

std::vector<u8> ReadFileBytes(const std::string& path)
{
    platform::File file;
    try {
        file.Open(path, platform::File::Mode::Read);
    } catch (const platform::FileError& e) {
        throw std::runtime_error(failure("cannot open", path, e.GetErrno()));
    }
    try {
        const std::string bytes = file.ReadAll();
        return std::vector<u8>(bytes.begin(), bytes.end());
    } catch (const platform::FileError& e) {
        throw std::runtime_error(failure("cannot read", path, e.GetErrno()));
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
