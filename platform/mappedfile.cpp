#include "platform/mappedfile.h"

#include "platform/fsname.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

MappedFile::MappedFile(const std::string& szPath)
{
    const int fd = ::open(FileSystemName(szPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(szPath + ": cannot open");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(szPath + ": cannot open");
    }
    m_nSize = static_cast<size_t>(st.st_size);
    if (m_nSize > 0) {
        void* p = ::mmap(nullptr, m_nSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            throw std::runtime_error(szPath + ": cannot map");
        }
        m_pData = static_cast<const unsigned char*>(p);
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (m_pData != nullptr) ::munmap(const_cast<unsigned char*>(m_pData), m_nSize);
}

} // namespace platform
