#include "tools/kores/koresfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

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
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    FILE* pFile = fopen(temp.c_str(), "wb");
    if (pFile == nullptr) throw std::runtime_error(failure("cannot create", temp, errno));
    const bool bWritten = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    int nErrno = errno;
    const bool bClosed = fclose(pFile) == 0;
    if (bWritten && !bClosed) nErrno = errno;
    if (!bWritten || !bClosed) {
        remove(temp.c_str());
        throw std::runtime_error(failure("cannot write", path, nErrno));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        nErrno = errno;
        remove(temp.c_str());
        throw std::runtime_error(failure("cannot replace", path, nErrno));
    }
}

} // namespace kores
