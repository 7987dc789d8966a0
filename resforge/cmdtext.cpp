#include "resforge/cmdtext.h"

#include "platform/file.h"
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
    char* p = nullptr;
    u64 nSize = 0;
    bool bRead = false;
    try {
        platform::File file(szPath, platform::File::Mode::Read);
        nSize = file.GetLength();
        if (nSize < UINT32_MAX) p = static_cast<char*>(malloc(static_cast<size_t>(nSize) + 1));
        bRead = p && file.Read(p, static_cast<size_t>(nSize)) == nSize;
    } catch (const platform::FileError&) {
        bRead = false;
    }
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
