/*
 * Cuts white space off both ends of a zero-terminated string within its own buffer, for narrow and
 * UTF-16 text alike.
 */
#include "resforge/modelprocess/linetrim.h"

#include <cstring>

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
    // The + 1 carries the terminator along with the kept characters.
    if (start > 0) std::memmove(s, s + start, (n - start + 1) * sizeof(Char));
}

} // namespace

void TrimLine(char* s) { trim(s); }

void TrimLineW(u16* s)
{
    if (s[0] == 0xFEFF) s[0] = ' ';
    trim(s);
}
