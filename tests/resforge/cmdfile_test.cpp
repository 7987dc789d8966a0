// Command-word files: the encodings they come in, the marks, synonyms,
// automatic identifiers, command types and the garbage penalty scan.

#include "resforge/cmdfile.h"
#include "resforge/configfile.h"

#include "consolecapture.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct CmdFileResult {
    bool ok = false;
    std::string dump;   // one line per command: id, threshold, type, prior and text
    std::string text;   // the UTF-16 command text, in UTF-8
    std::string console;
};

std::string toUtf8(const u16* p, size_t n)
{
    std::u16string w;
    for (size_t i = 0; i < n; i++) w.push_back(static_cast<char16_t>(p[i]));
    return platform::Utf16ToUtf8(w);
}

// Reads a command file written with the given bytes into a readable dump.
CmdFileResult readCmd(const std::string& bytes, i32 fThresh = 0)
{
    WriteBytes("cmd.txt", bytes);
    ConsoleCapture con;
    char path[kFileDescPathBytes] = "cmd.txt";
    u16* pText = nullptr;
    CmdDesc* pDesc = nullptr;
    u16* pWord = nullptr;
    u16 n = 0;
    CmdFileResult r;
    r.ok = ReadCmdFile(path, &pText, &pDesc, fThresh, &n, &pWord) != 0;
    r.console = con.utf8();
    if (!r.ok) {
        EXPECT_EQ(pText, nullptr);
        EXPECT_EQ(pDesc, nullptr);
        EXPECT_EQ(n, 0);
        return r;
    }
    size_t nText = 0;
    while (pText[nText] != 0) nText++;
    r.text = toUtf8(pText, nText);
    // Walk the text command by command (each ends in CR LF) beside its record.
    size_t at = 0;
    for (u16 i = 0; i < n; i++) {
        size_t end = at;
        while (end < nText && pText[end] != '\r') end++;
        char line[160];
        snprintf(line, sizeof line, "%u %d %u %d [%s]\n", pDesc[i].nID, pDesc[i].fThresh, pDesc[i].nCmdType,
                 pDesc[i].nPriorScore, toUtf8(pText + at, end - at).c_str());
        r.dump += line;
        EXPECT_EQ(pWord[i], 0);
        at = end + 2;
    }
    EXPECT_EQ(at, nText) << "text holds more commands than records";
    free(pText);
    free(pDesc);
    free(pWord);
    return r;
}

struct Case {
    const char* name;
    const char* input;    // UTF-8 source text; written as GBK
    const char* dump;     // "<id> <fThresh> <type> <prior> [<text>]" per command
};

static const Case kCases[] = {
    // Synonyms and identifiers
    {"synonyms share the line's ID", "a/b[ID=5]\r\nc\r\n", "5 7 0 0 [a]\n5 7 0 0 [b]\n0 7 0 0 [c]\n"},
    {"automatic IDs count unmarked lines", "a\r\nb[ID=9]\r\nc/d\r\ne\r\n",
     "0 7 0 0 [a]\n9 7 0 0 [b]\n1 7 0 0 [c]\n1 7 0 0 [d]\n2 7 0 0 [e]\n"},
    {"empty lines are skipped", "\r\n  a  \r\n\r\n\tb\r\n", "0 7 0 0 [a]\n1 7 0 0 [b]\n"},
    // Marks
    {"threshold mark applies to its line only", "a/b[fThresh=30]\r\nc\r\n", "0 30 0 0 [a]\n0 30 0 0 [b]\n1 7 0 0 [c]\n"},
    {"prior score is clamped to 16 bits", "a[PriorScore=40000]\r\nb[PriorScore=-40000]\r\n",
     "0 7 0 32767 [a]\n1 7 0 -32768 [b]\n"},
    {"all four marks on one line", "garbage[fThresh=-3][PriorScore=2][ID=4][GarbagePunishFactor=1.0]\r\n",
     "4 -3 1 2 [garbage]\n"},
    {"marks are case-sensitive", "garbage[garbagePunishFactor=1.1]\r\n",
     "0 7 1 0 [garbage[garbagePunishFactor=1.1]]\n"},
    {"a mark without its ] ends the line", "a/b[ID=3\r\n", "3 7 0 0 [a]\n3 7 0 0 [b]\n"},
    {"pieces are not trimmed", "a /b[ID=1]\r\n", "1 7 0 0 [a ]\n1 7 0 0 [b]\n"},
    // Command types
    {"garbage words", "Garbage1[GarbagePunishFactor=1.1]\r\nGARBAGE\r\n", "0 7 1 0 [Garbage1]\n1 7 1 0 [GARBAGE]\n"},
    {"silence words", "silence/Sil/sil\r\n", "0 7 2 0 [silence]\n0 7 2 0 [Sil]\n0 7 2 0 [sil]\n"},
    // Empty pieces make no command, so every later record stays on its word.
    {"double slash", "a//b\r\nc\r\n", "0 7 0 0 [a]\n0 7 0 0 [b]\n1 7 0 0 [c]\n"},
    {"trailing slash", "a/\r\nb\r\n", "0 7 0 0 [a]\n1 7 0 0 [b]\n"},
    {"line of marks only", "[ID=4]\r\nb\r\n", "0 7 0 0 [b]\n"},
    {"Chinese words", "开灯/关灯\r\n", "0 7 0 0 [开灯]\n0 7 0 0 [关灯]\n"},
};

TEST(ReadCmdFile, Cases)
{
    ScratchCwd dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CmdFileResult r = readCmd(platform::Utf8ToAnsi(c.input), 7);
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.dump, c.dump);
    }
}

TEST(ReadCmdFile, TextIsCommandsWithCrLf)
{
    ScratchCwd dir;
    CmdFileResult r = readCmd("a/b[ID=5]\r\nc");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "a\r\nb\r\nc\r\n");
}

struct RejectCase {
    const char* name;
    std::string input;
    const char* message;
};

static const RejectCase kRejects[] = {
    {"a non-garbage word on a garbage line", "a/garbage[GarbagePunishFactor=1.0]\r\n",
     "cmd[a/garbage] Error:只支持命令词garbage设置惩罚因子.\r\n"},
    {"second piece on a garbage line", "garbage/b[GarbagePunishFactor=1.0]\r\n",
     "cmd[b] Error:只支持命令词garbage设置惩罚因子.\r\n"},
    {"threshold above 16 bits", "a[fThresh=40000]\r\n",
     "Error:设置的命令词的门限值范围为[-32768,32767]\r\n"
     "  [fThresh=40000] in line 1 of cmd.txt is outside that range\r\n"},
    {"threshold below 16 bits", "a\r\n\r\nb[fThresh=-32769]\r\n",
     "Error:设置的命令词的门限值范围为[-32768,32767]\r\n"
     "  [fThresh=-32769] in line 3 of cmd.txt is outside that range\r\n"},
    {"ID beyond 16 bits", "a\r\nb[ID=70000]\r\n", "Error:[ID=70000] in line 2 of cmd.txt is outside [0,65535]!\r\n"},
    // The message quotes the mark as the file holds it, not as far as the
    // reading went.
    {"ID far beyond 32 bits", "a[ID=123456789012345678901234567890]\r\n",
     "Error:[ID=123456789012345678901234567890] in line 1 of cmd.txt is outside [0,65535]!\r\n"},
    {"negative ID with blanks", "a[ID= -7]\r\n", "Error:[ID= -7] in line 1 of cmd.txt is outside [0,65535]!\r\n"},
    {"UTF-16 without its mark", std::string("a\0\r\0\n\0", 6), "Error:line 1 of cmd.txt holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
    {"UTF-16BE line starting with U+0000", std::string("\xfe\xff\x00\x0a\x00\x00", 6),
     "Error:line 2 of cmd.txt holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
};

TEST(ReadCmdFile, Rejects)
{
    ScratchCwd dir;
    for (const RejectCase& c : kRejects) {
        SCOPED_TRACE(c.name);
        CmdFileResult r = readCmd(c.input.find('\0') == std::string::npos ? platform::Utf8ToAnsi(c.input) : c.input);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.console, c.message);
    }
}

// A line longer than the line buffer would be cut into several commands:
// it is refused, in every encoding, naming its line.
TEST(ReadCmdFile, OverlongLineIsRefused)
{
    ScratchCwd dir;
    const std::string longLine = "a\r\n" + std::string(1500, 'x') + "\r\nb\r\n";
    for (const std::string& bytes : {longLine, Utf16Le(longLine), Utf16Be(longLine)}) {
        CmdFileResult r = readCmd(bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.console, "Error:line 2 of cmd.txt is too long: a line holds at most 1023 characters!\r\n");
    }
    // 1022 characters and the line feed fill the buffer exactly.
    CmdFileResult fits = readCmd(std::string(1022, 'y') + "\n");
    ASSERT_TRUE(fits.ok) << fits.console;
    EXPECT_EQ(fits.text, std::string(1022, 'y') + "\r\n");
}

// A line's length counts characters in every encoding: 614 Chinese
// characters take 1,228 bytes in GBK and 1,842 in UTF-8 but fit the line's
// 1,023 characters as they do in UTF-16LE; 1,024 characters are refused in
// all three.
TEST(ReadCmdFile, LineLengthCountsCharactersInEveryEncoding)
{
    ScratchCwd dir;
    std::string fits, tooLong;
    for (int i = 0; i < 614; i++) fits += "开";
    for (int i = 0; i < 1024; i++) tooLong += "开";
    struct Case {
        const char* name;
        std::string (*encode)(const std::string&);
    } cases[] = {
        {"GBK", [](const std::string& s) { return platform::Utf8ToAnsi(s); }},
        {"UTF-8 with its mark", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }},
        {"UTF-8 without a mark", [](const std::string& s) { return s; }},
        {"UTF-16LE", [](const std::string& s) { return Utf16Le(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFileResult r = readCmd(c.encode("a\r\n" + fits + "\r\n"));
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.text, "a\r\n" + fits + "\r\n");
        CmdFileResult bad = readCmd(c.encode("a\r\n" + tooLong + "\r\n"));
        EXPECT_FALSE(bad.ok);
        EXPECT_NE(bad.console.find("Error:line 2 of cmd.txt is too long: a line holds at most 1023 characters!"),
                  std::string::npos)
            << bad.console;
    }
}

// Bytes that are no text are never dropped without a word: the warning
// names the file and line, and the command keeps what the reader made of
// them. A well-formed file of the same kind passes without one.
TEST(ReadCmdFile, TextFaultsAreWarnedWithTheirLine)
{
    ScratchCwd dir;
    const std::string kCrLf16("\r\0\n\0", 4);
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;    // the command text, in UTF-8
        const char* console; // the warnings
    } cases[] = {
        {"UTF-8 with its mark, a byte that is no UTF-8", "\xEF\xBB\xBF" "a\r\nb\xFF" "c\r\n", "a\r\nb?c\r\n",
         "Warning:line 2 of cmd.txt holds bytes that are no UTF-8 text, though the file is read as UTF-8: each reads "
         "as \"?\"\r\n"},
        {"UTF-8 with its mark, a cut character", "\xEF\xBB\xBF" "\xE5\xBC\r\n", "??\r\n",
         "Warning:line 1 of cmd.txt holds bytes that are no UTF-8 text, though the file is read as UTF-8: each reads "
         "as \"?\"\r\n"},
        {"a control character", "a\r\nb\x01" "c\r\n", "a\r\nb\x01" "c\r\n",
         "Warning:line 2 of cmd.txt holds a control character (a byte below 32 other than tab, CR and LF), which is "
         "no text of a command\r\n"},
        {"a control character in UTF-16LE", Utf16Le("a\x1B\r\n"), "a\x1B\r\n",
         "Warning:line 1 of cmd.txt holds a control character (a byte below 32 other than tab, CR and LF), which is "
         "no text of a command\r\n"},
        {"a lone high surrogate", Utf16Le("a") + std::string("\x00\xD8", 2) + Utf16Le("b\r\n", false), "a?b\r\n",
         "Warning:line 1 of cmd.txt holds half of a UTF-16 surrogate pair, which is no character: it reads as "
         "\"?\"\r\n"},
        {"a lone low surrogate", Utf16Le("a\r\n") + std::string("\x00\xDC", 2) + kCrLf16, "a\r\n?\r\n",
         "Warning:line 2 of cmd.txt holds half of a UTF-16 surrogate pair, which is no character: it reads as "
         "\"?\"\r\n"},
        {"an odd UTF-16 length", Utf16Le("a\r\nbc") + "d", "a\r\nbc\r\n",
         "Warning:line 2 of cmd.txt ends the file in a lone byte: UTF-16 text takes two bytes a character, so the "
         "byte is left out\r\n"},
        {"a lone byte after the last line end", Utf16Le("a\r\n") + "d", "a\r\n",
         "Warning:line 2 of cmd.txt ends the file in a lone byte: UTF-16 text takes two bytes a character, so the "
         "byte is left out\r\n"},
        {"a surrogate pair is one character", Utf16Le("a\xF0\x9F\x98\x80\r\n"), "a\xF0\x9F\x98\x80\r\n", ""},
        {"a tab is text", "a\tb\r\n", "a\tb\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFileResult r = readCmd(c.bytes);
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.console, c.console);
    }
}

// A device or an oversized file is refused before it is read, naming the
// file: /dev/zero would be read until memory runs out.
TEST(ReadCmdFile, RefusesWhatIsNoBoundedFile)
{
    ScratchCwd dir;
    WriteBytes("huge.txt", "");
    // 3 + 65,535 lines x (1,023 characters x 3 bytes + CR LF) = 201,257,988
    // bytes; one more is refused, and the sparse file is never read.
    ASSERT_EQ(::truncate("huge.txt", 201257989), 0);
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "it is not a regular file"},
        {"huge.txt", "it holds 201257989 bytes, more than the 201257988 bytes a command-word file can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ConsoleCapture con;
        char path[kFileDescPathBytes];
        snprintf(path, sizeof path, "%s", c.path);
        u16* pText = nullptr;
        CmdDesc* pDesc = nullptr;
        u16* pWord = nullptr;
        u16 n = 0;
        EXPECT_EQ(ReadCmdFile(path, &pText, &pDesc, 0, &n, &pWord), 0);
        EXPECT_EQ(pText, nullptr);
        EXPECT_EQ(con.text(), std::string("Can't open file:") + c.path + "!\r\nError:the command-word file " + c.path +
                                  " cannot be opened: " + c.reason + "\r\n");
    }
}

TEST(ReadCmdFile, EmptyFileHasNoCommands)
{
    ScratchCwd dir;
    for (const char* szFile : {"", "\r\n  \r\n", "\xFF\xFE"}) {
        SCOPED_TRACE(szFile);
        CmdFileResult r = readCmd(szFile);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.dump, "");
        EXPECT_EQ(r.text, "");
        // The grammar is still built, empty; the user hears why it will
        // recognise nothing.
        EXPECT_EQ(r.console, "Warning:command-word file cmd.txt holds no command; its grammar is empty!\r\n");
    }
}

TEST(ReadCmdFile, MissingFileAndNullArguments)
{
    ScratchCwd dir;
    ConsoleCapture con;
    char path[kFileDescPathBytes] = "\"nothere.txt\"";
    u16* pText = nullptr;
    CmdDesc* pDesc = nullptr;
    u16* pWord = nullptr;
    u16 n = 0;
    EXPECT_EQ(ReadCmdFile(path, &pText, &pDesc, 0, &n, &pWord), 0);
    EXPECT_STREQ(path, "nothere.txt"); // outer quotes removed in place
    EXPECT_EQ(ReadCmdFile(path, nullptr, &pDesc, 0, &n, &pWord), 0);
    EXPECT_EQ(con.text(), "Can't open file:nothere.txt!\r\n"
                          "Error:the command-word file nothere.txt cannot be opened: No such file or directory\r\n"
                          "Param is invalid!\r\n");
}

TEST(ReadCmdFile, QuotedPathOpens)
{
    ScratchCwd dir;
    WriteBytes("my cmd.txt", "a\r\n");
    char path[kFileDescPathBytes] = "\"my cmd.txt\"";
    u16* pText = nullptr;
    CmdDesc* pDesc = nullptr;
    u16* pWord = nullptr;
    u16 n = 0;
    ASSERT_NE(ReadCmdFile(path, &pText, &pDesc, 0, &n, &pWord), 0);
    EXPECT_EQ(n, 1);
    free(pText);
    free(pDesc);
    free(pWord);
}

// The same words in every supported encoding give the same records and text.
TEST(ReadCmdFile, EveryEncodingGivesTheSameCommands)
{
    ScratchCwd dir;
    const char* words = "开灯\r\n关灯[fThresh=20]\r\n打开空调/开空调[ID=5]\r\ngarbage[GarbagePunishFactor=1.0]\r\n";
    const char* dump = "0 0 0 0 [开灯]\n1 20 0 0 [关灯]\n5 0 0 0 [打开空调]\n5 0 0 0 [开空调]\n2 0 1 0 [garbage]\n";
    struct Enc {
        const char* name;
        std::string bytes;
    };
    const Enc encodings[] = {
        {"GBK", platform::Utf8ToAnsi(words)},
        {"UTF-16LE with mark", Utf16Le(words)},
        {"UTF-16BE with mark", Utf16Be(words)},
        {"UTF-8 with mark", std::string("\xEF\xBB\xBF") + words},
        {"UTF-8 without mark", words},
        {"no final line end", platform::Utf8ToAnsi(std::string(words, strlen(words) - 2))},
    };
    for (const Enc& e : encodings) {
        SCOPED_TRACE(e.name);
        CmdFileResult r = readCmd(e.bytes);
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.dump, dump);
        EXPECT_EQ(r.text, "开灯\r\n关灯\r\n打开空调\r\n开空调\r\ngarbage\r\n");
    }
}

// UTF-8 without a byte-order mark is what editors here write. 打开空调 in
// UTF-8 is also valid GBK (it once built as other words); it is read as
// UTF-8, with a warning naming the file. GBK stays GBK, without a word.
TEST(ReadCmdFile, Utf8WithoutMarkIsReadAsUtf8WithAWarning)
{
    ScratchCwd dir;
    const char* words = "打开空调\r\n";
    ASSERT_EQ(platform::Utf16ToUtf8(platform::AnsiToUtf16(words)).find('?'), std::string::npos)
        << "the UTF-8 bytes must read as GBK too";
    CmdFileResult u8 = readCmd(words);
    ASSERT_TRUE(u8.ok) << u8.console;
    EXPECT_EQ(u8.dump, "0 0 0 0 [打开空调]\n");
    EXPECT_EQ(u8.console, "Warning:command-word file cmd.txt has no byte-order mark and its bytes are UTF-8 text: it "
                          "is read as UTF-8, not as GBK\r\n");
    CmdFileResult gbk = readCmd(platform::Utf8ToAnsi(words));
    ASSERT_TRUE(gbk.ok) << gbk.console;
    EXPECT_EQ(gbk.dump, u8.dump);
    EXPECT_EQ(gbk.console, "");
}

// Two lines that get one command ID by accident are named with their file
// and lines; lines that give one ID on purpose, each with its mark, are not.
TEST(ReadCmdFile, AccidentalSharedIdsAreWarnedAbout)
{
    ScratchCwd dir;
    const std::string kRule = " both get the ID %d: lines without [ID=n] are numbered 0, 1, 2 ... whatever IDs the "
                              "marked lines give\r\n";
    auto shared = [&](const char* a, int la, const char* b, int lb, int id) {
        char head[200];
        snprintf(head, sizeof head, "Warning:the commands \"%s\" (cmd.txt line %d) and \"%s\" (cmd.txt line %d)", a, la,
                 b, lb);
        char tail[200];
        snprintf(tail, sizeof tail, kRule.c_str(), id);
        return std::string(head) + tail;
    };
    const struct {
        const char* name;
        const char* input;
        const char* dump;
        std::string console;
    } cases[] = {
        {"a mark that is no number", "a[ID=abc]\r\nb\r\n", "0 0 0 0 [a]\n0 0 0 0 [b]\n",
         "Warning:[ID=abc] in line 1 of cmd.txt is not a number; the line gets the ID 0\r\n" +
             shared("a", 1, "b", 2, 0)},
        {"a mark that repeats an automatic ID", "a\r\nb[ID=0]\r\n", "0 0 0 0 [a]\n0 0 0 0 [b]\n",
         shared("a", 1, "b", 2, 0)},
        {"an automatic ID that repeats a mark", "x[ID=1]\r\ny/z\r\n\r\nw\r\n",
         "1 0 0 0 [x]\n0 0 0 0 [y]\n0 0 0 0 [z]\n1 0 0 0 [w]\n", shared("x", 1, "w", 4, 1)},
        {"one ID given on purpose", "a[ID=5]\r\nb[ID=5]\r\nc/d\r\n", "5 0 0 0 [a]\n5 0 0 0 [b]\n0 0 0 0 [c]\n0 0 0 0 [d]\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFileResult r = readCmd(c.input);
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.dump, c.dump);
        EXPECT_EQ(r.console, c.console);
    }
}

// The penalty scan over several files.
struct FactorCase {
    const char* name;
    std::string file1;
    std::string file2;
    bool ok;
    double factor;
    const char* message;
};

TEST(GetGarbagePunishFactor, Cases)
{
    ScratchCwd dir;
    const FactorCase cases[] = {
        {"none anywhere", "a\r\n", "b\r\n", true, 1.0, ""},
        {"one file", "garbage[GarbagePunishFactor=1.1]\r\n", "b\r\n", true, 1.1, ""},
        {"equal in both, UTF-16LE and GBK", Utf16Le("a\r\ngarbage[GarbagePunishFactor=0.95]\r\n"),
         "garbage[GarbagePunishFactor=0.95]\r\n", true, 0.95, ""},
        {"different values", "garbage[GarbagePunishFactor=1.0]\r\n", "garbage[GarbagePunishFactor=1.05]\r\n", false,
         0, "ERROR: Every Garbage's GConst Punish Factor must be Equal!"},
        {"above the range", "garbage[GarbagePunishFactor=1.25]\r\n", "garbage[GarbagePunishFactor=1.25]\r\n", false,
         0, "Error:garbage惩罚因子可设范围[0.900, 1.200]\r\n"},
        {"below the range", "garbage[GarbagePunishFactor=0.8]\r\n", "b\r\n", false, 0,
         "Error:garbage惩罚因子可设范围[0.900, 1.200]\r\n"},
        // 1.2 as a double lies below the single-precision bound 1.2000000477.
        {"upper bound itself", "garbage[GarbagePunishFactor=1.2]\r\n", "b\r\n", true, 1.2, ""},
        {"lower-case mark is not a mark", "garbage[garbagePunishFactor=2.0]\r\n", "b\r\n", true, 1.0, ""},
        {"UTF-16 line starting with U+0000", std::string("\xff\xfe\x0a\x00\x00\x00", 6), "b\r\n", false, 0,
         "Error:line 2 of c1.txt holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
    };
    for (const FactorCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("c1.txt", c.file1);
        WriteBytes("c2.txt", c.file2);
        FileDesc desc[2]{};
        strcpy(desc[0].szFile, "c1.txt");
        strcpy(desc[1].szFile, "\"c2.txt\"");
        ConsoleCapture con;
        double factor = -1;
        EXPECT_EQ(GetGarbagePunishFactor(2, desc, &factor) != 0, c.ok);
        EXPECT_EQ(con.utf8(), c.message);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(factor, c.factor);
        }
    }
}

TEST(GetGarbagePunishFactor, MissingFile)
{
    ScratchCwd dir;
    FileDesc desc{};
    strcpy(desc.szFile, "none.txt");
    ConsoleCapture con;
    double factor = 0;
    EXPECT_EQ(GetGarbagePunishFactor(1, &desc, &factor), 0);
    EXPECT_EQ(con.text(), "Can't open file:none.txt!\r\n"
                          "Error:the command-word file none.txt cannot be opened: No such file or directory\r\n");
}

} // namespace

namespace {

// Each command's line in its file, for messages: synonyms share their
// line, empty lines still count.
TEST(ReadCmdFile, LineOfEachCommand)
{
    ScratchCwd dir;
    WriteBytes("cmd.txt", "a/b\r\n\r\n  \r\nc[ID=3]\r\n//d/\r\n");
    char path[kFileDescPathBytes] = "cmd.txt";
    u16* pText = nullptr;
    CmdDesc* pDesc = nullptr;
    u16* pWord = nullptr;
    u16 n = 0;
    std::vector<i32> lines = {99};
    ConsoleCapture con;
    ASSERT_NE(ReadCmdFile(path, &pText, &pDesc, 0, &n, &pWord, &lines), 0) << con.utf8();
    EXPECT_EQ(n, 4);
    EXPECT_EQ(lines, (std::vector<i32>{1, 1, 4, 5}));
    free(pText);
    free(pDesc);
    free(pWord);
}

} // namespace
