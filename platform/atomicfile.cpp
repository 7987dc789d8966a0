#include "platform/atomicfile.h"

#include "platform/fsname.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kTempNameTries = 100;       // names taken by other writers before giving up
constexpr size_t kTempBaseKeepBytes = 200; // of the target's name, so the temporary name stays under NAME_MAX (255)

// The temporary files open now, for the signal handler: a slot's path is
// written before the slot is marked used, and the handler reads only marked
// slots. More outputs open at once than slots are left out of it.
constexpr int kSignalSlots = 8;
struct TempSlot {
    std::atomic<int> nUsed{0};
    char szPath[PATH_MAX];
};
TempSlot g_tempSlots[kSignalSlots];

int registerTemp(const std::string& szName)
{
    // By its full path: the writer may change the current directory meanwhile.
    std::string szTemp = szName;
    if (szTemp[0] != '/') {
        char szCwd[PATH_MAX];
        if (::getcwd(szCwd, sizeof szCwd) == nullptr) return -1;
        szTemp = std::string(szCwd) + "/" + szTemp;
    }
    if (szTemp.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSignalSlots; i++) {
        int nFree = 0;
        // Taken with the value 2 while the path is written, 1 when complete.
        if (g_tempSlots[i].nUsed.compare_exchange_strong(nFree, 2)) {
            memcpy(g_tempSlots[i].szPath, szTemp.c_str(), szTemp.size() + 1);
            g_tempSlots[i].nUsed.store(1);
            return i;
        }
    }
    return -1;
}

void unregisterTemp(int nSlot)
{
    if (nSlot >= 0) g_tempSlots[nSlot].nUsed.store(0);
}

extern "C" void removeTempsAndDie(int nSignal)
{
    for (TempSlot& slot : g_tempSlots)
        if (slot.nUsed.load() == 1) (void)::unlink(slot.szPath);
    ::signal(nSignal, SIG_DFL);
    ::raise(nSignal);
}

[[noreturn]] void refuse(const std::string& szPath, int nErrno)
{
    throw FileError("Cannot create \"" + szPath + "\": " + std::strerror(nErrno), szPath, nErrno);
}

// Splits a path into the directory part (with its trailing "/", empty for
// the current directory) and the last name.
void splitPath(const std::string& szPath, std::string* pDir, std::string* pBase)
{
    size_t nSlash = szPath.rfind('/');
    *pDir = nSlash == std::string::npos ? std::string() : szPath.substr(0, nSlash + 1);
    *pBase = nSlash == std::string::npos ? szPath : szPath.substr(nSlash + 1);
}

// The decimal number at *pAt, written as std::to_string writes it (no sign,
// no leading zero); moves *pAt behind it. False when there is none or it
// exceeds nMax.
bool readNumber(const std::string& szName, size_t* pAt, unsigned long long nMax, unsigned long long* pValue)
{
    size_t i = *pAt;
    unsigned long long n = 0;
    while (i < szName.size() && szName[i] >= '0' && szName[i] <= '9') {
        n = n * 10 + static_cast<unsigned>(szName[i] - '0');
        if (n > nMax) return false;
        i++;
    }
    if (i == *pAt || (szName[*pAt] == '0' && i - *pAt > 1)) return false;
    *pAt = i;
    *pValue = n;
    return true;
}

// The process id in szName when it is a temporary name of ours for a
// target whose stem (".~<name>.") is szStem, that is "<stem><pid>.<n>.tmp";
// 0 otherwise.
pid_t tempOwner(const std::string& szName, const std::string& szStem)
{
    if (szName.compare(0, szStem.size(), szStem) != 0) return 0;
    size_t nAt = szStem.size();
    unsigned long long nPid = 0, nCounter = 0;
    if (!readNumber(szName, &nAt, INT_MAX, &nPid) || nAt >= szName.size() || szName[nAt++] != '.') return 0;
    if (!readNumber(szName, &nAt, UINT_MAX, &nCounter) || szName.compare(nAt, std::string::npos, ".tmp") != 0) return 0;
    return static_cast<pid_t>(nPid);
}

// Removes the temporary files of the target szBase in szDir (with its
// trailing "/", empty for the current directory) that a writer left
// behind when it was killed outright (SIGKILL, a crash, a power cut), so
// they do not pile up beside the target: only files named as this layer
// names them, and only when the process named in them no longer exists.
// A process that exists, also one of another user's (EPERM), keeps its
// file. Process ids are those of this machine and its process namespace;
// writers elsewhere that share the directory are not known here.
void removeStaleTemps(const std::string& szDir, const std::string& szStem)
{
    DIR* pDir = ::opendir(szDir.empty() ? "." : szDir.c_str());
    if (pDir == nullptr) return;
    const pid_t nSelf = ::getpid();
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string szName = pEntry->d_name;
        const pid_t nPid = tempOwner(szName, szStem);
        if (nPid <= 0 || nPid == nSelf) continue;
        if (::kill(nPid, 0) == 0 || errno != ESRCH) continue;
        const std::string szPath = szDir + szName;
        struct stat st{};
        if (::lstat(szPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(szPath.c_str());
    }
    ::closedir(pDir);
}

} // namespace

void RemoveTemporariesOnSignals()
{
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old{};
        if (::sigaction(nSignal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act{};
        act.sa_handler = removeTempsAndDie;
        sigemptyset(&act.sa_mask);
        (void)::sigaction(nSignal, &act, nullptr);
    }
}

AtomicFile::AtomicFile(const std::string& szPath) : m_szPath(szPath), m_szRealPath(FileSystemName(szPath))
{
    if (szPath.empty()) refuse(szPath, ENOENT);

    // From here on the system's name: the temporary name is built from it.
    const std::string szFsPath = m_szRealPath;
    struct stat st{};
    bool bExists = ::stat(szFsPath.c_str(), &st) == 0;
    if (bExists && S_ISDIR(st.st_mode)) refuse(szPath, EISDIR);
    // A device or pipe must not be replaced by a plain file (think of /dev/null).
    if (bExists && !S_ISREG(st.st_mode))
        throw FileError("Cannot create \"" + szPath + "\": not a regular file", szPath, EINVAL);
    // The rename would replace a file that may not be written; refuse it as
    // opening it for writing would.
    if (bExists && ::access(szFsPath.c_str(), W_OK) != 0) refuse(szPath, errno);

    struct stat lst{};
    if (::lstat(szFsPath.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && bExists) {
        char szReal[PATH_MAX];
        if (::realpath(szFsPath.c_str(), szReal) != nullptr) m_szRealPath = szReal;
    }

    std::string szDir, szBase;
    splitPath(m_szRealPath, &szDir, &szBase);
    if (szBase.empty() || szBase == "." || szBase == "..") refuse(szPath, EISDIR);

    static std::atomic<unsigned> s_nCounter{0}; // distinguishes the outputs of one process
    const std::string szTargetStem = ".~" + szBase.substr(0, kTempBaseKeepBytes) + ".";
    removeStaleTemps(szDir, szTargetStem);
    std::string szStem = szDir + szTargetStem + std::to_string(::getpid()) + ".";
    for (int nTry = 0;; nTry++) {
        m_szTempPath = szStem + std::to_string(s_nCounter++) + ".tmp";
        try {
            m_file.Open(m_szTempPath, File::Mode::CreateNew);
            break;
        } catch (const FileError& e) {
            if (e.GetErrno() == EEXIST && nTry + 1 < kTempNameTries) continue;
            m_szTempPath.clear();
            refuse(szPath, e.GetErrno());
        }
    }
    m_nSignalSlot = registerTemp(m_szTempPath);
    // Errors while writing name the output the caller knows, not the temporary name.
    m_file.SetFilePath(szPath);
    // A replaced file keeps its permissions; a new one gets 0666 less the
    // umask, as the open above gave it.
    if (bExists) (void)::chmod(m_szTempPath.c_str(), st.st_mode & 07777);
}

AtomicFile::~AtomicFile()
{
    if (m_bCommitted || m_szTempPath.empty()) return;
    try {
        m_file.Close();
    } catch (const FileError&) {
        // The file is removed below; an error while closing it no longer matters.
    }
    (void)::unlink(m_szTempPath.c_str());
    unregisterTemp(m_nSignalSlot);
}

void AtomicFile::Commit()
{
    if (m_bCommitted) return;
    m_file.Close(); // a delayed write error shows here; the destructor then removes the file
    if (::rename(m_szTempPath.c_str(), m_szRealPath.c_str()) != 0) {
        int nErrno = errno;
        throw FileError("Cannot write \"" + m_szPath + "\": " + std::strerror(nErrno), m_szPath, nErrno);
    }
    m_bCommitted = true;
    unregisterTemp(m_nSignalSlot);
    m_nSignalSlot = -1;
}

void AtomicFile::RemoveTarget()
{
    if (::unlink(m_szRealPath.c_str()) != 0 && errno != ENOENT) {
        const int nErrno = errno;
        throw FileError("Cannot remove \"" + m_szPath + "\": " + std::strerror(nErrno), m_szPath, nErrno);
    }
}

} // namespace platform
