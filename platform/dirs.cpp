/*
 * Wraps the POSIX directory calls, converting callers' paths with FileSystemName; DirGuard returns
 * by the unconverted name from getcwd.
 */
#include "platform/dirs.h"

#include "platform/fsname.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool MakeDir(const std::string& path, int* pErrno)
{
    if (mkdir(FileSystemName(path).c_str(), 0777) == 0) return true;
    if (pErrno) *pErrno = errno;
    return false;
}

bool IsDirectory(const std::string& path)
{
    // stat follows links, so a link to a directory counts.
    struct stat st {};
    return stat(FileSystemName(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentDir()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool ChangeDir(const std::string& path) { return chdir(FileSystemName(path).c_str()) == 0; }

DirGuard::DirGuard(const std::string& path) : m_szBack(CurrentDir())
{
    // With no readable current directory the change is not tried, since there would be no way
    // back.
    m_bOk = !m_szBack.empty() && ChangeDir(path);
}

DirGuard::~DirGuard()
{
    // The way back is the system's own name of the directory.
    if (m_bOk) (void)chdir(m_szBack.c_str());
}

} // namespace platform
