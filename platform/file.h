#pragma once
// Files, in place of the class library's CFile: open for reading or for
// create-and-write, length, read, write, seek from the beginning, close.
// Offsets are 64-bit. Every input or output error throws FileError, whose
// text names the file and the system's reason, so a caller that does not
// catch it still stops cleanly instead of going on with half the data.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// An input or output error on a named file.
class FileError : public std::runtime_error {
public:
    // szMessage is the whole text shown to the user; nErrno is the system's
    // error number (0 when the error is not a system call's, such as a file
    // that ended early). szReason is the reason alone, for a caller that
    // words its own message; empty gives the system's text for nErrno.
    FileError(const std::string& szMessage, const std::string& szPath, int nErrno, const std::string& szReason = "");
    const std::string& GetFilePath() const { return m_szPath; }
    int GetErrno() const { return m_nErrno; }
    // Why it failed, without the file's name ("No such file or directory",
    // "it is not a regular file").
    const std::string& GetReason() const { return m_szReason; }

private:
    std::string m_szPath;   // the file the error is about
    int m_nErrno;           // errno of the failed call, 0 for none
    std::string m_szReason; // the reason alone
};

class File {
public:
    enum class Mode {
        Read,      // existing file, read only; a directory is refused
        Create,    // create-and-write: created, or truncated when it exists
        CreateNew, // write, created here: refused when the name exists
    };

    File() = default;
    // Opens szPath; throws FileError when it cannot be opened.
    File(const std::string& szPath, Mode mode);
    // Closes the file if it is open; an error while closing is ignored here
    // (call Close() to see it).
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens szPath, closing any file open before. Throws FileError.
    void Open(const std::string& szPath, Mode mode);
    bool IsOpen() const { return m_fd >= 0; }
    // The name that errors show: the name it was opened by, or the one given
    // to SetFilePath().
    const std::string& GetFilePath() const { return m_szPath; }
    // Sets the name that errors show (a temporary file shows its target).
    void SetFilePath(const std::string& szPath) { m_szPath = szPath; }

    // Reads up to nBytes into pBuf (Out) from the current position. Returns
    // the count read, which is less than nBytes only at the end of the file.
    size_t Read(void* pBuf, size_t nBytes);
    // Reads from the current position to the end of the file and returns
    // those bytes; the length is not trusted, so a file that grows or
    // shrinks meanwhile is read as far as it goes.
    std::string ReadAll();
    // Writes nBytes from pBuf (In) at the current position, all of them or
    // throws FileError. Writing past the end extends the file; a gap left by
    // a seek past the end reads as zero bytes.
    void Write(const void* pBuf, size_t nBytes);
    // Moves the position to nOffset bytes from the beginning (may lie past
    // the end).
    void Seek(uint64_t nOffset);
    // The file's length in bytes.
    uint64_t GetLength() const;
    // Copies nBytes from src's position to this file's position and moves
    // both positions on. The space is reserved first and the copy stays
    // inside the kernel, where the file system allows. Throws FileError on
    // an error or when src ends before nBytes (space reserved for the
    // missing bytes then stays with the file until it is removed).
    void CopyFrom(File& src, uint64_t nBytes);
    // Closes the file. Throws FileError when the system reports an error
    // (such as a delayed write failure); the file is closed in every case.
    void Close();

private:
    friend std::string ReadFileAtMost(const std::string& szPath, uint64_t nMaxBytes, const char* szWhat);
    // Throws "Cannot <verb> "<path>"<tail>: <reason>".
    [[noreturn]] void fail(const char* szVerb, int nErrno, const char* szTail = "") const;
    void copyByBuffer(File& src, uint64_t nBytes);

    int m_fd = -1;        // descriptor, -1 when closed
    std::string m_szPath; // name shown in errors
};

// Reads the whole of the regular file szPath, which may hold at most nMaxBytes
// bytes, and returns its bytes. Throws FileError naming the file when it
// cannot be opened or read, when it is no regular file (a device such as
// /dev/zero, a pipe, a directory: such a file could go on for ever) and when
// it holds more than nMaxBytes (also one that grows past them while it is
// read). szWhat says what the file is, for the message about its size ("a
// command-word file").
std::string ReadFileAtMost(const std::string& szPath, uint64_t nMaxBytes, const char* szWhat);

} // namespace platform
