#pragma once
// A whole file mapped read-only into memory, for tools that read large
// inputs once (an hour of audio is 57 MB): the pages come from the page
// cache in one call instead of being copied into a fresh buffer. A file
// below 256 KB is read into a buffer instead, which is cheaper for a tool
// that reads many small files.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class MappedFile {
public:
    // Maps szPath. Throws std::runtime_error "<path>: cannot open" (or
    // "cannot map", "cannot read") on failure. An empty file maps to no bytes.
    explicit MappedFile(const std::string& szPath);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* Data() const { return m_pData; }
    size_t Size() const { return m_nSize; }

private:
    const unsigned char* m_pData = nullptr;  // the mapping or the copy, null for an empty file
    size_t m_nSize = 0;
    std::vector<unsigned char> m_copy;       // the bytes of a small file, read rather than mapped
    static constexpr size_t kCopyBelow = 256 * 1024;
};

} // namespace platform
