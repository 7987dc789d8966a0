// The grammar stage over the tiny example model in dictionary mode: one
// block per command-word file, the CmdDesc records behind the lexicon,
// ~Thresh.log, the per-grammar log names, and a whole build through the
// driver that writes vqResource.vrf.

#include "resforge/grammarstage.h"

#include "common/vqbyteorder.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "platform/systime.h"
#include "resforge/builddriver.h"
#include "resforge/modelprocess/modelprocess.h"
#include "resforge/grmconvert.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/resfilewriter.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0build.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include "argv.h"
#include "consolecapture.h"
#include "support/checksum16ref.h"
#include "support/modeltestenv.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>
#include <string>

namespace {

// Dictionary mode asks the engine for nothing but its session.
void* engineCreate(const char*) { return reinterpret_cast<void*>(1); }
u32 engineOk(void*) { return 0; }
u32 engineGet(void*, const u16*, i16, u32, u8*, i16*, u32*) { return 0xFFFF; }
void engineDestroy(void*) {}
const GrmM0EngineOps kSessionOnly = {
    .lpfnCreate = engineCreate,
    .lpfnBeginStateLst = engineOk,
    .lpfnGetStateLstFromText = engineGet,
    .lpfnEndStateLst = engineOk,
    .lpfnDestroy = engineDestroy,
};

class GrammarStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBuiltinData();
        WriteBytes("dict.txt", Utf16Le("a Cn_a\r\naa Cn_a Cn_a\r\n"));
        WriteBytes("c1.txt", "a[fThresh=30]\r\naa\r\ngarbage[GarbagePunishFactor=1.0]\r\n");
        WriteBytes("c2.txt", Utf16Le("aa[ID=9][PriorScore=7]\r\n"));
        platform::MakeDir("tiny");
        for (const char* name : {"MODELS.final", "TREE.final"})
            WriteBytes(std::string("tiny/") + name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/tiny/" + name));
    }
    void TearDown() override { platform::ClearBuiltinResources(); }
    ScratchCwd dir;
};

TEST_F(GrammarStage, BlocksRecordsAndLogs)
{
    ModelTestEnv env; // a build record and a LOG directory of its own
    env.UseModelDir(dir.Path() + "/tiny");
    snprintf(env.build.szDictFile, kOptionPathBytes, "%s/dict.txt", dir.Path().c_str());
    env.build.pEngineOps = &kSessionOnly;
    ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
    FileDesc files[2]{};
    snprintf(files[0].szFile, sizeof files[0].szFile, "%s/c1.txt", dir.Path().c_str());
    files[0].nID = 4;
    files[0].fThresh = -5;
    files[0].nMinSpeechLenMS = 100;
    files[0].nMaxSpeechLenMS = 900;
    snprintf(files[1].szFile, sizeof files[1].szFile, "%s/c2.txt", dir.Path().c_str());
    files[1].nID = 7;
    LexiconDesc lex[2]{};
    ASSERT_EQ(BuildGrammars(&env.build, lex, files, 2), -1) << env.Console();
    EXPECT_EQ(env.build.pDTree, nullptr); // freed: no later step walks the tree

    // Grammar 0: words a {1, 2}, aa {0, 2, 1, 3}, garbage {5}. The block is
    // the lexicon (20 + 8 x nodes bytes), 4 bytes of room, then three 8-byte
    // CmdDesc records.
    const u8* p = lex[0].pData;
    const u32 nNodes = vqRdU16Le(p + kLexHdrNodeNumAt);
    const u32 nLex = kLexHdrBytes + kLexNodeBytes * nNodes + 4;
    EXPECT_EQ(vqRdU32Le(p + kLexHdrMagicAt), kGrmM0LexMagic);
    EXPECT_EQ(vqRdU32Le(p + kLexHdrWordNumAt), 3u);
    EXPECT_EQ(vqRdU32Le(p + kLexHdrCmdDescAt), nLex);
    EXPECT_EQ(lex[0].nDataSize, nLex + 3 * 8);
    EXPECT_EQ(lex[0].nCmdNum, 3);
    EXPECT_EQ(lex[0].nID, 4u);
    EXPECT_EQ(lex[0].nMinSpeechLenMS, 100u);
    EXPECT_EQ(lex[0].nMaxSpeechLenMS, 900u);
    EXPECT_EQ(reinterpret_cast<const u8*>(lex[0].pCmdDesc), p + nLex);
    // CmdDesc: ID 0 threshold 30; ID 1 threshold -5 (aa); ID 2, garbage type 1.
    const u8 records[] = {0, 0, 30, 0, 0, 0, 0, 0,          //
                          1, 0, 0xFB, 0xFF, 0, 0, 0, 0,     //
                          2, 0, 0xFB, 0xFF, 1, 0, 0, 0};
    EXPECT_EQ(0, memcmp(p + nLex, records, sizeof records));
    EXPECT_EQ(vqRdU32Le(lex[1].pData + kLexHdrWordNumAt), 1u);
    EXPECT_EQ(lex[1].pCmdDesc[0].nID, 9);
    EXPECT_EQ(lex[1].pCmdDesc[0].nPriorScore, 7);

    // Two grammars: every log carries its grammar's ID.
    for (const char* name : {"~Thresh_GrmID4.log", "~Thresh_GrmID7.log", "~CmdByPhone_GrmID7.log",
                             "~SplitterCmd_GrmID4.log", "~IngoreCmd_GrmID7.log"})
        EXPECT_TRUE(FileExists(env.LogPath(name))) << name;
    EXPECT_FALSE(FileExists(env.LogPath("~Thresh.log")));
    EXPECT_EQ(ModelTestEnv::ReadWideFile(env.LogPath("~Thresh_GrmID4.log")),
              "ID=  0\tfThresh=30\tCmd=a\tnPriorScore=0\t\r\n"
              "ID=  1\tfThresh=-5\tCmd=aa\tnPriorScore=0\t\r\n"
              "ID=  2\tfThresh=-5\tCmd=garbage\tnPriorScore=0\tCmdType=GarbageCmd\t\t\r\n");
    for (LexiconDesc& d : lex) {
        free(d.pData);
        free(d.pCmdWord);
    }
}

TEST_F(GrammarStage, MissingCommandFileStopsTheStage)
{
    ConsoleCapture con;
    FileDesc file{};
    strcpy(file.szFile, "none.txt");
    LexiconDesc lex{};
    BuildRecord build;
    EXPECT_EQ(BuildGrammars(&build, &lex, &file, 1), 0);
    EXPECT_EQ(con.text(), "Can't open file:none.txt!\r\n"
                          "Error:the command-word file none.txt cannot be opened: No such file or directory\r\n");
}

// The whole build through the driver: every stage runs, and the resource
// file is read back and checked against its layout.
TEST_F(GrammarStage, TinyModelBuildsEndToEnd)
{
    // The full model image, to compare the pruned one with.
    std::vector<u8> full;
    {
        ModelTestEnv env;
        env.UseModelDir(dir.Path() + "/tiny");
        strcpy(env.build.szDictFile, "dict.txt");
        ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
        full.assign(env.build.pFixModel, env.build.pFixModel + env.build.nFixModelSize);
    }
    WriteBytes("config.txt", "-file c1.txt -ID 4 -CCode 1\r\n-file c2.txt -ID 7\r\n");
    Argv argv({"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", "config.txt", "-Dictionary",
               "dict.txt"});
    ConsoleCapture con;
    // The clock of the start and end lines: 9:05 and 123 ms, then 10:00 and 7 ms.
    static int s_nCalls;
    s_nCalls = 0;
    const int status = argv.Build([](platform::SystemTime* pTime) {
        *pTime = s_nCalls++ == 0 ? platform::SystemTime{2026, 1, 1, 1, 9, 5, 59, 123}
                                 : platform::SystemTime{2026, 1, 1, 1, 10, 0, 1, 7};
    });
    EXPECT_EQ(status, 0) << con.utf8();
    const std::string out = con.utf8();
    EXPECT_NE(out.find("最大语法网络ID="), std::string::npos) << out;
    // The last line: hours, minutes and milliseconds of each end.
    EXPECT_EQ(s_nCalls, 2);
    const std::string timeLine = "打包时间9:5:123---10:0:7\r\n";
    ASSERT_GE(out.size(), timeLine.size());
    EXPECT_EQ(out.substr(out.size() - timeLine.size()), timeLine);
    EXPECT_TRUE(FileExists("out/g_pGrmResBuf.c"));

    // Read vqResource.vrf back and check every structure.
    const std::string file = ReadBytes("out/vqResource.vrf");
    std::vector<u8> f(file.begin(), file.end());
    ASSERT_GE(f.size(), GrmMdlHdrBytes(2));
    const u8* h = f.data();
    EXPECT_EQ(vqRdU32Le(h + kMdlHdrSizeAt), 96u + 2 * 20);
    EXPECT_EQ(vqRdU32Le(h + kMdlHdrVersionAt), 1016u);
    EXPECT_EQ(vqRdU32Le(h + kMdlHdrMagicAt), 0x20131230u);
    EXPECT_EQ(vqRdU32Le(h + kMdlHdrGrmNumAt), 2u);
    EXPECT_EQ(static_cast<i16>(vqRdU16Le(h + kMdlHdrKernelParamsAt)), 3200); // BEAM_THRESH 200 x 16
    // The checksum covers every 16-bit word after the header.
    Checksum16Ref sum;
    sum.Add(f, GrmMdlHdrBytes(2), f.size());
    EXPECT_EQ(vqRdU32Le(h + kMdlHdrSumAt), sum.nSum);
    EXPECT_EQ(vqRdU32Le(h + kMdlHdrCountAt), sum.nCount);
    EXPECT_EQ(sum.nCount * 2, f.size() - GrmMdlHdrBytes(2));
    const u32 nModelAt = vqRdU32Le(h + kMdlHdrModelAt) * 2;
    EXPECT_LE(nModelAt + vqRdU32Le(h + kMdlHdrModelSizeAt), f.size());

    // Each grammar's words, walked from their end nodes back to the first
    // level, hold the states the tree gives for their phones, in the pruned
    // model's numbering: one consistent renumbering for the whole file.
    struct Grammar {
        u32 nID, nMax, nMin;
        std::vector<std::vector<u16>> words; // in the full model's state ids
        std::vector<u16> ids;                // CmdDesc IDs
    };
    const Grammar grammars[] = {{4, 400, 60, {{1, 2}, {0, 2, 1, 3}, {5}}, {0, 1, 2}},
                                {7, 400, 60, {{0, 2, 1, 3}}, {9}}};
    std::map<u16, u16> renumber; // full model id -> pruned id
    for (u32 g = 0; g < 2; g++) {
        SCOPED_TRACE(g);
        const u8* e = h + kMdlHdrEntriesAt + kMdlEntryBytes * g;
        EXPECT_EQ(vqRdU32Le(e + kMdlEntryIdAt), grammars[g].nID);
        EXPECT_EQ(vqRdU32Le(e + kMdlEntryMaxAt), grammars[g].nMax);
        EXPECT_EQ(vqRdU32Le(e + kMdlEntryMinAt), grammars[g].nMin);
        const u32 at = vqRdU32Le(e + kMdlEntryOffsetAt) * 2;
        ASSERT_LT(at, f.size());
        const u8* b = f.data() + at;
        const u32 nNodes = vqRdU16Le(b + kLexHdrNodeNumAt);
        const u32 nWords = vqRdU32Le(b + kLexHdrWordNumAt);
        ASSERT_EQ(nWords, grammars[g].words.size());
        ASSERT_EQ(vqRdU32Le(b + kLexHdrCmdDescAt), kLexHdrBytes + kNetNodeBytes * nNodes);
        ASSERT_LE(at + kLexHdrBytes + kNetNodeBytes * nNodes + kNetCmdDescBytes * nWords, f.size());
        const u8* nodes = b + kLexHdrBytes;
        for (u32 w = 0; w < nWords; w++) {
            std::vector<u16> states;
            u32 i = nWords - 1 - w; // word ends come first, the last word first
            const u32 nPath = vqRdU16Le(nodes + kNetNodeBytes * i + kNetNodePathLenAt);
            for (;;) {
                ASSERT_LT(i, nNodes);
                states.insert(states.begin(), vqRdU16Le(nodes + kNetNodeBytes * i + kNetNodeStateAt));
                const u32 link = vqRdU16Le(nodes + kNetNodeBytes * i + kNetNodeLinkAt);
                if (link == 0) break;
                ASSERT_LE(link, nNodes);
                i = nNodes - link;
            }
            const std::vector<u16>& full = grammars[g].words[w];
            ASSERT_EQ(states.size(), full.size()) << "word " << w;
            EXPECT_EQ(nPath, full.size());
            for (size_t k = 0; k < full.size(); k++) {
                auto [it, fresh] = renumber.emplace(full[k], states[k]);
                EXPECT_EQ(it->second, states[k]) << "state " << full[k] << " renumbered twice";
            }
            const u8* d = nodes + kNetNodeBytes * nNodes + kNetCmdDescBytes * w;
            EXPECT_EQ(vqRdU16Le(d), grammars[g].ids[w]);
        }
    }
    // Five states are used (0, 1, 2, 3 and 5): the pruned model numbers them 0 to 4.
    std::set<u16> pruned;
    for (auto [from, to] : renumber) pruned.insert(to);
    EXPECT_EQ(renumber.size(), 5u);
    EXPECT_EQ(pruned, (std::set<u16>{0, 1, 2, 3, 4}));

    // The pruned model: the five used states, then silence, filler and the
    // two tag fillers; each used state's 34-byte block (one mixture) is the
    // full model's block of the state it stands for.
    const u8* m = f.data() + nModelAt;
    EXPECT_EQ(vqRdU32Le(m + kFixHdrMagicAt), 0x20110107u);
    EXPECT_EQ(vqRdU32Le(m + kFixHdrStateNumAt), 5u + 4);
    const u32 nPool = vqRdU32Le(m + kFixHdrPoolAt) * 2; // in 16-bit words inside the file
    ASSERT_EQ(nPool, kFixHdrBytes);
    for (auto [from, to] : renumber) {
        SCOPED_TRACE(from);
        ASSERT_LE(nModelAt + nPool + 34u * (to + 1), f.size());
        EXPECT_EQ(0, memcmp(m + nPool + 34 * to, full.data() + kFixHdrBytes + 34 * from, 34));
    }
}

} // namespace

namespace {

// A word missing from the dictionary: the message, exit status 1 and no
// resource file.
TEST_F(GrammarStage, MissingDictionaryWordFailsTheBuild)
{
    WriteBytes("c3.txt", "a\r\na zz\r\n");
    WriteBytes("config.txt", "-file c3.txt -ID 1\r\n");
    Argv argv({"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", "config.txt", "-Dictionary",
               "dict.txt"});
    ConsoleCapture con;
    EXPECT_EQ(argv.Build(), 1);
    const std::string out = con.utf8();
    EXPECT_NE(out.find("Error:在大辞典里找不到第2条命令词的第2个字\r\n"
                       "  the word [zz] of command [a zz] (c3.txt line 2) is not in the dictionary dict.txt\r\n"
                       "BuildGrammar: calculate nGrammarSize failed!\r\nBuild Grammars Failed!\r\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(FileExists("out/vqResource.vrf"));
}

struct StageCase {
    const char* name;
    std::string config;                         // config.txt
    std::map<std::string, std::string> files;   // other inputs, by name
    std::vector<std::string> extraArgs;         // after the dictionary-less base arguments
    int status;
    std::string expect;                         // a run of lines the console holds (UTF-8)
};

// Builds that fail on a command, a dictionary line or a file: the line the
// build has always printed, then ours naming what failed and where.
TEST_F(GrammarStage, FailuresNameTheCommandAndItsLine)
{
    std::string longCmd(255, 'a');
    std::string manyPhones = "w";
    for (int i = 0; i < 41; i++) manyPhones += " Cn_a";
    const StageCase cases[] = {
        {"command longer than the reader takes",
         "-file c5.txt\r\n",
         {{"c5.txt", "a\r\n\r\n" + longCmd + "\r\n"}},
         {"-Dictionary", "dict.txt"},
         1,
         "BuildGrammar: calculate nGrammarSize failed!\r\n"
         "Error:command 2 (c5.txt line 3) is longer than 254 characters, the most a command may have!\r\n"
         "Build Grammars Failed!\r\n"},
        {"whole-word model without the unit",
         "-file c6.txt\r\n",
         {{"c6.txt", "Cn_a\r\nnosuch\r\n"}},
         {"-bWordModel", "1"},
         1,
         "BuildGrammar: calculate nGrammarSize failed!\r\n"
         "Error:whole-word model: command 2 [nosuch] (c6.txt line 2) has no model of that name in MODELS.final!\r\n"
         "Build Grammars Failed!\r\n"},
        {"dictionary word with too many phones",
         "-file c1.txt\r\n",
         {{"d2.txt", Utf16Le("a Cn_a\r\n" + manyPhones + "\r\n")}},
         {"-Dictionary", "d2.txt"},
         1,
         "overflow.\n"
         "Error:dictionary d2.txt line 2: the word [w] has more than 40 phones!\r\n"},
        {"dictionary in GBK",
         "-file c1.txt\r\n",
         {{"d3.txt", "a Cn_a\r\naa Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a Cn_a\r\n"}},
         {"-Dictionary", "d3.txt"},
         1,
         "Error:dictionary d3.txt line 1: the word is longer than 39 characters!\r\n"
         "  the dictionary d3.txt is 8-bit text (GBK or UTF-8); a dictionary must be UTF-16LE text, with or "
         "without the byte-order mark FF FE\r\n"},
        {"command-word file without a command",
         "-file empty.txt\r\n-file c1.txt -ID 1\r\n",
         {{"empty.txt", "\r\n  \r\n"}},
         {"-Dictionary", "dict.txt"},
         0,
         "Warning:command-word file empty.txt holds no command; its grammar is empty!\r\n"},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("config.txt", c.config);
        for (const auto& [name, bytes] : c.files) WriteBytes(name, bytes);
        std::vector<std::string> args = {"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", "config.txt"};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        Argv argv(args);
        ConsoleCapture con;
        EXPECT_EQ(argv.Build(), c.status);
        const std::string out = con.utf8();
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    }
}

// A configuration file in each encoding that names 命令词.txt, and input and
// output directories with Chinese names: the files open under their UTF-8
// names and the build goes through.
TEST_F(GrammarStage, ChineseFileNames)
{
    const std::string szCmdUtf8 = "命令词.txt";
    WriteBytes(szCmdUtf8, "a\r\naa\r\n");
    platform::MakeDir("模型"); // the source is UTF-8: these are the system's names
    for (const char* name : {"MODELS.final", "TREE.final"})
        WriteBytes(std::string("模型/") + name, ReadBytes(std::string("tiny/") + name));
    const std::string line = "-file 命令词.txt -ID 3\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } configs[] = {
        {"GBK", platform::Utf8ToAnsi(line)},
        {"UTF-16LE", Utf16Le(line)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + line},
    };
    for (const auto& c : configs) {
        SCOPED_TRACE(c.name);
        WriteBytes("config.txt", c.bytes);
        // Directories named on the command line as the console gives them: GBK.
        Argv argv({"-InputDir", platform::Utf8ToAnsi("模型"), "-OutputDir", platform::Utf8ToAnsi("输出"),
                   "-Configuration", "config.txt", "-Dictionary", "dict.txt"});
        ConsoleCapture con;
        EXPECT_EQ(argv.Build(), 0) << con.utf8();
        EXPECT_TRUE(FileExists("输出/vqResource.vrf"));
        EXPECT_TRUE(FileExists("输出/LOG/~Thresh.log"));
        // The echo prints the directory in GBK.
        EXPECT_NE(con.text().find(platform::Utf8ToAnsi("  输出目录:输出\r\n")), std::string::npos);
        platform::MakeDir("old");
        ASSERT_EQ(rename("输出", (std::string("old/") + c.name).c_str()), 0);
    }
}

} // namespace
