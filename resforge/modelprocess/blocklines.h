#pragma once
// Line reader for the model stage's text inputs (MODELS.final, TREE.final):
// reads the file in large blocks and hands out each line as a view into the
// block, without copying or allocating per line. Line ends may be LF or
// CR LF; the CR is dropped. A file can be read again from its start, as the
// readers make a counting pass before the reading pass.

#include "platform/file.h"
#include "resforge/globals.h"

#include <cstdarg>
#include <memory>
#include <string_view>

class BlockLineReader {
public:
    static constexpr size_t kBlockBytes = size_t{1} << 20;   // bytes read at once
    static constexpr size_t kMinBlockBytes = size_t{1} << 12; // the block of a small file
    static constexpr size_t kMaxLineBytes = size_t{1} << 20; // longer lines are refused

    BlockLineReader() = default;
    BlockLineReader(const BlockLineReader&) = delete;
    BlockLineReader& operator=(const BlockLineReader&) = delete;

    // Opens szPath for binary reading; false when it cannot be opened.
    bool Open(const char* szPath);

    // Hands out the next line (Out: valid until the next call) without its
    // line end and returns true; false at the end of the file or after a
    // failure (a read error, or a line longer than kMaxLineBytes), which
    // Failed() then tells.
    bool Next(std::string_view* pLine);

    // Starts again at the first line; false when the file cannot be rewound.
    bool Rewind();

    // Number of the line last handed out, counted from 1; after a line
    // refused as too long, the number of that line.
    u32 LineNo() const { return m_nLineNo; }
    bool Failed() const { return m_bFailed; }

    // Prints "Error:<szPath> line <n>: <text>.\r\n" for the line last handed
    // out, the text formatted from szFormat and ap. Returns false, so that a
    // reader can end with it.
    bool ReportV(const char* szPath, const char* szFormat, va_list ap) const;
    bool TooLong() const { return m_bTooLong; }

private:
    bool fill();
    bool refuseLongLine();

    platform::File m_file;
    // The block, not zero-filled: only the bytes read into it are looked at.
    std::unique_ptr<char[]> m_buf;
    size_t m_nBufBytes = 0;
    size_t m_nBegin = 0;   // first byte not handed out yet
    size_t m_nEnd = 0;     // end of the bytes read
    bool m_bEof = false;
    bool m_bFailed = false;
    bool m_bTooLong = false;
    u32 m_nLineNo = 0;
};
