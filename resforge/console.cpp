#include "resforge/console.h"

#include "platform/codepage.h"

#include <cstdarg>
#include <string>

static FILE* s_pConsole = nullptr;

FILE* ConStream() { return s_pConsole ? s_pConsole : stdout; }

void ConSetStream(FILE* pStream) { s_pConsole = pStream; }

void ConPrintf(const char* szFormatUtf8, ...)
{
    std::string gbk = platform::Utf8ToAnsi(szFormatUtf8);
    va_list ap;
    va_start(ap, szFormatUtf8);
    vfprintf(ConStream(), gbk.c_str(), ap);
    va_end(ap);
    fflush(ConStream());
}
