/*
 * Builds one word's trace as a single block in memory, then appends it in binary mode, so that the
 * CR LF goes out as written.
 */
#include "platform/phonetrace.h"

#include "platform/codepage.h"

#include <cstdio>
#include <cstring>

namespace platform {

bool AppendPhoneTrace(const std::string& szPath, const char16_t* szText, const char* szPhones)
{
    // Character by character, so that the cut never splits one (a surrogate
    // pair is one character).
    std::string text;
    for (size_t i = 0; szText != nullptr && szText[i] != 0;) {
        const size_t n = (szText[i] >= 0xD800 && szText[i] < 0xDC00 && szText[i + 1] >= 0xDC00 && szText[i + 1] < 0xE000) ? 2 : 1;
        const std::string c = Utf16ToAnsi(std::u16string_view(szText + i, n));
        // With 99 bytes taken, a two-byte character would make 101, so the text ends there.
        if (text.size() + c.size() > kPhoneTraceTextBytes) break;
        text += c;
        i += n;
    }
    const std::string block = text + "\r\n" + (szPhones != nullptr ? szPhones : "");
    FILE* f = fopen(szPath.c_str(), "ab");
    if (f == nullptr) return false;
    const bool bOk = fwrite(block.data(), 1, block.size(), f) == block.size();
    // fclose stands first in the test, so the file is closed even after a short write; its flush
    // can fail too.
    return fclose(f) == 0 && bOk;
}

} // namespace platform
