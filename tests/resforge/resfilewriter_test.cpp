// The resource file writer: vqResource.vrf laid out by hand from the
// documented layout and compared byte for byte, the command text in front,
// the C array, the read-back check, and failures that leave no new file.

#include "resforge/resfilewriter.h"

#include "consolecapture.h"
#include "grammarfixture.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "resforge/carray.h"
#include "resforge/cmdtext.h"
#include "support/checksum16ref.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

std::vector<u8> bytesOf(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

void put32At(std::vector<u8>* p, size_t at, u32 v)
{
    for (int k = 0; k < 4; k++) (*p)[at + k] = static_cast<u8>(v >> (8 * k));
}

// The 54-byte network of two words (5, 6) and (5, 7).
std::vector<u8> network54()
{
    ByteBuilder b;
    b.U16Le(3).U16Le(1).U32Le(0x20080114).U32Le(2).U32Le(20).U32Le(38);
    b.U16Le(1).U16Le(7).U16Le(2).U16Le(1).U16Le(6).U16Le(2).U16Le(0).U16Le(5).U16Le(0);
    b.Bytes(FixtureCmdDesc(0)).Bytes(FixtureCmdDesc(1));
    return b.Data();
}

// A pruned model image of 3,470 bytes: its header names the pool at 116,
// the silence at 3,300, "~~Newfiller" at 3,368 and the tag fillers at 3,402,
// and counts (3,470 - 8) / 2 = 1,731 checked words; the rest is a pattern.
std::vector<u8> model3470()
{
    ByteBuilder b;
    b.U32Le(0x11111111).U32Le(1731).U32Le(0x20110107).U32Le(116).U32Le(3300).U32Le(3368).U32Le(3402);
    while (b.Size() < 3470) b.U8(static_cast<u8>(b.Size() * 13 + 5));
    return b.Data();
}

struct Grammar {
    u32 nID, nMin, nMax;
    std::vector<u8> block;
};

// vqResource.vrf worked out from the layout: header, blocks padded to 4, the
// model with its offsets halved and its own checksum recomputed, padded.
std::vector<u8> expectedFile(const std::vector<Grammar>& grammars, const std::vector<u8>& model, const i16* kp)
{
    const u32 nHdr = 96 + 20 * static_cast<u32>(grammars.size());
    ByteBuilder body;
    std::vector<u32> offsets;
    for (const Grammar& g : grammars) {
        offsets.push_back((nHdr + static_cast<u32>(body.Size())) / 2);
        body.Bytes(g.block).Zeros((4 - g.block.size() % 4) % 4);
    }
    const u32 nModelAt = (nHdr + static_cast<u32>(body.Size())) / 2;
    std::vector<u8> stored = model;
    for (size_t at : {12, 16, 20, 24}) {
        const u32 v = stored[at] | (stored[at + 1] << 8) | (stored[at + 2] << 16) | (stored[at + 3] << 24);
        put32At(&stored, at, v / 2);
    }
    Checksum16Ref own;
    own.Add(stored, 8, 8 + 2 * 1731);
    put32At(&stored, 0, own.nSum);
    body.Bytes(stored).Zeros((4 - stored.size() % 4) % 4);
    Checksum16Ref sum;
    sum.Add(body.Data(), 0, body.Size());

    ByteBuilder h;
    h.U32Le(nHdr).U32Le(1016).U32Le(sum.nSum).U32Le(sum.nCount).U32Le(0x20131230);
    h.U32Le(nModelAt).U32Le(static_cast<u32>(model.size()));
    for (int i = 0; i < 32; i++) h.U16Le(static_cast<u16>(kp[i]));
    h.U32Le(static_cast<u32>(grammars.size()));
    for (size_t i = 0; i < grammars.size(); i++) {
        const Grammar& g = grammars[i];
        h.U32Le(g.nID).U32Le(g.nMax / 10).U32Le(g.nMin / 10 + 40).U32Le(offsets[i]);
        h.U32Le(static_cast<u32>(g.block.size() / 2));
    }
    h.Bytes(body.Data());
    return h.Data();
}

// The C text of bytes, formatted here with printf.
std::string cArray(const std::vector<u8>& bytes)
{
    std::string s = "const int g_pGrmResBufLen = " + std::to_string(bytes.size()) + ";\r\nconst char g_pGrmResBuf[] = {\r\n";
    char item[16];
    for (size_t i = 0; i < bytes.size(); i++) {
        snprintf(item, sizeof item, "0x%x, ", bytes[i]);
        s += item;
        if ((i + 1) % 32 == 0) s += "\r\n";
    }
    return s + "};\r\n";
}

// What the cksum command prints for a file: its CRC and its length.
std::string cksumOf(const std::string& szPath)
{
    const std::string cmd = "cksum < '" + szPath + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "cksum cannot be run";
    char line[128] = {};
    const bool bRead = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    std::string s = bRead ? line : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

class Writer : public ::testing::Test {
public:   // the failure table's set-up steps reach into the fixture
    void SetUp() override
    {
        m_pFile = static_cast<FileDesc*>(calloc(2, sizeof(FileDesc)));
        for (int i = 0; i < 32; i++) m_kp[i] = static_cast<i16>(0x0101 * i - 100);
        Reset();
    }
    void TearDown() override { free(m_pFile); }
    // A build record as the driver leaves it before the writer, the first
    // FileDesc without options and the model unchanged.
    void Reset()
    {
        m_build = std::make_unique<BuildRecord>();
        snprintf(m_build->szOutputDir, sizeof m_build->szOutputDir, "%s", m_dir.Path().c_str());
        m_build->szResFileName = "vqResource.vrf";
        m_build->pKernelParams = static_cast<i16*>(malloc(sizeof m_kp)); // the record frees it
        memcpy(m_build->pKernelParams, m_kp, sizeof m_kp);
        memset(m_pFile, 0, 2 * sizeof(FileDesc));
        m_model = model3470();
    }
    void AddGrammar(u32 nID, const std::vector<u8>& block, u32 nMin = 200, u32 nMax = 4000)
    {
        m_grammars.Add(nID, block, 2, nMin, nMax);
        m_expected.push_back({nID, nMin, nMax, block});
    }
    i32 Write()
    {
        return WriteResourceFileToBin(*m_build, m_grammars.Get(), m_grammars.Size(), m_model.data(),
                                      static_cast<u32>(m_model.size()), m_pFile);
    }
    std::vector<u8> Written() const { return bytesOf(m_dir.ReadFile("vqResource.vrf")); }
    std::vector<u8> Expected() const { return expectedFile(m_expected, m_model, m_kp); }

    ScratchDir m_dir;
    std::unique_ptr<BuildRecord> m_build; // output directory, file name and kernel parameters
    i16 m_kp[32];
    FileDesc* m_pFile = nullptr;
    GrammarSet m_grammars;
    std::vector<Grammar> m_expected;
    std::vector<u8> m_model;
};

TEST_F(Writer, OneGrammarAndTheModelAsDocumented)
{
    AddGrammar(7, network54(), 200, 4000);
    ASSERT_EQ(Write(), -1);
    const std::vector<u8> file = Written();
    // Header 116 bytes; the grammar at word 58 (27 words, 2 bytes of padding);
    // the model at (116 + 56) / 2 = 86, 3,470 bytes and 2 of padding.
    ASSERT_EQ(file.size(), 3644u);
    EXPECT_EQ(file, Expected());
    auto u32At = [&](size_t at) { return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (file[at + 3] << 24); };
    EXPECT_EQ(u32At(20), 86u);
    EXPECT_EQ(u32At(96 + 4), 400u);   // 4000 ms
    EXPECT_EQ(u32At(96 + 8), 60u);    // 200 ms
    EXPECT_EQ(u32At(96 + 12), 58u);
    EXPECT_EQ(u32At(96 + 16), 27u);
    EXPECT_EQ(m_dir.List(), std::vector<std::string>{"vqResource.vrf"});
    // The caller's image keeps its byte offsets.
    EXPECT_EQ(m_model, model3470());
}

TEST_F(Writer, SeveralGrammarsInConfigurationOrder)
{
    AddGrammar(3, network54(), 300, 3000);
    AddGrammar(1, LexiconBlock({{1, 0, 0, 9}}, 0, 1), 0, 10000);   // 20 + 8 + 4 + 8 = 40 bytes, no padding
    AddGrammar(9, std::vector<u8>(30, 0x5A));                        // 30 bytes, 2 of padding
    ASSERT_EQ(Write(), -1);
    EXPECT_EQ(Written(), Expected());
    ConsoleCapture con;
    EXPECT_EQ(CheckResourceFile(m_dir.Join("vqResource.vrf").c_str(), "vqResource.vrf", false), -1);
}

TEST_F(Writer, CommandTextInFront)
{
    // Two GBK lines; the mark is cut: "开灯" NUL "关灯" NUL, 10 bytes.
    m_dir.WriteFile("cmd.txt", platform::Utf8ToAnsi("开灯[fThresh=20]\r\n关灯\r\n"));
    snprintf(m_pFile[0].szFile, sizeof m_pFile[0].szFile, "%s", m_dir.Join("cmd.txt").c_str());
    m_pFile[0].nMscMini = 1;
    AddGrammar(7, network54());
    ASSERT_EQ(Write(), -1);
    std::vector<u8> prefix = bytesOf("10\n" + platform::Utf8ToAnsi("开灯") + std::string(1, '\0') +
                                     platform::Utf8ToAnsi("关灯") + std::string(1, '\0'));
    ASSERT_EQ(prefix.size(), 13u);
    std::vector<u8> expected = prefix;
    const std::vector<u8> rest = Expected();
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Written(), expected);
    EXPECT_EQ(CheckResourceFile(m_dir.Join("vqResource.vrf").c_str(), "vqResource.vrf", true), -1);
}

TEST_F(Writer, CArrayHoldsTheSameBytes)
{
    m_pFile[0].nCCode = 1;
    AddGrammar(7, network54());
    ASSERT_EQ(Write(), -1);
    const std::string text = m_dir.ReadFile("g_pGrmResBuf.c");
    // The first line names the resource file by what cksum prints for it.
    const std::string szFirst = "/* vqResource.vrf: cksum " + cksumOf(m_dir.Join("vqResource.vrf")) +
                                " (the POSIX CRC and the length of its bytes) */\r\n";
    EXPECT_EQ(text, szFirst + cArray(Written()));
    EXPECT_EQ(text.substr(szFirst.size(), 35), "const int g_pGrmResBufLen = 3644;\r\n");
    // The comment, two opening lines, 3,644 / 32 = 113 full lines of bytes
    // and the last 28 bytes on the line that the closing brace ends.
    size_t nLines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) nLines++;
    EXPECT_EQ(nLines, 1u + 2u + 113u + 1u);
    EXPECT_NE(text.find("0x0, 0x0, "), std::string::npos);
}

// PosixCksum against the cksum command, over lengths whose count bytes
// differ: none (empty), one, two and three.
TEST(CArray, CksumIsTheCommands)
{
    ScratchDir dir;
    for (size_t nLength : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{70000}}) {
        SCOPED_TRACE(nLength);
        std::string bytes;
        for (size_t i = 0; i < nLength; i++) bytes += static_cast<char>((i * 131 + 7) >> 3);
        dir.WriteFile("in.bin", bytes);
        platform::File in(dir.Join("in.bin"), platform::File::Mode::Read);
        EXPECT_EQ(std::to_string(PosixCksum(in)) + " " + std::to_string(nLength), cksumOf(dir.Join("in.bin")));
    }
}

TEST(CArray, FormatsEveryByte)
{
    ScratchDir dir;
    std::string bytes;
    for (int i = 0; i < 33; i++) bytes += static_cast<char>(i * 8);
    dir.WriteFile("in.bin", bytes);
    ASSERT_EQ(WriteBinToCArray(dir.Join("in.bin").c_str(), dir.Join("out.c").c_str()), -1);
    std::string expected = "const int g_pGrmResBufLen = 33;\r\nconst char g_pGrmResBuf[] = {\r\n";
    for (int i = 0; i < 33; i++) {
        char item[16];
        snprintf(item, sizeof item, "0x%x, ", (i * 8) & 0xFF);
        expected += item;
        if (i == 31) expected += "\r\n";
    }
    expected += "};\r\n";
    EXPECT_EQ(dir.ReadFile("out.c"), expected);
    EXPECT_EQ(expected.substr(64, 15), "0x0, 0x8, 0x10,");

    ConsoleCapture con;
    EXPECT_EQ(WriteBinToCArray(dir.Join("none.bin").c_str(), dir.Join("x.c").c_str()), 0);
    EXPECT_EQ(WriteBinToCArray(dir.Join("in.bin").c_str(), dir.Join("no/x.c").c_str()), 0);
    EXPECT_EQ(con.text(), "Error:open file " + dir.Join("none.bin") + " failed.\r\nError:new file " +
                              dir.Join("no/x.c") + " failed.\r\n");
}

TEST(CmdText, LinesTrimmedCutAndTerminated)
{
    struct Case {
        const char* name;
        std::string file;
        std::string text;
    };
    const std::string k1023(1023, 'x');
    const Case cases[] = {
        {"lines", "a\r\n\r\n  b [ID=3]\t\r\nc[fThresh=5]x\r\nlast", std::string("a\0b [ID=3]\0c\0last\0", 18)},
        {"a line that is only the mark", "[fThresh=3]\n", std::string(1, '\0')},
        {"a line longer than 1,023 bytes comes in pieces", k1023 + "yy\n", k1023 + '\0' + "yy" + '\0'},
        {"no commands", " \r\n\t\n", ""},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("cmd.txt", c.file);
        char* p = nullptr;
        u32 n = 99;
        ASSERT_EQ(ReadCmdText(dir.Join("cmd.txt").c_str(), &p, &n), -1);
        EXPECT_EQ(std::string(p, n), c.text);
        free(p);
    }
    ConsoleCapture con;
    char* p = reinterpret_cast<char*>(&con);
    u32 n = 5;
    EXPECT_EQ(ReadCmdText(dir.Join("none.txt").c_str(), &p, &n), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    const std::string path = dir.Join("none.txt");
    EXPECT_EQ(con.text(), "Error:can not open " + path + "!\r\nOpen File " + path + " Fail!\n");
}

// Every failure leaves the older vqResource.vrf as it was and no other file.
TEST_F(Writer, FailuresLeaveNoNewFile)
{
    struct Case {
        const char* name;
        std::function<void(Writer*)> setUp;
        const char* message;   // "" when the step prints nothing
        bool bFlagKept;
    };
    const Case cases[] = {
        {"command text that cannot be read",
         [](Writer* t) {
             snprintf(t->m_pFile[0].szFile, sizeof t->m_pFile[0].szFile, "%s", t->m_dir.Join("none.txt").c_str());
             t->m_pFile[0].nMscMini = 1;
         },
         "Error:can not open *!\r\nOpen File * Fail!\n", false},
        {"command text without commands",
         [](Writer* t) {
             t->m_dir.WriteFile("empty.txt", "\r\n");
             snprintf(t->m_pFile[0].szFile, sizeof t->m_pFile[0].szFile, "%s", t->m_dir.Join("empty.txt").c_str());
             t->m_pFile[0].nMscMini = 1;
         },
         "Error:* holds no command!\r\n", false},
        {"a block of odd size", [](Writer* t) { t->m_grammars[0].nDataSize = 53; },
         "Error:grammar 7 has no valid network block!\r\n", false},
        {"a damaged model", [](Writer* t) { put32At(&t->m_model, 4, 5000); }, "Error:the model image is damaged!\r\n",
         false},
        {"no kernel parameters",
         [](Writer* t) {
             free(t->m_build->pKernelParams);
             t->m_build->pKernelParams = nullptr;
         },
         "Error:no kernel parameters for vqResource.vrf!\r\n", false},
    };
    AddGrammar(7, network54());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_dir.WriteFile("vqResource.vrf", "older");
        m_grammars[0].nDataSize = 54;
        c.setUp(this);
        ConsoleCapture con;
        EXPECT_EQ(Write(), 0);
        std::string message = c.message;
        for (size_t at; (at = message.find('*')) != std::string::npos;) message.replace(at, 1, m_pFile[0].szFile);
        EXPECT_EQ(con.text(), message);
        EXPECT_EQ(m_dir.ReadFile("vqResource.vrf"), "older");
        std::vector<std::string> files = m_dir.List();
        files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& f) { return f.find(".txt") != std::string::npos; }),
                    files.end());
        EXPECT_EQ(files, std::vector<std::string>{"vqResource.vrf"});
    }
}

TEST_F(Writer, OutputDirectoryMissing)
{
    snprintf(m_build->szOutputDir, sizeof m_build->szOutputDir, "%s", m_dir.Join("none").c_str());
    AddGrammar(7, network54());
    ConsoleCapture con;
    EXPECT_EQ(Write(), 0);
    // The message, then the system's reason for the path.
    EXPECT_EQ(con.text(), "New file [vqResource.vrf] failed!\r\nError:Cannot create \"" + m_dir.Join("none") +
                              "/vqResource.vrf\": No such file or directory\r\n");
    EXPECT_TRUE(m_dir.List().empty());
}

// A write that fails halfway (the file-size limit of the process stands in
// for a full disk) leaves neither the half-written file nor the C file.
TEST_F(Writer, WriteFailingHalfwayLeavesNothing)
{
    m_dir.WriteFile("vqResource.vrf", "older");
    m_pFile[0].nCCode = 1;
    AddGrammar(7, network54());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ConsoleCapture con;
    const i32 rc = Write();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(con.text().rfind("Error:write vqResource.vrf failed: ", 0), 0u) << con.text();
    EXPECT_EQ(m_dir.ReadFile("vqResource.vrf"), "older");
    EXPECT_EQ(m_dir.List(), std::vector<std::string>{"vqResource.vrf"});
}

// What a test throws from an output step to stop the writer there, as a
// kill would: no std::exception, so nothing in the writer handles it.
struct Killed {};

// A build that replaces an older resource file, its C copy and its voice-tag
// model, stopped after each step that puts the new ones in place. The
// directory never holds a C copy or a tag model beside a resource file they
// were not made with: it holds the older set, then fewer of the older
// partners, then the new resource with more and more of its own.
TEST_F(Writer, ACommitCutShortNeverPairsFilesOfTwoBuilds)
{
    struct Step {
        const char* name;
        bool bNewResource;
        const char* szCCopy;   // "old", "new" or "" (none)
        const char* szTag;     // the same
    };
    const Step steps[] = {
        {"written", false, "old", "old"},
        {"removed g_pGrmResBuf.c", false, "", "old"},
        {"removed vqTagModel.vrf", false, "", ""},
        {"committed vqResource.vrf", true, "", ""},
        {"committed vqTagModel.vrf", true, "", "new"},
        {"committed g_pGrmResBuf.c", true, "new", "new"},
    };
    AddGrammar(7, network54());
    // One build's outputs: kernel parameters that differ give another
    // resource file; its tag model is a text that names the build.
    auto build = [&](i16 nParam0, const char* szTag, const std::function<void(const char*)>& fnStep) {
        m_kp[0] = nParam0;
        Reset();
        m_pFile[0].nCCode = 1;
        m_build->pTagModelOut = std::make_unique<platform::AtomicFile>(m_dir.Join("vqTagModel.vrf"));
        m_build->pTagModelOut->GetFile().Write(szTag, strlen(szTag));
        m_build->fnOutputStep = fnStep;
        return Write();
    };
    auto cText = [&](const std::string& szVrf) {
        return "/* vqResource.vrf: cksum " + cksumOf(szVrf) + " (the POSIX CRC and the length of its bytes) */\r\n" +
               cArray(bytesOf(ReadBytes(szVrf)));
    };
    // The steps of a whole run, and the new set it leaves.
    std::vector<std::string> names;
    ASSERT_EQ(build(2, "new tag", [&](const char* szStep) { names.push_back(szStep); }), -1);
    ASSERT_EQ(names.size(), std::size(steps));
    for (size_t k = 0; k < names.size(); k++) EXPECT_EQ(names[k], steps[k].name);
    const std::string szNewVrf = m_dir.ReadFile("vqResource.vrf");
    const std::string szNewC = m_dir.ReadFile("g_pGrmResBuf.c");
    EXPECT_EQ(szNewC, cText(m_dir.Join("vqResource.vrf")));

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ConsoleCapture con;
        ASSERT_EQ(build(1, "old tag", nullptr), -1);
        const std::string szOldVrf = m_dir.ReadFile("vqResource.vrf");
        const std::string szOldC = m_dir.ReadFile("g_pGrmResBuf.c");
        ASSERT_NE(szOldVrf, szNewVrf);
        ASSERT_EQ(m_dir.ReadFile("vqTagModel.vrf"), "old tag");

        EXPECT_THROW(build(2, "new tag",
                           [&](const char* szStep) {
                               if (std::string(szStep) == step.name) throw Killed{};
                           }),
                     Killed);
        m_build.reset(); // what a kill leaves: no writer holds a file any more
        EXPECT_EQ(m_dir.ReadFile("vqResource.vrf"), step.bNewResource ? szNewVrf : szOldVrf);
        const struct {
            const char* szName;
            std::string szState, szOld, szNew;
        } partners[] = {{"g_pGrmResBuf.c", step.szCCopy, szOldC, szNewC},
                        {"vqTagModel.vrf", step.szTag, "old tag", "new tag"}};
        for (const auto& p : partners) {
            SCOPED_TRACE(p.szName);
            ASSERT_EQ(m_dir.Exists(p.szName), !p.szState.empty());
            if (p.szState.empty()) continue;
            EXPECT_EQ(m_dir.ReadFile(p.szName), p.szState == "old" ? p.szOld : p.szNew);
        }
        // Whatever C copy there is holds the resource beside it.
        if (m_dir.Exists("g_pGrmResBuf.c")) {
            EXPECT_EQ(m_dir.ReadFile("g_pGrmResBuf.c"), cText(m_dir.Join("vqResource.vrf")));
        }
    }
}

TEST(CheckResourceFile, RefusesDamagedFiles)
{
    // A good file to start from: written by hand from the layout.
    i16 kp[32] = {};
    const std::vector<u8> good = expectedFile({{1, 200, 4000, network54()}}, model3470(), kp);
    struct Case {
        const char* name;
        std::function<std::vector<u8>()> make;
        bool bMscMini;
        const char* message;
    };
    const Case cases[] = {
        {"a changed byte", [&] { std::vector<u8> f = good; f[200] ^= 1; return f; }, false,
         "Error:the checksum of f.vrf read back does not match!\r\n"},
        {"two bytes short", [&] { std::vector<u8> f = good; f.pop_back(); f.pop_back(); return f; }, false,
         "Error:f.vrf read back does not match its header!\r\n"},
        {"two bytes more", [&] { std::vector<u8> f = good; f.push_back(0); f.push_back(0); return f; }, false,
         "Error:f.vrf read back does not match its header!\r\n"},
        {"shorter than a header", [&] { return std::vector<u8>(good.begin(), good.begin() + 50); }, false,
         "Error:f.vrf read back is too short!\r\n"},
        {"no line feed after the text length", [&] { return good; }, true,
         "Error:f.vrf has no command text length!\r\n"},
        {"a text length beyond the file",
         [&] {
             std::vector<u8> f = bytesOf("99999\n");
             f.insert(f.end(), good.begin(), good.end());
             return f;
         },
         true, "Error:f.vrf read back is too short!\r\n"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> f = c.make();
        dir.WriteFile("f.vrf", std::string(f.begin(), f.end()));
        ConsoleCapture con;
        EXPECT_EQ(CheckResourceFile(dir.Join("f.vrf").c_str(), "f.vrf", c.bMscMini), 0);
        EXPECT_EQ(con.text(), c.message);
    }
    dir.WriteFile("f.vrf", std::string(good.begin(), good.end()));
    EXPECT_EQ(CheckResourceFile(dir.Join("f.vrf").c_str(), "f.vrf", false), -1);
    ConsoleCapture con;
    EXPECT_EQ(CheckResourceFile(dir.Join("none.vrf").c_str(), "none.vrf", false), 0);
    EXPECT_EQ(con.text(), "Can't open file none.vrf\n!");
}

} // namespace
