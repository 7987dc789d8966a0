#pragma once
// Command-word files: one command a line, synonyms separated by "/", and
// optional marks "[fThresh=", "[ID=", "[PriorScore=" and
// "[GarbagePunishFactor=". Also the text line reader that every text input
// of the tool uses: it picks the encoding from a byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) or reads the system code page, and always hands out
// UTF-16 lines.

#include "resforge/globals.h"

#include <cstdio>
#include <string>

struct FileDesc;

inline constexpr int kCmdLineChars = 1024; // line capacity of every command-word pass

// One per command, 8 bytes in the resource file.
struct CmdDesc {
    u16 nID;         // "[ID=" of the line, else the automatic ID
    i16 fThresh;     // "[fThresh=" of the line, else the grammar's -fThresh
    u16 nCmdType;    // 0 ordinary, 1 garbage, 2 silence, 3 tag
    i16 nPriorScore; // "[PriorScore=", clamped to i16, else 0
};
static_assert(sizeof(CmdDesc) == 8);

enum CmdType : u16 { CmdType_Normal = 0, CmdType_Garbage = 1, CmdType_Sil = 2, CmdType_Tag = 3 };

// Reads the lines of one file as UTF-16LE. The byte-order mark is examined
// on the first line; the file is then read again from its start, so the
// mark arrives as the first character of the first line.
class TextLineReader {
public:
    enum Encoding : u32 { Utf8 = 0, Utf16Le = 1, Utf16Be = 2, Ansi = 3 };

    TextLineReader() = default;
    explicit TextLineReader(u32 nEncoding) : m_nEncoding(nEncoding) {}

    // Reads one line, with its line feed, into pBuffer (Out, zero-terminated)
    // of nCapacity characters: at most nCapacity - 1 characters are read, the
    // rest of a longer line comes with the next call. Returns 0 when a line
    // was read, non-zero at the end of the file or on a bad argument.
    int ReadLine(u16* pBuffer, i32 nCapacity, FILE* pFile);

    // Reads one whole line like ReadLine. Returns 0 when a line was read,
    // 1 at the end of the file, kLineTooLong when the line does not fit the
    // buffer (the rest stays unread) and kLineHasNul when a line holds a NUL
    // byte, or a U+0000 in UTF-16 (a NUL byte is usually UTF-16 text without
    // its byte-order mark).
    int ReadWholeLine(u16* pBuffer, i32 nCapacity, FILE* pFile);
    static constexpr int kLineTooLong = 2;
    static constexpr int kLineHasNul = 3;

    u32 Encoding() const { return m_nEncoding; }

private:
    u32 m_nEncoding = Ansi;
    bool m_bMarkChecked = false;
    bool m_bNul = false; // the last line read held a NUL byte or a U+0000
};

// Reads the command-word file szPath (In/Out: outer quotes are removed in
// place). On success hands out, all malloc'd and owned by the caller, the
// command text (*ppText, UTF-16LE, each command followed by CR LF, zero
// terminated), the CmdDesc records (*ppCmdDesc), their count (*pnCmdNum) and
// one zeroed u16 per command (*ppCmdWord), and returns -1. On failure prints
// the message, leaves the outputs null and 0 and returns 0.
i32 ReadCmdFile(char* szPath, u16** ppText, CmdDesc** ppCmdDesc, i32 fThresh, u16* pnCmdNum,
                u16** ppCmdWord);

// Scans every command-word file for "[GarbagePunishFactor=x]": all values
// found must be equal and within [0.9, 1.2]; none gives 1.0. Returns -1 and
// sets *pdFactor (Out), or prints the message and returns 0.
i32 GetGarbagePunishFactor(u32 nFileNum, FileDesc* pFileDesc, double* pdFactor);

// The tool's UTF-16 text (u16 units) as a std::u16string: nChars units from
// p, or up to the zero that ends sz.
std::u16string ToU16String(const u16* p, size_t nChars);
std::u16string ToU16String(const u16* sz);

// True when the first byte has its top bit set and neither of the first two
// bytes is 0 (the start of a GBK double-byte character).
bool GbkLeadByteAt(const char* s);
// Removes bytes below 32 and c from both ends of s, in place; with bGbk a
// double-byte character is one unit, removable only when it is the
// full-width blank A1 A1. Returns the new length.
int TrimCharGbk(char* s, char c, bool bGbk);
// TrimCharGbk once per character of szSet, in order (null: a blank).
// Returns the length after the last trim.
int TrimCharsGbk(char* s, const char* szSet, bool bGbk);
