/*
 * Keeps a caller's log file holder through open, write and close, flushing after each write and
 * skipping work when the holder is null.
 */
#include "resforge/toollog.h"

#include "platform/codepage.h"

#include <cstdarg>
#include <string>

void LogOpen(FILE** ppLog, const char* szName)
{
    std::string name = std::string("~") + szName + ".log";
    *ppLog = fopen(name.c_str(), "wb");
}

void LogWrite(FILE** ppLog, const void* pData, u32 nSize)
{
    if (!*ppLog) return;
    fwrite(pData, 1, nSize, *ppLog);
    fflush(*ppLog);
}

void LogPrintf(FILE** ppLog, const char* szFormatUtf8, ...)
{
    if (!*ppLog) return;
    // Only the format is converted; text passed for %s goes out with the bytes it has.
    std::string gbk = platform::Utf8ToAnsi(szFormatUtf8);
    va_list ap;
    va_start(ap, szFormatUtf8);
    vfprintf(*ppLog, gbk.c_str(), ap);
    va_end(ap);
    fflush(*ppLog);
}

void LogClose(FILE** ppLog)
{
    if (!*ppLog) return;
    fclose(*ppLog);
    *ppLog = nullptr;
}
