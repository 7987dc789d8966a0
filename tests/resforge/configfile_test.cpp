// The configuration file: keys, defaults, range checks, duplicate IDs and
// the messages of every bad line.

#include "resforge/configfile.h"

#include "consolecapture.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Result {
    bool ok;
    std::string dump; // "<ID> <fThresh> <Min> <Max> <MscMini> <CCode> <file>" per record
    std::string console;
};

Result readConfig(const std::string& bytes)
{
    WriteBytes("config.txt", bytes);
    ConsoleCapture con;
    u32 n = 77;
    FileDesc* p = reinterpret_cast<FileDesc*>(&n); // must be replaced
    Result r;
    r.ok = ReadConfiguration("config.txt", &n, &p) != 0;
    r.console = con.utf8();
    if (!r.ok) {
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(p, nullptr);
    }
    for (u32 i = 0; r.ok && i < n; i++) {
        char line[1200];
        snprintf(line, sizeof line, "%d %d %d %d %d %d %s\n", p[i].nID, p[i].fThresh, p[i].nMinSpeechLenMS,
                 p[i].nMaxSpeechLenMS, p[i].nMscMini, p[i].nCCode, p[i].szFile);
        r.dump += line;
        EXPECT_EQ(p[i].bWordModel, 0);
    }
    if (r.ok) free(p);
    return r;
}

struct Case {
    const char* name;
    const char* input;
    const char* dump;
};

static const Case kCases[] = {
    {"defaults", "-file Cmd1.txt -ID 3\r\n", "3 0 200 4000 0 0 Cmd1.txt\n"},
    {"every key", "-file a.txt -ID 1 -fThresh -30 -MinSpeechLenMS 100 -MaxSpeechLenMS 5000 -MscMini 1 -CCode 1\r\n",
     "1 -30 100 5000 1 1 a.txt\n"},
    {"keys in any case", "-FILE a.txt -id 2 -FTHRESH 5 -mscmini 1 -ccode 1\r\n", "2 5 200 4000 1 1 a.txt\n"},
    {"quoted path keeps blanks and quotes", "-file \"my cmd.txt\" -ID 1\r\n", "1 0 200 4000 0 0 \"my cmd.txt\"\n"},
    {"blank lines and tabs", "\r\n\t-file a.txt\t-ID 0  \r\n\r\n-file b.txt -ID 1\r\n",
     "0 0 200 4000 0 0 a.txt\n1 0 200 4000 0 0 b.txt\n"},
    {"IDs 0 and 1 pass", "-file a.txt -ID 0\r\n-file b.txt -ID 1\r\n",
     "0 0 200 4000 0 0 a.txt\n1 0 200 4000 0 0 b.txt\n"},
    {"threshold at the range ends", "-file a.txt -fThresh -32768\r\n-file b.txt -ID 1 -fThresh 32767\r\n",
     "0 -32768 200 4000 0 0 a.txt\n1 32767 200 4000 0 0 b.txt\n"},
    {"no final line end", "-file a.txt -ID 1", "1 0 200 4000 0 0 a.txt\n"},
};

TEST(ReadConfiguration, Cases)
{
    ScratchCwd dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Result r = readConfig(c.input);
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.dump, c.dump);
        EXPECT_EQ(r.console, "");
    }
}

struct WarnCase {
    const char* name;
    std::string input;
    const char* dump;
    const char* console;
};

// A number value is read as the number at its start, as files may rely on;
// whatever that reading drops is named with the file, line and key. Lines
// whose values mean something else than the user probably meant warn too.
TEST(ReadConfiguration, WarningsKeepTheValues)
{
    ScratchCwd dir;
    const WarnCase cases[] = {
        {"a value that is no number gives 0", "-file a.txt -ID abc\r\n", "0 0 200 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -ID \"abc\" is not a number; it is read as 0\r\n"},
        {"no value at the end of the line", "\r\n-file a.txt -ID\r\n", "0 0 200 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 2: -ID has no value; it is read as 0\r\n"},
        {"value text after the number is skipped", "-file a.txt -ID 4xyz -fThresh 9\r\n", "4 9 200 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -ID \"4xyz\" is read as 4; \"xyz\" is ignored\r\n"},
        {"a fraction is cut", "-file a.txt -fThresh 1.5\r\n", "0 1 200 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -fThresh \"1.5\" is read as 1; \".5\" is ignored\r\n"},
        {"shortest speech above the longest", "-file a.txt -MinSpeechLenMS 5000 -MaxSpeechLenMS 3000\r\n",
         "0 0 5000 3000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -MinSpeechLenMS 5000 is above -MaxSpeechLenMS 3000\r\n"},
        {"shortest speech above the default longest", "-file a.txt -MinSpeechLenMS 4001\r\n",
         "0 0 4001 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -MinSpeechLenMS 4001 is above -MaxSpeechLenMS 4000\r\n"},
        {"equal speech lengths pass", "-file a.txt -MinSpeechLenMS 300 -MaxSpeechLenMS 300\r\n",
         "0 0 300 300 0 0 a.txt\n", ""},
        {"-CCode after the first line", "-file a.txt\r\n-file b.txt -ID 1 -CCode 1\r\n",
         "0 0 200 4000 0 0 a.txt\n1 0 200 4000 0 1 b.txt\n",
         "Warning:config file config.txt line 2: -CCode 1 is ignored; only the first line's -CCode (0) counts\r\n"},
        {"-MscMini after the first line", "-file a.txt -MscMini 1\r\n-file b.txt -ID 1 -MscMini 0\r\n",
         "0 0 200 4000 1 0 a.txt\n1 0 200 4000 0 0 b.txt\n",
         "Warning:config file config.txt line 2: -MscMini 0 is ignored; only the first line's -MscMini (1) "
         "counts\r\n"},
        {"a later line that repeats the first line's switches", "-file a.txt -CCode 1\r\n-file b.txt -ID 1 -CCode 1\r\n",
         "0 0 200 4000 0 1 a.txt\n1 0 200 4000 0 1 b.txt\n", ""},
        // The resource file stores the ID unsigned: a negative one reaches
        // the device as a huge number. Values past 32 bits are cut.
        {"a negative ID", "-file a.txt -ID -1\r\n", "-1 0 200 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -ID \"-1\" is outside [0,2147483647]; it is read as -1\r\n"},
        {"an ID past 32 bits", "-file a.txt -ID 99999999999\r\n", "2147483647 0 200 4000 0 0 a.txt\n",
         "Warning:config file config.txt line 1: -ID \"99999999999\" is outside [0,2147483647]; it is read as "
         "2147483647\r\n"},
        {"the largest ID", "-file a.txt -ID 2147483647\r\n", "2147483647 0 200 4000 0 0 a.txt\n", ""},
        {"a switch past 32 bits", "-file a.txt -CCode -99999999999\r\n", "0 0 200 4000 0 -2147483648 a.txt\n",
         "Warning:config file config.txt line 1: -CCode \"-99999999999\" is outside [-2147483648,2147483647]; it is "
         "read as -2147483648\r\n"},
    };
    for (const WarnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = readConfig(c.input);
        ASSERT_TRUE(r.ok) << r.console;
        EXPECT_EQ(r.dump, c.dump);
        EXPECT_EQ(r.console, c.console);
    }
}

// Lines of 1,022 and 1,023 characters end with CR LF just past a 1,024-unit
// buffer: the line is whole and the next line keeps its own number. (The
// long line is the second: a byte-order mark takes a unit of the first.)
TEST(ReadConfiguration, LinesThatFillTheBufferBeforeTheirLineEnd)
{
    ScratchCwd dir;
    for (size_t nChars : {1022u, 1023u}) {
        SCOPED_TRACE(nChars);
        const std::string line = "-file a.txt -ID 1" + std::string(nChars - 17, ' ');
        ASSERT_EQ(line.size(), nChars);
        for (bool bWide : {false, true}) {
            SCOPED_TRACE(bWide ? "UTF-16LE" : "8-bit");
            const std::string text = "-file c.txt -ID 3\r\n" + line + "\r\n-file b.txt -ID 2\r\n";
            Result r = readConfig(bWide ? Utf16Le(text) : text);
            ASSERT_TRUE(r.ok) << r.console;
            EXPECT_EQ(r.dump, "3 0 200 4000 0 0 c.txt\n1 0 200 4000 0 0 a.txt\n2 0 200 4000 0 0 b.txt\n");
            EXPECT_EQ(r.console, "");
            // An error on the next line names it as line 3.
            const std::string bad = "-file c.txt -ID 3\r\n" + line + "\r\n-file b.txt -Beam 1\r\n";
            r = readConfig(bWide ? Utf16Le(bad) : bad);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.console.substr(0, 30), "Error in line 3. it should be:");
        }
    }
    // One character more and the line no longer fits.
    Result r = readConfig("-file a.txt -ID 1" + std::string(1024 - 17, ' ') + "\r\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.console, "Error:config file config.txt line 1 is too long: a line holds at most 1023 characters!\r\n");
}

TEST(ReadConfiguration, Utf16FileReadsLikeItsGbkTwin)
{
    ScratchCwd dir;
    const char* text = "-file 命令.txt -ID 1 -fThresh 30\r\n-file b.txt -ID 2\r\n";
    Result gbk = readConfig(platform::Utf8ToAnsi(text));
    Result le = readConfig(Utf16Le(text));
    Result be = readConfig(Utf16Be(text));
    Result u8 = readConfig(std::string("\xEF\xBB\xBF") + text);
    ASSERT_TRUE(gbk.ok);
    // 命令 in GBK: C3 FC C1 EE.
    EXPECT_EQ(gbk.dump, "1 30 200 4000 0 0 \xC3\xFC\xC1\xEE.txt\n2 0 200 4000 0 0 b.txt\n");
    EXPECT_EQ(le.dump, gbk.dump);
    EXPECT_EQ(be.dump, gbk.dump);
    EXPECT_EQ(u8.dump, gbk.dump);
}

const char* kSample =
    "\"-file cmd.txt -ID [value1]-fThresh [value2] -MinSpeechLenMS [value3] -MaxSpeechLenMS [value4] "
    "-BeamThreshScore [value5] -MatchScore [value6] -PrumeNodeMax [value7]  -MscMini [value8]  -CCode "
    "[value9]-CMNCoef[8维数组1] -CMNCoefMax [8维数组2] -CMNCoefMin [8维数组3]\"\r\n";

// The line after the sample: where, the key, and the keys a line takes.
std::string kTakenKeys(const std::string& szWhere)
{
    return "Error:config file config.txt " + szWhere +
           "; a line takes only -file, -ID, -fThresh, -MinSpeechLenMS, -MaxSpeechLenMS, -MscMini and -CCode\r\n";
}

const char* kNoFileLine = "Error:the configuration file config.txt (-Configuration) lists no command-word file: "
                          "write one a line, such as -file cmd.txt -ID 0\r\n";

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

TEST(ReadConfiguration, Rejects)
{
    ScratchCwd dir;
    struct Reject {
        const char* name;
        std::string input;
        std::string message;
    };
    const Reject rejects[] = {
        // The sample line names keys that the line then refuses: the line
        // after it says which keys are taken.
        {"unknown key names its physical line", "-file a.txt\r\n\r\n-file b.txt -ID 1 -Beam 3\r\n",
         std::string("Error in line 3. it should be:") + kSample + kTakenKeys("line 3: unknown key -Beam")},
        {"a key of the sample line", "-file a.txt -MatchScore 3\r\n",
         std::string("Error in line 1. it should be:") + kSample + kTakenKeys("line 1: unknown key -MatchScore")},
        {"threshold out of range", "-file a.txt\r\n-file b.txt -ID 1 -fThresh 40000\r\n",
         "Error:设置的命令词的门限值范围为[-32768,32767]\r\n"
         "  config file config.txt line 2: -fThresh 40000 is outside that range\r\n"},
        {"duplicate IDs", "-file a.txt -ID 1\r\n-file c.txt -ID 2\r\n\r\n-file b.txt -ID 1\r\n",
         "Error:为每个命令词表语法网络指定的ID不能重复,请检查!\r\n"
         "  config file config.txt: lines 1 and 4 both give -ID 1\r\n"},
        {"blank lines only", "\r\n  \r\n\t\r\n", std::string("No Grm File!\r\n") + kNoFileLine},
        {"empty file", "", std::string("No Grm File!\r\n") + kNoFileLine},
        {"no -file", "-ID 3\r\n", "Error:config file config.txt line 1: -file is missing!\r\n"},
        {"unclosed quote", "-file \"a b.txt -ID 3\r\n",
         "Error:config file config.txt line 1: the quoted -file value has no closing quote!\r\n"},
        {"negative speech length", "-file a.txt -MinSpeechLenMS -5\r\n",
         "Error:config file config.txt line 1: -MinSpeechLenMS must be between 0 and 2147483647!\r\n"},
        // 600 Chinese characters fit the line but take 1200 bytes in GBK.
        {"line longer than its field in GBK", Utf16Le("-file " + repeat("汉", 600) + "\r\n"),
         "Error:config file config.txt line 1 is too long: a line holds at most 1023 bytes in GBK!\r\n"},
        {"UTF-16 without its mark", std::string("-\0f\0", 4),
         "Error:config file config.txt line 1 holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
        // A UTF-16 line that begins with U+0000 once made the reader look
        // before its buffer for the line feed.
        {"UTF-16LE line starting with U+0000", std::string("\xff\xfe\x0a\x00\x00\x00", 6),
         "Error:config file config.txt line 2 holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
        {"UTF-16BE line starting with U+0000", std::string("\xfe\xff\x00\x0a\x00\x00", 6),
         "Error:config file config.txt line 2 holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
        {"UTF-16LE U+0000 inside a line", Utf16Le("-file a.txt") + std::string("\0\0", 2) + Utf16Le("\r\n", false),
         "Error:config file config.txt line 1 holds a NUL byte (UTF-16 text needs its byte-order mark)!\r\n"},
        {"line longer than the buffer", "-file a.txt\r\n-file b.txt -ID 1 " + std::string(1100, ' ') + "\r\n",
         "Error:config file config.txt line 2 is too long: a line holds at most 1023 characters!\r\n"},
    };
    for (const Reject& c : rejects) {
        SCOPED_TRACE(c.name);
        Result r = readConfig(c.input);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.console, c.message);
    }
}

// The message of a configuration that does not open, then a line that
// names the option and the system's reason, or that the option is missing.
TEST(ReadConfiguration, MissingFile)
{
    ScratchCwd dir;
    ASSERT_EQ(::mkdir("adir", 0755), 0);
    // One byte past the bound, without its blocks: refused before it is read.
    WriteBytes("huge.txt", "");
    ASSERT_EQ(::truncate("huge.txt", static_cast<off_t>(kConfigFileMaxBytes + 1)), 0);
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"none.txt", "Error:open config file none.txt failed!\r\n"
                     "Error:the configuration file none.txt (-Configuration) cannot be opened: No such file or "
                     "directory\r\n"},
        {"adir", "Error:open config file adir failed!\r\n"
                 "Error:the configuration file adir (-Configuration) cannot be opened: Is a directory\r\n"},
        // A device is no file: read, it would never end.
        {"/dev/zero", "Error:open config file /dev/zero failed!\r\n"
                      "Error:the configuration file /dev/zero (-Configuration) cannot be opened: it is not a regular "
                      "file\r\n"},
        {"huge.txt", "Error:open config file huge.txt failed!\r\n"
                     "Error:the configuration file huge.txt (-Configuration) cannot be opened: it holds 201257989 "
                     "bytes, more than the 201257988 bytes a configuration file can hold\r\n"},
        {"", "Error:open config file  failed!\r\n"
             "Error:option -Configuration is missing: it names the configuration file, which lists the command-word "
             "files!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ConsoleCapture con;
        u32 n = 5;
        FileDesc* p = reinterpret_cast<FileDesc*>(&n); // must be cleared
        EXPECT_EQ(ReadConfiguration(c.path, &n, &p), 0);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(con.text(), c.message);
    }
}

// UTF-8 without a byte-order mark, as editors here write it: read as UTF-8
// with a warning naming the file, so a Chinese file name is the one meant.
// A GBK file is read as before, without a word, also when it would be
// valid UTF-8 were it not for its Chinese text.
TEST(ReadConfiguration, Utf8WithoutMarkReadsLikeItsGbkTwin)
{
    ScratchCwd dir;
    const char* text = "-file 命令词.txt -ID 1\r\n";
    Result gbk = readConfig(platform::Utf8ToAnsi(text));
    ASSERT_TRUE(gbk.ok);
    // 命令词 in GBK: C3 FC C1 EE B4 CA.
    EXPECT_EQ(gbk.dump, "1 0 200 4000 0 0 \xC3\xFC\xC1\xEE\xB4\xCA.txt\n");
    EXPECT_EQ(gbk.console, "");
    Result u8 = readConfig(text);
    ASSERT_TRUE(u8.ok) << u8.console;
    EXPECT_EQ(u8.dump, gbk.dump);
    EXPECT_EQ(u8.console, "Warning:config file config.txt has no byte-order mark and its bytes are UTF-8 text: it is "
                          "read as UTF-8, not as GBK\r\n");
    // ASCII alone is the same in both: no warning.
    Result ascii = readConfig("-file a.txt -ID 1\r\n");
    EXPECT_EQ(ascii.console, "");
}

// The console is GBK: a configuration named in UTF-8 (as a shell passes it)
// is named in GBK in the warning about its encoding, blanks and all.
TEST(ReadConfiguration, NamesTheFileInGbk)
{
    ScratchCwd dir;
    const std::string szUtf8Name = "\xE9\x85\x8D \xE7\xBD\xAE.txt"; // 配 置.txt
    WriteBytes(szUtf8Name, "-file 命令词.txt -ID 1\r\n");
    ConsoleCapture con;
    u32 n = 0;
    FileDesc* p = nullptr;
    ASSERT_NE(ReadConfiguration(szUtf8Name.c_str(), &n, &p), 0);
    free(p);
    EXPECT_EQ(con.text(), "Warning:config file \xC5\xE4 \xD6\xC3.txt has no byte-order mark and its bytes are UTF-8 "
                          "text: it is read as UTF-8, not as GBK\r\n");
}

} // namespace
