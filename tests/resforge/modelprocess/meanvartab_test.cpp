/*
 * Checks that one call of WriteMeanVarTable fills two tables of Q8 values and writes each as C
 * source to a log of its own. The tables differ in the variance coefficient: the first uses the
 * one held in the build record, the second the one passed as a number. The call returns -1 on
 * success and 0 when either log cannot be written. Each test sets up its own environment, whose
 * log directory receives the files.
 */
#include "resforge/modelprocess/meanvartab.h"

#include "platform/codepage.h"
#include "resforge/modelprocess/fixmodel.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(WriteMeanVarTable, ComputesTheQ8Table)
{
    ModelTestEnv env;
    MeanVarTables tables;
    ASSERT_EQ(WriteMeanVarTable(env.build.szLogDir, "MeanVarTab.log", env.build.fVarCoefb, -5.850914f, &tables), -1)
        << env.Console();
    struct Case {
        const char* name;
        u32 i;
        // Mean squared over the level, times 256, rounded by adding a half and clamped to 32767.
        // For i = 2048 + 32 the mean is 1/64: 0.000244 * 256 = 0.0625, plus 0.5 is 0.5625, which
        // truncates to 0.
        i16 value;
    };
    // Entry i: mean ((i - 2048) >> 5) / 64, index i & 31, level 2.71828^(index / -2.854596).
    static const Case kCases[] = {
        {"mean -1, index 0: 1 / 1", 0, 256},
        {"mean -1, index 1: 1 / 0.7045 = 1.4195", 1, 363},
        {"mean 0, index 31", 2048 + 31, 0},
        {"mean -1, index 31: 52000 clamped", 31, 32767},
        {"mean 63/64, index 0: 0.969", 4064, 248},
        {"mean 1/64, index 0: 0.000244 -> 0.56", 2048 + 32, 0},
        {"mean 1/2, index 2: 0.25 / 0.4963 = 0.5037", 2048 + 32 * 32 + 2, 129},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tables.s16MeanVarTable[c.i], c.value);
    }
    // The second table uses the model's own coefficient: index 1 gives
    // 1 / 2.71828^(1 / -5.850914) = 1.1864.
    EXPECT_EQ(tables.s16MeanVarTableOrigin[1], 304);
}

TEST(WriteMeanVarTable, WritesBothLogs)
{
    ModelTestEnv env;
    MeanVarTables tables;
    ASSERT_EQ(WriteMeanVarTable(env.build.szLogDir, "MeanVarTab.log", env.build.fVarCoefb, -5.850914f, &tables), -1);
    const std::string wide = ModelTestEnv::ReadWideFile(env.LogPath("MeanVarTab.log"));
    // The number in each trailing comment is the ratio before rounding and clamping, so it can
    // exceed what the table entry holds.
    EXPECT_TRUE(wide.starts_with("/* Input:Mean-fea:7bit,Q6, Var:5bit,Q0; Output:Q8 */\r\n"
                                 "vqConst vqInt16 g_s16MeanVarTable[4096] = \r\n{\r\n"
                                 "  256, /* Q8  1.000 */\r\n  363, /* Q8  1.420 */\r\n"))
        << wide.substr(0, 200);
    // Entry 31 (mean -1, index 31): 1 / 2.71828^(31 / -2.854596) = 52035.103, clamped.
    EXPECT_NE(wide.find("  32767, /* Q8  52035.103 */\r\n"), std::string::npos);
    // The last entry (mean 63/64, index 31) has no comma.
    EXPECT_TRUE(wide.ends_with("  32767 /* Q8  50421.710 */\r\n};\r\n"));

    const std::string narrow = ModelTestEnv::ReadFile(env.LogPath("ESSearchConst.log"));
    const std::string head = platform::Utf8ToAnsi("/* 统一的均值方差表 g_fVarCoefb = -2.854596 */\r\n") +
                             "vqConst vqInt16 g_s16MeanVarTable[1<<(ESR_VAR_QUANT_BIT+ESR_MEAN_QUANT_BIT+1)] = \r\n{\r\n"
                             "0x0100, 0x016b, ";
    // The first two entries are the same 256 and 363 as in the other log, here in hexadecimal.
    EXPECT_EQ(narrow.substr(0, head.size()), head);
    EXPECT_NE(narrow.find("0x7fff, "), std::string::npos);
    EXPECT_NE(narrow.find(platform::Utf8ToAnsi("/* 非统一的均值方差表 g_fVarCoefbOrigin = -5.850914 */\r\n")), std::string::npos);
    // 40 entries a line: the first line break follows the 40th entry.
    const size_t firstData = head.size() - 16;
    // An entry such as "0x0100, " takes 8 bytes, and head ends with two of them, so the data
    // starts 16 bytes before its end and the break follows 320 bytes later.
    EXPECT_EQ(narrow.find("\r\n", firstData), firstData + 40 * 8);
    EXPECT_TRUE(narrow.ends_with("\r\n};\r\n"));
}

TEST(WriteMeanVarTable, FailsWhenALogCannotBeWritten)
{
    ModelTestEnv env;
    MeanVarTables tables;
    std::filesystem::create_directory(env.LogPath("ESSearchConst.log"));   // a directory in the way
    EXPECT_EQ(WriteMeanVarTable(env.build.szLogDir, "MeanVarTab.log", env.build.fVarCoefb, -5.850914f, &tables), 0);
    EXPECT_EQ(env.Console(), "Can't build ESSearchConst.log!\n");
    // This also removes the blocking directory, so the next call fails on MeanVarTab.log instead.
    std::filesystem::remove_all(env.LogPath(""));
    EXPECT_EQ(WriteMeanVarTable(env.build.szLogDir, "MeanVarTab.log", env.build.fVarCoefb, -5.850914f, &tables), 0);
    EXPECT_NE(env.Console().find("Error:open file MeanVarTab.log failed!\r\n"), std::string::npos);
}

} // namespace
