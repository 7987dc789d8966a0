#include "platform/fsname.h"

#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <sys/stat.h>

namespace platform {
namespace {

bool isAscii(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Converts the whole of szIn from GBK to UTF-8; false when any byte
// sequence is no GBK text.
bool gbkToUtf8(const std::string& szIn, std::string* pOut)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(szIn.size() * 2 + 4, '\0'); // a GBK pair gives at most 3 bytes of UTF-8
    char* pIn = const_cast<char*>(szIn.data());
    size_t nInLeft = szIn.size();
    char* pOutAt = out.data();
    size_t nOutLeft = out.size();
    const size_t rc = iconv(cd, &pIn, &nInLeft, &pOutAt, &nOutLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || nInLeft != 0) return false;
    out.resize(out.size() - nOutLeft);
    *pOut = std::move(out);
    return true;
}

bool exists(const std::string& szPath)
{
    struct stat st{};
    return ::lstat(szPath.c_str(), &st) == 0;
}

std::string parentOf(const std::string& szPath)
{
    const size_t nSlash = szPath.find_last_of('/');
    return nSlash == std::string::npos ? std::string() : szPath.substr(0, nSlash);
}

} // namespace

std::string FileSystemName(const std::string& szName)
{
    if (isAscii(szName)) return szName;
    std::string szUtf8;
    if (!gbkToUtf8(szName, &szUtf8)) return szName;
    if (!IsUtf8(szName)) return szUtf8;
    // Both readings are possible: take the one the file system knows.
    if (exists(szName)) return szName;
    if (exists(szUtf8)) return szUtf8;
    const std::string szDir = parentOf(szName);
    if (!szDir.empty() && !isAscii(szDir)) {
        if (exists(szDir)) return szName;
        if (exists(parentOf(szUtf8))) return szUtf8;
    }
    return szName;
}

std::string ConsoleName(const std::string& szName)
{
    if (isAscii(szName) || !IsUtf8(szName) || FileSystemName(szName) != szName) return szName;
    // Through UTF-16, so that a character GBK lacks gives one "?", not one
    // per byte of its UTF-8.
    return Utf16ToAnsi(Utf8ToUtf16(szName));
}

} // namespace platform
