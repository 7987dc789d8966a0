#include "resforge/textio.h"

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/fsname.h"
#include "resforge/console.h"

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

template <typename Char>
bool isLineSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Char>
void trim(Char* s)
{
    size_t n = 0;
    while (s[n] != 0) n++;
    if (n == 0) return;
    while (n > 0 && isLineSpace(s[n - 1])) n--;
    s[n] = 0;
    if (n == 0) return;
    size_t start = 0;
    while (isLineSpace(s[start])) start++;
    if (start > 0) std::memmove(s, s + start, (n - start + 1) * sizeof(Char));
}

bool isAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether the bytes begin with one of the byte-order marks the reader knows.
bool startsWithMark(std::string_view b)
{
    return b.starts_with("\xEF\xBB\xBF") || b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
}

} // namespace

void TrimLine(char* s) { trim(s); }

void TrimLineW(u16* s)
{
    if (s[0] == 0xFEFF) s[0] = ' ';
    trim(s);
}

bool TextLineReader::Open(const char* szPath, u64 nMaxBytes, const char* szWhat)
{
    m_bytes.clear();
    m_bOpen = false;
    m_bUtf8WithoutMark = false;
    try {
        m_bytes = platform::ReadFileAtMost(szPath, nMaxBytes, szWhat);
    } catch (const platform::FileError& e) {
        m_bytes.clear();
        m_szOpenReason = e.GetReason();
        return false;
    }
    m_bOpen = true;
    m_bUtf8WithoutMark = m_nEncoding == Ansi && !startsWithMark(m_bytes) && !isAscii(m_bytes) &&
                         platform::IsUtf8(m_bytes);
    Rewind();
    return true;
}

void TextLineReader::Rewind()
{
    m_nPos = 0;
    m_bMarkChecked = false;
    m_bNul = false;
    m_nFaults = 0;
    m_bHighPending = false;
}

int TextLineReader::ReadLine(u16* pBuffer, i32 nCapacity)
{
    m_nFaults = 0;
    // A capacity of 1 leaves room for no character, so it could never make
    // progress; it is refused like a capacity of 0.
    if (!pBuffer || !m_bOpen || nCapacity < 2) return 1;
    if (!m_bMarkChecked) {
        m_bMarkChecked = true;
        const unsigned char* mark = reinterpret_cast<const unsigned char*>(m_bytes.data()) + m_nPos;
        const size_t n = m_bytes.size() - m_nPos;
        if (n >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
            m_nEncoding = Utf8;
        else if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE)
            m_nEncoding = Utf16Le;
        else if (n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF)
            m_nEncoding = Utf16Be;
        else if (m_bUtf8WithoutMark)
            m_nEncoding = Utf8;
    }
    const i32 nMax = nCapacity - 1;
    i32 n = 0;
    if (m_nEncoding == Utf16Le || m_nEncoding == Utf16Be) {
        while (n < nMax) {
            int b0 = getByte();
            if (b0 < 0) break;
            int b1 = getByte();
            if (b1 < 0) {
                m_nFaults |= kFaultOddByte; // a lone last byte is no character
                break;
            }
            u16 c = m_nEncoding == Utf16Le ? static_cast<u16>(b0 | (b1 << 8)) : static_cast<u16>((b0 << 8) | b1);
            // A U+0000 would end the line early for every reader after this
            // one: it is flagged like a NUL byte.
            if (c == 0) m_bNul = true;
            pBuffer[n++] = c;
            if (c == '\n') break;
        }
        pBuffer[n] = 0;
        markFaults(pBuffer, n, n == nMax);
        // A lone last byte after the last line end still comes as a line
        // of its own (empty), so that the caller hears of it.
        return n == 0 && (m_nFaults & kFaultOddByte) == 0 ? 1 : 0;
    }

    // The bytes of the line, up to and with its line feed; a character of
    // one UTF-16 unit takes at most 3 bytes (UTF-8), so nMax characters never
    // need more.
    const size_t nCapBytes = 3 * static_cast<size_t>(nMax);
    std::string bytes;
    bool bLineEnd = false;
    while (bytes.size() < nCapBytes) {
        int b = getByte();
        if (b < 0) break;
        bytes.push_back(static_cast<char>(b));
        if (b == '\n') {
            bLineEnd = true;
            break;
        }
    }
    if (bytes.empty()) {
        pBuffer[0] = 0;
        return 1;
    }
    m_bNul = bytes.find('\0') != std::string::npos;
    const bool bUtf8 = m_nEncoding == Utf8;
    auto toWide = [bUtf8](std::string_view b) {
        return bUtf8 ? platform::Utf8ToUtf16(b) : platform::AnsiToUtf16(b);
    };
    // Where the characters begin: a UTF-8 character at any byte that is no
    // continuation byte, a GBK one after each lead byte and its partner.
    auto nextChar = [&](size_t i) {
        if (bUtf8) {
            i++;
            while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) i++;
            return i;
        }
        return i + (static_cast<unsigned char>(bytes[i]) >= 0x81 ? 2 : 1);
    };
    if (!bLineEnd && bytes.size() == nCapBytes) {
        // The line goes on: leave a character that the cap cut in two for
        // the next call, so it is not turned into "?".
        size_t keep = bytes.size();
        if (bUtf8) {
            size_t lead = bytes.size();
            while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) lead--;
            if (lead > 0) {
                unsigned char c = static_cast<unsigned char>(bytes[lead - 1]);
                size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (bytes.size() - (lead - 1) < need) keep = lead - 1;
            }
        } else {
            size_t i = 0;
            while (i < bytes.size()) i = nextChar(i);
            if (i > bytes.size()) keep = bytes.size() - 1;
        }
        if (keep > 0 && keep < bytes.size()) {
            m_nPos -= bytes.size() - keep;
            bytes.resize(keep);
        }
    }
    std::u16string wide = toWide(bytes);
    if (wide.size() > static_cast<size_t>(nMax)) {
        // More characters than fit: keep the whole characters that do, the
        // rest comes with the next call. Counting converts, so a byte that
        // is no text (one "?" each) counts as the reader hands it out.
        std::vector<size_t> starts;
        for (size_t i = 0; i < bytes.size(); i = nextChar(i)) starts.push_back(i);
        auto endOf = [&](size_t k) { return k < starts.size() ? starts[k] : bytes.size(); };
        auto units = [&](size_t k) { return toWide(std::string_view(bytes).substr(0, endOf(k))).size(); };
        // The most characters, at least one, whose units fit: found by
        // halving, as the units grow with the characters.
        size_t k = 1, nHigh = std::min(starts.size(), static_cast<size_t>(nMax));
        while (k < nHigh) {
            const size_t nMid = (k + nHigh + 1) / 2;
            if (units(nMid) <= static_cast<size_t>(nMax))
                k = nMid;
            else
                nHigh = nMid - 1;
        }
        wide = toWide(std::string_view(bytes).substr(0, endOf(k)));
        m_nPos -= bytes.size() - endOf(k);
        bytes.resize(endOf(k));
    }
    if (bUtf8 && !platform::IsUtf8(bytes)) m_nFaults |= kFaultBadUtf8;
    for (char16_t c : wide) {
        if (n >= nMax) break;
        pBuffer[n++] = static_cast<u16>(c);
    }
    pBuffer[n] = 0;
    markFaults(pBuffer, n, n == nMax);
    return 0;
}

void TextLineReader::markFaults(const u16* p, i32 n, bool bFull)
{
    auto isLow = [](u16 c) { return c >= 0xDC00 && c <= 0xDFFF; };
    for (i32 i = 0; i < n; i++) {
        const u16 c = p[i];
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0) || c == 0x7F) m_nFaults |= kFaultControl;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate that ends a full piece finds its low half at
            // the start of the next.
            if (i + 1 == n) {
                if (!bFull) m_nFaults |= kFaultLoneSurrogate;
            } else if (isLow(p[i + 1])) {
                i++;
            } else {
                m_nFaults |= kFaultLoneSurrogate;
            }
        } else if (isLow(c) && !(i == 0 && m_bHighPending)) {
            m_nFaults |= kFaultLoneSurrogate;
        }
    }
    m_bHighPending = bFull && n > 0 && p[n - 1] >= 0xD800 && p[n - 1] <= 0xDBFF;
}

void WarnUtf8WithoutMark(const TextLineReader& reader, const char* szWhat, const char* szPath)
{
    if (reader.ReadsUtf8WithoutMark())
        ConPrintf("Warning:%s %s has no byte-order mark and its bytes are UTF-8 text: it is read as UTF-8, not as "
                  "GBK\r\n",
                  szWhat, platform::ConsoleName(szPath).c_str());
}

void WarnLineFaults(const TextLineReader& reader, const char* szShown, int nLine)
{
    static constexpr struct {
        u32 nFault;
        const char* szWhat;
    } kWarnings[] = {
        {TextLineReader::kFaultBadUtf8,
         "holds bytes that are no UTF-8 text, though the file is read as UTF-8: each reads as \"?\""},
        {TextLineReader::kFaultControl,
         "holds a control character (a byte below 32 other than tab, CR and LF), which is no text of a command"},
        {TextLineReader::kFaultLoneSurrogate,
         "holds half of a UTF-16 surrogate pair, which is no character: it reads as \"?\""},
        {TextLineReader::kFaultOddByte,
         "ends the file in a lone byte: UTF-16 text takes two bytes a character, so the byte is left out"},
    };
    const u32 nFaults = reader.LineFaults();
    for (const auto& w : kWarnings)
        if (nFaults & w.nFault) ConPrintf("Warning:line %d of %s %s\r\n", nLine, szShown, w.szWhat);
}

int TextLineReader::readUnit()
{
    const int b0 = getByte();
    if (b0 < 0 || (m_nEncoding != Utf16Le && m_nEncoding != Utf16Be)) return b0;
    const int b1 = getByte();
    if (b1 < 0) return -1;
    return m_nEncoding == Utf16Le ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
}

bool TextLineReader::skipLineEnd(bool bAfterCr)
{
    // A reader that takes a line in pieces of the buffer's size hands out the
    // line end that did not fit as a piece of its own, which trims to
    // nothing: such a line is whole, and its line end is taken here.
    const size_t nAt = m_nPos;
    int c = readUnit();
    if (c == '\n') return true;
    if (c == '\r' && !bAfterCr) {
        c = readUnit();
        if (c == '\n' || c < 0) return true;
    }
    m_nPos = nAt;
    return false;
}

int TextLineReader::ReadWholeLine(u16* pBuffer, i32 nCapacity)
{
    m_bNul = false;
    if (ReadLine(pBuffer, nCapacity) != 0) return 1;
    if (m_bNul) return kLineHasNul;
    i32 n = 0;
    while (pBuffer[n] != 0) n++;
    if (n > 0 && pBuffer[n - 1] != '\n' && !skipLineEnd(pBuffer[n - 1] == '\r') && m_nPos < m_bytes.size())
        return kLineTooLong;
    return 0;
}

std::u16string ToU16String(const u16* p, size_t nChars)
{
    std::u16string s(nChars, u'\0');
    for (size_t i = 0; i < nChars; i++) s[i] = static_cast<char16_t>(p[i]);
    return s;
}

std::u16string ToU16String(const u16* sz)
{
    size_t n = 0;
    while (sz[n] != 0) n++;
    return ToU16String(sz, n);
}

bool GbkLeadByteAt(const char* s)
{
    return (static_cast<unsigned char>(s[0]) & 0x80) != 0 && s[0] != 0 && s[1] != 0;
}

int TrimCharGbk(char* s, char c, bool bGbk)
{
    const size_t nLen = strlen(s);
    size_t firstKeep = nLen; // start of the first unit that stays
    size_t endKeep = 0;      // end of the last unit that stays
    for (size_t i = 0; i < nLen;) {
        size_t unit = 1;
        bool removable;
        if (bGbk && GbkLeadByteAt(s + i)) {
            unit = 2;
            removable = static_cast<unsigned char>(s[i]) == 0xA1 && static_cast<unsigned char>(s[i + 1]) == 0xA1;
        } else {
            unsigned char b = static_cast<unsigned char>(s[i]);
            removable = b < 32 || s[i] == c;
        }
        if (!removable) {
            if (firstKeep == nLen) firstKeep = i;
            endKeep = i + unit;
        }
        i += unit;
    }
    if (firstKeep == nLen) {
        s[0] = 0;
        return 0;
    }
    size_t n = endKeep - firstKeep;
    memmove(s, s + firstKeep, n);
    s[n] = 0;
    return static_cast<int>(n);
}

int TrimCharsGbk(char* s, const char* szSet, bool bGbk)
{
    if (!szSet) return TrimCharGbk(s, ' ', bGbk);
    int n = static_cast<int>(strlen(s));
    for (const char* p = szSet; *p != 0; p++) n = TrimCharGbk(s, *p, bGbk);
    return n;
}
