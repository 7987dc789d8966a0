#include "vqttsfront/tts/sdk/vqtts.h"

#include "../frontendhost.h"
#include "common/vqerrorcode.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u8 S = kTtsPhoneSeparator;
constexpr u8 E = kTtsPhoneEndOfWord;

// Writes a word record as an engine session would.
void AddWord(TtsInstance* p, const std::vector<u8>& ids, u8 nAlternatives)
{
    TtsWordRecord& rec = p->aWords[p->nWordCount++];
    std::memcpy(rec.aIds, ids.data(), ids.size());
    rec.nLength = static_cast<u32>(ids.size());
    rec.nAlternatives = nAlternatives;
}

struct Result {
    u32 rc;
    std::vector<u8> ids;
    bool operator==(const Result&) const = default;
};

Result GetResult(TtsInstance* p, u32 nCapacity = 255)
{
    std::vector<u8> buffer(1024, 0xEE);
    u32 nLength = nCapacity;
    const u32 rc = TtsGetHmmIdResult(p, buffer.data(), &nLength);
    return {rc, std::vector<u8>(buffer.begin(), buffer.begin() + nLength)};
}

void PrintTo(const Result& r, std::ostream* os)
{
    *os << "rc " << r.rc << ":";
    for (u8 b : r.ids) *os << " " << static_cast<int>(b);
}

TEST(TtsCreate, MakesAnInstanceThatDestroyGivesBackWhole)
{
    FrontEndHost fe;
    ASSERT_EQ(fe.Create(), 0u);
    ASSERT_NE(fe.p, nullptr);
    TtsHeapHolder* pHolder = fe.p->pHolder;
    ASSERT_NE(pHolder, nullptr);
    TtsHeap* pHeap = pHolder->pHeap;
    EXPECT_EQ(reinterpret_cast<u8*>(pHeap), fe.work.data());
    EXPECT_EQ(fe.p->pWorkBuffer, fe.work.data());
    EXPECT_EQ(fe.p->nWorkBufferSize, kTtsEngineWorkBufferBytes);
    // The holder's voice state after creation.
    EXPECT_EQ(pHolder->bVoiceChanged, 0u);
    EXPECT_EQ(pHolder->aVoiceScale[0], 1024);
    EXPECT_EQ(pHolder->aVoiceScale[1], 128);
    EXPECT_EQ(pHolder->aVoiceScale[2], 1024);
    EXPECT_EQ(pHolder->aVoiceScale[3], 128);
    // The instance's own observer, the output direct's, the Unicode
    // table's, the synthesizer's, the normaliser's and the two language
    // engines' (made over the built-in Chinese and English front ends).
    EXPECT_EQ(TtsParam_ObserverCount(fe.p->pObservers), 7u);
    EXPECT_NE(fe.p->pNormaliser, nullptr);
    EXPECT_NE(fe.p->apEngines[2], nullptr);
    EXPECT_NE(fe.p->apEngines[3], nullptr);
    EXPECT_LT(TtsHeap_TempFree(pHeap), FrontEndHost::FreeAfterHolder(kTtsEngineWorkBufferBytes));
    EXPECT_GT(fe.host.BlocksOutstanding(), fe.nBaseBlocks);  // the resource group

    TtsInstance* p = fe.p;
    ASSERT_EQ(TtsDestroy(p), 0u);
    fe.p = nullptr;
    // Every record went back; the holder stays, as the caller reclaims the
    // buffer.
    EXPECT_EQ(TtsHeap_TempFree(pHeap), FrontEndHost::FreeAfterHolder(kTtsEngineWorkBufferBytes));
    EXPECT_EQ(TtsHeap_FreeSize(pHeap), FrontEndHost::FreeAfterHolder(kTtsEngineWorkBufferBytes));
    EXPECT_EQ(TtsHeap_Uninit(pHeap), 0u);
    EXPECT_TRUE(fe.NothingHeld());
    // What is left in the buffer is no instance any more.
    EXPECT_EQ(TtsDestroy(p), static_cast<u32>(TtsErr_InvInstance));
    u32 nLength = 8;
    u8 buffer[8];
    EXPECT_EQ(TtsGetHmmIdResult(p, buffer, &nLength), static_cast<u32>(TtsErr_InvInstance));
}

TEST(TtsCreate, WorksInABufferOfAnyAlignment)
{
    for (u32 nOffset : {1u, 3u, 4u, 7u}) {
        SCOPED_TRACE(nOffset);
        FrontEndHost fe;
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        TtsInstance* p = nullptr;
        ASSERT_EQ(TtsCreate(&p, fe.pSys, fe.work.data() + nOffset, kTtsEngineWorkBufferBytes - 8, names, 1), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(TtsInstance), 0u);
        EXPECT_EQ(TtsInputCommand(p, "abc", 3, 0), 0u);
        EXPECT_EQ(TtsDestroy(p), 0u);
    }
}

TEST(TtsCreate, RefusesBadArguments)
{
    FrontEndHost fe;
    const U16Name name("grm.vrf");
    const u16* names[] = {name.Get()};
    TtsInstance* p = reinterpret_cast<TtsInstance*>(&fe);  // must be cleared
    EXPECT_EQ(TtsCreate(&p, fe.pSys, nullptr, kTtsEngineWorkBufferBytes, names, 1),
              static_cast<u32>(TtsErr_NullPointer));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(TtsCreate(nullptr, fe.pSys, fe.work.data(), kTtsEngineWorkBufferBytes, names, 1),
              static_cast<u32>(TtsErr_NullPointer));
    EXPECT_TRUE(fe.NothingHeld());
}

TEST(TtsCreate, RefusesEveryBufferTooSmallForItsParts)
{
    // Below one instance record the size check refuses; above it, the heap
    // must still hold its own record, the holder, the instance and every
    // sub-object (the synthesizer's session block among them): every size
    // short of that is refused too, with nothing left behind.
    FrontEndHost fe;
    EXPECT_EQ(fe.Create(sizeof(TtsInstance) - 1), static_cast<u32>(TtsErr_BufferTooSmall));
    EXPECT_EQ(fe.p, nullptr);
    auto tryCreate = [&](u32 nSize) {
        const u32 rc = fe.Create(nSize);
        if (rc == 0) {
            EXPECT_EQ(TtsDestroy(fe.p), 0u);
            fe.p = nullptr;
            return true;
        }
        EXPECT_EQ(rc, static_cast<u32>(TtsErr_BufferTooSmall)) << nSize;
        EXPECT_EQ(fe.p, nullptr) << nSize;
        EXPECT_TRUE(fe.NothingHeld()) << nSize;
        return false;
    };
    // The smallest size that works, by halving.
    u32 nLow = sizeof(TtsInstance);
    u32 nHigh = kTtsEngineWorkBufferBytes;
    ASSERT_FALSE(tryCreate(nLow));
    ASSERT_TRUE(tryCreate(nHigh));
    while (nHigh - nLow > 1) {
        const u32 nMid = nLow + (nHigh - nLow) / 2;
        if (tryCreate(nMid)) {
            nHigh = nMid;
        } else {
            nLow = nMid;
        }
    }
    EXPECT_GT(nHigh, kMixedSynthBlockBytes);
    // Every size in the last 4 KiB short of it fails cleanly, and so do
    // sizes spread over the whole range below.
    for (u32 nSize = nHigh - 4096; nSize < nHigh; nSize += 4) ASSERT_FALSE(tryCreate(nSize));
    for (u32 nSize = sizeof(TtsInstance); nSize < nHigh; nSize += 997) ASSERT_FALSE(tryCreate(nSize));
}

TEST(TtsCreate, MissingOrDamagedResourceFileGivesTheResourceLayersCode)
{
    struct Case {
        const char* name;
        const char* szFile;
        std::vector<u8> bytes;
        u32 rc;
    };
    const std::vector<u8> notAContainer = kores::WrapDataFile(std::vector<u8>(64, 0x41), false, true);
    const Case kCases[] = {
        {"missing file", "none.vrf", {}, vqErr_NotFound},
        {"not a container", "bad.vrf", notAContainer, vqErr_InvResource},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FrontEndHost fe;
        if (!c.bytes.empty()) fe.host.PutFile(c.szFile, c.bytes);
        TtsInstance* pBefore = reinterpret_cast<TtsInstance*>(&fe);
        fe.p = pBefore;
        EXPECT_EQ(fe.Create(kTtsEngineWorkBufferBytes, c.szFile), c.rc);
        EXPECT_EQ(fe.p, nullptr);
        EXPECT_TRUE(fe.NothingHeld());
    }
}

TEST(TtsCreate, EveryFailedHostAllocationIsReportedWithNothingHeld)
{
    // Fail the host's allocation number n of the create, for n = 0, 1, ...
    // until a create needs no more than n: each failure gives the resource
    // layer's out-of-memory code (or, for the speaker walk, a create that
    // simply finds no speaker data) and leaves nothing behind.
    std::vector<kores::Entry> entries = {{TtsSpeakerGuids[6], FrontEndHost::SubPack(), "speaker 7"}};
    bool bDone = false;
    for (size_t n = 0; !bDone && n < 64; n++) {
        SCOPED_TRACE(n);
        FrontEndHost fe(entries);
        const size_t nBase = fe.host.AllocCalls();
        fe.host.FailAllocCalls(nBase + n);
        const u32 rc = fe.Create();
        if (rc != 0) {
            EXPECT_EQ(rc, static_cast<u32>(vqErr_OutOfMemory));
            EXPECT_EQ(fe.p, nullptr);
            EXPECT_TRUE(fe.NothingHeld());
            continue;
        }
        bDone = fe.host.AllocCalls() - nBase <= n;  // call n was never made
        ASSERT_EQ(TtsDestroy(fe.p), 0u);
        fe.p = nullptr;
        EXPECT_TRUE(fe.NothingHeld());
    }
    EXPECT_TRUE(bDone);
}

TEST(TtsCreate, SpeakerIsThreeWhateverSubPacksTheFileHolds)
{
    struct Case {
        const char* name;
        std::vector<kores::Entry> entries;
    };
    const Case kCases[] = {
        {"no speaker data", {{FrontEndHost::OtherId(), {1, 2, 3, 4}, "other"}}},
        {"speaker 5 only", {{TtsSpeakerGuids[4], FrontEndHost::SubPack(), "speaker 5"}}},
        {"speakers 99 and 1",
         {{TtsSpeakerGuids[20], FrontEndHost::SubPack(), "speaker 99"},
          {TtsSpeakerGuids[0], FrontEndHost::SubPack(), "speaker 1"}}},
        {"a speaker entry that is no container", {{TtsSpeakerGuids[1], {0, 0, 0, 0}, "speaker 2"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FrontEndHost fe(c.entries);
        ASSERT_EQ(fe.Create(), 0u);
        uintptr_t v = 0;
        ASSERT_EQ(TtsGetParam(fe.p, TtsParam_Speaker, &v), 0u);
        EXPECT_EQ(v, 3u);
    }
}

TEST(TtsInstanceCheck, EveryCallRefusesWhatIsNoInstance)
{
    // A record that is not marked as an instance.
    alignas(TtsInstance) static u8 notAnInstance[sizeof(TtsInstance)];
    TtsInstance* apBad[] = {nullptr, reinterpret_cast<TtsInstance*>(notAnInstance)};
    for (TtsInstance* p : apBad) {
        SCOPED_TRACE(p == nullptr ? "null" : "unmarked");
        u8 buffer[16];
        u32 nLength = 16;
        uintptr_t v = 0;
        EXPECT_EQ(TtsDestroy(p), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsIsBusy(p), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsInputCommand(p, "a", 1, 0), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsRun(p), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsRunText(p, "a", 1), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsRunInputCallback(p), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsGetHmmIdResult(p, buffer, &nLength), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsSetParam(p, TtsParam_Volume, 1), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsGetParam(p, TtsParam_Volume, &v), static_cast<u32>(TtsErr_InvInstance));
        EXPECT_EQ(TtsGetParam(p, TtsParam_Volume, nullptr), static_cast<u32>(TtsErr_InvInstance));
    }
}

class InstanceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_fe.Create(), 0u); }
    TtsInstance* P() { return m_fe.p; }

    FrontEndHost m_fe;
};

TEST_F(InstanceTest, InputCommandTakesTheTextAndRuns)
{
    static const char kText[] = "abc\0def";
    struct Case {
        const char* name;
        i32 nLength;
        u32 nStored;
    };
    static const Case kCases[] = {
        {"a byte count", 7, 7},
        {"up to the first zero byte", -1, 3},
        {"empty", 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TtsInputCommand(P(), kText, c.nLength, 0), 0u);
        uintptr_t v = 0;
        ASSERT_EQ(TtsGetParam(P(), TtsParam_InputText, &v), 0u);
        EXPECT_EQ(v, reinterpret_cast<uintptr_t>(kText));
        ASSERT_EQ(TtsGetParam(P(), TtsParam_InputTextLength, &v), 0u);
        EXPECT_EQ(v, c.nStored);
        // The run read the whole text, from its start.
        EXPECT_EQ(TtsInput_Tell(P()->pHolder, &P()->pInputTable), c.nStored);
        EXPECT_EQ(TtsIsBusy(P()), static_cast<u32>(TtsErr_Busy));  // idle again
    }
}

TEST_F(InstanceTest, InputCommandRefusesBadText)
{
    EXPECT_EQ(TtsInputCommand(P(), nullptr, 3, 0), static_cast<u32>(TtsErr_NullPointer));
    EXPECT_EQ(TtsInputCommand(P(), "abc", -2, 0), static_cast<u32>(TtsErr_OutOfRange));
    EXPECT_EQ(TtsRunText(P(), nullptr, -1), static_cast<u32>(TtsErr_NullPointer));
    EXPECT_EQ(TtsRunText(P(), "abc", -7), static_cast<u32>(TtsErr_OutOfRange));
}

TEST_F(InstanceTest, RunWithoutWordsSaysSo)
{
    // Nothing writes word records yet: the result reports that there are no
    // words, with nothing passed on.
    ASSERT_EQ(TtsInputCommand(P(), "\x60\x4F\x7D\x59", 4, 0), 0u);
    EXPECT_EQ(GetResult(P()), (Result{TtsErr_Failed, {}}));
}

TEST_F(InstanceTest, ResultHandsOutCombinationsAndInputClearsThem)
{
    ASSERT_EQ(TtsInputCommand(P(), "x", 1, 0), 0u);
    AddWord(P(), {14, 27, S, 14, 31}, 2);
    AddWord(P(), {101, 124}, 1);
    EXPECT_EQ(GetResult(P()), (Result{TtsResult_More, {14, 27, E, 101, 124, E}}));
    EXPECT_EQ(GetResult(P()), (Result{TtsResult_Last, {14, 31, E, 101, 124, E}}));
    EXPECT_EQ(GetResult(P()), (Result{TtsResult_More, {14, 27, E, 101, 124, E}}));

    ASSERT_EQ(TtsInputCommand(P(), "y", 1, 0), 0u);
    EXPECT_EQ(P()->nWordCount, 0u);
    EXPECT_EQ(P()->aWords[0].nLength, 0u);
    EXPECT_EQ(P()->aWords[0].nCursor, 0u);
    EXPECT_EQ(GetResult(P()), (Result{TtsErr_Failed, {}}));
}

TEST_F(InstanceTest, OverflowIsAnErrorWithNothingPassedOn)
{
    // 86 Chinese syllables take 3 bytes each in the result: 258 bytes, more
    // than the engine's 255.
    ASSERT_EQ(TtsInputCommand(P(), "x", 1, 0), 0u);
    for (int i = 0; i < 86; i++) AddWord(P(), {5, 30}, 1);
    EXPECT_EQ(GetResult(P(), 255), (Result{TtsErr_Failed, {}}));
    EXPECT_EQ(GetResult(P(), 258).rc, static_cast<u32>(TtsResult_Last));
    EXPECT_EQ(GetResult(P(), 1025), (Result{TtsErr_Failed, {}}));
}

TEST_F(InstanceTest, RefusedRecordsRefuseTheResultUntilTheNextInput)
{
    struct Case {
        u32 nStatus;
        u32 rc;
    };
    static const Case kCases[] = {
        {TtsWordStatus_PhoneOutOfRange, TtsErr_PhoneOutOfRange},
        {TtsWordStatus_TooManyWords, TtsErr_WordOverflow},
        {TtsWordStatus_WordTooLong, TtsErr_WordOverflow},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nStatus);
        ASSERT_EQ(TtsInputCommand(P(), "x", 1, 0), 0u);
        AddWord(P(), {1, 22}, 1);
        P()->nWordStatus = c.nStatus;
        EXPECT_EQ(GetResult(P()), (Result{c.rc, {}}));
        EXPECT_EQ(GetResult(P()), (Result{c.rc, {}}));
        ASSERT_EQ(TtsInputCommand(P(), "x", 1, 0), 0u);
        AddWord(P(), {1, 22}, 1);
        EXPECT_EQ(GetResult(P()), (Result{TtsResult_Last, {1, 22, E}}));
    }
}

TEST_F(InstanceTest, ResultRefusesNullPointers)
{
    u8 buffer[4];
    u32 nLength = 4;
    EXPECT_EQ(TtsGetHmmIdResult(P(), buffer, nullptr), static_cast<u32>(TtsErr_NullPointer));
    EXPECT_EQ(TtsGetHmmIdResult(P(), nullptr, &nLength), static_cast<u32>(TtsErr_NullPointer));
    EXPECT_EQ(nLength, 0u);
}

TEST_F(InstanceTest, RunDuringARunIsRefused)
{
    // Nothing in a run calls the host back yet, so a run under way is
    // marked by hand, as a host callback would see it.
    P()->bBusy = 0xFFFFFFFFu;
    EXPECT_EQ(TtsIsBusy(P()), 0u);
    EXPECT_EQ(TtsRun(P()), static_cast<u32>(TtsErr_Busy));
    EXPECT_EQ(TtsInputCommand(P(), "x", 1, 0), static_cast<u32>(TtsErr_Busy));
    EXPECT_EQ(TtsRunText(P(), "x", 1), static_cast<u32>(TtsErr_Busy));
    EXPECT_EQ(TtsRunInputCallback(P()), static_cast<u32>(TtsErr_Busy));
    EXPECT_EQ(TtsDestroy(P()), static_cast<u32>(TtsErr_Busy));
    P()->bBusy = 0;
    EXPECT_EQ(TtsRun(P()), 0u);
}

// The host's input for TtsRunInputCallback: its chunks, then the end.
std::vector<std::string>* g_pChunks = nullptr;

u16 hostInput(uintptr_t, void* pDst, u32* pnRoom)
{
    if (g_pChunks->empty()) {
        *pnRoom = 0;
        return 1;
    }
    const std::string chunk = g_pChunks->front();
    g_pChunks->erase(g_pChunks->begin());
    std::memcpy(pDst, chunk.data(), chunk.size());
    *pnRoom = static_cast<u32>(chunk.size());
    return 0;
}

TEST_F(InstanceTest, TextArrivesThroughBothInputs)
{
    std::vector<std::string> chunks = {"he", "llo"};
    g_pChunks = &chunks;
    ASSERT_EQ(TtsSetParam(P(), TtsParam_InputCallback, reinterpret_cast<uintptr_t>(hostInput)), 0u);
    ASSERT_EQ(TtsRunInputCallback(P()), 0u);
    uintptr_t v = 0;
    ASSERT_EQ(TtsGetParam(P(), TtsParam_InputMode, &v), 0u);
    EXPECT_EQ(v, 1u);
    // The run read every chunk the host supplied, through the instance's
    // input slot.
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(TtsInput_Tell(P()->pHolder, &P()->pInputTable), 5u);
    g_pChunks = nullptr;

    // The memory input again: the run reads it whole, and it reads again
    // from its start.
    ASSERT_EQ(TtsRunText(P(), "bye", -1), 0u);
    ASSERT_EQ(TtsGetParam(P(), TtsParam_InputMode, &v), 0u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(TtsInput_Tell(P()->pHolder, &P()->pInputTable), 3u);
    TtsInput_Seek(P()->pHolder, &P()->pInputTable, 0);
    const u8* pData = nullptr;
    ASSERT_EQ(TtsInput_Data(P()->pHolder, &P()->pInputTable, &pData), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pData), 3), "bye");
}

TEST(TtsBumpCodePair, RaisesFourLettersBeforeTwentyThree)
{
    struct Case {
        u8 in[2];
        i32 rc;
        u8 out0;
    };
    static const Case kCases[] = {
        {{'7', 23}, -1, '9'}, {{'w', 23}, -1, 'y'}, {{'m', 23}, -1, 'o'}, {{'F', 23}, -1, 'H'},
        {{'7', 24}, 0, '7'},  {{'a', 23}, 0, 'a'},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in[0]);
        u8 pair[2] = {c.in[0], c.in[1]};
        EXPECT_EQ(TtsBumpCodePair(pair), c.rc);
        EXPECT_EQ(pair[0], c.out0);
        EXPECT_EQ(pair[1], c.in[1]);
    }
}

} // namespace
