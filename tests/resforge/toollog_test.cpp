// Log holders: creation in the current directory, writes that go through
// unchanged and flushed, and a null holder that ignores everything.

#include "resforge/toollog.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolLog, WritesThroughAndReplacesAnOlderFile)
{
    ScratchCwd dir;
    WriteBytes("~SplitterCmd.log", "old content");
    FILE* log = nullptr;
    LogOpen(&log, "SplitterCmd");
    ASSERT_NE(log, nullptr);
    LogWrite(&log, "\xFF\xFE", 2);
    // Flushed at once: visible before the log is closed.
    EXPECT_EQ(ReadBytes("~SplitterCmd.log"), "\xFF\xFE");
    LogPrintf(&log, "第%d条\r\n", 3); // 第 D5 DA, 条 CC F5 in GBK
    EXPECT_EQ(ReadBytes("~SplitterCmd.log"), "\xFF\xFE\xB5\xDA" "3\xCC\xF5\r\n");
    LogClose(&log);
    EXPECT_EQ(log, nullptr);
    LogClose(&log); // closing a closed log does nothing
    LogWrite(&log, "x", 1);
    LogPrintf(&log, "%d", 1);
    EXPECT_EQ(ReadBytes("~SplitterCmd.log"), "\xFF\xFE\xB5\xDA" "3\xCC\xF5\r\n");
}

TEST(ToolLog, LogThatCannotBeCreatedIgnoresWrites)
{
    ScratchCwd dir;
    FILE* log = reinterpret_cast<FILE*>(&dir);
    LogOpen(&log, "no/such/dir/x");
    EXPECT_EQ(log, nullptr);
    LogWrite(&log, "abc", 3);
    LogPrintf(&log, "%s", "abc");
    LogClose(&log);
    EXPECT_EQ(log, nullptr);
}

} // namespace
