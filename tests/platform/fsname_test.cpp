// File names in the system code page reach the file system in UTF-8:
// the name conversion, and the file, directory and atomic-output calls that
// go through it, with real Chinese names in a scratch directory.

#include "platform/fsname.h"

#include "platform/atomicfile.h"
#include "platform/dirs.h"
#include "platform/file.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::FileSystemName;

// 命令词.txt in GBK and in UTF-8.
const std::string kCmdGbk = "\xC3\xFC\xC1\xEE\xB4\xCA.txt";
const std::string kCmdUtf8 = "\xE5\x91\xBD\xE4\xBB\xA4\xE8\xAF\x8D.txt";
// 模: GBK C4 A3, which is also the well-formed UTF-8 of U+0123.
const std::string kMoGbk = "\xC4\xA3";
const std::string kMoUtf8 = "\xE6\xA8\xA1";

TEST(FileSystemNameTest, Conversions)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string in, expect;
    } cases[] = {
        {"ASCII stays", "dir/a.txt", "dir/a.txt"},
        {"GBK becomes UTF-8", kCmdGbk, kCmdUtf8},
        {"GBK directory and file", "\xC4\xA3\xD0\xCD/" + kCmdGbk, "\xE6\xA8\xA1\xE5\x9E\x8B/" + kCmdUtf8}, // 模型/
        {"UTF-8 stays", kCmdUtf8, kCmdUtf8},
        {"bytes that are no GBK stay", "\xFFx", "\xFFx"},
        {"either reading, neither exists: as given", dir.Join(kMoGbk), dir.Join(kMoGbk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileSystemName(c.in), c.expect);
    }
    // A name that reads both ways takes the reading that exists.
    dir.WriteFile(kMoUtf8, "x");
    EXPECT_EQ(FileSystemName(dir.Join(kMoGbk)), dir.Join(kMoUtf8));
    EXPECT_EQ(FileSystemName(dir.Join(kMoUtf8)), dir.Join(kMoUtf8));
}

// A name as the console shows it: GBK, from whichever reading the file
// system takes; a character GBK lacks is one "?".
TEST(ConsoleNameTest, NamesGoOutInGbk)
{
    ScratchDir dir;
    dir.WriteFile(kMoUtf8, "");     // 模 in UTF-8: the GBK reading of C4 A3 exists
    const struct Case {
        const char* name;
        std::string in, expect;
    } cases[] = {
        {"ASCII stays", "dir/a b.txt", "dir/a b.txt"},
        {"UTF-8 becomes GBK", "out/" + kCmdUtf8, "out/" + kCmdGbk},
        {"UTF-8 with a blank", "\xE9\x85\x8D \xE7\xBD\xAE.txt", "\xC5\xE4 \xD6\xC3.txt"}, // 配 置.txt
        {"GBK stays", "out/" + kCmdGbk, "out/" + kCmdGbk},
        {"a character GBK lacks: one question mark", "\xED\x95\x9C.bin", "?.bin"},   // 한
        {"bytes that are neither: question marks", "\xFF\xFFx", "??x"},
        {"either reading: the one that exists", dir.Join(kMoGbk), dir.Join(kMoGbk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ConsoleName(c.in), c.expect);
    }
}

TEST(FileSystemNameTest, FilesAndDirectoriesOpenByTheirGbkNames)
{
    ScratchDir dir;
    dir.WriteFile(kCmdUtf8, "hello");
    platform::File in(dir.Join(kCmdGbk), platform::File::Mode::Read);
    char buf[8] = {};
    EXPECT_EQ(in.Read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf), "hello");

    // 输出 (output) made, entered and written into by its GBK name.
    const std::string szOutGbk = dir.Join("\xCA\xE4\xB3\xF6");
    const std::string szOutUtf8 = "\xE8\xBE\x93\xE5\x87\xBA";
    ASSERT_TRUE(platform::MakeDir(szOutGbk));
    EXPECT_TRUE(platform::IsDirectory(szOutGbk));
    EXPECT_TRUE(dir.Exists(szOutUtf8));
    {
        platform::DirGuard in(szOutGbk);
        ASSERT_TRUE(in.ok());
        platform::AtomicFile out(kCmdGbk);
        out.GetFile().Write("abc", 3);
        out.Commit();
    }
    EXPECT_EQ(dir.List(szOutUtf8), std::vector<std::string>{kCmdUtf8}); // no temporary file left
    EXPECT_EQ(dir.ReadFile(szOutUtf8 + "/" + kCmdUtf8), "abc");
    // The guard went back to the directory it came from.
    platform::File again(dir.Join(kCmdGbk), platform::File::Mode::Read);
}

} // namespace
