/*
 * Converts the UTF-8 format text to the system code page before the arguments are merged in, and
 * delivers the result as a string or straight to the console stream, which one file-level pointer
 * selects.
 */
#include "resforge/console.h"

#include "platform/codepage.h"

#include <cstdarg>
#include <cstring>
#include <string>

static FILE* s_pConsole = nullptr;

FILE* ConStream() { return s_pConsole ? s_pConsole : stdout; }

void ConSetStream(FILE* pStream) { s_pConsole = pStream; }

std::string AnsiVFormat(const char* szFormatUtf8, va_list ap)
{
    // An ASCII format is the same in GBK: it skips the conversion, which
    // matters for logs of thousands of lines.
    bool bAscii = true;
    for (const char* p = szFormatUtf8; *p != 0 && bAscii; p++) bAscii = static_cast<unsigned char>(*p) < 0x80;
    std::string gbk = bAscii ? std::string(szFormatUtf8) : platform::Utf8ToAnsi(szFormatUtf8);
    // The measuring pass below uses up ap, so the writing pass needs its own copy.
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, gbk.c_str(), ap);
    // A formatting error (negative n) gives an empty string. For "%d" with 42, n is 2 and the
    // second pass gets 3 bytes, its terminator landing on the string's own.
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    vsnprintf(out.data(), out.size() + 1, gbk.c_str(), ap2);
    va_end(ap2);
    return out;
}

std::string AnsiFormat(const char* szFormatUtf8, ...)
{
    va_list ap;
    va_start(ap, szFormatUtf8);
    std::string out = AnsiVFormat(szFormatUtf8, ap);
    va_end(ap);
    return out;
}

void ConPrintf(const char* szFormatUtf8, ...)
{
    std::string gbk = platform::Utf8ToAnsi(szFormatUtf8);
    va_list ap;
    va_start(ap, szFormatUtf8);
    vfprintf(ConStream(), gbk.c_str(), ap);
    va_end(ap);
    fflush(ConStream());
}

std::string ReasonText(int nErrno) { return nErrno != 0 ? std::strerror(nErrno) : "the file cannot be read"; }
