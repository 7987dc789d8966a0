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
