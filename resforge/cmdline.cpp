#include "resforge/cmdline.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/file.h"
#include "platform/fsname.h"
#include "resforge/console.h"
#include "resforge/kernelparam.h"
#include "resforge/numparse.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int kVersionMajor = 5, kVersionMinor = 0, kVersionBuild = 1016;
constexpr int kFeatureDim = 16;

// The first line is one text written in two pieces; the parentheses say
// that the pieces are joined on purpose, not split by a missing comma.
const char* const kUsage[] = {
    ("resforge.exe -InputDir [Parameter1] -OutputDir [Parameter2] -Configuration [Parameter3] -Dictionary "
     "[Parameter4] -bVoiceTagEnable [Parameter5] -KernelParamConfig [Parameter6]\r\n"),
    "-InputDir:必选.模型文件目录(MODELS.final，TREE.final, dict.**)\r\n",
    "-OutputDir:必选.输出目录\r\n",
    "-Configuration:必选.配置文件\r\n",
    "-Dictionary:可选.词典文件.如无TTS前端，此项必选.一般针对无TTS前段的多语种.\r\n",
    "-bVoiceTagEnable:可选.是否打包vqTagModel.vrf.生成过程较慢.\r\n",
    "-KernelParamConfig:可选.内核参数配置文件.\r\n",
    "-bWordModel:可选.非0值表示整词建模模型方案.\r\n",
    "Garbage惩罚因子设置方法:cmd.txt的garbage命令词后[garbagePunishFactor=0.913].范围[0.9~1.2]\r\n",
    "Cmd.txt里可附件设置项:[fThresh=],[ID=],[PriorScore=5]\r\n",
    // Where the templates go: this text is shown together with them.
    ("With fewer than four arguments resforge prints this text and also writes run.bat.template, "
     "Config.bin.template and KPConfig.bin.template into the current directory.\r\n"),
};

std::string runTemplate()
{
    return "resforge.exe -InputDir ./model -OutputDir ./out -Configuration config.bin -Dictionary ./model/dict.txt "
           "-KernelParamConfig KPConfig.bin\r\n";
}

std::string configTemplate()
{
    return AnsiFormat("-file Cmd1.txt -ID 0 -fThresh 0 -MinSpeechLenMS %d -MaxSpeechLenMS %d\r\n", 200, 4000) +
           AnsiFormat("-file Cmd2.txt -ID 1 -fThresh 30 -MinSpeechLenMS %d -MaxSpeechLenMS %d\r\n", 200, 4000);
}

std::string kpTemplate()
{
    std::string s;
    s += AnsiFormat("/* -----------解码器裁剪相关配置项.Begin-------------------- */\r\n");
    s += AnsiFormat("#define BEAM_THRESH                    (%d)    /* Beam裁剪门限,支持范围[%d-%d].如果得分和上帧最大分差大于该值则裁剪掉 */\r\n",
                200, 100, 1000);
    s += AnsiFormat("#define BUCKET_SCORE_STEP              (%d)    /* 桶之间的分差.支持范围[%d-%d] */\r\n", 4, 1, 10);
    s += AnsiFormat("#define BUCKTE_PRUNE_MAX_NODE          (%d)    /* 桶排序裁剪留取的最大网络node数.支持范围[%d,%d] */\r\n",
                150, 50, 2000);
    s += AnsiFormat("/* -----------解码器裁剪相关配置项.End-------------------- */\r\n\r\n");
    s += AnsiFormat("#define CMN_UPDATE_TEST\t\t\t\t\t\t\t\t\t(%d) /* %d:不进行CMN更新; %d:只进行句间更新; %d:句间句内都更新  */\r\n\r\n",
                2, 1, 2, 3);
    s += AnsiFormat("/* ----------------CMN初值相关配置项---------------- */\r\n");
    WriteCmnArrays(&s, kKernelParamDefaults + kKpCmnCoef, kKernelParamDefaults + kKpCmnCoefMax,
                   kKernelParamDefaults + kKpCmnCoefMin);
    s += "\r\n";
    s += AnsiFormat("/* ---------voicetag相关配置项.Begin------------------- */\r\n\r\n");
    s += AnsiFormat("#define TAG_UBM_MODEL_CLUSTERS_NUMBERS    (%d)                  // 需要配置：聚类数\r\n", 200);
    s += AnsiFormat("\r\n/* ---------voicetag相关配置项.End------------------- */\r\n");
    s += "\r\n\r\n";
    return s;
}

// Writes the whole file under a temporary name and renames it into place,
// so that a failed write never leaves a half-written template behind.
bool writeWholeFile(const char* szName, const std::string& bytes)
{
    try {
        platform::AtomicFile out(szName);
        out.GetFile().Write(bytes.data(), bytes.size());
        out.Commit();
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

// Copies an option value into a global buffer; false when it is too long.
bool takeValue(const char* szOption, const char* szValue, char* pDst, int nMaxChars)
{
    if (strlen(szValue) > static_cast<size_t>(nMaxChars)) {
        ConPrintf("Error:the value of %s is longer than %d characters!\r\n", szOption, nMaxChars);
        return false;
    }
    strcpy(pDst, szValue);
    return true;
}

// An integer option value: the number at its start, as the tool has always
// read it (text that is no number gives 0, the rest is skipped); a warning
// names the option when that drops something.
i32 optionInt(const char* szOption, const char* szValue)
{
    long long v = 0;
    const bool bNumber = ParseDecimal(szValue, &v);
    const i32 n = static_cast<i32>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    const char* p = szValue;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '-' || *p == '+') p++;
    while (*p >= '0' && *p <= '9') p++;
    if (!bNumber)
        ConPrintf("Warning:%s \"%s\" is not a number; it is read as 0\r\n", szOption, szValue);
    else if (*p != 0)
        ConPrintf("Warning:%s \"%s\" is read as %d; \"%s\" is ignored\r\n", szOption, szValue, n, p);
    return n;
}

const char* const kOptionNames[] = {"-InputDir",         "-OutputDir",       "-bWordModel", "-Configuration",
                                    "-KernelParamConfig", "-bVoiceTagEnable", "-Dictionary"};

bool isOptionName(const char* szArg)
{
    for (const char* szName : kOptionNames)
        if (strcasecmp(szArg, szName) == 0) return true;
    return false;
}

// No argument, or only one that asks for the usage.
bool asksForUsage(int argc, char** argv)
{
    if (argc == 1) return true;
    if (argc != 2) return false;
    for (const char* szAsk : {"/?", "-?", "--help", "-h"})
        if (strcmp(argv[1], szAsk) == 0) return true;
    return false;
}

// The line after the usage for a command line too short to build: the
// options it needs that it lacks.
void reportIncomplete(int argc, char** argv)
{
    bool bMissing = false;
    for (const char* szNeeded : {"-InputDir", "-Configuration"}) {
        bool bGiven = false;
        for (int i = 1; i < argc; i++) bGiven = bGiven || strcasecmp(argv[i], szNeeded) == 0;
        if (!bGiven) {
            ConPrintf("Error:the command line is incomplete: option %s is missing!\r\n", szNeeded);
            bMissing = true;
        }
    }
    if (!bMissing)
        ConPrintf("Error:the command line is incomplete: a build takes at least two options, each with its "
                  "value!\r\n");
}

// 0 when szPath opens for reading as a file, else the system's error
// number (a directory does not open).
int openErrno(const char* szPath)
{
    try {
        platform::File file(szPath, platform::File::Mode::Read);
        return 0;
    } catch (const platform::FileError& e) {
        return e.GetErrno() != 0 ? e.GetErrno() : EIO;
    }
}

} // namespace

int WriteConfigTemplates()
{
    ConPrintf("\r\n生成的配置模板文件，请见当前exe目录下的三个配置文件： run.bat.template, Config.bin.template  "
              "KPConfig.bin.template\r\n");
    struct Template {
        const char* szName;
        std::string (*pfnContent)();
    };
    static const Template kTemplates[] = {
        {"run.bat.template", runTemplate},
        {"Config.bin.template", configTemplate},
        {"KPConfig.bin.template", kpTemplate},
    };
    for (const Template& t : kTemplates)
        if (!writeWholeFile(t.szName, t.pfnContent())) {
            ConPrintf("Open File %s Failed!\r\n", t.szName);
            return 0;
        }
    return -1;
}

i32 ParseInputParam(int argc, char** argv, BuildRecord* pBuild, i32* pbVoiceTagEnable, bool* pbUsage)
{
    char* szModel = pBuild->szModelFile;
    char* szTree = pBuild->szTreeFile;
    char* szOutputDir = pBuild->szOutputDir;
    szModel[0] = szTree[0] = szOutputDir[0] = 0;
    pBuild->szInputDir[0] = pBuild->szConfigFile[0] = pBuild->szKernelParamFile[0] = pBuild->szDictFile[0] = 0;
    pBuild->nModelType = 1;
    pBuild->bWordModel = 0;
    *pbVoiceTagEnable = 0;
    *pbUsage = false;

    ConPrintf("\r\n**************TessraMini%d.%d.%d resforge*****************\r\n", kVersionMajor, kVersionMinor,
              kVersionBuild);
    ConPrintf("**********************FeatureDim:%d*****************\r\n\r\n", kFeatureDim);

    if (argc < 5) {
        for (const char* szLine : kUsage) ConPrintf("%s", platform::Utf8ToAnsi(szLine).c_str());
        WriteConfigTemplates();
        pBuild->lpfnWaitKey();
        // Asked for the usage, it is the answer; arguments that fall short of
        // a build are an error that a script must see.
        *pbUsage = asksForUsage(argc, argv);
        if (!*pbUsage) reportIncomplete(argc, argv);
        return 0;
    }

    for (int i = 1; i < argc; i += 2) {
        const char* szOption = argv[i];
        if (i + 1 >= argc) {
            if (isOptionName(szOption))
                ConPrintf("Error:option %s needs a value!\r\n", szOption);
            else
                ConPrintf("Error:unexpected argument %s: arguments come in pairs, an option and its value "
                          "(such as -InputDir model)!\r\n",
                          szOption);
            return 0;
        }
        const char* szValue = argv[i + 1];
        auto is = [&](const char* szName) { return strcasecmp(szOption, szName) == 0; };
        if (is("-InputDir")) {
            if (!takeValue(szOption, szValue, pBuild->szInputDir, kInputDirMaxChars)) return 0;
            snprintf(szModel, kModelPathBytes, "%s/MODELS.final", szValue);
            snprintf(szTree, kModelPathBytes, "%s/TREE.final", szValue);
        } else if (is("-OutputDir")) {
            if (!takeValue(szOption, szValue, szOutputDir, kOutputDirMaxChars)) return 0;
        } else if (is("-bWordModel")) {
            pBuild->bWordModel = optionInt(szOption, szValue);
        } else if (is("-Configuration")) {
            if (!takeValue(szOption, szValue, pBuild->szConfigFile, kOptionMaxChars)) return 0;
        } else if (is("-KernelParamConfig")) {
            if (!takeValue(szOption, szValue, pBuild->szKernelParamFile, kOptionMaxChars)) return 0;
        } else if (is("-bVoiceTagEnable")) {
            *pbVoiceTagEnable = optionInt(szOption, szValue);
        } else if (is("-Dictionary")) {
            if (!takeValue(szOption, szValue, pBuild->szDictFile, kOptionMaxChars)) return 0;
        } else {
            ConPrintf("Input Param [%s] Error! \r\n", szOption);
            return 0;
        }
    }

    // Without -InputDir the model path is empty and cannot open; the
    // failure line below shows "[]", so say first what is missing.
    if (szModel[0] == 0) ConPrintf("Error:option -InputDir is missing: it names the model directory!\r\n");
    for (const char* szPath : {static_cast<const char*>(szModel), static_cast<const char*>(szTree)})
        if (const int nErrno = openErrno(szPath); nErrno != 0) {
            const std::string szShown = platform::ConsoleName(szPath);
            ConPrintf("Open file [%s] failed!\r\n", szShown.c_str());
            if (szPath[0] != 0)
                ConPrintf("Error:%s cannot be opened: %s\r\n", szShown.c_str(), ReasonText(nErrno).c_str());
            return 0;
        }

    ConPrintf("\r\n输入参数如下:\r\n");
    ConPrintf("  模型文件目录:%s\r\n", platform::ConsoleName(pBuild->szInputDir).c_str());
    ConPrintf("  输出目录:%s\r\n", platform::ConsoleName(szOutputDir).c_str());
    ConPrintf("  配置文件目录:%s\r\n", platform::ConsoleName(pBuild->szConfigFile).c_str());
    if (pBuild->szDictFile[0] != 0)
        ConPrintf("  大辞典文件目录与文件名:%s\r\n", platform::ConsoleName(pBuild->szDictFile).c_str());
    if (pBuild->szKernelParamFile[0] != 0)
        ConPrintf("  内核参数配置文件:%s\r\n", platform::ConsoleName(pBuild->szKernelParamFile).c_str());
    if (pBuild->bWordModel != 0) ConPrintf("  !!!!!整词建模模型方案!!!!!\r\n");

    // The LOG directory sits inside the output directory; without one, both
    // are the current directory. Every log of the build goes there: refuse
    // to start without it, naming the directory that could not be made and
    // why.
    if (szOutputDir[0] != 0)
        snprintf(pBuild->szLogDir, sizeof pBuild->szLogDir, "%s/LOG", szOutputDir);
    else
        snprintf(pBuild->szLogDir, sizeof pBuild->szLogDir, "LOG");
    for (const char* szDir : {static_cast<const char*>(szOutputDir), static_cast<const char*>(pBuild->szLogDir)}) {
        if (szDir[0] == 0) continue;
        int nErrno = 0;
        if (platform::MakeDir(szDir, &nErrno) || platform::IsDirectory(szDir)) continue;
        // A file of that name: mkdir says only that the name exists.
        if (nErrno == EEXIST) nErrno = ENOTDIR;
        ConPrintf("Error:can't create the directory %s!\r\n", platform::ConsoleName(szDir).c_str());
        ConPrintf("Error:%s: %s\r\n", platform::ConsoleName(szDir).c_str(), ReasonText(nErrno).c_str());
        return 0;
    }
    return -1;
}
