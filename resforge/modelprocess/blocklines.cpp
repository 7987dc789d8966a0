#include "resforge/modelprocess/blocklines.h"

#include "resforge/console.h"

#include <cstdio>
#include <cstring>

bool BlockLineReader::Open(const char* szPath)
{
    try {
        m_file.Open(szPath, platform::File::Mode::Read);
    } catch (const platform::FileError&) {
        return false;
    }
    // A block no larger than the file needs (the smallest power of two above
    // its length, from kMinBlockBytes): a small file does not cost a whole
    // block. A file that is longer than it said grows the block as a long
    // line does, by doubling, so the longest line read stays the same.
    uint64_t nLength = 0;
    try {
        nLength = m_file.GetLength();
    } catch (const platform::FileError&) {
        nLength = kBlockBytes;
    }
    size_t nWant = kMinBlockBytes;
    while (nWant < kBlockBytes && nWant <= nLength) nWant *= 2;
    if (m_nBufBytes < nWant) {
        m_buf = std::make_unique_for_overwrite<char[]>(nWant);
        m_nBufBytes = nWant;
    }
    m_nBegin = m_nEnd = 0;
    m_bEof = m_bFailed = m_bTooLong = false;
    m_nLineNo = 0;
    return true;
}

bool BlockLineReader::Rewind()
{
    if (!m_file.IsOpen()) return false;
    try {
        m_file.Seek(0);
    } catch (const platform::FileError&) {
        return false;
    }
    m_nBegin = m_nEnd = 0;
    m_bEof = m_bFailed = m_bTooLong = false;
    m_nLineNo = 0;
    return true;
}

// The line being read is too long: it is counted, so that the report names
// it and not the line before it.
bool BlockLineReader::refuseLongLine()
{
    m_bTooLong = m_bFailed = true;
    m_nLineNo++;
    return false;
}

// Moves the unread rest to the front of the buffer and reads more after it;
// grows the buffer when the rest fills it (a line longer than one block).
bool BlockLineReader::fill()
{
    size_t nRest = m_nEnd - m_nBegin;
    if (m_nBegin > 0) {
        if (nRest > 0) memmove(m_buf.get(), m_buf.get() + m_nBegin, nRest);
        m_nBegin = 0;
        m_nEnd = nRest;
    }
    if (m_nEnd == m_nBufBytes) {
        if (m_nBufBytes > kMaxLineBytes) return refuseLongLine();
        std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(m_nBufBytes * 2);
        memcpy(grown.get(), m_buf.get(), m_nEnd);
        m_buf = std::move(grown);
        m_nBufBytes *= 2;
    }
    size_t n = 0;
    try {
        n = m_file.Read(m_buf.get() + m_nEnd, m_nBufBytes - m_nEnd);
    } catch (const platform::FileError&) {
        m_bFailed = true;
        return false;
    }
    if (n == 0) m_bEof = true;
    m_nEnd += n;
    return true;
}

bool BlockLineReader::Next(std::string_view* pLine)
{
    if (!m_file.IsOpen() || m_bFailed) return false;
    size_t nScanned = 0;   // bytes after m_nBegin known to hold no line feed
    for (;;) {
        const char* pStart = m_buf.get() + m_nBegin;
        size_t nAvail = m_nEnd - m_nBegin;
        const void* pLf = nScanned < nAvail ? memchr(pStart + nScanned, '\n', nAvail - nScanned) : nullptr;
        size_t nLen = 0;
        size_t nSkip = 0;
        if (pLf) {
            nLen = static_cast<size_t>(static_cast<const char*>(pLf) - pStart);
            nSkip = nLen + 1;
        } else if (m_bEof) {
            if (nAvail == 0) return false;
            nLen = nSkip = nAvail;   // last line without a line end
        } else {
            nScanned = nAvail;
            if (!fill()) return false;
            continue;
        }
        if (nLen > kMaxLineBytes) return refuseLongLine();
        if (nLen > 0 && pStart[nLen - 1] == '\r') nLen--;
        *pLine = std::string_view(pStart, nLen);
        m_nBegin += nSkip;
        m_nLineNo++;
        return true;
    }
}

bool BlockLineReader::ReportV(const char* szPath, const char* szFormat, va_list ap) const
{
    char szText[1024];
    vsnprintf(szText, sizeof szText, szFormat, ap);
    ConPrintf("Error:%s line %u: %s.\r\n", szPath, m_nLineNo, szText);
    return false;
}
