#include "resforge/cmdtext.h"

#include "platform/file.h"
#include "platform/fsname.h"
#include "resforge/cmdfile.h"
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
    std::string bytes;
    try {
        // The file is the first command-word file, which has been read whole
        // by then; the same bound keeps a device such as /dev/zero out.
        bytes = platform::ReadFileAtMost(szPath, kCmdFileMaxBytes, "a command-word file");
    } catch (const platform::FileError&) {
        ConPrintf("Error:can not open %s!\r\n", platform::ConsoleName(szPath).c_str());
        return 0;
    }
    char* p = static_cast<char*>(malloc(bytes.size() + 1));
    if (!p) {
        ConPrintf("Error:can not open %s!\r\n", platform::ConsoleName(szPath).c_str());
        return 0;
    }
    memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
    *ppBuffer = p;
    *pnSize = static_cast<u32>(bytes.size());
    return -1;
}

i32 ReadCmdText(const char* szPath, char** ppBuffer, u32* pnLength)
{
    *ppBuffer = nullptr;
    *pnLength = 0;
    void* pFile = nullptr;
    u32 nSize = 0;
    if (!ReadWholeFile(szPath, &pFile, &nSize)) {
        ConPrintf("Open File %s Fail!\n", platform::ConsoleName(szPath).c_str());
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
