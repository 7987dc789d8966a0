/*
 * Exercises the observer list through which parameter changes are announced. vqParam_AddObserver
 * takes a node from the holder's heap and puts it at the head, TtsParam_Broadcast walks the list
 * from there calling each callback with a name and a value, and vqParam_RemoveObserver takes the
 * head off again. The callbacks write to one shared log, so a single string comparison checks who
 * was called, in what order and with which value.
 */
#include "vqttsfront/tts/kernel/vqparam.h"

#include "common/vqerrorcode.h"
#include "vqttsfront/tts/kernel/koparamnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Observers append "<tag>:<value>;" to the log for the volume name, and
// "<tag>?;" for any other name.
struct Observer {
    char cTag;
    std::string* pLog;
};

// The parameter id is the address of a name carried as an integer, so it is compared through
// TtsParam_IsName and not as text.
void recordVolume(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    Observer* p = static_cast<Observer*>(pUser);
    EXPECT_NE(pOwner, nullptr);
    if (TtsParam_IsName(nParamId, kTtsNameVolume)) {
        *p->pLog += std::string(1, p->cTag) + ":" + std::to_string(nValue) + ";";
    } else {
        *p->pLog += std::string(1, p->cTag) + "?;";
    }
}

class FrontEndParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TtsHeapHolder_Create(&m_pHolder, m_buffer, sizeof(m_buffer)), 0u);
        m_nStartFree = TtsHeap_TempFree(m_pHolder->pHeap);
        vqParam_Init(&m_pList);
    }
    void Broadcast(const char* szName, uintptr_t nValue)
    {
        TtsParam_Broadcast(m_pHolder, &m_pList, szName, nValue);
    }

    alignas(16) u8 m_buffer[512] = {};
    TtsHeapHolder* m_pHolder = nullptr;
    u32 m_nStartFree = 0;
    vqParamObserver* m_pList = nullptr;
    std::string m_log;
    Observer m_a{'A', &m_log}, m_b{'B', &m_log}, m_c{'C', &m_log};
};

TEST_F(FrontEndParamTest, NewestFirstAndRemovedFromTheHead)
{
    Broadcast(kTtsNameVolume, 1);
    EXPECT_EQ(m_log, "");
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_a), 0u);
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_b), 0u);
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_c), 0u);
    EXPECT_EQ(TtsParam_ObserverCount(m_pList), 3u);
    Broadcast(kTtsNameVolume, 7);
    EXPECT_EQ(m_log, "C:7;B:7;A:7;");

    m_log.clear();
    vqParam_RemoveObserver(m_pHolder, &m_pList);
    Broadcast(kTtsNameVolume, 8);
    EXPECT_EQ(m_log, "B:8;A:8;");
    // Two observers are still registered, and the list refuses to close until the last one has
    // been removed.
    EXPECT_EQ(vqParam_Uninit(&m_pList), static_cast<u32>(vqErr_InvCall));

    vqParam_RemoveObserver(m_pHolder, &m_pList);
    vqParam_RemoveObserver(m_pHolder, &m_pList);
    vqParam_RemoveObserver(m_pHolder, &m_pList);  // empty: nothing happens
    EXPECT_EQ(vqParam_Uninit(&m_pList), 0u);
    EXPECT_EQ(TtsHeap_TempFree(m_pHolder->pHeap), m_nStartFree);
}

TEST_F(FrontEndParamTest, NamesMatchByAddressOnly)
{
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_a), 0u);
    // Holds the same characters at another address, so A logs it as an unknown name.
    char copy[sizeof(kTtsNameVolume)];
    std::memcpy(copy, kTtsNameVolume, sizeof(copy));
    Broadcast(copy, 5);
    Broadcast(kTtsNameVolume, 6);
    EXPECT_EQ(m_log, "A?;A:6;");
}

TEST_F(FrontEndParamTest, ValuesArePointerSized)
{
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_a), 0u);
    // Needs more than 32 bits where pointers are 64 bits wide; cut to 32, the log would show
    // 2309737967 (0x89ABCDEF) instead.
    const uintptr_t nWide = static_cast<uintptr_t>(0x123456789ABCDEFull);
    Broadcast(kTtsNameVolume, nWide);
    EXPECT_EQ(m_log, "A:" + std::to_string(nWide) + ";");
}

// An observer that broadcasts another name from inside its callback.
struct Relay {
    TtsHeapHolder* pHolder;
    vqParamObserver** ppList;
    std::string* pLog;
};

// Reacts to the state name alone. Its own volume broadcast comes back to it as well, and this test
// is what keeps it from recursing without end.
void relayOnce(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t)
{
    Relay* p = static_cast<Relay*>(pUser);
    if (TtsParam_IsName(nParamId, kTtsNameState)) {
        *p->pLog += "R;";
        TtsParam_Broadcast(static_cast<TtsHeapHolder*>(pOwner), p->ppList, kTtsNameVolume, 0);
    }
}

TEST_F(FrontEndParamTest, InnerBroadcastEndsBeforeTheOuterGoesOn)
{
    Relay relay{m_pHolder, &m_pList, &m_log};
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_a), 0u);
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, relayOnce, &relay), 0u);
    ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_c), 0u);
    Broadcast(kTtsNameState, 1);
    // C hears the state, the relay broadcasts the volume to all three, then
    // A hears the state.
    EXPECT_EQ(m_log, "C?;R;C:0;A:0;A?;");
}

TEST_F(FrontEndParamTest, NodeThatDoesNotFitIsNotRegistered)
{
    // Uses up the whole heap so that there is no room for a node.
    ASSERT_NE(TtsHeap_Alloc(m_pHolder->pHeap, TtsHeap_FreeSize(m_pHolder->pHeap)), nullptr);
    EXPECT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, recordVolume, &m_a), static_cast<u32>(vqErr_OutOfMemory));
    EXPECT_EQ(m_pList, nullptr);
    // The heap is still full, yet the answer is the argument error: the callback is checked before
    // memory is asked for.
    EXPECT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, nullptr, &m_a), static_cast<u32>(vqErr_InvArg));
}

} // namespace
