#include "resforge/kernelparam.h"

#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/file.h"
#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/numparse.h"
#include "resforge/textio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int kLineBytes = 1024; // at most 1023 bytes a line

struct CmnArray {
    const char* szHeaderPrefix; // the part of the header line that is matched
    const char* szName;         // name used in the error message
    int nFirst;                 // first place in the block
};

// The headers are matched on their first 47 or 50 characters only.
constexpr CmnArray kCmnArrays[] = {
    {"vqConst vqInt16 s16CMNCoef[TRANSFORM_CEPSNUM_DE", "ps16CMNCoef", kKpCmnCoef},
    {"vqConst vqInt16 s16CMNCoefMax[TRANSFORM_CEPSNUM_DE", "ps16CMNCoefMax", kKpCmnCoefMax},
    {"vqConst vqInt16 s16CMNCoefMin[TRANSFORM_CEPSNUM_DE", "ps16CMNCoefMin", kKpCmnCoefMin},
};

bool hasPrefixNoCase(const char* line, const char* prefix)
{
    return strncasecmp(line, prefix, strlen(prefix)) == 0;
}

// The integer after the line's first "(" (blanks after it skipped).
// False when the line has no "(".
bool defineValue(const char* line, long long* pValue)
{
    const char* p = strchr(line, '(');
    if (!p) return false;
    *pValue = LeadingInt(p + 1);
    return true;
}

// Clamps a scaled search value into [lo, hi] with the warning that names
// the bound in the file's own unit.
i16 clampWarn(long long v, long long lo, long long hi, long long loShown, long long hiShown, const char* szKey)
{
    if (v > hi) {
        ConPrintf("Warning:您设置的%s超过范围,取最大值%d\r\n", szKey, static_cast<int>(hiShown));
        return static_cast<i16>(hi);
    }
    if (v < lo) {
        ConPrintf("Warning:您设置的%s超过范围,取最小值%d\r\n", szKey, static_cast<int>(loShown));
        return static_cast<i16>(lo);
    }
    return static_cast<i16>(v);
}

// Copies the line of text at *pnPos into line, as fgets would: up to and
// including its line feed, at most kLineBytes - 1 bytes (the rest of a
// longer line comes as the next line). Returns false at the end of text.
bool nextLine(const std::string& text, size_t* pnPos, char (&line)[kLineBytes])
{
    if (*pnPos >= text.size()) return false;
    size_t n = std::min(text.size() - *pnPos, static_cast<size_t>(kLineBytes - 1));
    const void* pLf = memchr(text.data() + *pnPos, '\n', n);
    if (pLf) n = static_cast<size_t>(static_cast<const char*>(pLf) - (text.data() + *pnPos)) + 1;
    memcpy(line, text.data() + *pnPos, n);
    line[n] = 0;
    *pnPos += n;
    return true;
}

// Whether the line is one of the settings the reader takes (a "#define" of
// the block or an array header).
bool isSettingLine(const char* szLine)
{
    for (const char* szPrefix : {"#define BEAM_THRESH", "#define CMN_UPDATE_TEST", "#define BUCKET_SCORE_STEP",
                                 "#define BUCKTE_PRUNE_MAX_NODE", "#define TAG_UBM_MODEL_CLUSTERS_NUMBERS"})
        if (hasPrefixNoCase(szLine, szPrefix)) return true;
    for (const CmnArray& a : kCmnArrays)
        if (hasPrefixNoCase(szLine, a.szHeaderPrefix)) return true;
    return false;
}

// Reads the file's lines into the block; *pnSettings (Out) counts the
// setting lines found. Returns false after an array's eighth value was
// found negative (reading stops there).
bool readFile(const std::string& text, i16* kp, int* pnSettings)
{
    *pnSettings = 0;
    char line[kLineBytes];
    size_t nPos = 0;
    const CmnArray* pArray = nullptr; // array being read, if any
    int nValues = 0;
    auto endArray = [&]() {
        const i16 last = kp[pArray->nFirst + kCmnCoefNum - 1];
        const char* szName = pArray->szName;
        pArray = nullptr;
        if (last < 0) {
            ConPrintf("Error:%s[%d]=%d有问题,请检查!\r\n", szName, kCmnCoefNum - 1, last);
            return false;
        }
        return true;
    };
    while (nextLine(text, &nPos, line)) {
        TrimLine(line);
        if (pArray) {
            if (strstr(line, "};")) {
                if (!endArray()) return false;
            } else if (line[0] != 0 && nValues < kCmnCoefNum) {
                kp[pArray->nFirst + nValues++] = static_cast<i16>(LeadingInt(line));
            }
            continue;
        }
        long long v = 0;
        if (isSettingLine(line)) (*pnSettings)++;
        if (hasPrefixNoCase(line, "#define BEAM_THRESH")) {
            if (defineValue(line, &v)) kp[kKpBeamThresh] = clampWarn(v * 16, 1600, 16000, 100, 1000, "BEAM_THRESH");
        } else if (hasPrefixNoCase(line, "#define CMN_UPDATE_TEST")) {
            if (defineValue(line, &v)) {
                if (v >= 1 && v <= 3)
                    kp[kKpCmnUpdate] = static_cast<i16>(v);
                else
                    ConPrintf("Warning:您设置的CMN_UPDATE_TEST值%d不支持.无效项\r\n", static_cast<int>(v));
            }
        } else if (hasPrefixNoCase(line, "#define BUCKET_SCORE_STEP")) {
            if (defineValue(line, &v))
                kp[kKpBucketScoreStep] = clampWarn(v * 16, 16, 160, 1, 10, "BUCKET_SCORE_STEP");
        } else if (hasPrefixNoCase(line, "#define BUCKTE_PRUNE_MAX_NODE")) {
            if (defineValue(line, &v))
                kp[kKpPruneMaxNode] = clampWarn(v, 50, 2000, 50, 2000, "BUCKTE_PRUNE_MAX_NODE");
        } else if (hasPrefixNoCase(line, "#define TAG_UBM_MODEL_CLUSTERS_NUMBERS")) {
            // The count is kept in 16 bits: a value that does not fit would
            // wrap into a negative cluster count, so it is not taken.
            if (defineValue(line, &v)) {
                if (v >= 1 && v <= 32767)
                    kp[kKpTagClusters] = static_cast<i16>(v);
                else
                    ConPrintf("Warning:TAG_UBM_MODEL_CLUSTERS_NUMBERS %lld is outside [1,32767]; the line is ignored\r\n",
                              v);
            }
        } else {
            for (const CmnArray& a : kCmnArrays)
                if (hasPrefixNoCase(line, a.szHeaderPrefix)) {
                    pArray = &a;
                    nValues = 0;
                    break;
                }
        }
    }
    return pArray ? endArray() : true;
}

} // namespace

void WriteCmnArrays(std::string* pOut, const i16* pCoef, const i16* pMax, const i16* pMin)
{
    static const char* const kHeaders[] = {
        "vqConst vqInt16 s16CMNCoef[TRANSFORM_CEPSNUM_DEF+1] = {\r\n",
        "vqConst vqInt16 s16CMNCoefMax[TRANSFORM_CEPSNUM_DEF+1] = {\r\n",
        "vqConst vqInt16 s16CMNCoefMin[TRANSFORM_CEPSNUM_DEF+1] = {\r\n",
    };
    const i16* arrays[] = {pCoef, pMax, pMin};
    for (int a = 0; a < 3; a++) {
        *pOut += kHeaders[a];
        for (int i = 0; i < kCmnCoefNum - 1; i++) *pOut += AnsiFormat("            %d,    /* Q6 */\r\n", arrays[a][i]);
        *pOut += AnsiFormat("            %d    /* Q6 */\r\n        };\r\n", arrays[a][kCmnCoefNum - 1]);
    }
}

bool WriteKernelParamLog(const i16* kp)
{
    auto div16 = [](i16 v) { return (static_cast<u16>(v) >> 4) & 0xFFF; };
    std::string text = AnsiFormat("#define BEAM_THRESH                    (%d) \r\n", div16(kp[kKpBeamThresh]));
    text += AnsiFormat("#define BUCKET_SCORE_STEP              (%d)\r\n", div16(kp[kKpBucketScoreStep]));
    text += AnsiFormat("#define BUCKTE_PRUNE_MAX_NODE          (%d)\r\n", kp[kKpPruneMaxNode]);
    text += "\r\n";
    text += platform::Utf8ToAnsi("/* ----------------CMN初值相关配置项---------------- */\r\n");
    WriteCmnArrays(&text, kp + kKpCmnCoef, kp + kKpCmnCoefMax, kp + kKpCmnCoefMin);
    text += "\r\n";
    text += AnsiFormat("#define TAG_UBM_MODEL_CLUSTERS_NUMBERS    (%d)\r\n", kp[kKpTagClusters]);
    text += "\r\n";
    // A log that cannot be written whole is removed, so no cut-off log
    // is left behind.
    try {
        platform::File log("KernelParam.log", platform::File::Mode::Create);
        log.Write(text.data(), text.size());
        log.Close();
    } catch (const platform::FileError&) {
        remove("KernelParam.log");
        return false;
    }
    return true;
}

i32 ReadKernelParamConfig(const char* szPath, BuildRecord* pBuild)
{
    free(pBuild->pKernelParams);
    pBuild->pKernelParams = static_cast<i16*>(calloc(kKernelParamNum, sizeof(i16)));
    if (!pBuild->pKernelParams) {
        ConPrintf("Error:malloc %d size failed!\r\n", kKernelParamBytes);
        return 0;
    }
    i16* kp = pBuild->pKernelParams;
    memcpy(kp, kKernelParamDefaults, sizeof kKernelParamDefaults);

    i32 rc = -1;
    if (szPath && szPath[0] != 0) {
        std::string text;
        bool bRead = true;
        std::string szReason;
        try {
            text = platform::ReadFileAtMost(szPath, kKernelParamFileMaxBytes, "a kernel-parameter file");
        } catch (const platform::FileError& e) {
            bRead = false;
            szReason = e.GetReason();
        }
        const std::string szShown = platform::ConsoleName(szPath);
        int nSettings = 0;
        if (!bRead) {
            ConPrintf("Error:open config file %s failed!\r\n", szShown.c_str());
            // The line above calls it a config file, as the configuration's does.
            ConPrintf("Error:the kernel-parameter file %s (-KernelParamConfig) cannot be opened: %s\r\n",
                      szShown.c_str(), szReason.c_str());
            rc = 0;
        } else if (!readFile(text, kp, &nSettings)) {
            rc = 0;
        }
        // An empty file, or one in another encoding (the reader takes 8-bit
        // text), changes nothing: say so rather than pass silently.
        if (bRead && nSettings == 0)
            ConPrintf("Warning:kernel-parameter file %s holds no setting the tool reads (8-bit text, lines such as "
                      "\"#define BEAM_THRESH (200)\"); the defaults are used\r\n",
                      szShown.c_str());
    }

    const u16 beam = static_cast<u16>(kp[kKpBeamThresh]);
    const u16 step = static_cast<u16>(kp[kKpBucketScoreStep]);
    kp[kKpBucketCount] = static_cast<i16>(static_cast<u16>(beam + static_cast<u16>(kp[kKpFixed640])) / step + 32);
    kp[kKpBeamSteps] = static_cast<i16>(beam / step);
    if (kp[kKpBucketCount] >= kBucketStackWords + 1) {
        ConPrintf("Warning:桶默认占用栈大小,栈固定分配的是%d,设置项换算后已经超过该值,需要分配%d words\r\n",
                  kBucketStackWords, kp[kKpBucketCount]);
        ConPrintf("        桶数 = 42 + BEAM_THRESH/BUCKET_SCORE_STEP\r\n");
    }
    pBuild->nTagClusters = kp[kKpTagClusters];

    platform::DirGuard inLog(pBuild->szLogDir);
    if (!inLog.ok() || !WriteKernelParamLog(kp))
        ConPrintf("Warning:can't write %s/KernelParam.log!\r\n", pBuild->szLogDir);
    return rc;
}
