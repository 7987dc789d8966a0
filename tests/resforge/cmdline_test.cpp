// The command line: usage and templates, option pairs, the model-file
// check, the echo of the inputs and the output and LOG directories.

#include "resforge/cmdline.h"

#include "argv.h"
#include "consolecapture.h"
#include "platform/dirs.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Runs ParseInputParam, and once WriteConfigTemplates, on invented command lines and checks the
// return value, the console text, the filled BuildRecord and what is left on disk. Tests usually
// go through parse(), which captures the console as UTF-8; those that must see the raw GBK bytes
// set up the call themselves and read con.text(). The fixture's scratch directory and small model
// directory have to exist first, because the paths are relative. Expected output starts with the
// banner, followed by the usage, an error, or any warnings and the echo of the inputs; directory
// errors come after that echo.
struct Parsed {
    // -1 means the command line was accepted and the build can go on; 0 means stop, either after
    // the usage or after an error.
    i32 rc;
    // Tells the two kinds of 0 apart: true when the usage was asked for, false when the command
    // line was at fault.
    bool usage;
    i32 voiceTag;
    std::string console; // UTF-8
    std::unique_ptr<BuildRecord> build; // what the command line filled in
};

// Runs one command line given without the program name: an empty list is argc 1, and three
// arguments are argc 4.
Parsed parse(std::vector<std::string> args)
{
    Argv argv(std::move(args));
    // Has to exist before ParseInputParam runs, or the banner and messages would escape the
    // capture.
    ConsoleCapture con;
    // The braces zero voiceTag and usage, so a test that gives no -bVoiceTagEnable does not
    // compare an indeterminate value.
    Parsed p{};
    // The tests look at the record after this function has returned, so the result owns it.
    p.build = std::make_unique<BuildRecord>();
    Argv::NoKeyWait(p.build.get());
    p.rc = ParseInputParam(argv.argc(), argv.argv(), p.build.get(), &p.voiceTag, &p.usage);
    // Taken as UTF-8 so that it compares directly with the literals in this source; the console
    // itself receives GBK.
    p.console = con.utf8();
    return p;
}

// Printed ahead of everything else on accepted, rejected and help command lines alike, so expected
// texts are built by appending to it.
const char* kBanner = "\r\n**************TessraMini5.0.1016 resforge*****************\r\n"
                      "**********************FeatureDim:16*****************\r\n\r\n";

const char* kUsage =
    "resforge.exe -InputDir [Parameter1] -OutputDir [Parameter2] -Configuration [Parameter3] -Dictionary "
    "[Parameter4] -bVoiceTagEnable [Parameter5] -KernelParamConfig [Parameter6]\r\n"
    "-InputDir:必选.模型文件目录(MODELS.final，TREE.final, dict.**)\r\n"
    "-OutputDir:必选.输出目录\r\n"
    "-Configuration:必选.配置文件\r\n"
    "-Dictionary:可选.词典文件.如无TTS前端，此项必选.一般针对无TTS前段的多语种.\r\n"
    "-bVoiceTagEnable:可选.是否打包vqTagModel.vrf.生成过程较慢.\r\n"
    "-KernelParamConfig:可选.内核参数配置文件.\r\n"
    "-bWordModel:可选.非0值表示整词建模模型方案.\r\n"
    "Garbage惩罚因子设置方法:cmd.txt的garbage命令词后[garbagePunishFactor=0.913].范围[0.9~1.2]\r\n"
    "Cmd.txt里可附件设置项:[fThresh=],[ID=],[PriorScore=5]\r\n"
    "With fewer than four arguments resforge prints this text and also writes run.bat.template, "
    "Config.bin.template and KPConfig.bin.template into the current directory.\r\n"
    "\r\n生成的配置模板文件，请见当前exe目录下的三个配置文件： run.bat.template, Config.bin.template  "
    "KPConfig.bin.template\r\n";

// In the order they are written: when Config.bin.template fails, run.bat.template is already there
// and KPConfig.bin.template is not.
const char* const kTemplates[] = {"run.bat.template", "Config.bin.template", "KPConfig.bin.template"};

class CommandLine : public ::testing::Test {
protected:
    // Empty files are enough here: at this stage the model files only have to open, and their
    // content plays no part in the result.
    void SetUp() override
    {
        platform::MakeDir("model");
        WriteBytes("model/MODELS.final", "");
        WriteBytes("model/TREE.final", "");
    }
    // Constructed with the fixture, before SetUp runs, so the model directory and whatever a test
    // creates land in the scratch directory. Each test gets a new fixture and therefore starts
    // without leftovers.
    ScratchCwd dir;
};

TEST_F(CommandLine, ShortCommandLinesShowTheUsage)
{
    // An empty command line counts as a request for help just like the four spelled-out switches,
    // so all five must set the usage flag.
    const std::vector<std::vector<std::string>> asks = {{}, {"/?"}, {"-?"}, {"--help"}, {"-h"}};
    for (const auto& args : asks) {
        SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
        // Without this, files left by the previous pass would satisfy the FileExists checks below
        // even if this call wrote nothing.
        for (const char* szTemplate : kTemplates) std::remove(szTemplate);
        Parsed p = parse(args);
        EXPECT_EQ(p.rc, 0);
        EXPECT_TRUE(p.usage);
        EXPECT_EQ(p.console, std::string(kBanner) + kUsage);
        // The usage's last line names the templates, written into the
        // current directory.
        for (const char* szTemplate : kTemplates) EXPECT_TRUE(FileExists(szTemplate)) << szTemplate;
    }
}

// Arguments that fall short of a build (argc 2 to 4) show the usage and
// write the templates as well, but they are no request for the usage: the
// line after it names what is missing, and the build fails.
TEST_F(CommandLine, IncompleteCommandLinesFail)
{
    // When both required options are absent the -InputDir line comes first, as the --bogus case
    // shows.
    const std::string kNoInput = "Error:the command line is incomplete: option -InputDir is missing!\r\n";
    const std::string kNoConfig = "Error:the command line is incomplete: option -Configuration is missing!\r\n";
    const struct {
        std::vector<std::string> args;
        // What follows the usage. An option counts as present even when its value is missing:
        // "-InputDir model -Configuration" names both, so neither "is missing" line fits and the
        // message about option pairs is used.
        std::string lines;
    } cases[] = {
        {{"-InputDir", "model"}, kNoConfig},
        {{"-inputdir", "model", "-OutputDir"}, kNoConfig},
        {{"-Configuration", "c.txt"}, kNoInput},
        {{"--bogus"}, kNoInput + kNoConfig},
        {{"-InputDir", "model", "-Configuration"},
         "Error:the command line is incomplete: a build takes at least two options, each with its value!\r\n"},
    };
    for (const auto& c : cases) {
        // The count separates cases that begin with the same option, such as "-InputDir 2" and
        // "-InputDir 3".
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        Parsed p = parse(c.args);
        EXPECT_EQ(p.rc, 0);
        EXPECT_FALSE(p.usage);
        EXPECT_EQ(p.console, std::string(kBanner) + kUsage + c.lines);
        EXPECT_TRUE(FileExists("run.bat.template"));
    }
}

// The console bytes are GBK: 必选 is B1 D8 D1 A1.
TEST_F(CommandLine, UsageIsPrintedInGbk)
{
    Argv argv({});
    ConsoleCapture con;
    i32 tag = 0;
    bool usage = false;
    BuildRecord build;
    Argv::NoKeyWait(&build);
    ParseInputParam(argv.argc(), argv.argv(), &build, &tag, &usage);
    // Searches the raw bytes, since con.utf8() would hide the encoding under test. The full stop
    // also ends the last hex escape; a character from 0-9 or a-f there would be read as part of
    // it.
    EXPECT_NE(con.text().find("-InputDir:\xB1\xD8\xD1\xA1."), std::string::npos);
}

TEST_F(CommandLine, TemplatesByteForByte)
{
    // Only the files matter here, so the result is dropped.
    parse({});
    EXPECT_EQ(ReadBytes("run.bat.template"),
              "resforge.exe -InputDir ./model -OutputDir ./out -Configuration config.bin -Dictionary "
              "./model/dict.txt -KernelParamConfig KPConfig.bin\r\n");
    EXPECT_EQ(ReadBytes("Config.bin.template"),
              "-file Cmd1.txt -ID 0 -fThresh 0 -MinSpeechLenMS 200 -MaxSpeechLenMS 4000\r\n"
              "-file Cmd2.txt -ID 1 -fThresh 30 -MinSpeechLenMS 200 -MaxSpeechLenMS 4000\r\n");
    std::string arrays;
    const char* names[] = {"s16CMNCoef", "s16CMNCoefMax", "s16CMNCoefMin"};
    // One row per name above, each with the eight values that the [TRANSFORM_CEPSNUM_DEF+1] arrays
    // hold.
    const int values[3][8] = {{249, -1475, -18, -1138, -235, -118, -138, 7349},
                              {395, -677, 869, -736, 724, 125, 460, 8311},
                              {-357, -1860, -314, -1606, -421, -1062, -452, 7147}};
    for (int a = 0; a < 3; a++) {
        arrays += std::string("vqConst vqInt16 ") + names[a] + "[TRANSFORM_CEPSNUM_DEF+1] = {\r\n";
        // The first seven values carry a comma and the eighth, added after the loop, does not: the
        // first array runs from "249," to a bare "7349".
        for (int i = 0; i < 7; i++) arrays += "            " + std::to_string(values[a][i]) + ",    /* Q6 */\r\n";
        arrays += "            " + std::to_string(values[a][7]) + "    /* Q6 */\r\n        };\r\n";
    }
    // Held in UTF-8 and converted to GBK only for the comparison. Tabs, runs of blanks and blank
    // lines are part of the expected bytes.
    const std::string kp = std::string(
        "/* -----------解码器裁剪相关配置项.Begin-------------------- */\r\n"
        "#define BEAM_THRESH                    (200)    /* Beam裁剪门限,支持范围[100-1000].如果得分和上帧最大分差大于该值则裁剪掉 */\r\n"
        "#define BUCKET_SCORE_STEP              (4)    /* 桶之间的分差.支持范围[1-10] */\r\n"
        "#define BUCKTE_PRUNE_MAX_NODE          (150)    /* 桶排序裁剪留取的最大网络node数.支持范围[50,2000] */\r\n"
        "/* -----------解码器裁剪相关配置项.End-------------------- */\r\n\r\n"
        "#define CMN_UPDATE_TEST\t\t\t\t\t\t\t\t\t(2) /* 1:不进行CMN更新; 2:只进行句间更新; 3:句间句内都更新  */\r\n\r\n"
        "/* ----------------CMN初值相关配置项---------------- */\r\n") +
        arrays +
        "\r\n/* ---------voicetag相关配置项.Begin------------------- */\r\n\r\n"
        "#define TAG_UBM_MODEL_CLUSTERS_NUMBERS    (200)                  // 需要配置：聚类数\r\n"
        "\r\n/* ---------voicetag相关配置项.End------------------- */\r\n\r\n\r\n";
    EXPECT_EQ(ReadBytes("KPConfig.bin.template"), platform::Utf8ToAnsi(kp));
}

TEST_F(CommandLine, TemplateThatCannotBeWrittenStopsTheRest)
{
    platform::MakeDir("Config.bin.template"); // a directory of that name cannot be replaced by a file
    ConsoleCapture con;
    // Called directly, because the return value of the template writer itself is checked: 0
    // reports the failure.
    EXPECT_EQ(WriteConfigTemplates(), 0);
    EXPECT_NE(con.text().find("Open File Config.bin.template Failed!\r\n"), std::string::npos);
    EXPECT_TRUE(FileExists("run.bat.template"));
    EXPECT_FALSE(FileExists("KPConfig.bin.template"));
    // A failed write must not leave its temporary file behind.
    EXPECT_FALSE(FileExists("Config.bin.template.tmp"));
}

TEST_F(CommandLine, OptionsInAnyCaseAndTheLaterValueWins)
{
    // "nowhere" does not exist, yet no error appears: the model files are checked only after all
    // pairs are read, when "model" has replaced it. The blank in " 3" is skipped without a
    // warning, while "1x" gives 1 and a warning for the rest.
    Parsed p = parse({"-inputdir", "nowhere", "-INPUTDIR", "model", "-OutputDir", "out", "-configuration", "c.txt",
                      "-KERNELPARAMCONFIG", "kp.txt", "-dictionary", "d.txt", "-bwordmodel", " 3",
                      "-bVoiceTagEnable", "1x"});
    ASSERT_EQ(p.rc, -1) << p.console;
    EXPECT_FALSE(p.usage);
    EXPECT_STREQ(p.build->szModelFile, "model/MODELS.final");
    EXPECT_STREQ(p.build->szTreeFile, "model/TREE.final");
    EXPECT_STREQ(p.build->szOutputDir, "out");
    // Derived from the output directory by appending /LOG; no option sets it.
    EXPECT_STREQ(p.build->szLogDir, "out/LOG");
    EXPECT_STREQ(p.build->szConfigFile, "c.txt");
    EXPECT_STREQ(p.build->szKernelParamFile, "kp.txt");
    EXPECT_STREQ(p.build->szDictFile, "d.txt");
    EXPECT_EQ(p.build->bWordModel, 3);
    EXPECT_EQ(p.voiceTag, 1);
    EXPECT_TRUE(platform::IsDirectory("out/LOG"));
    // Warnings come before the echo, and the echo has its own fixed order: the dictionary line
    // precedes the kernel parameter line although the options were given the other way round.
    EXPECT_EQ(p.console, std::string(kBanner) +
                             "Warning:-bVoiceTagEnable \"1x\" is read as 1; \"x\" is ignored\r\n"
                             "\r\n输入参数如下:\r\n"
                             "  模型文件目录:model\r\n"
                             "  输出目录:out\r\n"
                             "  配置文件目录:c.txt\r\n"
                             "  大辞典文件目录与文件名:d.txt\r\n"
                             "  内核参数配置文件:kp.txt\r\n"
                             "  !!!!!整词建模模型方案!!!!!\r\n");
}

TEST_F(CommandLine, WithoutOutputDirectoryTheLogGoesInTheCurrentDirectory)
{
    // Four arguments are the fewest that are read as option pairs rather than answered with the
    // usage.
    Parsed p = parse({"-InputDir", "model", "-Configuration", "c.txt"});
    ASSERT_EQ(p.rc, -1) << p.console;
    EXPECT_STREQ(p.build->szLogDir, "LOG");
    EXPECT_TRUE(platform::IsDirectory("LOG"));
    // A second run finds the directories there already.
    EXPECT_EQ(parse({"-InputDir", "model", "-Configuration", "c.txt"}).rc, -1);
}

TEST_F(CommandLine, Rejects)
{
    struct Reject {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // One character past the limit of 250. The other two length cases also sit just over their
    // bounds: 255 against 254 and 1024 against 1023.
    const std::string longDir(251, 'd');
    // The messages also fix the order of the checks. A bad option or model file is reported
    // without the echo, so those checks come first; the output directory is made after the echo,
    // so its error follows it. That last case also shows that a missing -Configuration is let
    // through here and echoed as an empty value.
    const Reject rejects[] = {
        {"unknown option", {"-InputDir", "model", "-Output", "out"}, "Input Param [-Output] Error! \r\n"},
        {"option without a value", {"-InputDir", "model", "-OutputDir", "out", "-Dictionary"},
         "Error:option -Dictionary needs a value!\r\n"},
        {"no input directory", {"-OutputDir", "out", "-Configuration", "c.txt"},
         "Error:option -InputDir is missing: it names the model directory!\r\nOpen file [] failed!\r\n"},
        {"a stray word at the end", {"-InputDir", "model", "-OutputDir", "out", "extra"},
         "Error:unexpected argument extra: arguments come in pairs, an option and its value (such as -InputDir "
         "model)!\r\n"},
        {"missing model file", {"-InputDir", "nowhere", "-OutputDir", "out"},
         "Open file [nowhere/MODELS.final] failed!\r\n"
         "Error:nowhere/MODELS.final cannot be opened: No such file or directory\r\n"},
        {"input directory too long", {"-InputDir", longDir, "-OutputDir", "out"},
         "Error:the value of -InputDir is longer than 250 characters!\r\n"},
        {"output directory too long", {"-InputDir", "model", "-OutputDir", std::string(255, 'o')},
         "Error:the value of -OutputDir is longer than 254 characters!\r\n"},
        {"configuration path too long", {"-InputDir", "model", "-Configuration", std::string(1024, 'c')},
         "Error:the value of -Configuration is longer than 1023 characters!\r\n"},
        {"output directory that cannot be made", {"-InputDir", "model", "-OutputDir", "no/such/dir"},
         std::string("\r\n输入参数如下:\r\n  模型文件目录:model\r\n  输出目录:no/such/dir\r\n  配置文件目录:\r\n") +
             "Error:can't create the directory no/such/dir!\r\n"
             "Error:no/such/dir: No such file or directory\r\n"},
    };
    for (const Reject& r : rejects) {
        SCOPED_TRACE(r.name);
        Parsed p = parse(r.args);
        EXPECT_EQ(p.rc, 0);
        EXPECT_FALSE(p.usage);
        // The whole console is compared, so a rejected command line may print nothing beyond its
        // own message.
        EXPECT_EQ(p.console, kBanner + r.message);
    }
}

// An output directory that cannot be used stops the build: the message
// names the directory that could not be made, as it was given (a name in
// UTF-8 shows in the console's GBK), then the system's reason.
TEST_F(CommandLine, OutputDirectoryThatCannotBeMadeIsNamedWithTheReason)
{
    struct Case {
        const char* name;
        const char* szDir;    // UTF-8
        // Differs from szDir when the output directory itself is usable but its LOG directory
        // cannot be made, as with "ro" and "ro/LOG".
        const char* szFailed; // the directory named
        const char* szReason;
        bool bNotAsRoot;      // root writes into a read-only directory
    };
    const Case cases[] = {
        {"a file", "afile", "afile", "Not a directory", false},
        {"below a file", "afile/out", "afile/out", "Not a directory", false},
        {"read-only", "ro", "ro/LOG", "Permission denied", true},
        {"missing parents", "no/such/dir", "no/such/dir", "No such file or directory", false},
        {"missing parents of a Chinese name", "缺少/输出", "缺少/输出", "No such file or directory", false},
    };
    WriteBytes("afile", "a file");
    ASSERT_TRUE(platform::MakeDir("ro"));
    // Mode 0555 lets the directory be entered and listed but not written, so "ro" passes as the
    // output directory and making LOG inside it fails.
    ASSERT_EQ(::chmod("ro", 0555), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bNotAsRoot && ::geteuid() == 0) continue;
        Parsed p = parse({"-InputDir", "model", "-OutputDir", c.szDir});
        EXPECT_EQ(p.rc, 0);
        const std::string message = std::string("Error:can't create the directory ") + c.szFailed + "!\r\nError:" +
                                    c.szFailed + ": " + c.szReason + "\r\n";
        // Guards the subtraction below: with a shorter console the unsigned difference would wrap
        // and substr would throw.
        ASSERT_GE(p.console.size(), message.size()) << p.console;
        // Only the tail is compared, because the echo of the inputs stands before the error.
        EXPECT_EQ(p.console.substr(p.console.size() - message.size()), message) << p.console;
    }
    EXPECT_EQ(ReadBytes("afile"), "a file");
    // Holds for root too, since the read-only case is skipped then and nothing tries to make the
    // directory.
    EXPECT_FALSE(platform::IsDirectory("ro/LOG"));
}

// Flags are read as the number at their start, as they always were; what
// that drops is named.
TEST_F(CommandLine, FlagsThatAreNoNumberWarn)
{
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        i32 bWordModel, bVoiceTag;
        // Expected directly after the banner; empty when the values are plain numbers.
        std::string warnings;
    } cases[] = {
        {"numbers", {"-bWordModel", "1", "-bVoiceTagEnable", "0"}, 1, 0, ""},
        {"word model given as text", {"-bWordModel", "yes"}, 0, 0,
         "Warning:-bWordModel \"yes\" is not a number; it is read as 0\r\n"},
        {"voice tags given as text", {"-bVoiceTagEnable", "true"}, 0, 0,
         "Warning:-bVoiceTagEnable \"true\" is not a number; it is read as 0\r\n"},
        {"text after the number", {"-bWordModel", "2.5"}, 2, 0,
         "Warning:-bWordModel \"2.5\" is read as 2; \".5\" is ignored\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-InputDir", "model", "-OutputDir", "out"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        Parsed p = parse(args);
        ASSERT_EQ(p.rc, -1) << p.console;
        EXPECT_EQ(p.build->bWordModel, c.bWordModel);
        EXPECT_EQ(p.voiceTag, c.bVoiceTag);
        EXPECT_EQ(p.console.substr(0, strlen(kBanner) + c.warnings.size()), kBanner + c.warnings);
        // The line break that opens the echo must follow at once, which proves that no further
        // warning was printed. In the "numbers" case it comes right after the banner.
        EXPECT_EQ(p.console.compare(strlen(kBanner) + c.warnings.size(), 2, "\r\n"), 0) << p.console;
    }
}

// Directories named in GBK, as the console gives them: the model files open
// and the output and LOG directories are made under their Chinese names;
// the echo shows the GBK bytes.
TEST_F(CommandLine, ChineseDirectories)
{
    // Two bytes per character in GBK. The arguments use these bytes while the directories on disk
    // have UTF-8 names, so the test passes only if the names are converted before files are opened
    // or made.
    const std::string szModelGbk = "\xC4\xA3\xD0\xCD", szOutGbk = "\xCA\xE4\xB3\xF6"; // 模型, 输出
    ASSERT_TRUE(platform::MakeDir("\xE6\xA8\xA1\xE5\x9E\x8B"));                     // 模型 in UTF-8
    WriteBytes("\xE6\xA8\xA1\xE5\x9E\x8B/MODELS.final", "");
    WriteBytes("\xE6\xA8\xA1\xE5\x9E\x8B/TREE.final", "");
    Argv argv({"-InputDir", szModelGbk, "-OutputDir", szOutGbk, "-Configuration", "c.txt"});
    ConsoleCapture con;
    BuildRecord build;
    i32 bVoiceTag = 0;
    bool bUsage = false;
    ASSERT_EQ(ParseInputParam(argv.argc(), argv.argv(), &build, &bVoiceTag, &bUsage), -1) << con.utf8();
    EXPECT_TRUE(FileExists("\xE8\xBE\x93\xE5\x87\xBA/LOG")); // 输出/LOG in UTF-8
    // The label is converted and the name appended as given, so the echo must return exactly the
    // bytes that were passed in.
    EXPECT_NE(con.text().find(platform::Utf8ToAnsi("  模型文件目录:") + szModelGbk + "\r\n"), std::string::npos);
    EXPECT_NE(con.text().find(platform::Utf8ToAnsi("  输出目录:") + szOutGbk + "\r\n"), std::string::npos);
}

// The same directories named in UTF-8, as a shell here passes them: the
// echo shows them in GBK like every console line.
TEST_F(CommandLine, Utf8NamesAreEchoedInGbk)
{
    const std::string szModel = "模型", szOut = "输出", szConfig = "配置.txt";
    ASSERT_TRUE(platform::MakeDir(szModel));
    WriteBytes(szModel + "/MODELS.final", "");
    WriteBytes(szModel + "/TREE.final", "");
    Argv argv({"-InputDir", szModel, "-OutputDir", szOut, "-Configuration", szConfig, "-KernelParamConfig", "核.txt",
               "-Dictionary", "词典.txt"});
    ConsoleCapture con;
    BuildRecord build;
    i32 bVoiceTag = 0;
    bool bUsage = false;
    ASSERT_EQ(ParseInputParam(argv.argc(), argv.argv(), &build, &bVoiceTag, &bUsage), -1) << con.utf8();
    EXPECT_TRUE(FileExists(szOut + "/LOG"));
    // The options cover every path that the echo lists, so a name left in UTF-8 on one of these
    // lines would break the match.
    const std::string echo = "\r\n输入参数如下:\r\n  模型文件目录:模型\r\n  输出目录:输出\r\n  配置文件目录:配置.txt\r\n"
                             "  大辞典文件目录与文件名:词典.txt\r\n  内核参数配置文件:核.txt\r\n";
    EXPECT_NE(con.text().find(platform::Utf8ToAnsi(echo)), std::string::npos) << con.utf8();
}

// MODELS.final is tried first: with a directory that has neither file only that one is reported,
// so TREE.final is reached here only because the other file exists.
TEST_F(CommandLine, MissingTreeFileNamesTheTreePath)
{
    platform::MakeDir("half");
    WriteBytes("half/MODELS.final", "");
    Parsed p = parse({"-InputDir", "half", "-OutputDir", "out"});
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.console, std::string(kBanner) + "Open file [half/TREE.final] failed!\r\n"
                                                "Error:half/TREE.final cannot be opened: No such file or directory\r\n");
}

} // namespace
