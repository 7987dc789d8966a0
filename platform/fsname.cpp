#include "platform/fsname.h"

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

// Whether s is well-formed UTF-8 (shortest forms, no surrogates).
bool isUtf8(const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t nMore;
        unsigned cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            nMore = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nMore = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + nMore >= n) return false;
        for (size_t k = 1; k <= nMore; k++) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((nMore == 2 && cp < 0x800) || (nMore == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += nMore + 1;
    }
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
    if (!isUtf8(szName)) return szUtf8;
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

} // namespace platform
