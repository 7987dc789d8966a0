#include "platform/messagebox.h"

#include <string>

namespace platform {
namespace {

FILE* s_pMessageStream = nullptr; // nullptr: standard error

} // namespace

void MessageBox(std::string_view szText)
{
    // A trailing line break is the line's own end; inner ones would split the box.
    while (!szText.empty() && (szText.back() == '\r' || szText.back() == '\n')) szText.remove_suffix(1);
    std::string szLine(szText);
    for (char& c : szLine)
        if (c == '\r' || c == '\n') c = ' ';
    szLine += '\n';
    FILE* pStream = MessageBoxStream();
    fwrite(szLine.data(), 1, szLine.size(), pStream);
    fflush(pStream);
}

FILE* MessageBoxStream() { return s_pMessageStream ? s_pMessageStream : stderr; }

void MessageBoxSetStream(FILE* pStream) { s_pMessageStream = pStream; }

} // namespace platform
