#include "platform/file.h"

#include "platform/fsname.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr size_t kCopyBufferBytes = 1 << 20; // 1 MiB: large enough that the system calls cost little
constexpr size_t kMaxIoBytes = 1 << 30;      // one read or write call moves at most this much

// Copying inside the kernel is refused for some pairs of files (another file
// system, a pipe or device, an old kernel); the copy then goes through a buffer.
bool copyNeedsBuffer(int nErrno)
{
    return nErrno == EXDEV || nErrno == EINVAL || nErrno == ENOSYS || nErrno == EOPNOTSUPP ||
           nErrno == ETXTBSY;
}

} // namespace

FileError::FileError(const std::string& szMessage, const std::string& szPath, int nErrno, const std::string& szReason)
    : std::runtime_error(szMessage), m_szPath(szPath), m_nErrno(nErrno),
      m_szReason(!szReason.empty() ? szReason : nErrno != 0 ? std::strerror(nErrno) : "the file cannot be read")
{
}

File::File(const std::string& szPath, Mode mode) { Open(szPath, mode); }

File::~File()
{
    if (m_fd >= 0) ::close(m_fd);
}

File::File(File&& other) noexcept : m_fd(other.m_fd), m_szPath(std::move(other.m_szPath))
{
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_szPath = std::move(other.m_szPath);
        other.m_fd = -1;
    }
    return *this;
}

void File::Open(const std::string& szPath, Mode mode)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_szPath = szPath;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    }
    const char* szVerb = mode == Mode::Read ? "open" : "create";
    const char* szTail = mode == Mode::Read ? " for reading" : "";
    const std::string szFsName = FileSystemName(szPath);
    int fd;
    do {
        fd = ::open(szFsName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(szVerb, errno, szTail);
    // A directory opens for reading here but not on the desktop, and reading
    // it fails later; refuse it now, as a file that cannot be opened.
    struct stat st{};
    if (mode == Mode::Read && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(szVerb, EISDIR, szTail);
    }
    m_fd = fd;
}

size_t File::Read(void* pBuf, size_t nBytes)
{
    if (m_fd < 0) fail("read", EBADF);
    char* p = static_cast<char*>(pBuf);
    size_t nDone = 0;
    while (nDone < nBytes) {
        size_t nAsk = std::min(nBytes - nDone, kMaxIoBytes);
        ssize_t n = ::read(m_fd, p + nDone, nAsk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", errno);
        }
        if (n == 0) break;
        nDone += static_cast<size_t>(n);
    }
    return nDone;
}

std::string File::ReadAll()
{
    constexpr size_t kChunkBytes = size_t{64} << 10;
    std::string bytes;
    size_t nDone = 0;
    for (;;) {
        bytes.resize(nDone + kChunkBytes);
        size_t n = Read(bytes.data() + nDone, kChunkBytes);
        nDone += n;
        if (n < kChunkBytes) break;
    }
    bytes.resize(nDone);
    return bytes;
}

void File::Write(const void* pBuf, size_t nBytes)
{
    if (m_fd < 0) fail("write", EBADF);
    const char* p = static_cast<const char*>(pBuf);
    size_t nDone = 0;
    while (nDone < nBytes) {
        size_t nAsk = std::min(nBytes - nDone, kMaxIoBytes);
        ssize_t n = ::write(m_fd, p + nDone, nAsk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        // A write that moves nothing would loop for ever; report it as a full device.
        if (n == 0) fail("write", ENOSPC);
        nDone += static_cast<size_t>(n);
    }
}

void File::Seek(uint64_t nOffset)
{
    if (m_fd < 0) fail("seek in", EBADF);
    if (nOffset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) fail("seek in", EINVAL);
    if (::lseek(m_fd, static_cast<off_t>(nOffset), SEEK_SET) < 0) fail("seek in", errno);
}

uint64_t File::GetLength() const
{
    if (m_fd < 0) fail("get the length of", EBADF);
    struct stat st{};
    if (::fstat(m_fd, &st) != 0) fail("get the length of", errno);
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void File::CopyFrom(File& src, uint64_t nBytes)
{
    if (m_fd < 0) fail("write", EBADF);
    if (src.m_fd < 0) src.fail("read", EBADF);
    // Reserve the blocks first (best effort: not every file system can).
    // The file system then lays the copy out in one piece, and a file
    // written this way has no delayed allocation left that a later rename
    // over an existing file would first have to carry out.
    off_t nPos = ::lseek(m_fd, 0, SEEK_CUR);
    if (nPos >= 0 && nBytes > 0 && nBytes <= static_cast<uint64_t>(std::numeric_limits<off_t>::max() - nPos))
        (void)::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, nPos, static_cast<off_t>(nBytes));
    uint64_t nLeft = nBytes;
    while (nLeft > 0) {
        size_t nAsk = static_cast<size_t>(std::min<uint64_t>(nLeft, kMaxIoBytes));
        ssize_t n = ::copy_file_range(src.m_fd, nullptr, m_fd, nullptr, nAsk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!copyNeedsBuffer(errno)) {
                // The error may belong to either file; name the one the
                // system's reason points at.
                if (errno == EBADF || errno == EIO) src.fail("read", errno);
                fail("write", errno);
            }
            break;
        }
        // Some file systems answer 0 without being at the end; the buffered
        // copy then finds out which it is.
        if (n == 0) break;
        nLeft -= static_cast<uint64_t>(n);
    }
    if (nLeft > 0) copyByBuffer(src, nLeft);
}

void File::Close()
{
    if (m_fd < 0) return;
    int fd = m_fd;
    m_fd = -1;
    // The descriptor is released even when close reports an error: retrying
    // it could close a descriptor another part of the program just received.
    if (::close(fd) != 0 && errno != EINTR) fail("close", errno);
}

void File::fail(const char* szVerb, int nErrno, const char* szTail) const
{
    std::string szMessage =
        std::string("Cannot ") + szVerb + " \"" + m_szPath + "\"" + szTail + ": " + std::strerror(nErrno);
    throw FileError(szMessage, m_szPath, nErrno);
}

void File::copyByBuffer(File& src, uint64_t nBytes)
{
    std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(nBytes, kCopyBufferBytes)));
    uint64_t nLeft = nBytes;
    while (nLeft > 0) {
        size_t nAsk = static_cast<size_t>(std::min<uint64_t>(nLeft, buf.size()));
        size_t nGot = src.Read(buf.data(), nAsk);
        if (nGot == 0) {
            throw FileError("Cannot read \"" + src.m_szPath + "\": the file ended " +
                                std::to_string(nLeft) + " bytes before its expected length",
                            src.m_szPath, 0);
        }
        Write(buf.data(), nGot);
        nLeft -= nGot;
    }
}

std::string ReadFileAtMost(const std::string& szPath, uint64_t nMaxBytes, const char* szWhat)
{
    auto refuse = [&](const std::string& szReason) {
        throw FileError("Cannot read \"" + szPath + "\": " + szReason, szPath, 0, szReason);
    };
    // Looked at before it is opened too: opening a pipe for reading waits
    // for a writer. A directory is left to the open, which names it so.
    struct stat st{};
    if (::stat(FileSystemName(szPath).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        refuse("it is not a regular file");
    File file(szPath, File::Mode::Read);
    if (::fstat(file.m_fd, &st) != 0) file.fail("get the length of", errno);
    if (!S_ISREG(st.st_mode)) refuse("it is not a regular file");
    const std::string szLimit = "the " + std::to_string(nMaxBytes) + " bytes " + szWhat + " can hold";
    const uint64_t nSize = static_cast<uint64_t>(st.st_size);
    if (nSize > nMaxBytes) refuse("it holds " + std::to_string(nSize) + " bytes, more than " + szLimit);
    // The length is not trusted: the file may grow meanwhile, so it is read
    // to its end or to one byte past the bound, which refuses it. A file
    // that grew is read on in doubling steps, so memory follows what it
    // holds rather than the bound.
    std::string bytes(static_cast<size_t>(nSize) + 1, '\0');
    size_t nGot = file.Read(bytes.data(), bytes.size());
    while (nGot == bytes.size() && nGot <= nMaxBytes) {
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(nMaxBytes + 1, uint64_t{2} * bytes.size() + 4096)));
        nGot += file.Read(bytes.data() + nGot, bytes.size() - nGot);
    }
    if (nGot > nMaxBytes) refuse("it holds more than " + szLimit);
    bytes.resize(nGot);
    return bytes;
}

} // namespace platform
