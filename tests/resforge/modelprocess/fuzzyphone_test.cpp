/*
 * Tests the table that maps each phone to the index of the phone it is easily confused with.
 * setPhones fills ModelNames through the log writer, then BuildFuzzyPhoneTable looks up partners
 * by name, fills DTInfo and writes the same table as C source to a log.
 */
#include "resforge/modelprocess/fuzzyphone.h"

#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/modellog.h"
#include "support/modeltestenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills the phone name tables of *pNames (Out) and their copy as the model
// stage does.
void setPhones(ModelNames* pNames, const char* szLogDir, std::vector<const char*> phones)
{
    FixedHMMSet set;
    for (const char* p : phones) strcpy(set.monoHMMs.emplace_back().szName, p);
    WriteMonoHMMNameLog(szLogDir, "MonoHMMName.log", &set, pNames);
}

// The relation need not be mutual: Cn_e points to Cn_uo, but Cn_uo points nowhere. Index 0 can
// mean "no partner" because "~sil" holds that place.
TEST(BuildFuzzyPhoneTable, PairsConfusablePhones)
{
    ModelTestEnv env;
    ModelNames names;
    setPhones(&names, env.build.szLogDir, {"~sil", "Cn_c", "Cn_ch", "Cn_e", "Cn_uo"});
    DTInfo info;
    ASSERT_EQ(BuildFuzzyPhoneTable(names, &info, env.build.szOutputDir), -1) << env.Console();
    // Cn_c -> Cn_ch (2), Cn_ch -> Cn_c (1), Cn_e -> Cn_uo (4); Cn_uo has no partner.
    EXPECT_EQ(info.fuzzyPhone, (std::vector<u16>{0, 2, 1, 4, 0}));
    EXPECT_EQ(ModelTestEnv::ReadFile(env.Path("EsMHTable.log")),
              "vqUInt16 g_pMHTable[5] = {\r\n"
              "    0,    /* ~sil */\r\n"
              "    2,    /* Cn_c        Cn_ch */\r\n"
              "    1,    /* Cn_ch        Cn_c */\r\n"
              "    4,    /* Cn_e        Cn_uo */\r\n"
              "    0     /* Cn_uo */\r\n};\r\n");
}

TEST(BuildFuzzyPhoneTable, PartnerMustBeAPhone)
{
    ModelTestEnv env;
    ModelNames names;
    setPhones(&names, env.build.szLogDir, {"~sil", "Cn_zh"});
    DTInfo info;
    // A phone whose partner is absent stops the build, and no table file is left behind.
    EXPECT_EQ(BuildFuzzyPhoneTable(names, &info, env.build.szOutputDir), 0);
    EXPECT_EQ(env.Console(), "Error:can't find phone \"Cn_z\"!");
    EXPECT_FALSE(ModelTestEnv::Exists(env.Path("EsMHTable.log")));
}

} // namespace
