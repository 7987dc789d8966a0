#pragma once
// A whole file in one string, read with C stdio: the front-end runners and
// espeak_phonemes read their word lists alike, and none of them builds a
// C++ stream (whose locale set-up would be charged to the process timed).

#include <cstdio>
#include <string>

// The bytes of the file at szPath; false when it cannot be read whole.
inline bool ReadWholeFile(const char* szPath, std::string* pOut)
{
    std::FILE* f = std::fopen(szPath, "rb");
    if (f == nullptr) return false;
    pOut->clear();
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pOut->append(buf, n);
    const bool bOk = std::ferror(f) == 0;
    std::fclose(f);
    return bOk;
}
