#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

ScratchDir::ScratchDir()
{
    const char* szTmp = std::getenv("TMPDIR");
    std::string szTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/vqtest.XXXXXX";
    if (::mkdtemp(szTemplate.data()) == nullptr) ADD_FAILURE() << "cannot create a scratch directory";
    else m_szPath = szTemplate;
}

ScratchDir::~ScratchDir()
{
    if (m_szPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_szPath, ec);
}

std::string ScratchDir::Join(const std::string& szName) const { return m_szPath + "/" + szName; }

void ScratchDir::WriteFile(const std::string& szName, const std::string& szBytes) const
{
    std::ofstream out(Join(szName), std::ios::binary | std::ios::trunc);
    out.write(szBytes.data(), static_cast<std::streamsize>(szBytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << Join(szName);
}

std::string ScratchDir::ReadFile(const std::string& szName) const
{
    std::ifstream in(Join(szName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& szName) const
{
    struct stat st{};
    return ::lstat(Join(szName).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::List(const std::string& szSub) const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(szSub.empty() ? m_szPath : Join(szSub), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
