/*
 * Runs the kores command line inside the test process, on argument lists, and checks its exit
 * code, both output streams and the files it leaves. The fixture gives each test a directory of
 * its own with two small inputs, and its helpers turn plain names into paths there. Containers the
 * command writes are also parsed back through the kores library, so the writer is not judged by
 * its own listing alone. The failure table is driven by one loop over a single directory, where an
 * existing container must survive each case.
 */
#include "tools/kores/korescli.h"

#include "support/rescontainer.h"
#include "tools/kores/koresfile.h"
#include "tools/kores/koresreader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One identifier is written with braces and the other without, so the tests that use both cover
// the two spellings on the command line.
const char* const kIdA = "{E55B3796-3165-49B7-82DB-4B300A593BD4}";
const char* const kIdB = "04030201-0605-0807-090A-0B0C0D0E0F10";

class KoresCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's directories.
        m_dir = fs::temp_directory_path() /
                ("kores_cli_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id would otherwise add its files to
        // those the last failure check counts.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        write("a.bin", "abc");
        write("b.bin", "hello world");
    }
    // Runs also when an ASSERT ends the test body early, so a failed test leaves no directory
    // behind.
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    void write(const std::string& name, const std::string& text)
    {
        // The length comes from the string, so an empty text gives an empty file, which the "empty
        // input" case needs.
        kores::WriteFileAtomic(path(name), std::vector<u8>(text.begin(), text.end()));
    }

    std::string read(const std::string& name) const
    {
        const std::vector<u8> bytes = kores::ReadFileBytes(path(name), kores::kMaxFileBytes, "a test file");
        return std::string(bytes.begin(), bytes.end());
    }

    int run(const std::vector<std::string>& args)
    {
        // Both streams are emptied first, so a check after a call sees the text of that call only,
        // not what earlier calls printed.
        m_out.str("");
        m_err.str("");
        return kores::RunKores(args, m_out, m_err);
    }

    fs::path m_dir;
    std::ostringstream m_out, m_err;
};

TEST_F(KoresCliTest, WritesListsAndExtracts)
{
    ASSERT_EQ(run({"write", "-o", path("c.kres"), std::string(kIdA) + "=" + path("a.bin"),
                   std::string(kIdB) + "=" + path("b.bin")}),
              0)
        << m_err.str();
    const kores::Container c =
        kores::ReadContainer(kores::ReadFileBytes(path("c.kres"), kores::kMaxFileBytes, "a container"));
    EXPECT_EQ(c.layout, kores::Layout::Tool);
    ASSERT_EQ(c.entries.size(), 2u);

    ASSERT_EQ(run({"list", path("c.kres")}), 0);
    // The first entry's data takes bytes 64 to 66; the second starts at 68, not 67, so one byte of
    // padding lies between them. Both identifiers are listed in braces, though the second was
    // given without.
    EXPECT_EQ(m_out.str(), path("c.kres") + ": KoResV4, tool layout, 2 entries\n"
                           "0 {E55B3796-3165-49B7-82DB-4B300A593BD4} offset 64 size 3\n"
                           "1 {04030201-0605-0807-090A-0B0C0D0E0F10} offset 68 size 11\n");

    // The identifier is given in lower case here and in upper case when written: letter case must
    // not matter in the lookup.
    ASSERT_EQ(run({"extract", path("c.kres"), "04030201-0605-0807-090a-0b0c0d0e0f10", path("out.bin")}), 0);
    EXPECT_EQ(read("out.bin"), "hello world");

    // The directory "all" does not exist yet, so the command has to make it. File names start with
    // the entry's position, which keeps them distinct even where two entries share an identifier.
    ASSERT_EQ(run({"extract", path("c.kres"), "--all", path("all")}), 0);
    EXPECT_EQ(read("all/0_E55B3796-3165-49B7-82DB-4B300A593BD4.bin"), "abc");
    EXPECT_EQ(read("all/1_04030201-0605-0807-090A-0B0C0D0E0F10.bin"), "hello world");
}

// A list file: one pair a line, comments and blank lines skipped, relative
// names taken from the list's directory; list entries keep their place
// among the pairs of the command line.
TEST_F(KoresCliTest, ReadsPairsFromAListFile)
{
    fs::create_directories(m_dir / "sub");
    // The text mixes a CRLF line end with blanks before and after a pair, all of which must be
    // trimmed. "../b.bin" seen from "sub" is the b.bin that SetUp wrote.
    write("sub/pairs.txt", std::string("# built-in data\n\n") + kIdB + "=../b.bin\r\n  " + kIdA + "=../a.bin  \n");
    ASSERT_EQ(run({"write", "-o", path("c.vrf"), "--layout", "engine-swapped", "--corvane",
                   std::string(kIdA) + "=" + path("b.bin"), "--list", path("sub/pairs.txt")}),
              0)
        << m_err.str();
    const kores::Container c =
        kores::ReadContainer(kores::ReadFileBytes(path("c.vrf"), kores::kMaxFileBytes, "a container"));
    EXPECT_TRUE(c.bDataFile);
    EXPECT_NE(c.nCheckSum, 0u);
    EXPECT_EQ(c.layout, kores::Layout::EngineSwapped);
    ASSERT_EQ(c.entries.size(), 3u);
    std::vector<std::string> data;
    for (const kores::EntryInfo& e : c.entries) data.emplace_back(c.Data(e).begin(), c.Data(e).end());
    // The command line's pair comes first, then the list's two in file order. The first and third
    // entries carry the same identifier with different data, so a repeated identifier is kept as
    // an entry of its own, not merged or refused.
    EXPECT_EQ(data, (std::vector<std::string>{"hello world", "hello world", "abc"}));

    char szSum[16];
    snprintf(szSum, sizeof(szSum), "0x%08X", c.nCheckSum);
    ASSERT_EQ(run({"list", path("c.vrf")}), 0);
    // Only the first line is compared; the entry lines after it are left to the tool-layout test.
    EXPECT_EQ(m_out.str().substr(0, m_out.str().find('\n')),
              path("c.vrf") + ": KoResV4, engine layout, big-endian, in a Corvane File, checksum " + szSum +
                  " (verified), 3 entries");
}

struct FailCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test directory
    const char* szMessage;          // a part of the message
    int nExit;                      // 2: a command line the tool cannot use (usage shown); 1: a failure
};

// The cases share one directory and run in this order, so a new case must not change files that
// later ones read. A new input file must also be added to the file count at the end of the test.
static const FailCase kFailures[] = {
    {"no command", {"frob"}, "unknown command", 2},
    {"no output", {"write", "E55B3796-3165-49B7-82DB-4B300A593BD4=@/a.bin"}, "needs -o", 2},
    {"missing input", {"write", "-o", "@/old.kres", "E55B3796-3165-49B7-82DB-4B300A593BD4=@/none.bin"}, "none.bin", 1},
    {"bad identifier", {"write", "-o", "@/old.kres", "E55B3796=@/a.bin"}, "is not an identifier", 1},
    {"no file", {"write", "-o", "@/old.kres", "E55B3796-3165-49B7-82DB-4B300A593BD4="}, "is not <id>=<file>", 1},
    {"empty input", {"write", "-o", "@/old.kres", "E55B3796-3165-49B7-82DB-4B300A593BD4=@/empty.bin"}, "empty", 1},
    {"header around the tool layout", {"write", "-o", "@/old.kres", "--corvane"}, "engine layout only", 2},
    {"unknown layout", {"write", "-o", "@/old.kres", "--layout", "big"}, "unknown layout", 2},
    {"unknown option", {"list", "--bogus", "@/old.kres"}, "unknown option --bogus", 2},
    {"option without its value", {"write", "-o"}, "-o needs a value", 2},
    {"list of a non-container", {"list", "@/a.bin"}, "not a sound KoResV4 container", 1},
    {"extract of a missing entry", {"extract", "@/old.kres", "E55B3796-3165-49B7-82DB-4B300A593BD5", "@/x"}, "no entry", 1},
    {"extract without output", {"extract", "@/old.kres", "E55B3796-3165-49B7-82DB-4B300A593BD4"}, "extract needs", 2},
    // A device never ends: each input names it and is refused unread.
    {"a device as an entry", {"write", "-o", "@/old.kres", "E55B3796-3165-49B7-82DB-4B300A593BD4=/dev/zero"},
     "cannot read /dev/zero: it is not a regular file", 1},
    {"a device as a list file", {"write", "-o", "@/old.kres", "--list", "/dev/zero"},
     "cannot read /dev/zero: it is not a regular file", 1},
    {"a device as the container", {"list", "/dev/zero"}, "cannot read /dev/zero: it is not a regular file", 1},
};

// Every failure exits with a message, and the previous output stays as it
// was: a command line that does not parse exits 2 with the usage, any
// other failure 1 without it.
TEST_F(KoresCliTest, FailuresExitWithAMessageAndKeepThePreviousOutput)
{
    write("empty.bin", "");
    ASSERT_EQ(run({"write", "-o", path("old.kres"), std::string(kIdA) + "=" + path("a.bin")}), 0);
    const std::string old = read("old.kres");
    for (const FailCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            // Only the first "@" of an argument is replaced, so an argument can name one path in
            // the test directory. "<id>=@/a.bin" becomes the identifier, "=" and the full path of
            // a.bin.
            const size_t nAt = a.find('@');
            if (nAt != std::string::npos) a.replace(nAt, 1, m_dir.string());
            args.push_back(a);
        }
        EXPECT_EQ(run(args), c.nExit);
        EXPECT_NE(m_err.str().find(c.szMessage), std::string::npos) << m_err.str();
        // Compares two truth values, so it fails both when usage is missing at exit 2 and when it
        // appears at exit 1.
        EXPECT_EQ(m_err.str().find("usage: kores") != std::string::npos, c.nExit == 2) << m_err.str();
        EXPECT_EQ(m_out.str(), "");
        // Checked after every case, so the trace names the case that changed the container.
        EXPECT_EQ(read("old.kres"), old);
    }
    size_t nFiles = 0;
    // Directories are not counted and not entered. The count would also show an output such as "x"
    // left by the refused extract.
    for (const auto& entry : fs::directory_iterator(m_dir)) nFiles += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(nFiles, 4u);  // a.bin, b.bin, empty.bin, old.kres: no temporary file left
}

TEST_F(KoresCliTest, HelpGoesToStandardOutput)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(m_out.str(), kores::kKoresUsage);
    // An empty command line counts as a request for help and exits 0, unlike an unknown command,
    // which exits 2.
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(m_out.str(), kores::kKoresUsage);
}

} // namespace
