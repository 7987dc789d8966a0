/*
 * Sets up the directories, paths, clock and console stream that the model stage works with, and
 * undoes them on destruction. The clock and stream are put back to null rather than to their
 * former values, so two environments alive at once would disturb each other. The static file
 * helpers need no environment.
 */
#include "support/modeltestenv.h"

#include "platform/codepage.h"
#include "resforge/console.h"
#include "resforge/widelog.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

static void fixedClock(platform::SystemTime* pTime)
{
    *pTime = platform::SystemTime{};
    pTime->wYear = ModelTestEnv::kYear;
    pTime->wMonth = ModelTestEnv::kMonth;
    pTime->wDay = ModelTestEnv::kDay;
    pTime->wHour = ModelTestEnv::kHour;
    pTime->wMinute = ModelTestEnv::kMinute;
    pTime->wSecond = 9;
    pTime->wMilliseconds = 123;
}

static void copyPath(char* szDest, size_t nBytes, const std::string& path)
{
    // A path as long as the buffer is refused as well, since the terminating zero needs a byte.
    if (path.size() >= nBytes) throw std::runtime_error("test path too long: " + path);
    memcpy(szDest, path.c_str(), path.size() + 1);
}

ModelTestEnv::ModelTestEnv()
{
    const char* szTmp = getenv("TMPDIR");
    std::string pattern = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/modelstage.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_szDir = pattern;
    std::filesystem::create_directory(m_szDir + "/LOG");

    // As the driver's InitBuild sets it before the model stage.
    build.fVarCoefb = -2.854596f;
    copyPath(build.szOutputDir, sizeof build.szOutputDir, m_szDir);
    copyPath(build.szLogDir, sizeof build.szLogDir, m_szDir + "/LOG");
    LogSetClock(fixedClock);
    // The stream updates the buffer pointer and size only on a flush or close, and the buffer may
    // move as it grows.
    m_pConsoleFile = open_memstream(&m_pConsole, &m_nConsole);
    ConSetStream(m_pConsoleFile);
}

ModelTestEnv::~ModelTestEnv()
{
    LogSetClock(nullptr);
    // The console has to let go of the stream before it is closed, and the buffer may be freed
    // only after fclose, which can still update it.
    ConSetStream(nullptr);
    if (m_pConsoleFile) fclose(m_pConsoleFile);
    free(m_pConsole);
    std::error_code ec;
    // The error_code form reports failures without throwing, which a destructor must not do.
    std::filesystem::remove_all(m_szDir, ec);
}

void ModelTestEnv::UseModel(std::string_view model, std::string_view tree)
{
    WriteFile(Path("MODELS.final"), model);
    WriteFile(Path("TREE.final"), tree);
    UseModelDir(m_szDir);
}

void ModelTestEnv::UseModelDir(const std::string& dir)
{
    copyPath(build.szModelFile, sizeof build.szModelFile, dir + "/MODELS.final");
    copyPath(build.szTreeFile, sizeof build.szTreeFile, dir + "/TREE.final");
}

std::string ModelTestEnv::Console()
{
    // Without the flush, the pointer and size could be out of date.
    fflush(m_pConsoleFile);
    return platform::Utf16ToUtf8(platform::AnsiToUtf16(std::string_view(m_pConsole, m_nConsole)));
}

void ModelTestEnv::WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, because the stream is then already in a failed state.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ModelTestEnv::ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A missing file looks the same as an empty one; Exists tells them apart.
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool ModelTestEnv::Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string ModelTestEnv::ReadWideFile(const std::string& path)
{
    std::string bytes = ReadFile(path);
    // The casts matter where char is signed: 0xFF would otherwise compare as -1.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
        return "<no BOM>";
    std::u16string text;
    // Joins low and high bytes into units; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return platform::Utf16ToUtf8(text);
}
