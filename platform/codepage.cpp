#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

enum Direction { kGbkToUtf16, kUtf16ToGbk, kUtf8ToUtf16, kUtf16ToUtf8, kUtf8ToGbk, kDirections };

// The converters of one thread, each opened at its first use and kept:
// opening one looks up (and may load and later unload) the code page's
// module, which costs far more than converting a line of text.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        for (iconv_t& cd : m_cd)
            if (cd != kNoConverter) {
                iconv_close(cd);
                cd = kNoConverter;
            }
    }
    // The converter of d in its initial state; kNoConverter when it cannot
    // be opened.
    iconv_t Get(Direction d)
    {
        static const char* const kTo[kDirections] = {"UTF-16LE", "GBK", "UTF-16LE", "UTF-8", "GBK"};
        static const char* const kFrom[kDirections] = {"GBK", "UTF-16LE", "UTF-8", "UTF-16LE", "UTF-8"};
        if (m_cd[d] == kNoConverter) m_cd[d] = iconv_open(kTo[d], kFrom[d]);
        if (m_cd[d] != kNoConverter) iconv(m_cd[d], nullptr, nullptr, nullptr, nullptr);
        return m_cd[d];
    }

private:
    iconv_t m_cd[kDirections] = {kNoConverter, kNoConverter, kNoConverter, kNoConverter, kNoConverter};
};

// Converts with iconv in direction d, one unit at a time on errors: an
// input sequence that cannot be decoded or encoded is replaced by the
// target's "?" and skipped by `inUnit` bytes.
std::string convert(Direction d, const char* pIn, size_t nIn, size_t inUnit, std::string_view question)
{
    std::string out;
    if (nIn == 0) return out;
    thread_local Converters converters;
    iconv_t cd = converters.Get(d);
    if (cd == kNoConverter) return out;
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
    return fromLeBytes(convert(kGbkToUtf16, text.data(), text.size(), 1, kQuestion16));
}

std::string Utf16ToAnsi(std::u16string_view text)
{
    std::string le = toLeBytes(text);
    return convert(kUtf16ToGbk, le.data(), le.size(), 2, "?");
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    return fromLeBytes(convert(kUtf8ToUtf16, text.data(), text.size(), 1, kQuestion16));
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string le = toLeBytes(text);
    return convert(kUtf16ToUtf8, le.data(), le.size(), 2, "?");
}

std::string Utf8ToAnsi(std::string_view text)
{
    return convert(kUtf8ToGbk, text.data(), text.size(), 1, "?");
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
