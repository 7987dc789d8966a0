#include "resforge/widelog.h"

#include "platform/codepage.h"

#include <cstdarg>
#include <cstdio>

static LogClockFn s_pfnClock = nullptr;

static bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

WideLog::~WideLog()
{
    if (m_pFile) (void)Close();
}

bool WideLog::Open(const char* szName)
{
    if (m_pFile) (void)Close();
    m_pFile = fopen(szName, "wb");
    if (!m_pFile) return false;
    m_szName = szName;
    m_bFailed = false;
    static constexpr char kBom[2] = {'\xFF', '\xFE'};
    writeBytes(kBom, 2);
    return true;
}

void WideLog::writeBytes(const char* p, size_t n)
{
    if (!m_pFile || m_bFailed) return;
    if (fwrite(p, 1, n, m_pFile) != n) m_bFailed = true;
}

void WideLog::Write(std::u16string_view text)
{
    if (!m_pFile) return;
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); i++) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    writeBytes(bytes.data(), bytes.size());
}

void WideLog::Printf(const char* szFormatUtf8, ...)
{
    if (!m_pFile) return;
    // Most formats and names are plain ASCII: they skip the code-page
    // conversion, which matters for logs of thousands of lines.
    std::string format = isAscii(szFormatUtf8) ? std::string(szFormatUtf8)
                                               : platform::Utf8ToAnsi(szFormatUtf8);
    char small[512];
    va_list ap;
    va_start(ap, szFormatUtf8);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(small, sizeof small, format.c_str(), ap);
    va_end(ap);
    std::string text;
    if (n < 0) {
        va_end(ap2);
        m_bFailed = true;
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(text.data(), text.size(), format.c_str(), ap2);
        text.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    if (isAscii(text)) {
        std::string bytes(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); i++) bytes[2 * i] = text[i];
        writeBytes(bytes.data(), bytes.size());
    } else {
        Write(platform::AnsiToUtf16(text));
    }
}

bool WideLog::Close()
{
    if (!m_pFile) return true;
    bool bOk = !m_bFailed && fflush(m_pFile) == 0 && !ferror(m_pFile);
    if (fclose(m_pFile) != 0) bOk = false;
    m_pFile = nullptr;
    if (!bOk) (void)remove(m_szName.c_str());
    return bOk;
}

void LogSetClock(LogClockFn pfnClock) { s_pfnClock = pfnClock; }

void LogGetTime(platform::SystemTime* pTime)
{
    if (s_pfnClock)
        s_pfnClock(pTime);
    else
        platform::GetSystemTime(pTime);
}

LogStamp LogGetStamp()
{
    platform::SystemTime t{};
    LogGetTime(&t);
    return LogStamp{t.wYear, t.wMonth, t.wDay, t.wHour + 8, t.wMinute};
}
