#include "support/fuzzscratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::string g_szDir; // the scratch directory, once made

void removeScratch()
{
    std::error_code ec;
    if (!g_szDir.empty()) std::filesystem::remove_all(g_szDir, ec);
}

} // namespace

const std::string& FuzzScratchDir()
{
    if (!g_szDir.empty()) return g_szDir;
    // Targets that write their input and the tool's outputs run five to ten
    // times as fast on a file system in memory: /dev/shm first, where there
    // is one we may write in; $TMPDIR or /tmp otherwise.
    const char* szTmp = std::getenv("TMPDIR");
    const std::string szParents[] = {"/dev/shm", szTmp != nullptr && *szTmp != 0 ? szTmp : "/tmp"};
    std::string szTemplate;
    for (const std::string& szParent : szParents) {
        szTemplate = szParent + "/fuzz.XXXXXX";
        if (::mkdtemp(szTemplate.data()) != nullptr) break;
        szTemplate.clear();
    }
    if (szTemplate.empty() || ::chdir(szTemplate.c_str()) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
    g_szDir = szTemplate;
    std::atexit(removeScratch);
    return g_szDir;
}

void FuzzWriteFile(const std::string& szName, const uint8_t* pData, size_t nSize)
{
    const std::string szPath = FuzzScratchDir() + "/" + szName;
    FILE* pFile = std::fopen(szPath.c_str(), "wb");
    if (pFile == nullptr || (nSize != 0 && std::fwrite(pData, 1, nSize, pFile) != nSize) || std::fclose(pFile) != 0) {
        std::perror(szPath.c_str());
        std::abort();
    }
}

void FuzzWriteFile(const std::string& szName, const std::string& szBytes)
{
    FuzzWriteFile(szName, reinterpret_cast<const uint8_t*>(szBytes.data()), szBytes.size());
}

void FuzzClearScratch()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzScratchDir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}
