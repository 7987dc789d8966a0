#include "resforge/cmdfile.h"

#include "platform/codepage.h"
#include "platform/fsname.h"
#include "resforge/configfile.h"
#include "resforge/console.h"
#include "resforge/numparse.h"
#include "resforge/textio.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using Line = std::u16string;

bool startsWithNoCase(const Line& s, size_t at, std::string_view ascii)
{
    if (s.size() - at < ascii.size()) return false;
    for (size_t i = 0; i < ascii.size(); i++) {
        char16_t c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c - 'A' + 'a');
        if (c != static_cast<char16_t>(ascii[i])) return false;
    }
    return true;
}

Line asLine(std::string_view ascii) { return Line(ascii.begin(), ascii.end()); }

// Finds the mark (case-sensitive) and removes it from its "[" up to and
// including the next "]". A mark without its "]" is removed to the end of
// the line, so nothing past the line is ever read. Returns false when the
// mark is absent; otherwise *pValue holds the text between the mark's "="
// and its end.
bool takeMark(Line& line, std::string_view mark, Line* pValue)
{
    size_t at = line.find(asLine(mark));
    if (at == Line::npos) return false;
    size_t valueAt = at + mark.size();
    size_t close = line.find(u']', valueAt);
    size_t end = close == Line::npos ? line.size() : close + 1;
    *pValue = line.substr(valueAt, (close == Line::npos ? line.size() : close) - valueAt);
    line.erase(at, end - at);
    return true;
}

bool parseInt(const Line& text, long long* pValue) { return ParseDecimal(text.c_str(), pValue); }

// Reads "%lf" after the mark: leading blanks, then a decimal number.
bool parseDouble(const Line& text, double* pValue)
{
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F) break;
        ascii.push_back(static_cast<char>(c));
    }
    const char* p = ascii.c_str();
    char* end = nullptr;
    double v = strtod(p, &end);
    if (end == p) return false;
    *pValue = v;
    return true;
}

bool openStripped(TextLineReader& reader, const char* szPath, std::string* pStripped)
{
    char path[kFileDescPathBytes];
    snprintf(path, sizeof path, "%s", szPath);
    TrimCharsGbk(path, "\"", true);
    *pStripped = path;
    return reader.Open(path, kCmdFileMaxBytes, "a command-word file");
}

// The line after "Can't open file": why.
void printOpenReason(const char* szShown, const TextLineReader& reader)
{
    ConPrintf("Error:the command-word file %s cannot be opened: %s\r\n", szShown, reader.OpenReason().c_str());
}

enum class LineRc { Line, End, Bad };

// Reads the next non-empty trimmed line. A line that does not fit the
// buffer or holds NUL bytes is refused with a message naming it: cut into
// pieces it would silently become several commands. With bWarn, what a line
// holds that is no text is told with its line (one pass of several warns).
// szPath is the name as shown.
LineRc nextLine(TextLineReader& reader, const char* szPath, u16* pBuffer, int* pnLine, bool bWarn)
{
    for (;;) {
        int rc = reader.ReadWholeLine(pBuffer, kCmdLineChars);
        if (rc == 1) return LineRc::End;
        (*pnLine)++;
        if (bWarn && rc == 0) WarnLineFaults(reader, szPath, *pnLine);
        if (rc == TextLineReader::kLineTooLong) {
            ConPrintf("Error:line %d of %s is too long: a line holds at most %d characters!\r\n", *pnLine, szPath,
                      kCmdLineChars - 1);
            return LineRc::Bad;
        }
        if (rc == TextLineReader::kLineHasNul) {
            ConPrintf("Error:line %d of %s holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n", *pnLine,
                      szPath);
            return LineRc::Bad;
        }
        TrimLineW(pBuffer);
        if (pBuffer[0] != 0) return LineRc::Line;
    }
}

// The lines that took each command ID, to warn when two lines share one by
// accident: an ID given with [ID=n] that the automatic numbering of the
// lines without a mark also hands out. Lines that give the same ID on
// purpose, each with its mark, share it without a word.
class IdUse {
public:
    void Check(u16 nId, bool bExplicit, int nLine, const std::u16string& line, const char* szPath)
    {
        auto [it, bNew] = m_first.try_emplace(nId, First{nLine, bExplicit, firstCommand(line)});
        if (bNew || (bExplicit && it->second.bExplicit)) return;
        ConPrintf("Warning:the commands \"%s\" (%s line %d) and \"%s\" (%s line %d) both get the ID %d: lines "
                  "without [ID=n] are numbered 0, 1, 2 ... whatever IDs the marked lines give\r\n",
                  it->second.szCmd.c_str(), szPath, it->second.nLine, firstCommand(line).c_str(), szPath, nLine,
                  static_cast<int>(nId));
    }

private:
    struct First {
        int nLine;
        bool bExplicit;
        std::string szCmd; // the line's first command, in the system code page
    };
    static std::string firstCommand(const std::u16string& line)
    {
        return platform::Utf16ToAnsi(std::u16string_view(line).substr(0, line.find(u'/')));
    }
    std::map<u16, First> m_first;
};

// Everything ReadCmdFile allocates, freed unless handed out.
struct CmdBuffers {
    u16* pText = nullptr;
    CmdDesc* pCmdDesc = nullptr;
    u16* pCmdWord = nullptr;
    ~CmdBuffers()
    {
        free(pText);
        free(pCmdDesc);
        free(pCmdWord);
    }
};

} // namespace

i32 ReadCmdFile(char* szPath, u16** ppText, CmdDesc** ppCmdDesc, i32 fThresh, u16* pnCmdNum, u16** ppCmdWord,
                std::vector<i32>* pCmdLines)
{
    if (pCmdLines) pCmdLines->clear();
    if (!szPath || !ppText || !ppCmdDesc || !pnCmdNum || !ppCmdWord) {
        ConPrintf("Param is invalid!\r\n");
        return 0;
    }
    *ppText = nullptr;
    *ppCmdDesc = nullptr;
    *ppCmdWord = nullptr;
    *pnCmdNum = 0;
    TrimCharsGbk(szPath, "\"", true);
    TextLineReader reader;
    const std::string szShown = platform::ConsoleName(szPath);
    if (!reader.Open(szPath, kCmdFileMaxBytes, "a command-word file")) {
        ConPrintf("Can't open file:%s!\r\n", szShown.c_str());
        printOpenReason(szShown.c_str(), reader);
        return 0;
    }
    WarnUtf8WithoutMark(reader, "command-word file", szPath);
    const char* szName = szShown.c_str();

    // First pass: an upper bound of the command count (one per non-empty
    // line and one per "/"), read with the same line capacity as the second
    // pass so that both see the same lines.
    u16 buffer[kCmdLineChars];
    long long nBound = 0;
    {
        int nLine = 0;
        LineRc rc;
        while ((rc = nextLine(reader, szName, buffer, &nLine, true)) == LineRc::Line) {
            nBound++;
            for (const u16* p = buffer; *p != 0; p++) nBound += *p == '/';
        }
        if (rc == LineRc::Bad) return 0;
    }
    const size_t nBytes = reader.Length();
    reader.Rewind();

    CmdBuffers out;
    const size_t nTextCap = static_cast<size_t>(nBytes) + 2 * static_cast<size_t>(nBound) + 2;
    out.pText = static_cast<u16*>(calloc(nTextCap, sizeof(u16)));
    out.pCmdDesc = static_cast<CmdDesc*>(calloc(nBound + 1, sizeof(CmdDesc)));
    out.pCmdWord = static_cast<u16*>(calloc(nBound + 1, sizeof(u16)));
    if (!out.pText || !out.pCmdDesc || !out.pCmdWord) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(nTextCap * sizeof(u16)));
        return 0;
    }

    int nLine = 0;
    size_t nText = 0;
    long long nCmd = 0;
    long long nAutoId = 0;
    IdUse ids;
    // The first pass has checked every line.
    while (nextLine(reader, szName, buffer, &nLine, false) == LineRc::Line) {
        Line line = ToU16String(buffer);
        Line value;
        long long v = 0;

        i16 lineThresh = static_cast<i16>(fThresh);
        if (takeMark(line, "[fThresh=", &value) && parseInt(value, &v)) {
            if (v < -32768 || v > 32767) {
                ConPrintf("Error:设置的命令词的门限值范围为[-32768,32767]\r\n");
                ConPrintf("  [fThresh=%s] in line %d of %s is outside that range\r\n",
                          platform::Utf16ToAnsi(value).c_str(), nLine, szName);
                return 0;
            }
            lineThresh = static_cast<i16>(v);
        }
        const bool bGarbageLine = takeMark(line, "[GarbagePunishFactor=", &value);
        i16 linePrior = 0;
        if (takeMark(line, "[PriorScore=", &value) && parseInt(value, &v))
            linePrior = static_cast<i16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        u16 lineId = static_cast<u16>(nAutoId);
        bool bExplicitId = false;
        if (takeMark(line, "[ID=", &value)) {
            if (parseInt(value, &v)) {
                if (v < 0 || v > 0xFFFF) {
                    ConPrintf("Error:[ID=%s] in line %d of %s is outside [0,65535]!\r\n",
                              platform::Utf16ToAnsi(value).c_str(), nLine, szName);
                    return 0;
                }
                lineId = static_cast<u16>(v);
                bExplicitId = true;
            } else {
                // Kept as the tool reads it: the line takes the automatic ID
                // that the next line without a mark takes too.
                ConPrintf("Warning:[ID=%s] in line %d of %s is not a number; the line gets the ID %d\r\n",
                          platform::Utf16ToAnsi(value).c_str(), nLine, szName, static_cast<int>(lineId));
            }
        } else {
            nAutoId++;
        }
        ids.Check(lineId, bExplicitId, nLine, line, szName);

        // Split at every "/". An empty piece ("a//b", a trailing "/") makes
        // no command: an empty command would shift every later record onto
        // the wrong word.
        size_t start = 0;
        while (start <= line.size()) {
            size_t slash = line.find(u'/', start);
            size_t end = slash == Line::npos ? line.size() : slash;
            if (end > start) {
                if (bGarbageLine && !startsWithNoCase(line, start, "garbage")) {
                    std::string rest = platform::Utf16ToAnsi(std::u16string_view(line).substr(start));
                    ConPrintf("cmd[%s] Error:只支持命令词garbage设置惩罚因子.\r\n", rest.c_str());
                    return 0;
                }
                const size_t nPiece = end - start;
                if (nCmd >= nBound || nCmd >= kCmdMaxNum || nText + nPiece + 2 >= nTextCap) {
                    ConPrintf("Error:too many commands in %s: a file holds at most %lld!\r\n", szName, kCmdMaxNum);
                    return 0;
                }
                for (size_t i = start; i < end; i++) out.pText[nText++] = static_cast<u16>(line[i]);
                out.pText[nText++] = '\r';
                out.pText[nText++] = '\n';
                CmdDesc& d = out.pCmdDesc[nCmd++];
                d.nID = lineId;
                d.fThresh = lineThresh;
                d.nCmdType = startsWithNoCase(line, start, "garbage") ? CmdType_Garbage
                             : startsWithNoCase(line, start, "sil")   ? CmdType_Sil
                                                                       : CmdType_Normal;
                d.nPriorScore = linePrior;
                if (pCmdLines) pCmdLines->push_back(nLine);
            }
            if (slash == Line::npos) break;
            start = slash + 1;
        }
    }

    // The grammar is still built (empty), as before; the user hears why it
    // will recognise nothing.
    if (nCmd == 0) ConPrintf("Warning:command-word file %s holds no command; its grammar is empty!\r\n", szName);
    *ppText = out.pText;
    *ppCmdDesc = out.pCmdDesc;
    *ppCmdWord = out.pCmdWord;
    *pnCmdNum = static_cast<u16>(nCmd);
    out.pText = nullptr;
    out.pCmdDesc = nullptr;
    out.pCmdWord = nullptr;
    return -1;
}

i32 GetGarbagePunishFactor(u32 nFileNum, FileDesc* pFileDesc, double* pdFactor)
{
    bool bFound = false;
    double factor = 1.0;
    for (u32 i = 0; i < nFileNum; i++) {
        std::string path;
        TextLineReader reader;
        const bool bOpen = openStripped(reader, pFileDesc[i].szFile, &path);
        const std::string szShown = platform::ConsoleName(path);
        if (!bOpen) {
            ConPrintf("Can't open file:%s!\r\n", szShown.c_str());
            printOpenReason(szShown.c_str(), reader);
            return 0;
        }
        u16 buffer[kCmdLineChars];
        int nLine = 0;
        LineRc rc;
        while ((rc = nextLine(reader, szShown.c_str(), buffer, &nLine, false)) == LineRc::Line) {
            Line line = ToU16String(buffer);
            const Line mark = asLine("[GarbagePunishFactor=");
            size_t at = line.find(mark);
            if (at == Line::npos) continue;
            double v = 0.0;
            if (!parseDouble(line.substr(at + mark.size()), &v)) v = 0.0; // no number: out of range below
            if (!bFound) {
                bFound = true;
                factor = v;
            } else if (v != factor) {
                ConPrintf("ERROR: Every Garbage's GConst Punish Factor must be Equal!");
                return 0;
            }
        }
        if (rc == LineRc::Bad) return 0;
    }
    // The bounds are single-precision values, as the device's tables hold them.
    const double lo = static_cast<double>(0.9f), hi = static_cast<double>(1.2f);
    if (bFound && (factor > hi || factor < lo)) {
        ConPrintf("Error:garbage惩罚因子可设范围[%.3f, %.3f]\r\n", lo, hi);
        return 0;
    }
    *pdFactor = factor;
    return -1;
}
