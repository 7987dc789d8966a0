/*
 * Exercises an object that hands sample rate, event and silence requests to an output table while
 * it is enabled, and hands on parameter broadcasts either way. The enabled state is itself changed
 * by a broadcast, heard through an observer the object adds to the list when created. Both routes
 * log to one string, so the tests see what got through and in which order. Free bytes and observer
 * counts show that destroying it, or failing to create it, leaves nothing behind.
 */
#include "vqttsfront/tts/kernel/kooutputdirect.h"

#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fake output table that logs what reaches it.
std::string* g_pLog = nullptr;

void fakeSetRate(TtsHeapHolder*, TtsOutputSlot*, u32 nFormat)
{
    *g_pLog += "rate " + std::to_string(nFormat) + ";";
}
// The three arguments are not logged, so the tests show that an event arrived but not with which
// values.
void fakeEvent(TtsHeapHolder*, TtsOutputSlot*, u32, u32, u32)
{
    *g_pLog += "event;";
}
// Fills the table's entry; Drive sends no PCM, so no expected log contains it.
void fakePcm(TtsHeapHolder*, TtsOutputSlot*, const void*, u32 nBytes)
{
    *g_pLog += "pcm " + std::to_string(nBytes) + ";";
}
void fakeSilence(TtsHeapHolder*, TtsOutputSlot*, u32 nMs)
{
    *g_pLog += "silence " + std::to_string(nMs) + ";";
}
const TtsOutputTable kFakeOutput = {
    .nReserved = 0,
    .lpfnSetRate = fakeSetRate,
    .lpfnEvent = fakeEvent,
    .lpfnPcmOut = fakePcm,
    .lpfnSilence = fakeSilence,
};

void logVolume(void*, void*, uintptr_t nParamId, uintptr_t nValue)
{
    // Other names are ignored, so switching the output voice leaves the log untouched.
    if (TtsParam_IsName(nParamId, kTtsNameVolume)) *g_pLog += "volume " + std::to_string(nValue) + ";";
}

class OutputDirectTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_pLog = &m_log;
        ASSERT_EQ(TtsHeapHolder_Create(&m_pHolder, m_buffer, sizeof(m_buffer)), 0u);
        vqParam_Init(&m_pList);
        ASSERT_EQ(vqParam_AddObserver(m_pHolder, &m_pList, logVolume, nullptr), 0u);
        // Read after the fixture's observer is added and before the object is made, so the
        // difference is what the object itself takes.
        m_nStartFree = TtsHeap_TempFree(m_pHolder->pHeap);
        m_pObject = OutputDirect_Create(m_pHolder, &m_pList);
        ASSERT_NE(m_pObject, nullptr);
    }
    // The object may still exist here; its heap lies in m_buffer and goes with the fixture.
    void TearDown() override { g_pLog = nullptr; }

    void Drive()
    {
        // 0x0208 is logged in decimal, as "rate 520".
        OutputDirect_SampleRate(m_pHolder, m_pObject, &m_pSlot, 0x0208);
        OutputDirect_Event(m_pHolder, m_pObject, &m_pSlot, 1, 2, 3);
        OutputDirect_Silence(m_pHolder, m_pObject, &m_pSlot, 40);
        OutputDirect_Broadcast(m_pHolder, m_pObject, &m_pList, kTtsNameVolume, 9);
    }

    alignas(16) u8 m_buffer[512] = {};
    TtsHeapHolder* m_pHolder = nullptr;
    vqParamObserver* m_pList = nullptr;
    u32 m_nStartFree = 0;
    OutputDirect* m_pObject = nullptr;
    TtsOutputSlot m_pSlot = &kFakeOutput;
    std::string m_log;
};

TEST_F(OutputDirectTest, PassesRequestsWhileEnabled)
{
    EXPECT_EQ(m_pObject->nEnabled, 0xFFFFFFFFu);
    EXPECT_EQ(TtsParam_ObserverCount(m_pList), 2u);
    Drive();
    EXPECT_EQ(m_log, "rate 520;event;silence 40;volume 9;");
    EXPECT_EQ(OutputDirect_EndOfOutput(m_pHolder, m_pObject, 0), -1);
}

TEST_F(OutputDirectTest, OutputVoiceOffStopsAudioButNotBroadcasts)
{
    // Reaches the object through its observer on the list, not through a call on it.
    TtsParam_Broadcast(m_pHolder, &m_pList, kTtsNameOutputVoice, 0);
    EXPECT_EQ(m_pObject->nEnabled, 0u);
    Drive();
    EXPECT_EQ(m_log, "volume 9;");

    m_log.clear();
    TtsParam_Broadcast(m_pHolder, &m_pList, kTtsNameOutputVoice, 5);
    // Sent as 5, stored as 1: any nonzero value would not do as an expectation here, since the
    // object starts with all bits set.
    EXPECT_EQ(m_pObject->nEnabled, 1u);
    Drive();
    EXPECT_EQ(m_log, "rate 520;event;silence 40;volume 9;");
}

TEST_F(OutputDirectTest, DestroyPopsItsObserverAndGivesItsBytesBack)
{
    OutputDirect_Destroy(m_pHolder, m_pObject);
    EXPECT_EQ(TtsParam_ObserverCount(m_pList), 1u);
    EXPECT_EQ(TtsHeap_TempFree(m_pHolder->pHeap), m_nStartFree);
    // Still logged once, so the observer taken off was the object's and not the fixture's.
    TtsParam_Broadcast(m_pHolder, &m_pList, kTtsNameVolume, 3);
    EXPECT_EQ(m_log, "volume 3;");
}

TEST(OutputDirect, CreateWithoutRoomLeavesNothingBehind)
{
    alignas(16) u8 buffer[256] = {};
    TtsHeapHolder* pHolder = nullptr;
    ASSERT_EQ(TtsHeapHolder_Create(&pHolder, buffer, sizeof(buffer)), 0u);
    vqParamObserver* pList = nullptr;
    // Room for the record but not for its observer node.
    const u32 nKeep = static_cast<u32>(sizeof(OutputDirect) + kTtsHeapAlign - 1) / kTtsHeapAlign * kTtsHeapAlign;
    ASSERT_NE(TtsHeap_AllocTemp(pHolder->pHeap, TtsHeap_TempFree(pHolder->pHeap) - nKeep), nullptr);
    const u32 nFree = TtsHeap_TempFree(pHolder->pHeap);
    EXPECT_EQ(OutputDirect_Create(pHolder, &pList), nullptr);
    EXPECT_EQ(pList, nullptr);
    EXPECT_EQ(TtsHeap_TempFree(pHolder->pHeap), nFree);
}

} // namespace
