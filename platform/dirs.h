#pragma once
// Directories, in place of _mkdir, _getcwd and _chdir. Paths join with "/".
// Paths given are in the system code page (see fsname.h); CurrentDir gives
// the system's own name.

#include <string>

namespace platform {

// Creates one directory (mode 0777 less the umask). Returns false when it
// could not be created, also when it exists already; *pErrno (Out,
// optional) then receives the system's error number.
bool MakeDir(const std::string& path, int* pErrno = nullptr);
// True when path names an existing directory.
bool IsDirectory(const std::string& path);
// The current directory, or an empty string when it cannot be read.
std::string CurrentDir();
// Changes the current directory; false on failure.
bool ChangeDir(const std::string& path);

// Changes into a directory for the lifetime of the guard and back into the
// directory that was current before. ok() tells whether the change worked;
// when it did not, the current directory is unchanged.
class DirGuard {
public:
    explicit DirGuard(const std::string& path);
    ~DirGuard();
    DirGuard(const DirGuard&) = delete;
    DirGuard& operator=(const DirGuard&) = delete;
    bool ok() const { return m_bOk; }

private:
    std::string m_szBack;
    bool m_bOk = false;
};

} // namespace platform
