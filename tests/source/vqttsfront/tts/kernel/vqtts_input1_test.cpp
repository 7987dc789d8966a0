#include "vqttsfront/tts/kernel/vqtts_input1.h"

#include "instancerecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One answer of the scripted host: a result and the bytes it supplies
// (nClaim, when set, is the count it reports instead of their length).
struct Reply {
    u16 rc;
    std::string bytes;
    u32 nClaim = 0;
};

// The callbacks get the instance's user word, always 0, so the script is
// reached through this pointer while a test runs.
struct Script {
    std::vector<Reply> replies;
    size_t nNext = 0;
    std::vector<u32> rooms;  // the room offered on every call
    u16 nAfterEnd = 1;       // the answer once the replies are used up
};
Script* g_pScript = nullptr;

u16 scriptedInput(uintptr_t nUser, void* pDst, u32* pnRoom)
{
    EXPECT_EQ(nUser, 0u);
    Script& s = *g_pScript;
    s.rooms.push_back(*pnRoom);
    if (s.nNext >= s.replies.size()) {
        *pnRoom = 0;
        return s.nAfterEnd;
    }
    const Reply& r = s.replies[s.nNext++];
    EXPECT_LE(r.bytes.size(), *pnRoom);
    std::memcpy(pDst, r.bytes.data(), r.bytes.size());
    *pnRoom = r.nClaim != 0 ? r.nClaim : static_cast<u32>(r.bytes.size());
    return r.rc;
}

class CallbackInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_pScript = &m_script;
        m_rec.p->pInputTable = TtsInput_CallbackTable();
        m_rec.p->lpfnInput = scriptedInput;
        Seek(0);
    }
    void TearDown() override { g_pScript = nullptr; }

    std::string Data()
    {
        const u8* pData = nullptr;
        const u32 n = TtsInput_Data(m_rec.pHolder, &m_rec.p->pInputTable, &pData);
        return std::string(reinterpret_cast<const char*>(pData), n);
    }
    u32 Tell() { return TtsInput_Tell(m_rec.pHolder, &m_rec.p->pInputTable); }
    void Seek(u32 n) { TtsInput_Seek(m_rec.pHolder, &m_rec.p->pInputTable, n); }
    void Consume(u32 n) { TtsInput_Consume(m_rec.pHolder, &m_rec.p->pInputTable, n); }

    Script m_script;
    InstanceRecord m_rec;
};

TEST_F(CallbackInputTest, AsksUntilTwoBytesAreThere)
{
    m_script.replies = {{0, "a"}, {0, "bcd"}};
    EXPECT_EQ(Data(), "abcd");
    EXPECT_EQ(m_script.rooms, (std::vector<u32>{256, 255}));
    EXPECT_EQ(Tell(), 0u);  // supplied 4, none read yet
    Consume(3);
    EXPECT_EQ(Tell(), 3u);
    // One byte left: it moves to the buffer's front and the host is asked
    // for more into the rest.
    m_script.replies.push_back({0, "ef"});
    EXPECT_EQ(Data(), "def");
    EXPECT_EQ(m_script.rooms.back(), 255u);
    EXPECT_EQ(Tell(), 3u);
}

TEST_F(CallbackInputTest, OneByteThenEndIsServed)
{
    m_script.replies = {{0, "x"}, {1, ""}};
    EXPECT_EQ(Data(), "x");
    EXPECT_EQ(m_rec.p->bInputEnded, 1u);
    Consume(1);
    EXPECT_EQ(Data(), "");
    EXPECT_EQ(m_script.rooms.size(), 2u);  // not asked again after the end
    EXPECT_EQ(m_rec.p->nRunError, 0u);
}

TEST_F(CallbackInputTest, SeekEmptiesTheBufferAndForgetsTheEnd)
{
    m_script.replies = {{0, "a"}, {1, ""}};
    EXPECT_EQ(Data(), "a");
    EXPECT_EQ(m_rec.p->bInputEnded, 1u);
    Seek(0);
    EXPECT_EQ(m_rec.p->bInputEnded, 0u);
    EXPECT_EQ(Tell(), 0u);
    m_script.replies.push_back({0, "zz"});
    EXPECT_EQ(Data(), "zz");
}

TEST_F(CallbackInputTest, HostFailuresEndTheRun)
{
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        u16 nAfterEnd;
        u16 nRunError;
    };
    const Case kCases[] = {
        {"the host reports an error", {{0, "a"}, {7, ""}}, 1, 7},
        {"the host claims more than the room", {{0, "a", 300}}, 1, TtsErr_Failed},
        {"the host never supplies a byte", {}, 0, TtsErr_Failed},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_script = Script{};
        m_script.replies = c.replies;
        m_script.nAfterEnd = c.nAfterEnd;
        m_rec.p->nRunState = 1;
        m_rec.p->nRunError = 0;
        Seek(0);
        EXPECT_EQ(Data(), "");
        EXPECT_EQ(m_rec.p->nRunError, c.nRunError);
        EXPECT_EQ(m_rec.p->nRunState, 0u);  // "TTS 状态" = 0 reached the instance
        EXPECT_LE(m_script.rooms.size(), kTtsMaxEmptyInputReplies + 1);
    }
}

TEST_F(CallbackInputTest, NoCallbackIsTheEndOfTheInput)
{
    m_rec.p->lpfnInput = nullptr;
    EXPECT_EQ(Data(), "");
    EXPECT_EQ(m_rec.p->nRunError, 0u);
}

} // namespace
