/*
 * Gathers log text in memory and hands it to the file in large blocks. Formatted text either
 * becomes UTF-16LE or keeps its code-page bytes, and both forms pass through writeBytes, which
 * flushes once 64 KiB have gathered. A failed write is only remembered: later output is dropped,
 * and Close reports the failure and removes the file. The clock at the end is shared by the whole
 * process and independent of any open log.
 */
#include "resforge/widelog.h"

#include "platform/codepage.h"
#include "resforge/console.h"

#include <cstdarg>
#include <cstdio>

// Bytes gathered before they go to the file: a log of thousands of short
// lines then costs a few writes.
static constexpr size_t kFlushBytes = 64 * 1024;

static LogClockFn s_pfnClock = nullptr;

static bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

WideLog::~WideLog()
{
    if (IsOpen()) (void)Close();
}

bool WideLog::Open(const char* szName, bool bMark)
{
    // The result of finishing the previous log is discarded here, so a caller that needs it must
    // call Close itself first.
    if (IsOpen()) (void)Close();
    m_buffer.clear();
    m_bFailed = false;
    try {
        m_file.Open(szName, platform::File::Mode::Create);
    } catch (const platform::FileError&) {
        return false;
    }
    // The mark is buffered like text, so a failure to write it shows only in Close.
    if (bMark) writeBytes("\xFF\xFE", 2);
    return true;
}

void WideLog::flush()
{
    if (m_bFailed || m_buffer.empty()) return;
    try {
        m_file.Write(m_buffer.data(), m_buffer.size());
    } catch (const platform::FileError&) {
        // The exception must stop here, because the destructor also reaches this point through
        // Close.
        m_bFailed = true;
    }
    m_buffer.clear();
}

void WideLog::writeBytes(const char* p, size_t n)
{
    if (!IsOpen() || m_bFailed) return;
    m_buffer.append(p, n);
    if (m_buffer.size() >= kFlushBytes) flush();
}

void WideLog::Write(std::u16string_view text)
{
    if (!IsOpen()) return;
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); i++) {
        // Low byte first: the unit 0x4E2D is stored as 2D 4E.
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    writeBytes(bytes.data(), bytes.size());
}

void WideLog::Printf(const char* szFormatUtf8, ...)
{
    if (!IsOpen()) return;
    va_list ap;
    va_start(ap, szFormatUtf8);
    const std::string text = AnsiVFormat(szFormatUtf8, ap);
    va_end(ap);
    // Most formats and names are plain ASCII: they skip the code-page
    // conversion, which matters for logs of thousands of lines.
    if (isAscii(text)) {
        std::string bytes(text.size() * 2, '\0');
        // The high bytes are already zero from the fill, so 'A' becomes 41 00.
        for (size_t i = 0; i < text.size(); i++) bytes[2 * i] = text[i];
        writeBytes(bytes.data(), bytes.size());
    } else {
        Write(platform::AnsiToUtf16(text));
    }
}

void WideLog::PrintfAnsi(const char* szFormatUtf8, ...)
{
    if (!IsOpen()) return;
    va_list ap;
    va_start(ap, szFormatUtf8);
    const std::string text = AnsiVFormat(szFormatUtf8, ap);
    va_end(ap);
    writeBytes(text.data(), text.size());
}

bool WideLog::Close()
{
    if (!IsOpen()) return true;
    flush();
    bool bOk = !m_bFailed;
    // Read before closing, for the removal below.
    const std::string szName = m_file.GetFilePath();
    try {
        m_file.Close();
    } catch (const platform::FileError&) {
        bOk = false;
    }
    if (!bOk) (void)remove(szName.c_str());
    return bOk;
}

bool WriteTextLog(const char* szName, std::string_view text)
{
    WideLog log;
    if (!log.Open(szName, false)) return false;
    log.writeBytes(text.data(), text.size());
    return log.Close();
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
    // 20:15 UTC gives hour 28 on the same date.
    return LogStamp{t.wYear, t.wMonth, t.wDay, t.wHour + 8, t.wMinute};
}
