#pragma once
// Text input of the build tool, shared by every reader of a text file
// (command words, configuration, kernel parameters, dictionaries, models):
// a line reader that picks the encoding from a byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) or reads the system code page and always hands out
// UTF-16 lines; line trimming; GBK-aware trimming of quotes and blanks; and
// the conversion of the tool's u16 text to std::u16string.

#include "resforge/globals.h"

#include <string>
#include <string_view>

// Reads the lines of one file as UTF-16LE. The file is read whole through
// platform::File when it is opened. The byte-order mark is examined on the
// first line; reading then starts again at the first byte, so the mark
// arrives as the first character of the first line. A file without a mark
// is read in the system code page, except one whose bytes are well-formed
// UTF-8 with characters beyond ASCII: that is what editors here write, and
// it is read as UTF-8 (ReadsUtf8WithoutMark tells the caller, who warns).
class TextLineReader {
public:
    enum Encoding : u32 { Utf8 = 0, Utf16Le = 1, Utf16Be = 2, Ansi = 3 };

    TextLineReader() = default;
    explicit TextLineReader(u32 nEncoding) : m_nEncoding(nEncoding) {}

    // Reads the whole of szPath, which may hold at most nMaxBytes bytes, and
    // starts at its first line. Returns false when the file cannot be opened
    // or read, is no regular file (a directory, a device) or is larger;
    // OpenReason() then says why (szWhat, "a command-word file", names the
    // kind of file there) and the reader holds no file.
    bool Open(const char* szPath, u64 nMaxBytes, const char* szWhat);
    // Starts again at the first byte; the byte-order mark is examined again.
    void Rewind();
    // The length of the file in bytes.
    size_t Length() const { return m_bytes.size(); }
    // The whole file as read, for a look at its encoding.
    std::string_view Bytes() const { return m_bytes; }

    // Reads one line, with its line feed, into pBuffer (Out, zero-terminated)
    // of nCapacity characters: at most nCapacity - 1 characters (UTF-16
    // units, whatever the file's encoding) are read, the rest of a longer
    // line comes with the next call. Returns 0 when a line was read, non-zero
    // at the end of the file, on a bad argument or when no file is open.
    // LineFaults() then tells what the piece held that is no text (a lone
    // last byte of UTF-16 after the last line end comes as an empty line
    // with kFaultOddByte).
    int ReadLine(u16* pBuffer, i32 nCapacity);

    // What the piece last read held that is no text, as kFault* bits.
    static constexpr u32 kFaultBadUtf8 = 1;       // bytes that are no UTF-8 in a UTF-8 file (each reads as "?")
    static constexpr u32 kFaultControl = 2;       // a control character other than tab, CR and LF
    static constexpr u32 kFaultLoneSurrogate = 4; // a UTF-16 surrogate without its other half
    static constexpr u32 kFaultOddByte = 8;       // a UTF-16 file ending in half a character (left out)
    u32 LineFaults() const { return m_nFaults; }

    // Reads one whole line like ReadLine. Returns 0 when a line was read
    // (also one whose line end alone did not fit: the line end is taken and
    // left out), 1 at the end of the file, kLineTooLong when the line does
    // not fit the buffer (the rest stays unread) and kLineHasNul when a line holds a NUL
    // byte, or a U+0000 in UTF-16 (a NUL byte is usually UTF-16 text without
    // its byte-order mark).
    int ReadWholeLine(u16* pBuffer, i32 nCapacity);
    static constexpr int kLineTooLong = 2;
    static constexpr int kLineHasNul = 3;

    u32 Encoding() const { return m_nEncoding; }
    // True when the open file has no byte-order mark and is read as UTF-8
    // because its bytes are UTF-8 with characters beyond ASCII.
    bool ReadsUtf8WithoutMark() const { return m_bUtf8WithoutMark; }
    // Why the last Open failed, for the line after its message.
    const std::string& OpenReason() const { return m_szOpenReason; }

private:
    // The next unit of the text in its encoding (a byte, or a UTF-16 unit),
    // -1 at the end.
    int readUnit();
    // Takes the line end (LF, CR LF, or LF after a CR already read when
    // bAfterCr) that follows a full buffer; true when it was there, else the
    // position is left unchanged.
    bool skipLineEnd(bool bAfterCr);
    // Sets the kFault* bits for the n units of the piece at p; bFull when
    // the piece filled the buffer (the line goes on).
    void markFaults(const u16* p, i32 n, bool bFull);

    // The next byte, or -1 at the end of the file.
    int getByte() { return m_nPos < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_nPos++]) : -1; }

    std::string m_bytes;  // the whole file
    size_t m_nPos = 0;    // next byte to read
    bool m_bOpen = false;
    u32 m_nEncoding = Ansi;
    bool m_bMarkChecked = false;
    bool m_bNul = false; // the last line read held a NUL byte or a U+0000
    bool m_bUtf8WithoutMark = false; // no mark, read as UTF-8 (decided by Open)
    std::string m_szOpenReason; // why the last Open failed
    u32 m_nFaults = 0;          // kFault* bits of the piece last read
    bool m_bHighPending = false; // the last piece ended in a high surrogate
};

// Tells the user, naming the file (szShown, as the console shows it) and
// line, what the line last read by reader held that is no text (nothing
// when it held none).
void WarnLineFaults(const TextLineReader& reader, const char* szShown, int nLine);

// Tells the user, naming the file, that a file without a byte-order mark is
// read as UTF-8 (when the reader does so); szWhat says what the file is.
void WarnUtf8WithoutMark(const TextLineReader& reader, const char* szWhat, const char* szPath);

// Trims a zero-terminated narrow string in place: blanks, tabs, CR and LF go
// from both ends; white space only becomes empty.
void TrimLine(char* s);
// The same on UTF-16; a leading byte-order mark (U+FEFF) is first turned
// into a blank, so it is trimmed away with the rest.
void TrimLineW(u16* s);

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
