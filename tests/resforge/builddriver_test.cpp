// The build driver: the order of the steps, where a build stops and with
// which exit status, the set-up and the final report.

#include "resforge/builddriver.h"

#include "argv.h"
#include "consolecapture.h"
#include "data/builtindata.h"
#include "grammarfixture.h"
#include "platform/builtinres.h"
#include "platform/dirs.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"
#include "resforge/vqesrgrammar/grmm0statelst.h"
#include "support/checksum16ref.h"
#include "support/modeltestenv.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct BuildRun {
    int status;
    std::string console; // UTF-8
};

BuildRun run(std::vector<std::string> args)
{
    Argv argv(std::move(args));
    ConsoleCapture con;
    BuildRun r;
    r.status = argv.Build();
    r.console = con.utf8();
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
    // Runs a build over the tiny example model (copied to "tiny"), with the
    // program's built-in data that the grammar stage reads.
    BuildRun runOnTiny(std::vector<std::string> args)
    {
        platform::MakeDir("tiny");
        for (const char* name : {"MODELS.final", "TREE.final"})
            WriteBytes(std::string("tiny/") + name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/tiny/" + name));
        RegisterBuiltinData();
        BuildRun r = run(std::move(args));
        platform::ClearBuiltinResources();
        return r;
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

// The tiny example model passes the model stage; the build then stops in
// the grammar stage, at the first line of the sample's dictionary, whose
// phones the tiny model does not have (grammarstage_test builds the tiny
// model end to end with a dictionary of its own).
TEST_F(Driver, TinyModelPassesTheModelStage)
{
    std::vector<std::string> args = sampleArgs();
    args[1] = "tiny";
    BuildRun r = runOnTiny(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.console, "Parser dict:dict.txt\r\n"
                                    "Error:can't find phone \"Cn_k\" in model file.\n"
                                    "  dictionary dict.txt line 1, word [开灯]\r\n"
                                    "BuildGrammar: calculate nGrammarSize failed!\r\n"
                                    "Build Grammars Failed!\r\n"))
        << r.console;
    EXPECT_EQ(r.console.find("Model Processed failed!"), std::string::npos);
    for (const char* log : {"KernelParam.log", "GaussInfo.log", "ModelInfo.Log", "MeanVarTab.log", "StateName.log"})
        EXPECT_TRUE(FileExists(std::string("out/LOG/") + log)) << log;
}

// The usage asked for exits 0; arguments too few for a build show it too
// but fail, so that a script sees it.
TEST_F(Driver, UsageExitsZeroAndAnIncompleteCommandLineFails)
{
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{}, 0}, {{"--help"}, 0}, {{"-h"}, 0}, {{"/?"}, 0}, {{"-InputDir", "model"}, 1}, {{"x", "y", "z"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        BuildRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.console;
        EXPECT_TRUE(FileExists("KPConfig.bin.template"));
    }
}

// Text mode over a model whose phones or trees do not fit the text front
// end (the tiny example): the stage's message, then which command and why.
TEST_F(Driver, TextModeOverAModelWithoutTheTextsPhonesSaysSo)
{
    WriteBytes("text.txt", platform::Utf8ToAnsi("\r\n打开空调\r\n"));
    WriteBytes("textconfig.txt", "-file text.txt -ID 0\r\n");
    BuildRun r = runOnTiny({"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", "textconfig.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.console, "BuildGrammar: calculate nGrammarSize failed!\r\n"
                                    "Error:command 1 (text.txt line 2) [打开空调] has no tied state: the model lacks "
                                    "the phones or the decision trees its text needs (its phones are in "
                                    "~CmdByPhone.log); build with a model that has them, or with -Dictionary or "
                                    "-bWordModel\r\n"
                                    "Build Grammars Failed!\r\n"))
        << r.console;
}

// A dictionary that does not open: the builder's warning, then the error
// that names the option and the reason, before the build fails.
TEST_F(Driver, MissingDictionaryIsAnError)
{
    std::vector<std::string> args = sampleArgs();
    args[1] = "tiny";
    args[7] = "none.txt";
    BuildRun r = runOnTiny(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.console, "Warning:open dict file none.txt failed!\n"
                                    "Error:the dictionary none.txt (-Dictionary) cannot be opened: No such file or "
                                    "directory\r\n"
                                    "BuildGrammar: calculate nGrammarSize failed!\r\n"
                                    "Build Grammars Failed!\r\n"))
        << r.console;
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
         "Open file [none/MODELS.final] failed!\r\n"
         "Error:none/MODELS.final cannot be opened: No such file or directory\r\n"},
        {"missing kernel-parameter file",
         {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "config.txt", "-KernelParamConfig", "no.txt"},
         "Error:open config file no.txt failed!\r\n"
         "Error:the kernel-parameter file no.txt (-KernelParamConfig) cannot be opened: No such file or directory\r\n"},
        {"missing configuration", {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "no.txt"},
         "Error:open config file no.txt failed!\r\n"
         "Error:the configuration file no.txt (-Configuration) cannot be opened: No such file or directory\r\n"},
        {"no -Configuration", {"-InputDir", "model", "-OutputDir", "out", "-Dictionary", "dict.txt"},
         "Error:open config file  failed!\r\n"
         "Error:option -Configuration is missing: it names the configuration file, which lists the command-word "
         "files!\r\n"},
        {"empty configuration", {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "empty.txt"},
         "No Grm File!\r\n"
         "Error:the configuration file empty.txt (-Configuration) lists no command-word file: write one a line, such "
         "as -file cmd.txt -ID 0\r\n"},
        {"missing command-word file", {"-InputDir", "model", "-OutputDir", "out", "-Configuration", "bad.txt"},
         "Can't open file:absent.txt!\r\n"
         "Error:the command-word file absent.txt cannot be opened: No such file or directory\r\n"},
    };
    WriteBytes("bad.txt", "-file absent.txt\r\n");
    WriteBytes("empty.txt", "\r\n");
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        BuildRun r = run(s.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.console, s.lastLine)) << r.console;
        EXPECT_EQ(r.console.find("Model Processed failed!"), std::string::npos);
    }
}

// resforge interrupted by a signal while its outputs are written (stopped
// in a child process at the point where every output is written under its
// temporary name, none yet in place) leaves no temporary file, keeps the
// older outputs and ends by that signal.
TEST_F(Driver, ASignalWhileWritingLeavesNoTemporaryFile)
{
    RegisterBuiltinData();
    platform::MakeDir("tiny");
    for (const char* name : {"MODELS.final", "TREE.final"})
        WriteBytes(std::string("tiny/") + name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/tiny/" + name));
    WriteBytes("tiny_dict.txt", Utf16Le("a Cn_a\r\naa Cn_a Cn_a\r\n"));
    WriteBytes("tiny_cmd.txt", "a\r\naa\r\n");
    WriteBytes("tiny_config.txt", "-file tiny_cmd.txt -ID 4 -CCode 1\r\n");
    platform::MakeDir("out");
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        WriteBytes("out/vqResource.vrf", "older resource");
        WriteBytes("out/g_pGrmResBuf.c", "older C copy");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(nSignal, SIG_DFL);
            FILE* pQuiet = std::fopen("/dev/null", "w");
            ConSetStream(pQuiet);
            Argv argv({"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", "tiny_config.txt", "-Dictionary",
                       "tiny_dict.txt"});
            BuildRecord build;
            Argv::NoKeyWait(&build);
            build.fnOutputStep = [&](const char* szStep) {
                if (std::string(szStep) != "written") return;
                (void)!::write(fds[1], "w", 1);
                for (;;) ::pause();
            };
            (void)ResforgeBuild(argv.argc(), argv.argv(), &build);
            ::_exit(3); // the build ended without reaching the step
        }
        ::close(fds[1]);
        char c = 0;
        const bool bReached = ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        if (bReached) {
            size_t nTemps = 0;
            for (const auto& e : std::filesystem::directory_iterator("out"))
                nTemps += e.path().filename().string().rfind(".~", 0) == 0;
            EXPECT_EQ(nTemps, 2u) << "the resource and its C copy, written under temporary names";
            EXPECT_EQ(::kill(pid, nSignal), 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(bReached) << "exit status " << status;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == nSignal) << status;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("out")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"LOG", "g_pGrmResBuf.c", "vqResource.vrf"}));
        EXPECT_EQ(ReadBytes("out/vqResource.vrf"), "older resource");
        EXPECT_EQ(ReadBytes("out/g_pGrmResBuf.c"), "older C copy");
    }
    platform::ClearBuiltinResources();
}

TEST(InitBuild, SetsUpTheBuild)
{
    BuildRecord build;
    LexiconDesc* p = nullptr;
    EXPECT_EQ(InitBuild(&build, &p, 3), -1);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(p[i].pData, nullptr);
    EXPECT_STREQ(build.szResFileName, "vqResource.vrf");
    u32 bits;
    memcpy(&bits, &build.fVarCoefb, 4);
    EXPECT_EQ(bits, 0xC036B1B3u);
    free(p);
}

TEST(InitBuild, NoCommandFileIsRefused)
{
    BuildRecord build;
    LexiconDesc* p = reinterpret_cast<LexiconDesc*>(&p);
    ConsoleCapture con;
    EXPECT_EQ(InitBuild(&build, &p, 0), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(con.utf8(), "没有命令词文件！");
    EXPECT_STREQ(build.szResFileName, "");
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

// The stages after the grammar stage, in the driver's order, on the tiny
// example model: four commands turned into states by walking its tree (as
// model phones, the dictionary mode's form), one lexicon, then pruning,
// conversion and the resource file, read back and checked here.
TEST(StagesAfterTheGrammars, TinyModelBecomesAResourceFile)
{
    ModelTestEnv env;
    env.UseModelDir(std::string(VQ_SOURCE_DIR) + "/examples/tiny");
    strcpy(env.build.szDictFile, "dict.txt");
    ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
    ASSERT_EQ(env.build.nSilStateId, 6);
    const std::vector<u8> full(env.build.pFixModel, env.build.pFixModel + env.build.nFixModelSize);

    // Phones 1 Cn_a, 2 garbage. States from the tree (see the model stage's
    // tests): Cn_a alone 1, 2; Cn_a Cn_a 0, 2 and 1, 3; garbage 5; silence 6.
    struct Command {
        std::vector<u8> phones;   // empty: the silence command
        std::vector<u16> states;
    };
    const Command commands[] = {{{1}, {1, 2}}, {{1, 1}, {0, 2, 1, 3}}, {{2}, {5}}, {{}, {6}}};
    std::vector<u8> area(kGrmM0LexAreaBytes);
    GrmM0Lex lex{};
    ASSERT_EQ(GrmM0LexInit(&lex, area.data(), kGrmM0LexAreaBytes, nullptr), 0u);
    for (u16 w = 0; w < 4; w++) {
        std::vector<u8> phones = commands[w].phones;
        std::vector<u16> states(kGrmM0StateBufferStates);
        u16 n = kGrmM0StateBufferStates;
        u8 bZero = 0;
        if (phones.empty()) {
            states[0] = env.build.nSilStateId;
            n = 1;
        } else {
            ASSERT_EQ(GrmM0GetStateLst(env.build.pDTree, phones.data(), static_cast<i32>(phones.size()), states.data(), &n,
                                       &bZero, 0, 0, env.build.nGarbagePhoneId),
                      0u);
        }
        states.resize(n);
        ASSERT_EQ(states, commands[w].states) << w;
        ASSERT_EQ(GrmM0LexAddOne(&lex, states.data(), n, w), 0u);
    }
    u32 nSize = 0;
    ASSERT_EQ(GrmM0LexGetSize(&lex, &nSize), 0u);
    std::vector<u8> lexicon(nSize);
    ASSERT_EQ(GrmM0LexWrite(&lex, lexicon.data(), nSize), 0u);
    GrammarSet g;
    g.Add(5, LexiconBlock(lexicon, 4), 4, 300, 5000);

    // Nodes in order carry the states 0, 1, 5, 6 (level 0), 2, 1, 3 (under
    // state 0) and 2 (under state 1): the pruned model keeps 0, 1, 5, 6, 2, 3.
    u8* pNew = nullptr;
    u32 nNew = 0;
    ASSERT_EQ(PruneModelByGrammar(&pNew, &nNew, &env.build, g.Get(), g.Size()), -1);
    std::unique_ptr<u8, decltype(&free)> newModel(pNew, &free);
    ByteBuilder model;
    model.Bytes(std::span<const u8>(full.data(), 116));
    for (int s : {0, 1, 5, 6, 2, 3}) model.Bytes(std::span<const u8>(full.data() + 116 + 34 * s, 34));
    model.Bytes(std::span<const u8>(full.data() + 320, 34 * 2 + 34 + 34 * 2));   // silence, filler, tags
    std::vector<u8> expectedModel = model.Data();
    // 48 states: 6 + silence + filler + 2 tag fillers; blocks from 116 + 6 x 34 = 320.
    for (auto [at, v] : std::initializer_list<std::pair<size_t, u32>>{{16, 320}, {20, 388}, {24, 422}, {48, 10}})
        for (int k = 0; k < 4; k++) expectedModel[at + k] = static_cast<u8>(v >> (8 * k));
    Checksum16Ref own;
    own.Add(expectedModel, 8, expectedModel.size());
    for (int k = 0; k < 4; k++) {
        expectedModel[k] = static_cast<u8>(own.nSum >> (8 * k));
        expectedModel[4 + k] = static_cast<u8>(own.nCount >> (8 * k));
    }
    ASSERT_EQ(std::vector<u8>(pNew, pNew + nNew), expectedModel);
    EXPECT_EQ(env.build.pFixModel, nullptr);

    ASSERT_EQ(ConvertGrammarStructure(g.Get(), g.Size()), -1);
    ASSERT_EQ(g[0].nNodeNum, 8);
    ASSERT_EQ(g[0].nDataSize, 20u + 6 * 8 + 8 * 4);

    env.build.pKernelParams = static_cast<i16*>(malloc(32 * sizeof(i16))); // the record frees it
    ASSERT_NE(env.build.pKernelParams, nullptr);
    for (int i = 0; i < 32; i++) env.build.pKernelParams[i] = static_cast<i16>(i * 3);
    env.build.szResFileName = "vqResource.vrf";
    FileDesc fileDesc{};
    fileDesc.nCCode = 1;
    ASSERT_EQ(WriteResourceFileToBin(env.build, g.Get(), g.Size(), pNew, nNew, &fileDesc), -1) << env.Console();

    const std::string text = ModelTestEnv::ReadFile(env.Path("vqResource.vrf"));
    const std::vector<u8> file(text.begin(), text.end());
    auto u16At = [&](size_t at) { return static_cast<u32>(file[at] | (file[at + 1] << 8)); };
    auto u32At = [&](size_t at) { return u16At(at) | (u16At(at + 2) << 16); };
    ASSERT_EQ(file.size(), 116u + 100u + 492u);   // header, network (no padding), model and 2 bytes
    EXPECT_EQ(u32At(0), 116u);
    EXPECT_EQ(u32At(4), 1016u);
    EXPECT_EQ(u32At(16), 0x20131230u);
    EXPECT_EQ(u32At(20), (116u + 100u) / 2);
    EXPECT_EQ(u32At(24), 490u);
    for (int i = 0; i < 32; i++) EXPECT_EQ(u16At(28 + 2 * i), static_cast<u32>(i * 3));
    EXPECT_EQ(u32At(92), 1u);
    EXPECT_EQ(u32At(96), 5u);           // ID
    EXPECT_EQ(u32At(100), 500u);        // 5000 ms / 10
    EXPECT_EQ(u32At(104), 70u);         // 300 ms / 10 + 40
    EXPECT_EQ(u32At(108), 58u);         // 116 / 2
    EXPECT_EQ(u32At(112), 50u);         // 100 / 2
    Checksum16Ref all;
    all.Add(file, 116, file.size());
    EXPECT_EQ(u32At(8), all.nSum);
    EXPECT_EQ(u32At(12), all.nCount);
    EXPECT_EQ(all.nCount, (100u + 492u) / 2);

    // The network: word w ends at stored index 3 - w; its links spell its
    // renumbered states (0 1 5 6 2 3 -> 0 1 2 3 4 5).
    const std::vector<std::vector<u16>> renumbered = {{1, 4}, {0, 4, 1, 5}, {2}, {3}};
    for (u32 i = 0; i < 4; i++) {
        std::vector<u16> path;
        for (u32 x = i;;) {
            path.insert(path.begin(), static_cast<u16>(u16At(116 + 20 + 6 * x + 2)));
            const u32 nLink = u16At(116 + 20 + 6 * x);
            if (nLink == 0) break;
            x = 8 - nLink;
        }
        EXPECT_EQ(path, renumbered[3 - i]) << i;
        EXPECT_EQ(u16At(116 + 20 + 6 * i + 4), path.size());
    }
    // The model in its stored form: offsets in 16-bit words, its checksum again.
    const size_t m = 216;
    EXPECT_EQ(u32At(m + 12), 58u);
    EXPECT_EQ(u32At(m + 16), 160u);
    EXPECT_EQ(u32At(m + 20), 194u);
    EXPECT_EQ(u32At(m + 24), 211u);
    Checksum16Ref stored;
    stored.Add(file, m + 8, m + 490);
    EXPECT_EQ(u32At(m), stored.nSum);
    EXPECT_EQ(u32At(m + 4), own.nCount);
    EXPECT_EQ(std::vector<u8>(file.begin() + m + 116, file.begin() + m + 490),
              std::vector<u8>(expectedModel.begin() + 116, expectedModel.end()));
    // After the line that names the resource by its cksum, the length.
    const std::string cText = ModelTestEnv::ReadFile(env.Path("g_pGrmResBuf.c"));
    EXPECT_EQ(cText.rfind("/* vqResource.vrf: cksum ", 0), 0u) << cText.substr(0, 100);
    const size_t nSecond = cText.find("\r\n") + 2;
    EXPECT_EQ(cText.substr(nSecond, 34), "const int g_pGrmResBufLen = 708;\r\n");
    for (const char* log : {"~ESRStateInfo.log", "~PruneStateInfo.log"})
        EXPECT_TRUE(ModelTestEnv::Exists(env.LogPath(log))) << log;
}

} // namespace
