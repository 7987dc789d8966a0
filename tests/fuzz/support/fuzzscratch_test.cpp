#include "support/fuzzscratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/vfs.h>

namespace {

constexpr long kTmpfsMagic = 0x01021994;  // statfs f_type of a tmpfs

bool onTmpfs(const std::string& szPath)
{
    struct statfs st = {};
    return ::statfs(szPath.c_str(), &st) == 0 && static_cast<long>(st.f_type) == kTmpfsMagic;
}

// The file-writing targets run several times as fast with their scratch
// directory in memory: where /dev/shm is a tmpfs, the directory is made
// there, whatever $TMPDIR names; the inputs written land in it, and a clear
// leaves it empty.
TEST(FuzzScratch, LiesInMemoryWhereThereIsATmpfs)
{
    if (!onTmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const std::filesystem::path disk = std::filesystem::current_path();  // the build tree
    ASSERT_EQ(::setenv("TMPDIR", disk.c_str(), 1), 0);
    const std::string& szDir = FuzzScratchDir();
    EXPECT_TRUE(onTmpfs(szDir)) << szDir;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(szDir));

    FuzzWriteFile("input.txt", std::string("abc"));
    EXPECT_EQ(std::filesystem::file_size(szDir + "/input.txt"), 3u);
    FuzzClearScratch();
    EXPECT_TRUE(std::filesystem::is_empty(szDir));
}

} // namespace
