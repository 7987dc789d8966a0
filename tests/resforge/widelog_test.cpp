#include "resforge/widelog.h"

#include "support/modeltestenv.h"

#include <gtest/gtest.h>

namespace {

TEST(WideLog, WritesMarkAndUtf16Text)
{
    ModelTestEnv env;
    const std::string path = env.Path("wide.log");
    WideLog log;
    ASSERT_TRUE(log.Open(path.c_str()));
    // "中" in the format is UTF-8 in the source; "\xC4\xE3" (你) is a GBK argument.
    log.Printf("A中%s%d\r\n", "\xC4\xE3", 7);
    ASSERT_TRUE(log.Close());
    const std::string expected = {'\xFF', '\xFE', 'A',  '\0', '\x2D', '\x4E', '\x60', '\x4F',
                                  '7',    '\0',   '\r', '\0', '\n',   '\0'};
    EXPECT_EQ(ModelTestEnv::ReadFile(path), expected);
}

TEST(WideLog, NotOpenDoesNothing)
{
    WideLog log;
    log.Printf("%s", "ignored");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_TRUE(log.Close());
    EXPECT_FALSE(log.Open("/nonexistent-dir/x.log"));
}

TEST(WideLog, LongLinesAreWhole)
{
    ModelTestEnv env;
    const std::string path = env.Path("long.log");
    WideLog log;
    ASSERT_TRUE(log.Open(path.c_str()));
    const std::string text(3000, 'x');
    log.Printf("%s", text.c_str());
    ASSERT_TRUE(log.Close());
    EXPECT_EQ(ModelTestEnv::ReadWideFile(path), text);
}

// A plain-text log: no mark, the system code page bytes as they are, and an
// older file of the same name replaced.
TEST(WideLog, AnsiLogReplacesAnOlderFile)
{
    ModelTestEnv env;
    const std::string path = env.Path("~IngoreCmd.log");
    {
        WideLog old;
        ASSERT_TRUE(old.Open(path.c_str(), false));
        old.PrintfAnsi("old content that is longer");
        ASSERT_TRUE(old.Close());
    }
    WideLog log;
    ASSERT_TRUE(log.Open(path.c_str(), false));
    log.PrintfAnsi("第%d条[%s]\r\n", 3, "\xC4\xE3"); // 第 D5 DA, 条 CC F5 in GBK; 你 C4 E3 passes as it is
    ASSERT_TRUE(log.Close());
    EXPECT_EQ(ModelTestEnv::ReadFile(path), "\xB5\xDA" "3\xCC\xF5[\xC4\xE3]\r\n");
    // Closed: further writes do nothing.
    log.PrintfAnsi("%d", 1);
    log.Write(u"x");
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(ModelTestEnv::ReadFile(path), "\xB5\xDA" "3\xCC\xF5[\xC4\xE3]\r\n");
}

// A log larger than the write-behind buffer arrives whole and in order.
TEST(WideLog, LogLargerThanItsBufferIsWhole)
{
    ModelTestEnv env;
    const std::string path = env.Path("big.log");
    WideLog log;
    ASSERT_TRUE(log.Open(path.c_str()));
    std::string expected;
    for (int i = 0; i < 20000; i++) {
        log.Printf("%d,", i);
        expected += std::to_string(i) + ",";
    }
    ASSERT_TRUE(log.Close());
    EXPECT_EQ(ModelTestEnv::ReadWideFile(path), expected);
}

// A whole text log: its bytes as they are, a NUL byte included; a file that
// cannot be created is refused.
TEST(WriteTextLog, WritesTheBytesAsTheyAre)
{
    ModelTestEnv env;
    const std::string path = env.Path("GaussInfo.log");
    const std::string text("a\xB5\xDA\0b\r\n", 7);
    ASSERT_TRUE(WriteTextLog(path.c_str(), text));
    EXPECT_EQ(ModelTestEnv::ReadFile(path), text);
    EXPECT_FALSE(WriteTextLog(env.Path("missing/x.log").c_str(), text));
}

TEST(LogGetStamp, AddsEightHoursWithoutWrapping)
{
    ModelTestEnv env;   // clock fixed at 2024-03-05 17:42 UTC
    LogStamp t = LogGetStamp();
    EXPECT_EQ(t.nYear, 2024);
    EXPECT_EQ(t.nMonth, 3);
    EXPECT_EQ(t.nDay, 5);
    EXPECT_EQ(t.nHour, 25);
    EXPECT_EQ(t.nMinute, 42);
}

} // namespace
