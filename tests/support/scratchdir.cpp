/*
 * Gives a test its own directory with whole-file byte access, and turns UTF-8 literals into UTF-16
 * fixtures. The constructor stores the path onto which the other methods join their names and
 * which the destructor deletes. The encoders share one route: UTF-8 to code points, to 16-bit
 * units, to bytes in the chosen order. Failures are reported as non-fatal gtest failures, so the
 * calling test runs on.
 */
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
    // An unset and an empty TMPDIR both mean /tmp. mkdtemp replaces the six X characters in place,
    // hence the writable string.
    std::string szTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/vqtest.XXXXXX";
    if (::mkdtemp(szTemplate.data()) == nullptr) ADD_FAILURE() << "cannot create a scratch directory";
    else m_szPath = szTemplate;
}

ScratchDir::~ScratchDir()
{
    // The path stays empty when creation failed, and then there is nothing to remove.
    if (m_szPath.empty()) return;
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of a
    // destructor.
    std::filesystem::remove_all(m_szPath, ec);
}

std::string ScratchDir::Join(const std::string& szName) const { return m_szPath + "/" + szName; }

void ScratchDir::WriteFile(const std::string& szName, const std::string& szBytes) const
{
    std::ofstream out(Join(szName), std::ios::binary | std::ios::trunc);
    out.write(szBytes.data(), static_cast<std::streamsize>(szBytes.size()));
    // A file that could not be opened is caught here too, since its stream is already in a failed
    // state.
    if (!out) ADD_FAILURE() << "cannot write " << Join(szName);
}

std::string ScratchDir::ReadFile(const std::string& szName) const
{
    std::ifstream in(Join(szName), std::ios::binary);
    // A missing file reads as an empty string without failing the test, unlike in ReadBytes.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& szName) const
{
    struct stat st{};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(Join(szName).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::List(const std::string& szSub) const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(szSub.empty() ? m_szPath : Join(szSub), ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting makes the result comparable with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Expects well-formed UTF-8: the lead byte alone decides the sequence length, and continuation
// bytes are not checked.
std::u16string toU16(std::string_view utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (size_t k = 1; k < n && i + k < utf8.size(); k++) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600 after
        // the subtraction, giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string encode16(std::string_view utf8, bool bBom, bool bBigEndian)
{
    std::u16string w = toU16(utf8);
    // Added as a unit before the split into bytes, so the mark follows the byte order: FF FE or FE
    // FF.
    if (bBom) w.insert(w.begin(), u'\uFEFF');
    std::string out;
    for (char16_t c : w) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out.push_back(bBigEndian ? hi : lo);
        out.push_back(bBigEndian ? lo : hi);
    }
    return out;
}

} // namespace

void WriteBytes(const std::string& szPath, std::string_view bytes)
{
    std::ofstream out(szPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << szPath;
}

std::string ReadBytes(const std::string& szPath)
{
    std::ifstream in(szPath, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << szPath;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& szPath)
{
    struct stat st{};
    return ::lstat(szPath.c_str(), &st) == 0;
}

std::string Utf16Le(std::string_view utf8, bool bBom) { return encode16(utf8, bBom, false); }
std::string Utf16Be(std::string_view utf8, bool bBom) { return encode16(utf8, bBom, true); }
