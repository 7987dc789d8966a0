// Built-in data lookup by type and id or by file name; later tables win.

#include "platform/builtinres.h"

#include <gtest/gtest.h>

namespace {

// The contents differ in length, and the tests compare pData by address, so a match proves which
// array was found.
const uint8_t kA[] = {1, 2, 3};
const uint8_t kB[] = {4};
const uint8_t kC[] = {5, 6};

TEST(BuiltinResources, FoundByTypeAndIdOrByFileName)
{
    const platform::BuiltinResource first[] = {
        {"RES_TEXT", 119, nullptr, kA, sizeof kA},
        {nullptr, 0, "grm.vrf", kB, sizeof kB},
    };
    const platform::BuiltinResource second[] = {{"RES_TEXT", 119, nullptr, kC, sizeof kC}};
    // Registered tables are shared state, so clearing first keeps earlier registrations out of the
    // lookups below.
    platform::ClearBuiltinResources();
    platform::RegisterBuiltinResources(first, 2);
    // ASSERT ends the test on null, before the next line dereferences the result.
    ASSERT_NE(platform::FindBuiltinResource("RES_TEXT", 119), nullptr);
    EXPECT_EQ(platform::FindBuiltinResource("RES_TEXT", 119)->pData, kA);
    // Type and id must both match: 120 fails on the id, "RCDATA" on the type.
    EXPECT_EQ(platform::FindBuiltinResource("RES_TEXT", 120), nullptr);
    EXPECT_EQ(platform::FindBuiltinResource("RCDATA", 119), nullptr);
    ASSERT_NE(platform::FindBuiltinFile("grm.vrf"), nullptr);
    EXPECT_EQ(platform::FindBuiltinFile("grm.vrf")->nSize, 1u);
    // File names are compared with regard to case.
    EXPECT_EQ(platform::FindBuiltinFile("GRM.vrf"), nullptr);
    platform::RegisterBuiltinResources(second, 1);
    EXPECT_EQ(platform::FindBuiltinResource("RES_TEXT", 119)->pData, kC);
    platform::ClearBuiltinResources();
    EXPECT_EQ(platform::FindBuiltinFile("grm.vrf"), nullptr);
}

} // namespace
