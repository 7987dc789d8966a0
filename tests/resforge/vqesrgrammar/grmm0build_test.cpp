// The command-word lexicon builder over the tiny example model: both passes,
// the dictionary and whole-word modes, the engine's session per pass, and
// the results of every failure.

#include "resforge/vqesrgrammar/grmm0build.h"

#include "common/vqbyteorder.h"
#include "data/builtindata.h"
#include "platform/codepage.h"
#include "platform/builtinres.h"
#include "resforge/grammarstage.h"
#include "resforge/modelprocess/modelprocess.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include "support/modeltestenv.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A stand-in for the recogniser engine: phone ids by command text, and a
// count of every call, so that the tests see each pass open and end its
// engine object and session.
struct FakeEngine {
    std::map<std::u16string, std::vector<u8>> ids;
    int nCreated = 0, nBegun = 0, nEnded = 0, nDestroyed = 0;
    bool bFailCreate = false, bFailGet = false;
};
FakeEngine* s_pFake = nullptr;

void* fakeCreate(const char*)
{
    if (s_pFake->bFailCreate) return nullptr;
    s_pFake->nCreated++;
    return s_pFake;
}
u32 fakeBegin(void*)
{
    s_pFake->nBegun++;
    return 0;
}
u32 fakeGet(void*, const u16* pText, i16 nBytes, u32, u8* pIds, i16* pnIds, u32* pbMore)
{
    if (s_pFake->bFailGet) return 0xFFFF;
    std::u16string text;
    for (i16 i = 0; i < nBytes / 2; i++) text.push_back(static_cast<char16_t>(pText[i]));
    auto it = s_pFake->ids.find(text);
    const std::vector<u8> none;
    const std::vector<u8>& v = it == s_pFake->ids.end() ? none : it->second;
    if (static_cast<i16>(v.size()) > *pnIds) return 0xFFFF;
    if (!v.empty()) memcpy(pIds, v.data(), v.size());
    *pnIds = static_cast<i16>(v.size());
    *pbMore = 0;
    return 0;
}
u32 fakeEnd(void*)
{
    s_pFake->nEnded++;
    return 0;
}
void fakeDestroy(void*) { s_pFake->nDestroyed++; }

const GrmM0EngineOps kFakeOps = {
    .lpfnCreate = fakeCreate,
    .lpfnBeginStateLst = fakeBegin,
    .lpfnGetStateLstFromText = fakeGet,
    .lpfnEndStateLst = fakeEnd,
    .lpfnDestroy = fakeDestroy,
};

std::vector<u16> text16(const std::string& utf8)
{
    std::vector<u16> t;
    for (char16_t c : platform::Utf8ToUtf16(utf8)) t.push_back(static_cast<u16>(c));
    t.push_back(0);
    return t;
}

// The lexicon that words with these state lists and indexes make.
std::vector<u8> expectedLexicon(const std::vector<std::vector<u16>>& words, u32 nWordNum)
{
    std::vector<u8> area(kGrmM0LexAreaBytes);
    GrmM0Lex lex{};
    EXPECT_EQ(GrmM0LexInit(&lex, area.data(), kGrmM0LexAreaBytes, nullptr), 0u);
    for (size_t w = 0; w < words.size(); w++)
        EXPECT_EQ(GrmM0LexAddOne(&lex, words[w].data(), static_cast<u16>(words[w].size()), static_cast<u16>(w)), 0u);
    u32 n = 0;
    EXPECT_EQ(GrmM0LexGetSize(&lex, &n), 0u);
    std::vector<u8> out(n);
    EXPECT_EQ(GrmM0LexWrite(&lex, out.data(), n), 0u);
    vqWrU32Le(out.data() + kLexHdrWordNumAt, nWordNum);
    return out;
}

class LexiconBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBuiltinData();
        env.UseModelDir(std::string(VQ_SOURCE_DIR) + "/examples/tiny");
        strcpy(env.build.szDictFile, "x"); // the tiny model has no front-end phones
        ASSERT_EQ(RunModelStage(&env.build, 0), -1) << env.Console();
        env.build.szDictFile[0] = 0;
        s_pFake = &fake;
        const platform::BuiltinResource* pRes = platform::FindBuiltinResource("RES_TEXT", kResTextId);
        ASSERT_NE(pRes, nullptr);
        config.pUser = const_cast<u8*>(pRes->pData);
        config.lpfnRead = ReadResTextCallback;
        config.nSize = static_cast<u32>(pRes->nSize);
        work.resize(kGrmM0WorkBytes);
    }
    void TearDown() override
    {
        s_pFake = nullptr;
        platform::ClearBuiltinResources();
    }
    // Both passes; the lexicon without its alignment room, or the failing result.
    GrmM0Result build(const std::string& commands, std::vector<u8>* pLexicon, u32 nWork = kGrmM0WorkBytes)
    {
        const std::vector<u16> text = text16(commands);
        const u16 sep[] = {'\r', '\n', 0};
        u32 nSize = 0;
        GrmM0Result rc = GrmM0Build(nullptr, &nSize, work.data(), nWork, text.data(), 0, nullptr, sep, 1200, &config,
                                    1, env.build.pDTree, env.build.pFixModel, &env.build, &kFakeOps);
        if (rc != kGrmM0SizeComputed) return rc;
        std::vector<u8> out(nSize, 0xCD);
        const u32 nSizePass = nSize;
        rc = GrmM0Build(out.data(), &nSize, work.data(), kGrmM0WorkBytes, text.data(), 0, nullptr, sep, 1200, &config,
                        1, env.build.pDTree, env.build.pFixModel, &env.build, &kFakeOps);
        if (rc != 0) return rc;
        EXPECT_EQ(nSize, nSizePass); // both passes hand out the lexicon's size plus 4
        out.resize(nSize - kGrmM0SizeRoom);
        *pLexicon = out;
        return rc;
    }
    ModelTestEnv env;
    FakeEngine fake;
    vqResPackConfig config{};
    std::vector<u8> work;
};

// Phones of the tiny model: 1 Cn_a, 2 garbage. States: Cn_a alone 1, 2;
// Cn_a Cn_a 0, 2, 1, 3; garbage 5; the silence state 6.
TEST_F(LexiconBuilder, DictionaryMode)
{
    // A word runs to the first blank (the tab only separates phones here).
    WriteBytes(env.Path("dict.txt"), Utf16Le("a Cn_a\r\naa Cn_a\tCn_a\r\nb sil\r\n"));
    strcpy(env.build.szDictFile, env.Path("dict.txt").c_str());
    std::vector<u8> lexicon;
    ASSERT_EQ(build("a\r\n\r\naa\r\na my_garbage\r\na a\r\n", &lexicon), 0u) << env.Console();
    // "a my_garbage": a word that holds "garbage" replaces what came before;
    // "a a" joins the two words' phones into those of "aa".
    EXPECT_EQ(lexicon, expectedLexicon({{1, 2}, {0, 2, 1, 3}, {5}, {0, 2, 1, 3}}, 4));
    // Each pass made one engine object, opened and closed its session and ended it.
    EXPECT_EQ(fake.nCreated, 2);
    EXPECT_EQ(fake.nBegun, 2);
    EXPECT_EQ(fake.nEnded, 2);
    EXPECT_EQ(fake.nDestroyed, 2);
    EXPECT_NE(env.Console().find("!!!!!!查词典方式获取发音序列!!!!!!\n"), std::string::npos);
}

TEST_F(LexiconBuilder, DictionaryMissingWordAndStatelessCommand)
{
    WriteBytes(env.Path("dict.txt"), Utf16Le("a Cn_a\r\nb sil\r\n"));
    strcpy(env.build.szDictFile, env.Path("dict.txt").c_str());
    std::vector<u8> lexicon;
    EXPECT_EQ(build("a\r\na zz\r\n", &lexicon), kGrmM0DictMissing);
    EXPECT_NE(env.Console().find("Error:在大辞典里找不到第2条命令词的第2个字\r\n"), std::string::npos);
    // "b" is "~sil", which has no states: the command is refused, never
    // dropped (the next command would take its identifier).
    EXPECT_EQ(build("a\r\nb\r\na\r\n", &lexicon), kGrmM0CmdFailed);
    EXPECT_NE(env.Console().find("Error:第2条命令词[b]在模型里没有状态!\r\n"), std::string::npos);
}

TEST_F(LexiconBuilder, DictionaryLoadErrors)
{
    struct Case {
        const char* name;
        std::string dict;
        const char* message;
    };
    std::string many = "w";
    for (int i = 0; i < 41; i++) many += " Cn_a";
    const Case cases[] = {
        {"unknown phone", Utf16Le("a Cn_zz\r\n"), "Error:can't find phone \"Cn_zz\" in model file.\n"},
        {"41 phones", Utf16Le(many + "\r\n"), "overflow.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(env.Path("dict.txt"), c.dict);
        GrmM0Dict dict;
        EXPECT_EQ(GrmM0LoadDict(env.Path("dict.txt").c_str(), env.build, &dict), 0);
        EXPECT_TRUE(dict.entries.empty());
        EXPECT_NE(env.Console().find(c.message), std::string::npos) << env.Console();
    }
    GrmM0Dict dict;
    EXPECT_EQ(GrmM0LoadDict(env.Path("none.txt").c_str(), env.build, &dict), 0);
    EXPECT_NE(env.Console().find("Warning:open dict file"), std::string::npos);
}

// Whole-word mode: every command, garbage included, is a unit's exact name.
TEST_F(LexiconBuilder, WholeWordMode)
{
    env.build.bWordModel = 1;
    std::vector<u8> lexicon;
    ASSERT_EQ(build("Cn_a\r\ngarbage\r\n", &lexicon), 0u) << env.Console();
    EXPECT_EQ(lexicon, expectedLexicon({{1, 2}, {5}}, 2));
    EXPECT_EQ(fake.nEnded, 2);
    EXPECT_EQ(build("Cn_a\r\nGARBAGE\r\n", &lexicon), kGrmM0CmdFailed);
    EXPECT_EQ(build("Cn_a\r\nnot_a_unit\r\n", &lexicon), kGrmM0CmdFailed);
}

// Default mode: garbage and sil in any case are the garbage unit and the
// silence state; other commands go to the engine.
TEST_F(LexiconBuilder, DefaultModeGarbageAndSilence)
{
    std::vector<u8> lexicon;
    ASSERT_EQ(build("GARBAGE\r\nSil\r\n", &lexicon), 0u) << env.Console();
    EXPECT_EQ(lexicon, expectedLexicon({{5}, {6}}, 2));
}

TEST_F(LexiconBuilder, EngineFailuresFailTheCommand)
{
    std::vector<u8> lexicon;
    fake.bFailCreate = true;
    EXPECT_EQ(build("abc\r\n", &lexicon), kGrmM0CmdFailed);
    fake.bFailCreate = false;
    fake.bFailGet = true;
    EXPECT_EQ(build("abc\r\n", &lexicon), kGrmM0CmdFailed);
    EXPECT_NE(env.Console().find("Error:调用TTS获取发音序列失败.第1条命令词[abc]\r\n"), std::string::npos);
    EXPECT_EQ(fake.nDestroyed, fake.nCreated); // every object was ended
    fake.bFailGet = false;
    // No phone ids for a command: the message again, and the pass fails.
    EXPECT_EQ(build("abc\r\n", &lexicon), kGrmM0CmdFailed);
    const std::string console = env.Console();
    const std::string message = "Error:调用TTS获取发音序列失败.第1条命令词[abc]\r\n";
    const size_t first = console.find(message);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(console.find(message, first + 1), std::string::npos);
}

TEST_F(LexiconBuilder, LimitsOfTheWorkAreaAndCommands)
{
    std::vector<u8> lexicon;
    EXPECT_EQ(build("a\r\n", &lexicon, kGrmM0MinWorkBytes - 1), kGrmM0OutOfMemory);
    env.build.bWordModel = 1;
    EXPECT_EQ(build(std::string(220, 'x') + "\r\n", &lexicon), kGrmM0CmdFailed);
    EXPECT_EQ(build(std::string(300, 'x') + "\r\n", &lexicon), kGrmM0CmdTooLong);
}

// The engine's messages about a command are followed by a line that says
// where the command is, when the build knows its file and lines.
TEST_F(LexiconBuilder, EngineMessagesNameTheCommandsLine)
{
    CmdOrigin origin;
    origin.szFile = "cmd.txt";
    origin.lines = {2, 5};
    env.build.pCmdOrigin = &origin;
    std::vector<u8> lexicon;
    struct Case {
        const char* name;
        const char* commands;
        std::vector<u8> ids; // the phones the engine gives "b"
        bool bFailGet;       // the engine fails every call
        const char* message;
    } cases[] = {
        {"the engine fails", "b\r\n", {}, true,
         "Error:调用TTS获取发音序列失败.第1条命令词[b]\r\n  command 1 (cmd.txt line 2)\r\n"},
        {"no phones", "a\r\nb\r\n", {}, false,
         "Error:调用TTS获取发音序列失败.第2条命令词[b]\r\n  command 2 (cmd.txt line 5)\r\n"},
        // Front-end phone 7 maps to the model's Cn_a (below), 9 to no model
        // phone (0): "b" has states, but only for part of its phones.
        {"part of the phones missing", "a\r\nb\r\n", {7, 9}, false,
         "Error:获取[b]部分发音失败,请确认模型是否支持!!\r\n  command 2 (cmd.txt line 5)\r\n"},
    };
    env.build.pDTree[kDTreeMap1At + 7] = 1;
    env.build.pDTree[kDTreeMap1At + 9] = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ids[u"a"] = {7};
        fake.ids[u"b"] = c.ids;
        fake.bFailGet = c.bFailGet;
        const size_t nBefore = env.Console().size();
        EXPECT_EQ(build(c.commands, &lexicon), kGrmM0CmdFailed);
        const std::string console = env.Console().substr(nBefore);
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
    }
    env.build.pCmdOrigin = nullptr;
}

} // namespace
