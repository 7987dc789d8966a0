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
#include "resforge/modelprocess/modelprocess.h"
#include "resforge/resfilewriter.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0build.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include "argv.h"
#include "consolecapture.h"
#include "support/modeltestenv.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Dictionary mode asks the engine for nothing but its session.
void* engineCreate() { return reinterpret_cast<void*>(1); }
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
        GrmM0SetEngineOps(&kSessionOnly);
        WriteBytes("dict.txt", Utf16Le("a Cn_a\r\naa Cn_a Cn_a\r\n"));
        WriteBytes("c1.txt", "a[fThresh=30]\r\naa\r\ngarbage[GarbagePunishFactor=1.0]\r\n");
        WriteBytes("c2.txt", Utf16Le("aa[ID=9][PriorScore=7]\r\n"));
        platform::MakeDir("tiny");
        for (const char* name : {"MODELS.final", "TREE.final"})
            WriteBytes(std::string("tiny/") + name, ReadBytes(std::string(VQ_SOURCE_DIR) + "/examples/tiny/" + name));
    }
    void TearDown() override
    {
        GrmM0SetEngineOps(nullptr);
        platform::ClearBuiltinResources();
    }
    ScratchCwd dir;
};

TEST_F(GrammarStage, BlocksRecordsAndLogs)
{
    ModelTestEnv env; // sets the globals and a LOG directory of its own
    env.UseModelDir(dir.Path() + "/tiny");
    snprintf(g_szDictFile, kOptionPathBytes, "%s/dict.txt", dir.Path().c_str());
    ASSERT_EQ(RunModelStage(0), -1) << env.Console();
    FileDesc files[2]{};
    snprintf(files[0].szFile, sizeof files[0].szFile, "%s/c1.txt", dir.Path().c_str());
    files[0].nID = 4;
    files[0].fThresh = -5;
    files[0].nMinSpeechLenMS = 100;
    files[0].nMaxSpeechLenMS = 900;
    snprintf(files[1].szFile, sizeof files[1].szFile, "%s/c2.txt", dir.Path().c_str());
    files[1].nID = 7;
    LexiconDesc lex[2]{};
    ASSERT_EQ(BuildGrammars(lex, files, 2), -1) << env.Console();
    EXPECT_EQ(g_pDTree, nullptr); // freed: no later step walks the tree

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
    free(g_pFixModel);
    g_pFixModel = nullptr;
}

TEST_F(GrammarStage, MissingCommandFileStopsTheStage)
{
    ConsoleCapture con;
    FileDesc file{};
    strcpy(file.szFile, "none.txt");
    LexiconDesc lex{};
    g_bBuildOK = -1;
    EXPECT_EQ(BuildGrammars(&lex, &file, 1), 0);
    EXPECT_EQ(g_bBuildOK, 0);
    EXPECT_EQ(con.text(), "Can't open file:none.txt!\r\n");
    g_bBuildOK = -1;
}

// The whole build through the driver: every stage runs and the resource
// file is written and checked.
TEST_F(GrammarStage, TinyModelBuildsEndToEnd)
{
    WriteBytes("config.txt", "-file c1.txt -ID 4 -CCode 1\r\n-file c2.txt -ID 7\r\n");
    Argv argv({"-InputDir", "tiny", "-OutputDir", "out", "-Configuration", "config.txt", "-Dictionary",
               "dict.txt"});
    ResetBuildGlobals();
    ConsoleCapture con;
    EXPECT_EQ(ResforgeMain(argv.argc(), argv.argv()), 0) << con.utf8();
    const std::string out = con.utf8();
    EXPECT_NE(out.find("最大语法网络ID="), std::string::npos) << out;
    EXPECT_NE(out.find("打包时间"), std::string::npos);
    EXPECT_TRUE(FileExists("out/vqResource.vrf"));
    EXPECT_TRUE(FileExists("out/g_pGrmResBuf.c"));
    free(g_pKernelParams);
    ResetBuildGlobals();
}

} // namespace
