#include "tools/kores/koresfile.h"

#include "platform/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kores {

static std::string failure(const std::string& what, const std::string& path, int nErrno)
{
    return what + " " + path + ": " + strerror(nErrno);
}

std::vector<u8> ReadFileBytes(const std::string& path)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    if (pFile == nullptr) throw std::runtime_error(failure("cannot open", path, errno));
    std::vector<u8> bytes;
    u8 chunk[65536];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), pFile)) != 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool bFailed = ferror(pFile) != 0;
    const int nErrno = errno;
    fclose(pFile);
    if (bFailed) throw std::runtime_error(failure("cannot read", path, nErrno));
    return bytes;
}

void WriteFileAtomic(const std::string& path, std::span<const u8> bytes)
{
    // FileError is a std::runtime_error that names the file and the reason.
    platform::AtomicFile out(path);
    out.GetFile().Write(bytes.data(), bytes.size());
    out.Commit();
}

} // namespace kores
