/*
 * Gives a regular file's bytes as one read-only block: the constructor takes the size from the
 * open file, then copies a small file into m_copy or maps a larger one, and the bytes stay valid
 * only as long as the object.
 */
#include "platform/mappedfile.h"

#include "platform/fsname.h"

#include <cerrno>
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
    if (m_nSize > 0 && m_nSize < kCopyBelow) {
        // A small file is read into memory: tearing a mapping down (a TLB
        // flush) costs more than copying a few pages.
        m_copy.resize(m_nSize);
        size_t nDone = 0;
        // A read may return fewer bytes than asked, so the loop goes on until the size from fstat
        // is reached; a 0 before that means the file has shrunk and counts as a failure.
        while (nDone < m_nSize) {
            const ssize_t n = ::read(fd, m_copy.data() + nDone, m_nSize - nDone);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error(szPath + ": cannot read");
            }
            nDone += static_cast<size_t>(n);
        }
        m_pData = m_copy.data();
    } else if (m_nSize > 0) {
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
    // An empty m_copy beside a non-null pointer means a mapping; a small file's bytes are freed by
    // the vector.
    if (m_pData != nullptr && m_copy.empty()) ::munmap(const_cast<unsigned char*>(m_pData), m_nSize);
}

} // namespace platform
