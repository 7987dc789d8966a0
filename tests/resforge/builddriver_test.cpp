// The build driver: the order of the steps, where a build stops and with
// which exit status, the set-up and the final report.

#include "resforge/builddriver.h"

#include "argv.h"
#include "consolecapture.h"
#include "platform/dirs.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct BuildRun {
    int status;
    std::string console; // UTF-8
};

BuildRun run(std::vector<std::string> args)
{
    Argv argv(std::move(args));
    ResetBuildGlobals();
    ConsoleCapture con;
    BuildRun r;
    r.status = ResforgeMain(argv.argc(), argv.argv());
    r.console = con.utf8();
    // What a stopped build leaves for the process's end.
    free(g_pKernelParams);
    free(g_pFixModel);
    free(g_pDTree);
    ResetBuildGlobals();
    return r;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The sample of examples/ with model files that open but hold nothing.
class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::MakeDir("model");
        WriteBytes("model/MODELS.final", "");
        WriteBytes("model/TREE.final", "");
        for (const char* name : {"config.txt", "cmd_cn.txt", "cmd_en.txt", "dict.txt", "kp.txt"})
            WriteBytes(name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/" + name));
    }
    std::vector<std::string> sampleArgs()
    {
        return {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "config.txt",
                "-Dictionary", "dict.txt", "-KernelParamConfig", "kp.txt"};
    }
    ScratchCwd dir;
};

TEST_F(Driver, SampleReadsEveryInputThenStopsAtTheModelStage)
{
    BuildRun r = run(sampleArgs());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.console, "Model Processed failed!")) << r.console;
    EXPECT_EQ(r.console.find("Warning"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("打包时间"), std::string::npos);
    EXPECT_TRUE(FileExists("out/LOG/KernelParam.log"));
}

// The tiny example model passes the model stage; the build then stops at
// the grammar stage, whose code is not in the program yet.
TEST_F(Driver, TinyModelPassesTheModelStage)
{
    platform::MakeDir("tiny");
    for (const char* name : {"MODELS.final", "TREE.final"})
        WriteBytes(std::string("tiny/") + name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/tiny/" + name));
    std::vector<std::string> args = sampleArgs();
    args[1] = "tiny";
    BuildRun r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.console, "Build Grammars Failed!\r\n")) << r.console;
    EXPECT_EQ(r.console.find("Model Processed failed!"), std::string::npos);
    for (const char* log : {"KernelParam.log", "GaussInfo.log", "ModelInfo.Log", "MeanVarTab.log", "StateName.log"})
        EXPECT_TRUE(FileExists(std::string("out/LOG/") + log)) << log;
}

TEST_F(Driver, UsageExitsZero)
{
    BuildRun r = run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists("KPConfig.bin.template"));
}

TEST_F(Driver, EachFrontDoorStepStopsTheBuild)
{
    struct Stop {
        const char* name;
        std::vector<std::string> args;
        const char* lastLine;
    };
    const Stop stops[] = {
        {"missing model file", {"-InputDir", "none", "-OutputDir", "out", "-Configuration", "config.txt"},
         "Open file [none/MODELS.final] failed!\r\n"},
        {"missing kernel-parameter file",
         {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "config.txt", "-KernelParamConfig", "no.txt"},
         "Error:open config file no.txt failed!\r\n"},
        {"missing configuration", {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "no.txt"},
         "Error:open config file no.txt failed!\r\n"},
        {"missing command-word file", {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "bad.txt"},
         "Can't open file:absent.txt!\r\n"},
    };
    WriteBytes("bad.txt", "-file absent.txt\r\n");
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        BuildRun r = run(s.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.console, s.lastLine)) << r.console;
        EXPECT_EQ(r.console.find("Model Processed failed!"), std::string::npos);
    }
}

TEST(InitBuild, SetsUpTheBuild)
{
    ResetBuildGlobals();
    LexiconDesc* p = nullptr;
    InitBuild(&p, 3);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(p[i].pData, nullptr);
    EXPECT_STREQ(g_szResFileName, "vqResource.vrf");
    u32 bits;
    memcpy(&bits, &g_fVarCoefb, 4);
    EXPECT_EQ(bits, 0xC036B1B3u);
    free(p);
    ResetBuildGlobals();
}

TEST(InitBuild, Refusals)
{
    ResetBuildGlobals();
    LexiconDesc* p = reinterpret_cast<LexiconDesc*>(&p);
    {
        ConsoleCapture con;
        InitBuild(&p, 0);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(g_bBuildOK, 0);
        EXPECT_EQ(con.utf8(), "没有命令词文件！");
    }
    {
        ConsoleCapture con;
        InitBuild(&p, 2);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(con.text(), "Init failed!");
    }
    ResetBuildGlobals();
}

TEST(ReportAndFree, NamesTheFirstLargestGrammar)
{
    struct Case {
        const char* name;
        std::vector<std::pair<u32, u16>> grammars; // ID, node count
        const char* line;
    };
    const Case cases[] = {
        // (10 + 1) * 6 = 66
        {"equal counts: the first wins", {{4, 3}, {7, 10}, {9, 10}}, "最大语法网络ID=7,nNode=10,NeededRAMSize=66Bytes\r\n"},
        {"largest last", {{1, 2}, {2, 300}}, "最大语法网络ID=2,nNode=300,NeededRAMSize=1806Bytes\r\n"},
        {"no nodes anywhere", {{5, 0}}, "最大语法网络ID=0,nNode=0,NeededRAMSize=6Bytes\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 n = static_cast<u32>(c.grammars.size());
        auto* pLex = static_cast<LexiconDesc*>(calloc(n, sizeof(LexiconDesc)));
        for (u32 i = 0; i < n; i++) {
            pLex[i].nID = c.grammars[i].first;
            pLex[i].nNodeNum = c.grammars[i].second;
            pLex[i].pData = static_cast<u8*>(malloc(16)); // freed by the report
        }
        auto* pFile = static_cast<FileDesc*>(calloc(n, sizeof(FileDesc)));
        ConsoleCapture con;
        ReportAndFree(n, pLex, pFile, static_cast<u8*>(malloc(8)));
        EXPECT_EQ(con.utf8(), c.line);
    }
}

} // namespace
