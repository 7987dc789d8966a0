// The state-list session: GrmBeginStateLst, GrmGetStateLstFromText and
// GrmEndStateLst over the real text front end.

#include "vqesrkernel/vqesrapi.h"

#include "buildengine.h"
#include "common/vqerrorcode.h"
#include "common/vqmem.h"
#include "vqesrkernel/grmengine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u8 E = kTtsPhoneEndOfWord;
constexpr u32 kMore = 0xFFFFFFFFu;

struct Ids {
    u32 rc;
    std::vector<u8> ids;
    u32 bMore;
    bool operator==(const Ids&) const = default;
};

void PrintTo(const Ids& r, std::ostream* os)
{
    *os << "rc " << r.rc << " more " << r.bMore << ":";
    for (u8 b : r.ids) *os << " " << static_cast<int>(b);
}

// One call with a buffer of nRoom ids; the ids the call reports (or the
// untouched buffer's first bytes when it copied nothing).
Ids Get(EsrObj* pObj, const std::u16string& text, u32 bNewInput, i16 nRoom = 255)
{
    std::vector<u8> buffer(300, 0xEE);
    i16 nIds = nRoom;
    u32 bMore = 0x12345678;
    const u32 rc = GrmGetStateLstFromText(pObj, reinterpret_cast<const u16*>(text.data()),
                                          static_cast<i16>(2 * text.size()), bNewInput, buffer.data(), &nIds, &bMore);
    const size_t n = rc == vqErr_Success ? static_cast<size_t>(nIds) : 0;
    // Ids that do not fit leave the count at the room; no result sets it to 0.
    if (rc == vqErr_OutOfMemory) {
        EXPECT_EQ(nIds, nRoom);
    }
    if (rc == vqErr_Failed) {
        EXPECT_EQ(nIds, 0);
    }
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(n), buffer.end(), [](u8 b) { return b == 0xEE; }))
        << "bytes written beyond the ids reported";
    return {rc, std::vector<u8>(buffer.begin(), buffer.begin() + static_cast<long>(n)), bMore};
}

// The session open on a fresh engine object for builds.
class StateLstTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GrmBeginStateLst(e.pObj), vqErr_Success); }
    void TearDown() override { EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success); }
    BuildEngine e;
};

} // namespace

TEST_F(StateLstTest, OpenSessionHoldsTheFrontEndAndTheBusyFlag)
{
    EXPECT_NE(e.Grm()->bBusy, 0u);
    EXPECT_NE(e.Grm()->bStateLstOpen, 0u);
    ASSERT_NE(e.Tts(), nullptr);
    EXPECT_TRUE(TtsInstance_IsValid(e.Tts()));
    EXPECT_EQ(e.Tts()->nWorkBufferSize, 337920u);
    // The front end read its data from "grm.vrf", nothing else.
    ASSERT_FALSE(e.host.Opens().empty());
    EXPECT_EQ(e.host.Opens()[0].name, "grm.vrf");
    // An empty unnamed lexicon builder goes with the session.
    EXPECT_NE(e.Grm()->tGrmLex.pStack, nullptr);
    EXPECT_EQ(e.Grm()->tGrmLex.szLexName[0], 0);
}

TEST_F(StateLstTest, PlainTextWithoutWordsFailsCleanly)
{
    // The front end finds no words in any text yet: the command fails with
    // no ids passed on.
    EXPECT_EQ(Get(e.pObj, u"打开空调", 0xFFFFFFFF), (Ids{vqErr_Failed, {}, 0}));
    EXPECT_EQ(Get(e.pObj, u"open the door", 1), (Ids{vqErr_Failed, {}, 0}));
    EXPECT_TRUE(e.HasLine("GrmHmmIdGen_GetID: TTS get HMM ID result error!"));
    EXPECT_TRUE(e.HasLine("GrmGetStateLstFromText: GrmHmmIdGen_GetID returned error!"));
    EXPECT_EQ(e.Tts()->nCodePage, 1200);  // the text was fed as UTF-16
}

TEST_F(StateLstTest, OneCombinationAtATime)
{
    struct Step {
        i16 nRoom;
        Ids expected;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<std::vector<u8>>> words;
        std::vector<Step> steps;
    };
    const Case kCases[] = {
        {"one reading each", {{{4, 27}}, {{0, 22}}}, {{255, {vqErr_Success, {4, 27, E, 0, 22, E}, 0}}}},
        {"a word with two readings",
         {{{1, 22}, {2, 23}}},
         {{255, {vqErr_Success, {1, 22, E}, kMore}}, {255, {vqErr_Success, {2, 23, E}, 0}}}},
        {"two words with two readings each",
         {{{1}, {2}}, {{3}, {4}}},
         {{255, {vqErr_Success, {1, E, 3, E}, kMore}},
          {255, {vqErr_Success, {1, E, 4, E}, kMore}},
          {255, {vqErr_Success, {2, E, 3, E}, kMore}},
          {255, {vqErr_Success, {2, E, 4, E}, 0}}}},
        {"room for exactly the ids", {{{81, 82, 83}}}, {{4, {vqErr_Success, {81, 82, 83, E}, 0}}}},
        {"one id short: nothing copied", {{{81, 82, 83}}}, {{3, {vqErr_OutOfMemory, {}, 0}}}},
        {"a negative room", {{{81}}}, {{-1, {vqErr_OutOfMemory, {}, 0}}}},
        {"a combination beyond 255 ids is no result",
         {{std::vector<u8>(127, 30)}, {std::vector<u8>(127, 31)}},
         {{255, {vqErr_Failed, {}, 0}}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new text clears the front end's records; the words then come
        // from the front end as its engines would write them.
        (void)Get(e.pObj, u"x", 1);
        e.SetWords(c.words);
        for (const Step& s : c.steps) EXPECT_EQ(Get(e.pObj, u"", 0, s.nRoom), s.expected);
    }
}

TEST_F(StateLstTest, RefusedWordRecordsGiveNoIds)
{
    struct Case {
        const char* name;
        u32 nStatus;
        bool bLogged;
    };
    const Case kCases[] = {
        {"a phone id out of range", TtsWordStatus_PhoneOutOfRange, false},
        {"too many words", TtsWordStatus_TooManyWords, true},
        {"a word too long", TtsWordStatus_WordTooLong, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)Get(e.pObj, u"x", 1);
        e.host.ClearMessages();
        e.SetWords({{{5, 6}}}, c.nStatus);
        EXPECT_EQ(Get(e.pObj, u"", 0), (Ids{vqErr_Failed, {}, 0}));
        EXPECT_EQ(e.HasLine("GrmHmmIdGen_GetID: TTS get HMM ID result error!"), c.bLogged);
    }
}

TEST_F(StateLstTest, ArgumentsAreChecked)
{
    std::vector<u8> buffer(255);
    i16 nIds = 255;
    u32 bMore = 0;
    const u16 text[] = {'a', 'b'};
    struct Case {
        const char* name;
        EsrObj* pObj;
        const u16* pText;
        i16 nBytes;
        u8* pIds;
        i16* pnIds;
        u32* pbMore;
        u32 nExpected;
    };
    const Case kCases[] = {
        {"null object", nullptr, text, 4, buffer.data(), &nIds, &bMore, vqErr_InvArg},
        {"null text", e.pObj, nullptr, 4, buffer.data(), &nIds, &bMore, vqErr_InvArg},
        {"negative length", e.pObj, text, -1, buffer.data(), &nIds, &bMore, vqErr_InvArg},
        {"odd length", e.pObj, text, 3, buffer.data(), &nIds, &bMore, vqErr_InvArg},
        {"null ids", e.pObj, text, 4, nullptr, &nIds, &bMore, vqErr_InvArg},
        {"null count", e.pObj, text, 4, buffer.data(), nullptr, &bMore, vqErr_InvArg},
        {"null more flag", e.pObj, text, 4, buffer.data(), &nIds, nullptr, vqErr_InvArg},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GrmGetStateLstFromText(c.pObj, c.pText, c.nBytes, 1, c.pIds, c.pnIds, c.pbMore), c.nExpected);
    }
    // Without new input the text is not looked at.
    (void)Get(e.pObj, u"x", 1);
    e.SetWords({{{7}}});
    EXPECT_EQ(GrmGetStateLstFromText(e.pObj, nullptr, -1, 0, buffer.data(), &nIds, &bMore), vqErr_Success);
    EXPECT_EQ(nIds, 2);
    // A record that is no engine object.
    EsrObj fake{};
    EXPECT_EQ(GrmGetStateLstFromText(&fake, text, 4, 1, buffer.data(), &nIds, &bMore), vqErr_InvCall);
    EXPECT_EQ(GrmBeginStateLst(&fake), vqErr_InvCall);
    EXPECT_EQ(GrmEndStateLst(&fake), vqErr_InvCall);
    EXPECT_EQ(GrmBeginStateLst(nullptr), vqErr_InvArg);
    EXPECT_EQ(GrmEndStateLst(nullptr), vqErr_InvArg);
}

TEST_F(StateLstTest, ANewTextNeedsRoomInTheEngineHeap)
{
    e.host.FailAllocCalls(e.host.AllocCalls(), 2);
    EXPECT_EQ(Get(e.pObj, u"x", 1), (Ids{vqErr_OutOfMemory, {}, 0}));
    e.host.FailAllocCalls(0, 0);
}

TEST_F(StateLstTest, SecondOpeningIsRefusedAndTheFirstGoesOn)
{
    EXPECT_EQ(GrmBeginStateLst(e.pObj), vqErr_InvCall);
    EXPECT_TRUE(e.HasLine("GrmEndLexicon: No call EsrBeginLexicon!"));
    (void)Get(e.pObj, u"x", 1);
    e.SetWords({{{9, 10}}});
    EXPECT_EQ(Get(e.pObj, u"", 0), (Ids{vqErr_Success, {9, 10, E}, 0}));
}

TEST(StateLst, EndTwiceTouchesNothingTheSecondTime)
{
    BuildEngine e;
    const size_t nBlocks = e.host.BlocksOutstanding();
    ASSERT_EQ(GrmBeginStateLst(e.pObj), vqErr_Success);
    EXPECT_GT(e.host.BlocksOutstanding(), nBlocks);
    EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success);
    EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    EXPECT_EQ(e.Grm()->bBusy, 0u);
    e.host.ClearMessages();
    EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success);
    EXPECT_TRUE(e.host.MessageIds().empty());
    // A closed session gives no ids.
    EXPECT_EQ(Get(e.pObj, u"x", 1), (Ids{vqErr_InvCall, {}, 0}));
    EXPECT_TRUE(e.HasLine("GrmGetStateLstFromText: no state-list session is open!"));
    // And opens again.
    EXPECT_EQ(GrmBeginStateLst(e.pObj), vqErr_Success);
    EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success);
}

TEST(StateLst, EndLeavesALexiconBuildAlone)
{
    // A lexicon or grammar build holds the busy flag without the session's
    // mark: ending a session that is not open must not release it.
    BuildEngine e;
    e.Grm()->bBusy = 0xFFFFFFFFu;
    EXPECT_EQ(GrmBeginStateLst(e.pObj), vqErr_InvCall);
    EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success);
    EXPECT_EQ(e.Grm()->bBusy, 0xFFFFFFFFu);
    e.Grm()->bBusy = 0;
}

TEST(StateLst, OpeningWithoutTheFrontEndsDataFailsClosed)
{
    BuildEngine e(false);
    const size_t nBlocks = e.host.BlocksOutstanding();
    EXPECT_EQ(GrmBeginStateLst(e.pObj), vqErr_NotFound);
    EXPECT_TRUE(e.HasLine("GrmHmmIdGen_Init: TTS create failure!"));
    EXPECT_TRUE(e.HasLine("GrmEndLexicon: GrmHmmIdGen_Init returned error!"));
    EXPECT_EQ(e.Grm()->bBusy, 0u);
    EXPECT_EQ(e.Grm()->bStateLstOpen, 0u);
    EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
    // Once the data is there the session opens.
    e.host.PutFile("grm.vrf", BuildEngine::GrmVrf());
    EXPECT_EQ(GrmBeginStateLst(e.pObj), vqErr_Success);
    EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success);
}

TEST(StateLst, EveryAllocationFailureOfTheOpeningIsUndone)
{
    for (size_t n = 0;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100u);
        BuildEngine e;
        const size_t nBlocks = e.host.BlocksOutstanding();
        const size_t nFailing = e.host.AllocCalls() + n;
        e.host.FailAllocCalls(nFailing, 2);
        const u32 rc = GrmBeginStateLst(e.pObj);
        const bool bHit = e.host.AllocCalls() > nFailing;
        if (!bHit) {
            EXPECT_GE(n, 4u);  // work buffer, front-end resources, builder stack and entries
            EXPECT_EQ(rc, vqErr_Success);
            EXPECT_EQ(GrmEndStateLst(e.pObj), vqErr_Success);
            break;
        }
        EXPECT_NE(rc, vqErr_Success);
        EXPECT_EQ(e.Grm()->bBusy, 0u);
        EXPECT_EQ(e.Grm()->bStateLstOpen, 0u);
        EXPECT_EQ(e.host.BlocksOutstanding(), nBlocks);
        EXPECT_EQ(e.host.OpenHandles(), 0u);
    }
}

TEST(StateLst, DestroyEndsAnOpenSession)
{
    BuildEngine e;
    ASSERT_EQ(GrmBeginStateLst(e.pObj), vqErr_Success);
    // The destructor destroys the object with the session open; the test
    // host then finds every block given back.
}

TEST(StateLst, OverTheBuildToolsKindOfHost)
{
    // As the build tool fills its host record: host blocks, a 10 MiB RAM
    // disk, "grm.vrf" served by the map callback, no writer and no messages.
    TestHost host;
    host.bMap = true;
    host.bWrite = false;
    host.bMessage = false;
    host.SetRamDisk(10 << 20);
    host.PutFile("grm.vrf", BuildEngine::GrmVrf());
    vqPCUserOS record = host.Record();
    EsrObj* pObj = nullptr;
    ASSERT_EQ(EsrCreateForBuild(&pObj, &record), vqErr_Success);
    ASSERT_EQ(GrmBeginStateLst(pObj), vqErr_Success);
    EXPECT_GE(host.MapCalls(), 1u);
    EXPECT_TRUE(host.Opens().empty());  // nothing read from disk
    EXPECT_EQ(Get(pObj, u"打开", 1), (Ids{vqErr_Failed, {}, 0}));
    EXPECT_EQ(GrmEndStateLst(pObj), vqErr_Success);
    EsrDestroy(pObj);
    EXPECT_EQ(host.BlocksOutstanding(), 0u);
    EXPECT_EQ(host.ImagesOutstanding(), 0u);
}
