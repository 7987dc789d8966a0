#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// Converts with iconv from one encoding to another, one unit at a time on
// errors: an input sequence that cannot be decoded or encoded is replaced by
// the target's "?" and skipped by `inUnit` bytes.
std::string convert(const char* to, const char* from, const char* pIn, size_t nIn, size_t inUnit,
                    std::string_view question)
{
    std::string out;
    if (nIn == 0) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    out.resize(nIn * 4 + 16);
    char* in = const_cast<char*>(pIn);
    size_t inLeft = nIn;
    char* o = out.data();
    size_t oLeft = out.size();
    while (inLeft > 0) {
        size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            size_t used = static_cast<size_t>(o - out.data());
            out.resize(out.size() * 2);
            o = out.data() + used;
            oLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one input unit by "?" and go on.
        size_t skip = inLeft < inUnit ? inLeft : inUnit;
        in += skip;
        inLeft -= skip;
        if (oLeft < question.size()) {
            size_t used = static_cast<size_t>(o - out.data());
            out.resize(out.size() * 2);
            o = out.data() + used;
            oLeft = out.size() - used;
        }
        for (char c : question) *o++ = c;
        oLeft -= question.size();
    }
    out.resize(static_cast<size_t>(o - out.data()));
    iconv_close(cd);
    return out;
}

std::u16string fromLeBytes(const std::string& bytes)
{
    std::u16string s(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); i++)
        s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return s;
}

std::string toLeBytes(std::u16string_view text)
{
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); i++) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

constexpr std::string_view kQuestion16{"?\0", 2};

} // namespace

std::u16string AnsiToUtf16(std::string_view text)
{
    return fromLeBytes(convert("UTF-16LE", "GBK", text.data(), text.size(), 1, kQuestion16));
}

std::string Utf16ToAnsi(std::u16string_view text)
{
    std::string le = toLeBytes(text);
    return convert("GBK", "UTF-16LE", le.data(), le.size(), 2, "?");
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    return fromLeBytes(convert("UTF-16LE", "UTF-8", text.data(), text.size(), 1, kQuestion16));
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string le = toLeBytes(text);
    return convert("UTF-8", "UTF-16LE", le.data(), le.size(), 2, "?");
}

std::string Utf8ToAnsi(std::string_view text)
{
    return convert("GBK", "UTF-8", text.data(), text.size(), 1, "?");
}

bool IsUtf8(std::string_view s)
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

} // namespace platform
