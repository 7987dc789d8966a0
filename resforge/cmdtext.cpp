#include "resforge/cmdtext.h"

#include "resforge/console.h"
#include "resforge/textio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

i32 ReadWholeFile(const char* szPath, void** ppBuffer, u32* pnSize)
{
    *ppBuffer = nullptr;
    *pnSize = 0;
    FILE* f = fopen(szPath, "rb");
    long nSize = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) nSize = ftell(f);
    if (!f || nSize < 0 || nSize >= static_cast<long>(UINT32_MAX) || fseek(f, 0, SEEK_SET) != 0) {
        if (f) fclose(f);
        ConPrintf("Error:can not open %s!\r\n", szPath);
        return 0;
    }
    char* p = static_cast<char*>(malloc(static_cast<size_t>(nSize) + 1));
    const bool bRead = p && fread(p, 1, static_cast<size_t>(nSize), f) == static_cast<size_t>(nSize);
    fclose(f);
    if (!bRead) {
        free(p);
        ConPrintf("Error:can not open %s!\r\n", szPath);
        return 0;
    }
    p[nSize] = 0;
    *ppBuffer = p;
    *pnSize = static_cast<u32>(nSize);
    return -1;
}

i32 ReadCmdText(const char* szPath, char** ppBuffer, u32* pnLength)
{
    *ppBuffer = nullptr;
    *pnLength = 0;
    void* pFile = nullptr;
    u32 nSize = 0;
    if (!ReadWholeFile(szPath, &pFile, &nSize)) {
        ConPrintf("Open File %s Fail!\n", szPath);
        return 0;
    }
    const char* p = static_cast<const char*>(pFile);
    std::string text;
    char line[kCmdTextLineBytes + 1];
    // Pieces as a line reader with a 1,024-byte buffer takes them: up to and
    // with the line feed, at most 1,023 bytes; each counts up to its first NUL.
    for (u32 nAt = 0; nAt < nSize;) {
        u32 n = 0;
        while (n < kCmdTextLineBytes && nAt + n < nSize) {
            if (p[nAt + n++] == '\n') break;
        }
        memcpy(line, p + nAt, n);
        line[n] = 0;
        nAt += n;
        TrimLine(line);
        if (line[0] == 0) continue;
        if (char* pMark = strstr(line, "[fThresh")) *pMark = 0;
        text.append(line, strlen(line) + 1);
    }
    free(pFile);
    char* pText = static_cast<char*>(malloc(text.size() + 1));
    if (!pText) {
        ConPrintf("Error:malloc %d bytes failed!\r\n", static_cast<int>(text.size() + 1));
        return 0;
    }
    memcpy(pText, text.data(), text.size());
    pText[text.size()] = 0;
    *ppBuffer = pText;
    *pnLength = static_cast<u32>(text.size());
    return -1;
}
