#pragma once
// The build tool's log files: UTF-16LE text with a byte-order mark, as the
// tool writes its C-source logs (state, phone, root and question names, the
// mean/variance table, the model summary) and the lexicon builder's pass
// logs. Texts are formatted like printf in the system code page, so that
// names read from the model files (system code page bytes) keep their
// characters, and then converted to UTF-16LE. A log can also be plain text
// in the system code page (the lexicon builder's list of ignored commands).
// Also the clock that dates the generated logs, which tests can fix.

#include "platform/file.h"
#include "platform/systime.h"

#include <string>
#include <string_view>

class WideLog {
public:
    WideLog() = default;
    ~WideLog();
    WideLog(const WideLog&) = delete;
    WideLog& operator=(const WideLog&) = delete;

    // Creates (or truncates) szName, relative to the current directory, and
    // with bMark writes the byte-order mark FF FE. Returns false when the
    // file cannot be created; the log then stays closed.
    bool Open(const char* szName, bool bMark = true);
    bool IsOpen() const { return m_file.IsOpen(); }

    // Formats like printf: the UTF-8 format text is converted to the system
    // code page first, the arguments go in as they are (strings in the system
    // code page), and the result is written as UTF-16LE. Does nothing while
    // the log is not open.
    void Printf(const char* szFormatUtf8, ...) __attribute__((format(printf, 2, 3)));
    // Writes UTF-16 text as it is.
    void Write(std::u16string_view text);
    // Formats like Printf but writes the system code page bytes as they are,
    // for a log that is plain text rather than UTF-16.
    void PrintfAnsi(const char* szFormatUtf8, ...) __attribute__((format(printf, 2, 3)));

    // Closes the file. Returns false when a write failed; the incomplete
    // file is then removed, so no half-written log is left behind. Closing
    // a log that is not open returns true.
    bool Close();

private:
    friend bool WriteTextLog(const char* szName, std::string_view text);
    void writeBytes(const char* p, size_t n);
    void flush();

    platform::File m_file;  // open from Open() to Close()
    std::string m_buffer;   // bytes not yet written to m_file
    bool m_bFailed = false; // a write failed; Close() removes the file
};

// Writes szName (relative to the current directory) as plain text: the
// bytes of text as they are, no mark. Returns false when it cannot be
// written whole; nothing of it is left then.
bool WriteTextLog(const char* szName, std::string_view text);

// The clock that dates generated logs; null restores the system clock.
using LogClockFn = void (*)(platform::SystemTime* pTime);
void LogSetClock(LogClockFn pfnClock);
// Fills *pTime (Out) with the UTC time from the log clock.
void LogGetTime(platform::SystemTime* pTime);

// Date and time of the generator comment that heads the C-source logs: the
// log clock's UTC date and time with 8 added to the hour (the developers'
// time zone), not wrapped past 23 and not carried into the date.
struct LogStamp {
    int nYear, nMonth, nDay, nHour, nMinute;
};
LogStamp LogGetStamp();
