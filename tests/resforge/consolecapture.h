#pragma once
// Captures what resforge prints to its console during a test, as the raw
// GBK bytes, and converts expected UTF-8 texts to GBK for comparison.

#include "platform/codepage.h"
#include "resforge/console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

class ConsoleCapture {
public:
    ConsoleCapture() : m_pStream(open_memstream(&m_pBuf, &m_nBuf)) { ConSetStream(m_pStream); }
    ~ConsoleCapture()
    {
        ConSetStream(nullptr);
        fclose(m_pStream);
        free(m_pBuf);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything printed so far, in the console's code page.
    std::string text()
    {
        fflush(m_pStream);
        return std::string(m_pBuf, m_nBuf);
    }
    // The same converted to UTF-8, for readable comparisons.
    std::string utf8() { return platform::Utf16ToUtf8(platform::AnsiToUtf16(text())); }

private:
    char* m_pBuf = nullptr;
    size_t m_nBuf = 0;
    FILE* m_pStream;
};
