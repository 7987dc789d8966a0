#pragma once
// A whole file mapped read-only into memory, for tools that read large
// inputs once (an hour of audio is 57 MB): the pages come from the page
// cache in one call instead of being copied into a fresh buffer.

#include <cstddef>
#include <string>

namespace platform {

class MappedFile {
public:
    // Maps szPath. Throws std::runtime_error "<path>: cannot open" (or
    // "cannot map") on failure. An empty file maps to no bytes.
    explicit MappedFile(const std::string& szPath);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* Data() const { return m_pData; }
    size_t Size() const { return m_nSize; }

private:
    const unsigned char* m_pData = nullptr;  // the mapping, or null for an empty file
    size_t m_nSize = 0;
};

} // namespace platform
