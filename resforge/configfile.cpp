#include "resforge/configfile.h"

#include "platform/codepage.h"
#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/numparse.h"
#include "resforge/textio.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int kLineChars = 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Moves p past blanks and tabs.
const char* skipBlanks(const char* p)
{
    while (isBlank(*p)) p++;
    return p;
}

const char* kSampleLine =
    "-file cmd.txt -ID [value1]-fThresh [value2] -MinSpeechLenMS [value3] -MaxSpeechLenMS [value4] "
    "-BeamThreshScore [value5] -MatchScore [value6] -PrumeNodeMax [value7]  -MscMini [value8]  -CCode "
    "[value9]-CMNCoef[8维数组1] -CMNCoefMax [8维数组2] -CMNCoefMin [8维数组3]";

// The value of a number key is the integer at its start: a value that is no
// number reads as 0 and text after the digits is skipped. Files may rely on
// that, so the values stay; the user is told what the reading dropped.
void warnDroppedText(const char* szConfig, int nLine, const std::string& key, const std::string& value,
                     bool bNumber, long long v)
{
    if (value.empty()) {
        ConPrintf("Warning:config file %s line %d: %s has no value; it is read as 0\r\n", szConfig, nLine,
                  key.c_str());
    } else if (!bNumber) {
        ConPrintf("Warning:config file %s line %d: %s \"%s\" is not a number; it is read as 0\r\n", szConfig, nLine,
                  key.c_str(), value.c_str());
    } else {
        // The digits end where ParseDecimal stopped: skip sign and digits.
        size_t nUsed = value[0] == '-' || value[0] == '+' ? 1 : 0;
        while (nUsed < value.size() && value[nUsed] >= '0' && value[nUsed] <= '9') nUsed++;
        if (nUsed < value.size())
            ConPrintf("Warning:config file %s line %d: %s \"%s\" is read as %lld; \"%s\" is ignored\r\n", szConfig,
                      nLine, key.c_str(), value.c_str(), v, value.c_str() + nUsed);
    }
}

// Settings that only the first grammar's line decides: a different value on
// a later line has no effect, which the user is told.
void warnLaterSwitches(const char* szConfig, int nLine, const FileDesc& first, const FileDesc& desc, bool bMscMini,
                       bool bCCode)
{
    if (bMscMini && desc.nMscMini != first.nMscMini)
        ConPrintf("Warning:config file %s line %d: -MscMini %d is ignored; only the first line's -MscMini (%d) "
                  "counts\r\n",
                  szConfig, nLine, desc.nMscMini, first.nMscMini);
    if (bCCode && desc.nCCode != first.nCCode)
        ConPrintf("Warning:config file %s line %d: -CCode %d is ignored; only the first line's -CCode (%d) counts\r\n",
                  szConfig, nLine, desc.nCCode, first.nCCode);
}

struct ReadState {
    FileDesc* pArray = nullptr;
    u32 nCount = 0;
    ~ReadState() { free(pArray); }
};

// Parses one trimmed, non-empty line into *pDesc; *pbMscMini and *pbCCode
// (Out) tell whether the line sets those keys. Returns false after printing
// the line's error.
bool parseLine(const char* szLine, int nLine, const char* szConfig, FileDesc* pDesc, bool* pbMscMini, bool* pbCCode)
{
    *pbMscMini = *pbCCode = false;
    const char* p = szLine;
    while (*(p = skipBlanks(p)) != 0) {
        const char* keyEnd = p;
        while (*keyEnd != 0 && !isBlank(*keyEnd)) keyEnd++;
        std::string key(p, keyEnd);
        p = skipBlanks(keyEnd);
        if (strcasecmp(key.c_str(), "-file") == 0) {
            const char* end;
            if (*p == '"') {
                end = strchr(p + 1, '"');
                if (!end) {
                    ConPrintf("Error:config file %s line %d: the quoted -file value has no closing quote!\r\n",
                              szConfig, nLine);
                    return false;
                }
                end++;
            } else {
                end = p;
                while (*end != 0 && !isBlank(*end)) end++;
            }
            // The line holds at most 1023 bytes, so the path fits its field.
            memcpy(pDesc->szFile, p, static_cast<size_t>(end - p));
            pDesc->szFile[end - p] = 0;
            p = end;
            continue;
        }
        i32* pField = nullptr;
        if (strcasecmp(key.c_str(), "-ID") == 0)
            pField = &pDesc->nID;
        else if (strcasecmp(key.c_str(), "-fThresh") == 0)
            pField = &pDesc->fThresh;
        else if (strcasecmp(key.c_str(), "-MinSpeechLenMS") == 0)
            pField = &pDesc->nMinSpeechLenMS;
        else if (strcasecmp(key.c_str(), "-MaxSpeechLenMS") == 0)
            pField = &pDesc->nMaxSpeechLenMS;
        else if (strcasecmp(key.c_str(), "-MscMini") == 0)
            pField = &pDesc->nMscMini;
        else if (strcasecmp(key.c_str(), "-CCode") == 0)
            pField = &pDesc->nCCode;
        if (pField == &pDesc->nMscMini) *pbMscMini = true;
        if (pField == &pDesc->nCCode) *pbCCode = true;
        if (!pField) {
            ConPrintf("Error in line %d. it should be:\"%s\"\r\n", nLine, platform::Utf8ToAnsi(kSampleLine).c_str());
            // The sample names keys that this tool does not take: say which it takes.
            ConPrintf("Error:config file %s line %d: unknown key %s; a line takes only -file, -ID, -fThresh, "
                      "-MinSpeechLenMS, -MaxSpeechLenMS, -MscMini and -CCode\r\n",
                      szConfig, nLine, key.c_str());
            return false;
        }
        long long v = 0;
        const bool bNumber = ParseDecimal(p, &v);
        const char* valueEnd = p;
        while (*valueEnd != 0 && !isBlank(*valueEnd)) valueEnd++;
        const std::string value(p, valueEnd);
        warnDroppedText(szConfig, nLine, key, value, bNumber, v);
        if (pField == &pDesc->fThresh && (v < -32768 || v > 32767)) {
            ConPrintf("Error:设置的命令词的门限值范围为[-32768,32767]\r\n");
            ConPrintf("  config file %s line %d: -fThresh %s is outside that range\r\n", szConfig, nLine,
                      value.c_str());
            return false;
        }
        // Speech lengths go to the device as unsigned values: a negative one
        // would turn into a huge limit.
        if ((pField == &pDesc->nMinSpeechLenMS || pField == &pDesc->nMaxSpeechLenMS) && (v < 0 || v > INT32_MAX)) {
            ConPrintf("Error:config file %s line %d: %s must be between 0 and %d!\r\n", szConfig, nLine,
                      key.c_str(), INT32_MAX);
            return false;
        }
        *pField = static_cast<i32>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        // The resource file stores the grammar ID unsigned, so a negative one
        // reaches the device as a huge one; other values are cut to 32 bits.
        const long long nLow = pField == &pDesc->nID ? 0 : INT32_MIN;
        if (bNumber && (v < nLow || v > INT32_MAX))
            ConPrintf("Warning:config file %s line %d: %s \"%s\" is outside [%lld,%d]; it is read as %d\r\n",
                      szConfig, nLine, key.c_str(), value.c_str(), nLow, INT32_MAX, *pField);
        p = valueEnd;
    }
    // Every grammar needs its command-word file; a line without one would
    // only fail later with a message that names no line.
    if (pDesc->szFile[0] == 0) {
        ConPrintf("Error:config file %s line %d: -file is missing!\r\n", szConfig, nLine);
        return false;
    }
    return true;
}

} // namespace

i32 ReadConfiguration(const char* szPath, u32* pnFileNum, FileDesc** ppFileDesc)
{
    *pnFileNum = 0;
    *ppFileDesc = nullptr;
    ReadState st;
    TextLineReader reader;
    const std::string szShown = platform::ConsoleName(szPath);
    if (!reader.Open(szPath, kConfigFileMaxBytes, "a configuration file")) {
        ConPrintf("Error:open config file %s failed!\r\n", szShown.c_str());
        if (szPath[0] == 0)
            ConPrintf("Error:option -Configuration is missing: it names the configuration file, which lists the "
                      "command-word files!\r\n");
        else
            ConPrintf("Error:the configuration file %s (-Configuration) cannot be opened: %s\r\n", szShown.c_str(),
                      reader.OpenReason().c_str());
        return 0;
    }
    WarnUtf8WithoutMark(reader, "config file", szPath);
    const char* szName = szShown.c_str();
    u16 wide[kLineChars];
    int nLine = 0;
    std::vector<int> lines; // the line of each record, for messages
    int rc;
    while ((rc = reader.ReadWholeLine(wide, kLineChars)) != 1) {
        nLine++;
        // A line cut by the buffer would go on as a second line and be
        // parsed as one: refuse it by its number instead.
        if (rc == TextLineReader::kLineTooLong) {
            ConPrintf("Error:config file %s line %d is too long: a line holds at most %d characters!\r\n", szName,
                      nLine, kLineChars - 1);
            return 0;
        }
        if (rc == TextLineReader::kLineHasNul) {
            ConPrintf("Error:config file %s line %d holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n",
                      szName, nLine);
            return 0;
        }
        WarnLineFaults(reader, szName, nLine);
        TrimLineW(wide);
        std::string narrow = platform::Utf16ToAnsi(ToU16String(wide));
        // In the system code page the line must fit the same 1024 bytes (with
        // its terminator); cutting it would silently shorten a path.
        if (narrow.size() >= static_cast<size_t>(kLineChars)) {
            ConPrintf("Error:config file %s line %d is too long: a line holds at most %d bytes in GBK!\r\n",
                      szName, nLine, kLineChars - 1);
            return 0;
        }
        TrimLine(narrow.data());
        narrow.resize(strlen(narrow.c_str()));
        if (narrow.empty()) continue;

        FileDesc desc{};
        desc.nMinSpeechLenMS = 200;
        desc.nMaxSpeechLenMS = 4000;
        bool bMscMini = false, bCCode = false;
        if (!parseLine(narrow.c_str(), nLine, szName, &desc, &bMscMini, &bCCode)) {
            return 0;
        }
        if (desc.nMinSpeechLenMS > desc.nMaxSpeechLenMS)
            ConPrintf("Warning:config file %s line %d: -MinSpeechLenMS %d is above -MaxSpeechLenMS %d\r\n", szName,
                      nLine, desc.nMinSpeechLenMS, desc.nMaxSpeechLenMS);
        if (st.nCount > 0) warnLaterSwitches(szName, nLine, st.pArray[0], desc, bMscMini, bCCode);
        auto* pGrown = static_cast<FileDesc*>(realloc(st.pArray, (st.nCount + 1) * sizeof(FileDesc)));
        if (!pGrown) {
            ConPrintf("Error:realloc failed!\r\n");
            return 0;
        }
        st.pArray = pGrown;
        st.pArray[st.nCount++] = desc;
        lines.push_back(nLine);
    }
    for (u32 i = 0; i < st.nCount; i++)
        for (u32 j = i + 1; j < st.nCount; j++)
            if (st.pArray[i].nID == st.pArray[j].nID) {
                ConPrintf("Error:为每个命令词表语法网络指定的ID不能重复,请检查!\r\n");
                ConPrintf("  config file %s: lines %d and %d both give -ID %d\r\n", szName, lines[i], lines[j],
                          st.pArray[i].nID);
                return 0;
            }
    if (st.nCount == 0) {
        ConPrintf("No Grm File!\r\n");
        ConPrintf("Error:the configuration file %s (-Configuration) lists no command-word file: write one a line, "
                  "such as -file cmd.txt -ID 0\r\n",
                  szName);
        return 0;
    }
    *pnFileNum = st.nCount;
    *ppFileDesc = st.pArray;
    st.pArray = nullptr;
    return -1;
}
