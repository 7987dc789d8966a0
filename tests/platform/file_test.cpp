#include "platform/file.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

using platform::File;
using platform::FileError;

// Bytes whose values follow their position, so a shifted copy shows.
std::string pattern(size_t nBytes)
{
    std::string s(nBytes, '\0');
    for (size_t i = 0; i < nBytes; i++) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST(FileTest, WriteSeekPastEndAndReadBack)
{
    ScratchDir dir;
    File out(dir.Join("a.bin"), File::Mode::Create);
    out.Write("abc", 3);
    out.Seek(10);
    out.Write("xy", 2);
    EXPECT_EQ(out.GetLength(), 12u);
    out.Seek(1);
    out.Write("B", 1);
    out.Close();
    EXPECT_EQ(dir.ReadFile("a.bin"), std::string("aBc\0\0\0\0\0\0\0xy", 12));

    File in(dir.Join("a.bin"), File::Mode::Read);
    char buf[32];
    EXPECT_EQ(in.Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), std::string("aBc\0\0", 5));
    EXPECT_EQ(in.Read(buf, sizeof buf), 7u); // fewer only at the end
    EXPECT_EQ(in.Read(buf, sizeof buf), 0u);
    in.Seek(10);
    EXPECT_EQ(in.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "xy");
}

// ReadAll returns everything from the position on, across its read chunks:
// sizes around the 64 KiB chunk, and from a position inside the file.
TEST(FileTest, ReadAllReadsToTheEnd)
{
    ScratchDir dir;
    for (size_t nBytes : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
        SCOPED_TRACE(nBytes);
        const std::string bytes = pattern(nBytes);
        dir.WriteFile("r.bin", bytes);
        File in(dir.Join("r.bin"), File::Mode::Read);
        EXPECT_EQ(in.ReadAll(), bytes);
        EXPECT_EQ(in.ReadAll(), "");
        if (nBytes > 3) {
            in.Seek(3);
            EXPECT_EQ(in.ReadAll(), bytes.substr(3));
        }
    }
}

TEST(FileTest, CreateTruncatesAndCreateNewRefusesAnExistingFile)
{
    ScratchDir dir;
    dir.WriteFile("a.bin", "old content");
    File(dir.Join("a.bin"), File::Mode::Create).Close();
    EXPECT_EQ(dir.ReadFile("a.bin"), "");

    try {
        File f(dir.Join("a.bin"), File::Mode::CreateNew);
        FAIL() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(e.GetErrno(), EEXIST);
    }
    File(dir.Join("b.bin"), File::Mode::CreateNew).Close();
    EXPECT_TRUE(dir.Exists("b.bin"));
}

struct OpenFailure {
    const char* name;
    const char* file; // inside the scratch directory, which holds "sub/"
    File::Mode mode;
    int nErrno;
    const char* what; // start of the message
};

static const OpenFailure kOpenFailures[] = {
    {"missing file", "absent.bin", File::Mode::Read, ENOENT, "Cannot open \""},
    {"directory for reading", "sub", File::Mode::Read, EISDIR, "Cannot open \""},
    {"missing directory", "absent/a.bin", File::Mode::Create, ENOENT, "Cannot create \""},
    {"directory for writing", "sub", File::Mode::Create, EISDIR, "Cannot create \""},
};

TEST(FileTest, OpenFailuresNameTheFileAndTheReason)
{
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.Join("sub").c_str(), 0777), 0);
    for (const OpenFailure& c : kOpenFailures) {
        SCOPED_TRACE(c.name);
        std::string szPath = dir.Join(c.file);
        try {
            File f(szPath, c.mode);
            ADD_FAILURE() << "no exception";
        } catch (const FileError& e) {
            EXPECT_EQ(e.GetErrno(), c.nErrno);
            EXPECT_EQ(e.GetFilePath(), szPath);
            EXPECT_EQ(std::string(e.what()).rfind(std::string(c.what) + szPath + "\"", 0), 0u) << e.what();
        }
    }
}

TEST(FileTest, WriteErrorThrows)
{
    File out("/dev/full", File::Mode::Create);
    try {
        out.Write("abc", 3);
        FAIL() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(e.GetErrno(), ENOSPC);
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write \"/dev/full\": ", 0), 0u) << e.what();
    }
}

TEST(FileTest, ErrorsShowTheNameSetForThem)
{
    File out("/dev/full", File::Mode::Create);
    out.SetFilePath("image.bin");
    try {
        out.Write("abc", 3);
        FAIL() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(e.GetFilePath(), "image.bin");
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write \"image.bin\": ", 0), 0u) << e.what();
    }
}

TEST(FileTest, CopyFromMovesBothPositions)
{
    ScratchDir dir;
    dir.WriteFile("src.bin", "0123456789");
    File src(dir.Join("src.bin"), File::Mode::Read);
    File dst(dir.Join("dst.bin"), File::Mode::Create);
    dst.Write("AB", 2);
    src.Seek(2);
    dst.CopyFrom(src, 5);
    dst.Write("!", 1);
    dst.Close();
    EXPECT_EQ(dir.ReadFile("dst.bin"), "AB23456!");
    char buf[8];
    ASSERT_EQ(src.Read(buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
}

TEST(FileTest, CopyFromLargeFileIsExact)
{
    ScratchDir dir;
    const std::string bytes = pattern(3 * 1024 * 1024 + 17);
    dir.WriteFile("src.bin", bytes);
    File src(dir.Join("src.bin"), File::Mode::Read);
    File dst(dir.Join("dst.bin"), File::Mode::Create);
    dst.CopyFrom(src, src.GetLength());
    dst.Close();
    EXPECT_TRUE(dir.ReadFile("dst.bin") == bytes);
}

TEST(FileTest, CopyFromShortSourceThrows)
{
    ScratchDir dir;
    dir.WriteFile("src.bin", "0123456789");
    File src(dir.Join("src.bin"), File::Mode::Read);
    File dst(dir.Join("dst.bin"), File::Mode::Create);
    try {
        dst.CopyFrom(src, 15);
        FAIL() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(e.GetFilePath(), dir.Join("src.bin"));
        EXPECT_NE(std::string(e.what()).find("ended 5 bytes before"), std::string::npos) << e.what();
    }
}

// A pipe cannot be copied inside the kernel: the copy falls back to the
// buffer, over several buffer-fulls.
TEST(FileTest, CopyFromPipeGoesThroughTheBuffer)
{
    ScratchDir dir;
    const std::string szFifo = dir.Join("fifo");
    ASSERT_EQ(::mkfifo(szFifo.c_str(), 0600), 0);
    const std::string bytes = pattern(2 * 1024 * 1024 + 5);
    std::thread writer([&] {
        File w(szFifo, File::Mode::Create);
        w.Write(bytes.data(), bytes.size());
        w.Close();
    });
    File src(szFifo, File::Mode::Read);
    File dst(dir.Join("dst.bin"), File::Mode::Create);
    dst.CopyFrom(src, bytes.size());
    dst.Close();
    writer.join();
    EXPECT_TRUE(dir.ReadFile("dst.bin") == bytes);
}

TEST(FileTest, MovedFileKeepsItsDescriptor)
{
    ScratchDir dir;
    File a(dir.Join("a.bin"), File::Mode::Create);
    File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    ASSERT_TRUE(b.IsOpen());
    b.Write("xy", 2);
    b.Close();
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(dir.ReadFile("a.bin"), "xy");
}

// The bounded whole-file read: a regular file up to the bound is read whole;
// a device, a pipe or a directory is refused before anything is read (such a
// "file" can go on for ever), and so is a file above the bound; every refusal
// names the file and why.
TEST(ReadFileAtMostTest, ReadsRegularFilesWithinTheBoundOnly)
{
    ScratchDir dir;
    dir.WriteFile("ten.txt", "0123456789");
    dir.WriteFile("empty.txt", "");
    ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        uint64_t nMax;
        const char* bytes;  // what is read, or null for a refusal
        std::string reason; // the refusal's reason
    } cases[] = {
        {"within the bound", dir.Join("ten.txt"), 100, "0123456789", ""},
        {"exactly the bound", dir.Join("ten.txt"), 10, "0123456789", ""},
        {"empty", dir.Join("empty.txt"), 0, "", ""},
        {"one byte above the bound", dir.Join("ten.txt"), 9, nullptr,
         "it holds 10 bytes, more than the 9 bytes a test file can hold"},
        {"a device that never ends", "/dev/zero", 1 << 20, nullptr, "it is not a regular file"},
        // Refused before it is opened: opening it would wait for a writer.
        {"a pipe without a writer", dir.Join("fifo"), 1 << 20, nullptr, "it is not a regular file"},
        {"a directory", dir.Path(), 1 << 20, nullptr, std::strerror(EISDIR)},
        {"missing", dir.Join("none.txt"), 1 << 20, nullptr, std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes) {
            EXPECT_EQ(platform::ReadFileAtMost(c.path, c.nMax, "a test file"), c.bytes);
            continue;
        }
        try {
            (void)platform::ReadFileAtMost(c.path, c.nMax, "a test file");
            ADD_FAILURE() << "not refused";
        } catch (const FileError& e) {
            EXPECT_EQ(e.GetReason(), c.reason);
            EXPECT_EQ(e.GetFilePath(), c.path);
            EXPECT_NE(std::string(e.what()).find("\"" + c.path + "\""), std::string::npos) << e.what();
        }
    }
}

// A file may hold more than its length said when it was opened (it grew,
// or it is one of the kernel's files, whose length reads 0): it is read on
// to its end, and refused once it passes the bound.
TEST(ReadFileAtMostTest, ReadsOnPastTheLengthItWasOpenedWith)
{
    const std::string szPath = "/proc/self/status";
    struct stat st{};
    ASSERT_EQ(::stat(szPath.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const std::string bytes = platform::ReadFileAtMost(szPath, 1 << 20, "a test file");
    EXPECT_EQ(bytes.rfind("Name:", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("\nPid:"), std::string::npos) << bytes;
    try {
        (void)platform::ReadFileAtMost(szPath, 8, "a test file");
        ADD_FAILURE() << "not refused";
    } catch (const FileError& e) {
        EXPECT_EQ(e.GetReason(), "it holds more than the 8 bytes a test file can hold");
    }
}

} // namespace
