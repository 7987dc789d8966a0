// The tools' host base: its record, the built-in "grm.vrf", and the way it
// keeps and closes handles (a written file appears whole on a clean close,
// and never after a failed write or when the host goes with it open),
// through a host that opens names in one scratch directory.
#include "tools/common/toolhost.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names open in one directory; a chosen write finds its file closed under
// it, so that the write fails as a full disk would make it fail.
class DirHost : public ToolHost {
public:
    explicit DirHost(std::string szDir) : m_szDir(std::move(szDir)) {}

    int nOpens = 0;               // calls of the open hook
    int nBreakWrite = -1;         // the write (counted from 0) that fails
    std::vector<u32> messages;    // numbers the message hook saw
    const std::vector<std::string>& Written() const { return m_written; }

protected:
    std::unique_ptr<Handle> open(const std::string& name, u32 nAccess, u32) override
    {
        ++nOpens;
        auto p = std::make_unique<Handle>();
        const std::string path = m_szDir + "/" + name;
        if (!(nAccess == vqFileAccess_Write ? OpenWrite(*p, path) : OpenRead(*p, path))) return nullptr;
        return p;
    }
    u32 write(Handle& h, const void* pData, u32 nOffset, u32 nCount) override
    {
        if (m_nWrites++ == nBreakWrite) h.pWrite->GetFile().Close();
        return ToolHost::write(h, pData, nOffset, nCount);
    }
    u32 message(u32 nMessage, uintptr_t wParam, uintptr_t) override
    {
        messages.push_back(nMessage);
        return static_cast<u32>(wParam) + 1;
    }

private:
    std::string m_szDir;
    int m_nWrites = 0;
};

const u16* u16s(const char16_t* s) { return reinterpret_cast<const u16*>(s); }

void* openName(const vqPCUserOS& r, const char16_t* szName, u32 nAccess)
{
    return r.lpfnOpenFile(r.pUserData, u16s(szName), nAccess, vqDataType_Built);
}

} // namespace

TEST(ToolHost, RecordOffersEveryCallbackOverTheHost)
{
    DirHost host(".");
    const vqPCUserOS r = host.Record();
    EXPECT_EQ(r.nSize, sizeof(vqPCUserOS));
    EXPECT_EQ(r.bCheckCRC, 1u);
    EXPECT_EQ(r.pRAM, nullptr);
    EXPECT_EQ(r.pUserData, static_cast<void*>(static_cast<ToolHost*>(&host)));
    for (const void* pfn : {reinterpret_cast<const void*>(r.lpfnRealloc), reinterpret_cast<const void*>(r.lpfnFree),
                            reinterpret_cast<const void*>(r.lpfnMapFile), reinterpret_cast<const void*>(r.lpfnUnmapFile),
                            reinterpret_cast<const void*>(r.lpfnOpenFile), reinterpret_cast<const void*>(r.lpfnCloseFile),
                            reinterpret_cast<const void*>(r.lpfnReadFile), reinterpret_cast<const void*>(r.lpfnWriteFile),
                            reinterpret_cast<const void*>(r.lpfnMessage)})
        EXPECT_NE(pfn, nullptr);

    void* p = r.lpfnRealloc(r.pUserData, nullptr, 8);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "12345678", 8);
    p = r.lpfnRealloc(r.pUserData, p, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "12345678", 8), 0);
    r.lpfnFree(r.pUserData, p);

    // Messages reach the tool's hook, and its reply goes back.
    EXPECT_EQ(r.lpfnMessage(r.pUserData, nullptr, vqMsg_Error, 41, 0), 42u);
    EXPECT_EQ(host.messages, std::vector<u32>{vqMsg_Error});
}

TEST(ToolHost, MapsOnlyTheBuiltInGrammarImage)
{
    if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
    const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
    ASSERT_NE(pImage, nullptr);
    DirHost host(".");
    const vqPCUserOS r = host.Record();
    u32 nSize = 0;
    EXPECT_EQ(r.lpfnMapFile(r.pUserData, u16s(u"grm.vrf"), &nSize), pImage->pData);
    EXPECT_EQ(nSize, pImage->nSize);
    for (const char16_t* szOther : {u"grm.vr", u"grm.vrf2", u"GRM.VRF", u""})
        EXPECT_EQ(r.lpfnMapFile(r.pUserData, u16s(szOther), &nSize), nullptr);
    EXPECT_EQ(r.lpfnMapFile(r.pUserData, nullptr, &nSize), nullptr);
}

TEST(ToolHost, NarrowsNamesToAscii)
{
    EXPECT_EQ(ToolHost::NarrowName(u16s(u"lex.bin")), "lex.bin");
    EXPECT_EQ(ToolHost::NarrowName(u16s(u"a\u00e9\u4e2d")), "a??");
    EXPECT_EQ(ToolHost::NarrowName(nullptr), "");
}

TEST(ToolHost, ReadsAtOffsetsAndRefusesNamesOutsideTheDirectory)
{
    ScratchDir dir;
    dir.WriteFile("in", "abcdef");
    DirHost host(dir.Path());
    const vqPCUserOS r = host.Record();
    void* h = openName(r, u"in", vqFileAccess_Read);
    ASSERT_NE(h, nullptr);
    char buf[4] = {};
    ASSERT_EQ(r.lpfnReadFile(r.pUserData, h, buf, 2, 2), 1u);
    EXPECT_EQ(std::string(buf, 2), "cd");
    ASSERT_EQ(r.lpfnReadFile(r.pUserData, h, buf, 0xFFFFFFFFu, 2), 1u);  // on from where it was
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(r.lpfnReadFile(r.pUserData, h, buf, 5, 2), 0u);  // past the end
    EXPECT_EQ(r.lpfnWriteFile(r.pUserData, h, "x", 0, 1), 0u); // not open for writing
    EXPECT_EQ(r.lpfnCloseFile(r.pUserData, h), 1u);
    EXPECT_EQ(dir.ReadFile("in"), "abcdef");

    EXPECT_EQ(openName(r, u"absent", vqFileAccess_Read), nullptr);
    const int nOpens = host.nOpens;
    for (const char16_t* szBad : {u"", u"../in", u"sub/in"}) EXPECT_EQ(openName(r, szBad, vqFileAccess_Read), nullptr);
    EXPECT_EQ(r.lpfnOpenFile(r.pUserData, nullptr, vqFileAccess_Read, vqDataType_Built), nullptr);
    EXPECT_EQ(host.nOpens, nOpens) << "a refused name reached the tool";
    EXPECT_EQ(r.lpfnCloseFile(r.pUserData, nullptr), 0u);
}

// What the directory holds after a file is written: "old" before, the
// host's list of completed files, and no temporary file left behind.
TEST(ToolHost, WrittenFileAppearsOnlyWhenClosedComplete)
{
    struct Case {
        const char* szWhat;
        int nBreakWrite;    // -1: every write succeeds
        bool bClose;        // the engine closes the handle (else the host goes with it open)
        u32 nCloseReply;
        const char* szAfter;
    };
    const Case cases[] = {
        {"clean close", -1, true, 1, "aXYd"},
        {"first write failed", 0, true, 0, "old"},
        {"last write failed", 2, true, 0, "old"},
        {"left open", -1, false, 0, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        ScratchDir dir;
        dir.WriteFile("out", "old");
        {
            DirHost host(dir.Path());
            host.nBreakWrite = c.nBreakWrite;
            const vqPCUserOS r = host.Record();
            void* h = openName(r, u"out", vqFileAccess_Write);
            ASSERT_NE(h, nullptr);
            const bool bWritesOk = r.lpfnWriteFile(r.pUserData, h, "abcd", 0, 4) == 1 &&
                                   r.lpfnWriteFile(r.pUserData, h, "XY", 1, 2) == 1 &&
                                   r.lpfnWriteFile(r.pUserData, h, "d", 0xFFFFFFFFu, 1) == 1;
            EXPECT_EQ(bWritesOk, c.nBreakWrite < 0);
            EXPECT_EQ(dir.ReadFile("out"), "old") << "seen before it was complete";
            if (c.bClose) {
                EXPECT_EQ(r.lpfnCloseFile(r.pUserData, h), c.nCloseReply);
            }
            const std::vector<std::string> written =
                c.nCloseReply == 1 ? std::vector<std::string>{dir.Join("out")} : std::vector<std::string>{};
            EXPECT_EQ(host.Written(), written);
        }
        EXPECT_EQ(dir.ReadFile("out"), c.szAfter);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"out"});
    }
}
