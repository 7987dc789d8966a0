// The build engine's host callbacks: "grm.vrf" served from the built-in
// image by its exact name, reads at a position or at the current one, and
// an engine object for building made and ended over them.

#include "resforge/buildengine.h"

#include "common/vquseros.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "platform/dirs.h"
#include "vqesrkernel/vqesrapi.h"

#include "consolecapture.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<u16> name16(const char* s)
{
    std::vector<u16> n;
    for (; *s != 0; s++) n.push_back(static_cast<u8>(*s));
    n.push_back(0);
    return n;
}

class BuildEngineHost : public ::testing::Test {
protected:
    void SetUp() override { RegisterBuiltinData(); }
    void TearDown() override { platform::ClearBuiltinResources(); }
};

TEST_F(BuildEngineHost, MapsOnlyGrmVrfByItsExactName)
{
    const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
    ASSERT_NE(pImage, nullptr);
    u32 n = 0;
    EXPECT_EQ(HostMapFile(nullptr, name16("grm.vrf").data(), &n), pImage->pData);
    EXPECT_EQ(n, pImage->nSize);
    for (const char* other : {"GRM.vrf", "grm.vrf ", "grm.vr", "vqModel.vrf"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(HostMapFile(nullptr, name16(other).data(), &n), nullptr);
    }
}

TEST_F(BuildEngineHost, ReadsAtAPositionOrWhereItStands)
{
    ScratchCwd dir;
    std::string bytes(200, '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i);
    WriteBytes("data.bin", bytes);
    void* h = HostOpenFile(nullptr, name16("data.bin").data(), vqFileAccess_Read, vqDataType_Built);
    ASSERT_NE(h, nullptr);
    u8 buf[4];
    ASSERT_EQ(HostReadFile(nullptr, h, buf, 100, 4), 1u);
    EXPECT_EQ(buf[0], 100);
    ASSERT_EQ(HostReadFile(nullptr, h, buf, 0xFFFFFFFFu, 4), 1u); // from the current position
    EXPECT_EQ(buf[0], 104);
    EXPECT_EQ(HostReadFile(nullptr, h, buf, 198, 4), 0u);          // only two bytes left
    EXPECT_EQ(HostCloseFile(nullptr, h), 1u);
    EXPECT_EQ(HostOpenFile(nullptr, name16("none.bin").data(), vqFileAccess_Read, vqDataType_Built), nullptr);
}

// Resource files come from the input directory of the engine that the user
// data names; other data files and a host without an engine use the
// current directory.
TEST_F(BuildEngineHost, ResourceFilesComeFromTheInputDirectory)
{
    ScratchCwd dir;
    platform::MakeDir("in");
    WriteBytes("in/data.bin", "inside");
    WriteBytes("data.bin", "here");
    BuildEngine engine;
    engine.szInputDir = "in";
    struct Case {
        const char* name;
        void* pUser;
        u32 nDataType;
        const char* expected;
    };
    const Case cases[] = {
        {"resource file of an engine with an input directory", &engine, vqDataType_Resource, "insi"},
        {"built data file", &engine, vqDataType_Built, "here"},
        {"no engine named", nullptr, vqDataType_Resource, "here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* h = HostOpenFile(c.pUser, name16("data.bin").data(), vqFileAccess_Read, c.nDataType);
        ASSERT_NE(h, nullptr);
        char buf[5] = {};
        EXPECT_EQ(HostReadFile(c.pUser, h, buf, 0, 4), 1u);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(HostCloseFile(c.pUser, h), 1u);
    }
}

// An engine object over the tool's host: its state-list session opens over
// the built-in image and closes again, and the object ends cleanly.
TEST_F(BuildEngineHost, EngineObjectAndSession)
{
    BuildEngine* p = CreateBuildEngine(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GrmBeginStateLst(p->pObj), 0u);
    EXPECT_EQ(GrmEndStateLst(p->pObj), 0u);
    EXPECT_EQ(DestroyBuildEngine(p), 0);
    EXPECT_EQ(DestroyBuildEngine(nullptr), 0);
}

TEST(BuildEngineMessages, EventsArePrintedByName)
{
    ConsoleCapture con;
    EXPECT_EQ(HostOnMessage(nullptr, nullptr, 0x200, 0, 0), 0u);
    EXPECT_EQ(HostOnMessage(nullptr, nullptr, 0x401, 0, 0), 0u);
    EXPECT_EQ(HostOnMessage(nullptr, nullptr, 0x999, 0, 0), 0u);
    EXPECT_EQ(con.text(), "vqMsg_Create!\r\nvqMsg_SpeechStart!\n");
}

} // namespace
