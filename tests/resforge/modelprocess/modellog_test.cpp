/*
 * Checks the logs that describe a loaded model and the name tables built along with two of them. A
 * small model is made in memory, handed to one of the writers, and the resulting file is compared
 * as a whole, so a changed blank or line end fails the test. The state and phone writers also fill
 * a ModelNames, with the number of usable state names and the index of the garbage phone. Those
 * results must come out even when no log can be opened.
 */
#include "resforge/modelprocess/modellog.h"

#include "resforge/modelprocess/fixmodel.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds a model of named states and phones. Every state gets nMix zeroed mixtures, so the total
// is states times nMix; phones get nothing but a name.
FixedHMMSet namedSet(std::vector<const char*> states, std::vector<const char*> phones, u32 nMix = 1)
{
    FixedHMMSet set;
    set.nDim = 16;
    for (const char* name : states) {
        // The reference is used only within this pass, because the next emplace_back may move the
        // states.
        FixedState& s = set.states.emplace_back();
        strcpy(s.szName, name);
        s.nMixNum = nMix;
        s.gauss.assign(nMix, FixedGauss{});
        set.nMixTotal += nMix;
    }
    for (const char* name : phones) strcpy(set.monoHMMs.emplace_back().szName, name);
    return set;
}

TEST(WriteStateNameLog, WritesCSourceAndTheTable)
{
    ModelTestEnv env;
    ModelNames names;
    FixedHMMSet set = namedSet({"a_s2", "~sil", "~~Newfiller"}, {});
    WriteStateNameLog(env.build.szLogDir, "StateName.log", &set, &names);
    EXPECT_EQ(ModelTestEnv::ReadWideFile(env.LogPath("StateName.log")),
              "\r\n/* 该文件由RevurIruvivaza生成 2024-3-5 25:42 */\r\n"
              "\r\n#define STATE_MUM    3\r\n"
              "#define MODEL_STR_LEN_MAX   250\r\n"
              "char g_ppStateName[STATE_MUM][MODEL_STR_LEN_MAX] = {\r\n"
              "    \"a_s2\",\r\n"
              "    \"~sil\",\r\n"
              "    \"~~Newfiller\",\r\n"
              "};\r\n");
    ASSERT_NE(names.ppStateName, nullptr);
    EXPECT_STREQ(names.ppStateName[2], "~~Newfiller");
    // Silence and filler at the end are taken off the count, 3 - 2 = 1, but not out of the table.
    EXPECT_EQ(names.nStateNameNum, 1u);   // STATE_MUM stays 3
}

struct NameNumCase {
    const char* name;
    std::vector<const char*> states;
    u32 nStateNameNum;
};

TEST(WriteStateNameLog, CountsTheStatesTreesMayName)
{
    // The counts follow from looking at the last two states only: each one named ~sil or
    // ~~Newfiller, in any case, takes one off. With one tag filler at the end, just ~~Newfiller is
    // within reach, so 4 - 1 = 3; with two, nothing is taken off and all 5 stay. A single state
    // must not lead to a look before the first.
    static const NameNumCase kCases[] = {
        {"silence and filler last", {"a", "b", "~sil", "~~Newfiller"}, 2},
        {"tag fillers last", {"a", "~sil", "~~Newfiller", "~~~Cn_Adult_filler", "~~~En_Child_filler"}, 5},
        {"one tag filler", {"a", "~sil", "~~Newfiller", "~~~Cn_Adult_filler"}, 3},
        {"any case", {"a", "~SIL", "~~newfiller"}, 1},
        {"single state", {"~sil"}, 0},
    };
    for (const NameNumCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelTestEnv env;
        ModelNames names;
        FixedHMMSet set = namedSet(c.states, {});
        WriteStateNameLog(env.build.szLogDir, "StateName.log", &set, &names);
        EXPECT_EQ(names.nStateNameNum, c.nStateNameNum);
    }
}

TEST(WriteMonoHMMNameLog, WritesCSourceAndFindsGarbage)
{
    ModelTestEnv env;
    ModelNames names;
    FixedHMMSet set = namedSet({}, {"~sil", "Cn_a", "garbage"});
    WriteMonoHMMNameLog(env.build.szLogDir, "MonoHMMName.log", &set, &names);
    EXPECT_EQ(ModelTestEnv::ReadWideFile(env.LogPath("MonoHMMName.log")),
              "\r\n/* 该文件由RevurIruvivaza生成 2024-3-5 25:42 */\r\n"
              "\r\n#define ESR_PHONE_NUM    3\r\n"
              "#define MODEL_STR_LEN_MAX   250\r\n"
              "char g_ppMonoHMMName[ESR_PHONE_NUM][SR_NAME_MAX] = {\r\n"
              "\t\"~sil\",\r\n"
              "\t\"Cn_a\",\r\n"
              "\t\"garbage\",\r\n"
              "};\r\n");
    EXPECT_EQ(names.nMonoHMMNum, 3u);
    EXPECT_STREQ(names.ppMonoHMMName[1], "Cn_a");
    EXPECT_EQ(names.nGarbagePhoneId, 2u);
}

TEST(WriteMonoHMMNameLog, GarbageMustMatchExactly)
{
    ModelTestEnv env;
    ModelNames names;
    // One name differs in case and the other only begins with the word, so neither a caseless nor
    // a prefix comparison would pass. State names, by contrast, are matched in any case.
    FixedHMMSet set = namedSet({}, {"~sil", "Garbage", "garbage2"});
    WriteMonoHMMNameLog(env.build.szLogDir, "MonoHMMName.log", &set, &names);
    // Without a match the index is 0, which is also the index of the first phone.
    EXPECT_EQ(names.nGarbagePhoneId, 0u);
}

// The name tables and the garbage phone do not depend on the logs.
TEST(ModelLogs, TablesAreBuiltWhenTheLogsCannotBeWritten)
{
    ModelTestEnv env;
    ModelNames names;
    std::filesystem::remove_all(env.LogPath(""));
    FixedHMMSet set = namedSet({"a", "~sil", "~~Newfiller"}, {"~sil", "a", "garbage"});
    WriteStateNameLog(env.build.szLogDir, "StateName.log", &set, &names);
    WriteMonoHMMNameLog(env.build.szLogDir, "MonoHMMName.log", &set, &names);
    WriteModelInfoLog(env.build.szLogDir, &set);
    // The exact text shows that each writer reports its own failure once and that the following
    // ones still run.
    EXPECT_EQ(env.Console(), "Can't build StateName.log!\nCan't build MonoHMMName.log!\nCan't open file ModelInfo.Log!\n");
    EXPECT_EQ(names.nStateNameNum, 1u);
    EXPECT_EQ(names.nMonoHMMNum, 3u);
    EXPECT_EQ(names.nGarbagePhoneId, 2u);
}

TEST(WriteGaussInfoLog, OneRecordPerMixture)
{
    ModelTestEnv env;
    ProductRes res;
    res.nMixTotal = 2;
    // Two records of 34 bytes: a 2-byte GConst term and 16 packed words of 2 bytes, low byte
    // first.
    res.nPoolSize = 68;
    res.pool.assign(68, 0);
    res.pool[0] = 0x9D, res.pool[1] = 0xE0;    // GConst term -8035
    res.pool[2] = 0xE5, res.pool[3] = 0xFF;    // mean -1, index 5: 0xFFE5 = -27
    res.pool[34] = 0x0E;                       // mixture 2: GConst term 14
    // The 16th word starts at byte 2 + 15 * 2 = 32 of its record. 0x07FF is mean 63 with index 31,
    // 63 * 32 + 31 = 2047, the largest packed value.
    res.pool[34 + 32] = 0xFF, res.pool[34 + 33] = 0x07;   // last word 2047
    WriteGaussInfoLog(env.build.szLogDir, &res);
    // The packed words are printed as signed numbers, not split into mean and index.
    EXPECT_EQ(ModelTestEnv::ReadFile(env.LogPath("GaussInfo.log")),
              "iGauss 000:\r\n\tGConst=-8035\r\n\tpfMeanVar:-27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, \r\n\r\n"
              "iGauss 001:\r\n\tGConst=14\r\n\tpfMeanVar:0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2047, \r\n\r\n");
}

TEST(WriteModelInfoLog, SummarisesTheModel)
{
    ModelTestEnv env;
    // Two states of 2 mixtures each give the Gauss count of 4.
    FixedHMMSet set = namedSet({"a", "~sil"}, {"~sil", "a"}, 2);
    WriteModelInfoLog(env.build.szLogDir, &set);
    // Unlike the name logs, this one ends its lines with a bare LF.
    EXPECT_EQ(ModelTestEnv::ReadWideFile(env.LogPath("ModelInfo.Log")),
              "FeatureDim: 16\nState Count: 2\nGauss Count: 4\nMonoHMM Count: 2\n"
              "State ID: 0 Name: a\nState ID: 1 Name: ~sil\n"
              "MonoHMM ID: 0 Name: ~sil\nMonoHMM ID: 1 Name: a\n");
}

} // namespace
