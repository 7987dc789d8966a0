#include "platform/atomicfile.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::AtomicFile;
using platform::FileError;

using Names = std::vector<std::string>;

mode_t modeOf(const std::string& szPath)
{
    struct stat st{};
    EXPECT_EQ(::stat(szPath.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicFileTest, CommitWritesTheTargetAndLeavesNothingElse)
{
    ScratchDir dir;
    {
        AtomicFile out(dir.Join("out.bin"));
        EXPECT_EQ(out.GetTempPath().rfind(dir.Path() + "/", 0), 0u) << "temporary file beside the target";
        out.GetFile().Write("new", 3);
        EXPECT_FALSE(dir.Exists("out.bin")) << "visible before Commit()";
        out.Commit();
        out.Commit(); // a second call does nothing
    }
    EXPECT_EQ(dir.ReadFile("out.bin"), "new");
    EXPECT_EQ(dir.List(), Names{"out.bin"});
}

TEST(AtomicFileTest, AbandonedOutputLeavesTheOldFile)
{
    ScratchDir dir;
    dir.WriteFile("out.bin", "old");
    {
        AtomicFile out(dir.Join("out.bin"));
        out.GetFile().Write("new and longer", 14);
    }
    EXPECT_EQ(dir.ReadFile("out.bin"), "old");
    EXPECT_EQ(dir.List(), Names{"out.bin"});
}

TEST(AtomicFileTest, AbandonedNewOutputLeavesNothing)
{
    ScratchDir dir;
    try {
        AtomicFile out(dir.Join("out.bin"));
        out.GetFile().Write("partial", 7);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(dir.List(), Names{});
}

TEST(AtomicFileTest, ReplacedFileKeepsItsPermissions)
{
    ScratchDir dir;
    dir.WriteFile("out.bin", "old");
    ASSERT_EQ(::chmod(dir.Join("out.bin").c_str(), 0640), 0);
    AtomicFile out(dir.Join("out.bin"));
    out.GetFile().Write("new", 3);
    out.Commit();
    EXPECT_EQ(modeOf(dir.Join("out.bin")), 0640u);
}

TEST(AtomicFileTest, NewFileGetsTheUsualPermissions)
{
    ScratchDir dir;
    mode_t old = ::umask(022);
    {
        AtomicFile out(dir.Join("out.bin"));
        out.Commit();
    }
    ::umask(old);
    EXPECT_EQ(modeOf(dir.Join("out.bin")), 0644u); // 0666 less the umask, not the 0600 of a private temporary file
}

TEST(AtomicFileTest, LinkIsWrittenThrough)
{
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.Join("real").c_str(), 0777), 0);
    dir.WriteFile("real/out.bin", "old");
    ASSERT_EQ(::symlink("real/out.bin", dir.Join("link.bin").c_str()), 0);
    AtomicFile out(dir.Join("link.bin"));
    out.GetFile().Write("new", 3);
    out.Commit();
    struct stat st{};
    ASSERT_EQ(::lstat(dir.Join("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.ReadFile("real/out.bin"), "new");
    EXPECT_EQ(dir.List(), (Names{"link.bin", "real"}));
}

TEST(AtomicFileTest, WriteErrorsNameTheTarget)
{
    // Errors of the open file show this name (FileTest covers that a set
    // name is what the errors show).
    ScratchDir dir;
    AtomicFile out(dir.Join("out.bin"));
    EXPECT_EQ(out.GetFile().GetFilePath(), dir.Join("out.bin"));
}

struct Refusal {
    const char* name;
    const char* target; // inside the scratch directory, which holds "sub/"; "" means the empty path
    int nErrno;
};

static const Refusal kRefusals[] = {
    {"empty name", "", ENOENT},
    {"directory", "sub", EISDIR},
    {"name ending in a slash", "sub/", EISDIR},
    {"missing directory", "absent/out.bin", ENOENT},
};

TEST(AtomicFileTest, RefusesTargetsThatCannotBeWritten)
{
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.Join("sub").c_str(), 0777), 0);
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        std::string szTarget = *c.target ? dir.Join(c.target) : std::string();
        try {
            AtomicFile out(szTarget);
            ADD_FAILURE() << "no exception";
        } catch (const FileError& e) {
            EXPECT_EQ(e.GetErrno(), c.nErrno);
            EXPECT_EQ(e.GetFilePath(), szTarget);
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create \"" + szTarget + "\": ", 0), 0u) << e.what();
        }
        EXPECT_EQ(dir.List(), Names{"sub"});
        EXPECT_EQ(dir.List("sub"), Names{});
    }
}

TEST(AtomicFileTest, RefusesToReplaceAPipe)
{
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0600), 0);
    try {
        AtomicFile out(dir.Join("fifo"));
        FAIL() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create \"" + dir.Join("fifo") + "\": not a regular file");
    }
    struct stat st{};
    ASSERT_EQ(::lstat(dir.Join("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.List(), Names{"fifo"});
}

TEST(AtomicFileTest, RefusesReadOnlyTarget)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    ScratchDir dir;
    dir.WriteFile("out.bin", "old");
    ASSERT_EQ(::chmod(dir.Join("out.bin").c_str(), 0444), 0);
    try {
        AtomicFile out(dir.Join("out.bin"));
        FAIL() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(e.GetErrno(), EACCES);
    }
    EXPECT_EQ(dir.ReadFile("out.bin"), "old");
}

TEST(AtomicFileTest, FailedRenameRemovesTheTemporaryFile)
{
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.Join("sub").c_str(), 0777), 0);
    {
        AtomicFile out(dir.Join("sub/out.bin"));
        out.GetFile().Write("new", 3);
        // The target becomes a non-empty directory before the rename.
        ASSERT_EQ(::mkdir(dir.Join("sub/out.bin").c_str(), 0777), 0);
        dir.WriteFile("sub/out.bin/keep", "k");
        try {
            out.Commit();
            ADD_FAILURE() << "no exception";
        } catch (const FileError& e) {
            EXPECT_EQ(e.GetFilePath(), dir.Join("sub/out.bin"));
        }
    }
    EXPECT_EQ(dir.List("sub"), Names{"out.bin"});
    EXPECT_EQ(dir.ReadFile("sub/out.bin/keep"), "k");
}

TEST(AtomicFileTest, TwoOutputsToOneDirectoryDoNotCollide)
{
    ScratchDir dir;
    AtomicFile a(dir.Join("a.bin"));
    AtomicFile b(dir.Join("a.bin"));
    EXPECT_NE(a.GetTempPath(), b.GetTempPath());
    a.GetFile().Write("A", 1);
    b.GetFile().Write("B", 1);
    a.Commit();
    b.Commit();
    EXPECT_EQ(dir.ReadFile("a.bin"), "B"); // the last commit wins, whole
    EXPECT_EQ(dir.List(), Names{"a.bin"});
}


// An interrupted writer: the child process holds an open output (and has
// committed another), the parent stops it with a signal. The temporary file
// goes, the committed file stays, and the child dies of that signal.
TEST(AtomicFileTest, SignalRemovesOpenTemporaryFiles)
{
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        ScratchDir dir;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(nSignal, SIG_DFL);
            platform::RemoveTemporariesOnSignals();
            AtomicFile done(dir.Join("done.bin"));
            done.Commit();
            // Relative to a directory the child then leaves.
            if (::chdir(dir.Path().c_str()) != 0) ::_exit(3);
            AtomicFile open("open.bin");
            open.GetFile().Write("partial", 7);
            if (::chdir("/") != 0) ::_exit(3);
            (void)!::write(fds[1], "r", 1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char c = 0;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        ::close(fds[0]);
        EXPECT_EQ(dir.List().size(), 2u) << "the temporary file exists before the signal";
        ASSERT_EQ(::kill(pid, nSignal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == nSignal) << status;
        EXPECT_EQ(dir.List(), Names{"done.bin"});
    }
}

// A process id that no process has: a child that has ended and been reaped.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return pid;
}

// A writer killed outright leaves its temporary file; the next output to
// the same target removes it when its process is gone. Files of processes
// that live, names of other targets and names that are not the temporary
// names of this layer stay.
TEST(AtomicFileTest, RemovesTemporariesOfWritersThatAreGone)
{
    // A process that lives until the test ends, whatever way it ends.
    struct Sleeper {
        pid_t pid = ::fork();
        ~Sleeper()
        {
            if (pid <= 0) return;
            (void)::kill(pid, SIGKILL);
            (void)::waitpid(pid, nullptr, 0);
        }
    } sleeper;
    ASSERT_GE(sleeper.pid, 0);
    if (sleeper.pid == 0) {
        for (;;) ::pause();
    }
    const pid_t nLive = sleeper.pid;
    const std::string szDead = std::to_string(deadPid());
    const std::string szLive = std::to_string(nLive);
    const std::string szSelf = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool bRemoved;
    };
    const Case cases[] = {
        {".~out.bin." + szDead + ".0.tmp", true},
        {".~out.bin." + szDead + ".17.tmp", true},
        {".~out.bin." + szLive + ".0.tmp", false},     // its writer still runs
        {".~out.bin." + szSelf + ".5.tmp", false},     // this process's own
        {".~out.bin.1.0.tmp", false},                  // init lives
        {".~other.bin." + szDead + ".0.tmp", false},   // another target's
        {".~out.bin." + szDead + ".0.tmp.keep", false},
        {".~out.bin." + szDead + ".0.tm", false},
        {".~out.bin." + szDead + ".tmp", false},
        {".~out.bin.0" + szDead + ".0.tmp", false},    // not a name this layer writes
        {".~out.bin.x" + szDead + ".0.tmp", false},
        {".~out.bin.99999999999.0.tmp", false},        // no process id
        {"out.bin." + szDead + ".0.tmp", false},
        {"~out.bin." + szDead + ".0.tmp", false},
    };
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.Join("sub").c_str(), 0777), 0);
    for (const Case& c : cases) dir.WriteFile("sub/" + c.name, "left behind");
    // A directory of that name is no temporary file of ours either.
    ASSERT_EQ(::mkdir(dir.Join("sub/.~out.bin." + szDead + ".1.tmp").c_str(), 0777), 0);
    {
        AtomicFile out(dir.Join("sub/out.bin"));
        out.GetFile().Write("new", 3);
        out.Commit();
    }
    Names expected{"out.bin", ".~out.bin." + szDead + ".1.tmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dir.Exists("sub/" + c.name), !c.bRemoved);
        if (!c.bRemoved) expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.List("sub"), expected);
    EXPECT_EQ(dir.ReadFile("sub/out.bin"), "new");

    // Relative to the current directory, as a tool names its outputs.
    dir.WriteFile(".~rel.bin." + szDead + ".3.tmp", "left behind");
    {
        platform::DirGuard cwd(dir.Path());
        ASSERT_TRUE(cwd.ok());
        AtomicFile out("rel.bin");
        out.Commit();
    }
    EXPECT_FALSE(dir.Exists(".~rel.bin." + szDead + ".3.tmp"));
}

} // namespace
