/*
 * Checks how segments are routed among engines, with fakes whose scores come from a table and
 * whose sessions accept a fixed set of segment types. A segment is offered to the current session
 * first; if that refuses, it is ended and the segment goes to a new session of the engine that
 * scores best. The fakes log begins, feeds, refusals and ends to one string, which the tests
 * compare in full or, for symbols, reduced to the feeds. They write through a global pointer,
 * which must be set before a session is used.
 */
#include "vqttsfront/tts/kernel/komixedsynther.h"

#include "enginekit.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Written through without a null check, so it must point at a live string for as long as a session
// may be begun, fed or ended.
std::string* g_pLog = nullptr;

// A fake engine: scores from a table, sessions that log what they see and
// accept the segment types of their set.
struct FakeEngine {
    // Must stay the first member: the callbacks get a TtsEngine pointer and cast it back to
    // FakeEngine.
    TtsEngine tBase;
    const char* szName;
    u8 aScores[14];        // by query
    u32 nRangeHigh;        // query 11 scores aScores[11] only for this high half
    std::set<int> accept;  // segment types the session accepts
};
struct FakeSession {
    // First for the same reason as in FakeEngine; the callbacks cast the session pointer back.
    TtsSession tBase;
    FakeEngine* pEngine;
};

// Keeps ASCII as it is and writes other bytes as two hex digits, so GBK text can stand in a plain
// literal: B4 F2 logs as "b4f2", "on" as "on".
std::string Printable(const u8* p, u32 n)
{
    std::string s;
    char a[4];
    for (u32 i = 0; i < n; i++) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            s += static_cast<char>(p[i]);
        } else {
            std::snprintf(a, sizeof a, "%02x", p[i]);
            s += a;
        }
    }
    return s;
}

// The heap is told the size on freeing, so it must be the size engineNewSession allocated.
void sessionDestroy(TtsHeapHolder* pHolder, TtsSession* s) { TtsHeap_Free(pHolder->pHeap, s, sizeof(FakeSession)); }
// A missing or empty work buffer adds " nowork", so a test that compares the full log also checks
// that each begin was given one.
void sessionBegin(TtsHeapHolder*, TtsSession* s, void* pWork, u32 nWork)
{
    *g_pLog += std::string(reinterpret_cast<FakeSession*>(s)->pEngine->szName) + " begin" +
               (pWork != nullptr && nWork > 0 ? "" : " nowork") + ";";
}
// Returns -1 for a segment taken and 0 for one refused. Refusals are logged too, which lets the
// tests see a segment being offered twice.
i32 sessionFeed(TtsHeapHolder*, TtsSession* s, u8 nType, const u8* p, u32 n)
{
    FakeEngine* e = reinterpret_cast<FakeSession*>(s)->pEngine;
    const bool bAccept = e->accept.count(nType) != 0;
    *g_pLog += std::string(e->szName) + (bAccept ? " " : " refuses ") + std::to_string(nType) + ":" +
               Printable(p, n) + ";";
    return bAccept ? -1 : 0;
}
void sessionEnd(TtsHeapHolder*, TtsSession* s)
{
    *g_pLog += std::string(reinterpret_cast<FakeSession*>(s)->pEngine->szName) + " end;";
}
const TtsSessionOps kFakeSessionOps = {sessionDestroy, sessionBegin, sessionFeed, sessionEnd};

// Nothing to free: the fakes are held by the tests themselves, not by the heap.
void engineDestroy(TtsHeapHolder*, TtsEngine*) {}
u8 engineScore(TtsHeapHolder*, TtsEngine* e, u8 nQuery, u32 nValue)
{
    FakeEngine* f = reinterpret_cast<FakeEngine*>(e);
    // Only the high half of the range counts: 0x110007 >> 16 is 17, so the English fake keeps its
    // score and the Chinese one, set to 1, gives 0.
    if (nQuery == TtsQuery_TextRange && nValue >> 16 != f->nRangeHigh) return 0;
    return nQuery < 14 ? f->aScores[nQuery] : 0;
}
// The memory is raw and no constructor runs, so both fields are set by hand.
TtsSession* engineNewSession(TtsHeapHolder* pHolder, TtsEngine* e)
{
    FakeSession* s = static_cast<FakeSession*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(FakeSession)));
    s->tBase.pOps = &kFakeSessionOps;
    s->pEngine = reinterpret_cast<FakeEngine*>(e);
    return &s->tBase;
}
const TtsEngineOps kFakeEngineOps = {engineDestroy, engineScore, engineNewSession};

// Scores are pairs of query and score; queries not listed stay 0. The query indexes aScores
// unchecked, so it must be below 14. Sessions keep a pointer to their engine, so the returned
// value must be stored where it will not move before it is used.
FakeEngine Engine(const char* szName, std::vector<std::pair<int, u8>> scores, std::set<int> accept, u32 nRangeHigh = 0)
{
    FakeEngine e = {};
    e.tBase.pOps = &kFakeEngineOps;
    e.szName = szName;
    for (auto [q, v] : scores) e.aScores[q] = v;
    e.accept = std::move(accept);
    e.nRangeHigh = nRangeHigh;
    return e;
}

std::vector<u8> Gbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string in = utf8;
    // Twice the input plus four leaves ample room. iconv counts nOut down, so the size less the
    // rest is what was written: a three-byte UTF-8 character gets 10 bytes, 8 stay free, and the
    // result is cut to 2.
    std::vector<u8> out(in.size() * 2 + 4);
    char* pIn = in.data();
    char* pOut = reinterpret_cast<char*>(out.data());
    size_t nIn = in.size(), nOut = out.size();
    (void)iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    out.resize(out.size() - nOut);
    return out;
}

// A synthesizer over four fake engines like the instance's: control marks,
// symbols, Chinese (which also scores 1 for English), English.
struct SynthKit {
    // Declared first and so destroyed last: its heap check runs after the destructor body has
    // destroyed the synthesizer.
    EngineKit kit;
    // Session calls land here; broadcasts go to kit.log, so they do not disturb the expected
    // strings.
    std::string log;
    FakeEngine control = Engine("control", {{1, 2}}, {1});
    FakeEngine symbol = Engine("symbol", {{3, 2}}, {2});
    // The accepted set lacks type 4. The score of 1 for query 13 can still win English text for
    // this engine, but its session then refuses it.
    FakeEngine chinese = Engine("chinese", {{12, 3}, {13, 1}, {11, 3}}, {3, 5, 6, 7, 12, 13}, 1);
    FakeEngine english = Engine("english", {{13, 3}, {11, 3}}, {4}, 17);
    MixedSynth* p = nullptr;

    explicit SynthKit(bool bEnglish = true)
    {
        g_pLog = &log;
        // The engine stays in the array; a score of 0 is enough to take it out of the choice for
        // English text.
        if (!bEnglish) english.aScores[13] = 0;
        TtsEngine* engines[4] = {&control.tBase, &symbol.tBase, &chinese.tBase, &english.tBase};
        p = MixedSynth_Create(kit.pHolder, engines, 4, &kit.pObservers);
        EXPECT_NE(p, nullptr);
        // Sent after the synthesizer is created, so that it is on the observer list to hear them,
        // and before it begins.
        TtsParam_Broadcast(kit.pHolder, &kit.pObservers, kTtsNameLanguage,
                           reinterpret_cast<uintptr_t>(&TtsLanguageDescriptors[0]));
        TtsParam_Broadcast(kit.pHolder, &kit.pObservers, kTtsNameSpeaker, reinterpret_cast<uintptr_t>(TtsSpeaker_Guid(3)));
        MixedSynth_Begin(kit.pHolder, p);
    }
    ~SynthKit()
    {
        // Must come before the log pointer is cleared, since a session call made on the way would
        // write through it.
        MixedSynth_Destroy(kit.pHolder, p);
        g_pLog = nullptr;
    }
    void Process(u8 nType, const std::vector<u8>& text)
    {
        MixedSynth_Process(kit.pHolder, p, nType, text.data(), static_cast<u32>(text.size()));
    }
    void Process(u8 nType, const std::string& ascii) { Process(nType, std::vector<u8>(ascii.begin(), ascii.end())); }
};

}  // namespace

// Two Chinese segments share one session, hence a single begin. A segment that forces a change
// appears twice, once refused by the old session and once taken by the new one.
TEST(MixedSynth, SessionsChangeWithTheKindOfText)
{
    SynthKit s;
    s.Process(Segment_Chinese, Gbk("打开"));
    s.Process(Segment_Chinese, Gbk("空调"));
    s.Process(Segment_English, "on");
    s.Process(Segment_Symbol, Gbk("，"));
    MixedSynth_EndCurrent(s.kit.pHolder, s.p);
    EXPECT_EQ(s.log,
              "chinese begin;chinese 3:b4f2bfaa;chinese 3:bfd5b5f7;chinese refuses 4:on;chinese end;"
              "english begin;english 4:on;english refuses 2:a3ac;english end;symbol begin;symbol 2:a3ac;"
              "symbol end;");
}

// Chinese is now the only engine scoring for English text, so it is chosen although it cannot take
// it. The segment is dropped after that one retry, not offered without end.
TEST(MixedSynth, WithoutAnEnglishEngineTheChineseSessionGetsEnglish)
{
    SynthKit s(false);
    s.Process(Segment_Chinese, Gbk("打"));
    s.Process(Segment_English, "on");
    MixedSynth_EndCurrent(s.kit.pHolder, s.p);
    // The Chinese session refuses it, is ended, and begins again for it.
    EXPECT_EQ(s.log, "chinese begin;chinese 3:b4f2;chinese refuses 4:on;chinese end;chinese begin;"
                     "chinese refuses 4:on;chinese end;");
}

// One symbol can become several feeds of other types: with English selected, the glyph for 3 gives
// symbol a1a3, the word "third" as type 4, then symbol a3ae.
TEST(MixedSynth, SymbolsAreReadBeforeRouting)
{
    struct Case {
        const char* name;
        std::string symbol;  // UTF-8 of one GBK symbol
        bool bEnglish;
        bool bProsody;
        std::string log;     // the feeds, session names and begins stripped
    };
    const std::vector<Case> cases = {
        {"glyph 3 with a full stop", "⒊", false, false, "2:a1a3 7:3 2:a3ae "},
        {"glyph 3 with a full stop, English", "⒊", true, false, "2:a1a3 4:third 2:a3ae "},
        {"circled 1", "①", false, false, "7:1 "},
        {"parenthesized 12", "⑿", false, false, "7:12 "},
        {"parenthesized hanzi 1, digits also in English", "㈠", true, false, "!7:1 "},
        {"roman numeral 12, English", "Ⅻ", true, false, "4:twelfth "},
        {"degrees Celsius", "℃", false, false, "3:c9e3cacfb6c8 "},
        {"degrees Celsius, English", "℃", true, false, "4:degree 4:centigrade "},
        {"number sign read", "＃", false, false, "3:beaebac5 "},
        {"number sign as a prosody mark", "＃", false, true, "2:a3a3 "},
        {"kana", "あ", false, false, "13:a4a2 "},
        {"greek", "β", false, false, "4:Beta "},
        {"other symbol as it came", "，", false, false, "2:a3ac "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new kit for each case, so language, prosody setting and current session do not leak
        // into the next.
        SynthKit s;
        if (c.bEnglish) {
            TtsParam_Broadcast(s.kit.pHolder, &s.kit.pObservers, kTtsNameLanguage,
                               reinterpret_cast<uintptr_t>(&TtsLanguageDescriptors[1]));
        }
        // Must precede the symbol, whose reading depends on it: the number sign is spoken as a
        // word when this is 0 and stays a symbol when it is 1.
        TtsParam_Broadcast(s.kit.pHolder, &s.kit.pObservers, kTtsNameProsodyMark, c.bProsody ? 1 : 0);
        s.Process(Segment_Symbol, Gbk(c.symbol));
        // Keep "type:text" of each feed that a session took, and of each
        // that the session just begun for it refused ("!"); refusals of the
        // current session before a change of session are routing.
        std::string feeds;
        bool bJustBegun = false;
        size_t i = 0;
        while (i < s.log.size()) {
            // A fed ASCII ';' would be logged unchanged and split an item in two, so no case may
            // produce one.
            const size_t end = s.log.find(';', i);
            const std::string item = s.log.substr(i, end - i);
            i = end + 1;
            const std::string rest = item.substr(item.find(' ') + 1);
            if (rest.rfind("begin", 0) == 0) {
                bJustBegun = true;
            } else if (rest == "end") {
                continue;
            } else if (rest.rfind("refuses ", 0) == 0) {
                // Skips the 8 characters of "refuses ", so "refuses 7:1" is kept as "!7:1".
                if (bJustBegun) feeds.append("!").append(rest, 8).append(" ");
                bJustBegun = false;
            } else {
                feeds += rest + " ";
                bJustBegun = false;
            }
        }
        EXPECT_EQ(feeds, c.log);
    }
}

// The log stays empty, so unserved types and empty text do not even begin a session.
TEST(MixedSynth, DropsWhatNoSessionServes)
{
    SynthKit s;
    s.Process(8, "x");
    s.Process(Segment_Unrouted11, "x");
    s.Process(Segment_Chinese, std::vector<u8>{});
    EXPECT_EQ(s.log, "");
}

// The log shows one end between the two feeds. It cannot tell whether that came with the broadcast
// or with the next segment.
TEST(MixedSynth, AChangeOfSpeakerEndsTheCurrentSessionOnce)
{
    SynthKit s;
    s.Process(Segment_Chinese, Gbk("打"));
    TtsParam_Broadcast(s.kit.pHolder, &s.kit.pObservers, kTtsNameSpeaker, reinterpret_cast<uintptr_t>(TtsSpeaker_Guid(4)));
    s.Process(Segment_Chinese, Gbk("开"));
    MixedSynth_EndCurrent(s.kit.pHolder, s.p);
    EXPECT_EQ(s.log, "chinese begin;chinese 3:b4f2;chinese end;chinese begin;chinese 3:bfaa;chinese end;");
}

TEST(MixedSynth, AForcedRangeSwitchedOnLaterGetsItsSession)
{
    SynthKit s;
    s.Process(Segment_Chinese, Gbk("打"));
    // Range 0x110007: high half 17, which only the English engine serves.
    TtsParam_Broadcast(s.kit.pHolder, &s.kit.pObservers, kTtsNameTextRange, 0x110007);
    s.Process(Segment_English, "go");
    // The Chinese session would accept type 5, but under the forced range the digits go to a fresh
    // English session and are dropped when it refuses them too.
    s.Process(Segment_DigitString, "12");
    MixedSynth_EndCurrent(s.kit.pHolder, s.p);
    EXPECT_EQ(s.log, "chinese begin;chinese 3:b4f2;chinese refuses 4:go;chinese end;english begin;english 4:go;"
                     "english refuses 5:12;english end;english begin;english refuses 5:12;english end;");
}

TEST(MixedSynth, DestroyGivesEveryByteBack)
{
    EngineKit kit;
    const u32 nFree = TtsHeap_FreeSize(kit.pHolder->pHeap);
    {
        std::string log;
        g_pLog = &log;
        FakeEngine chinese = Engine("chinese", {{12, 3}, {11, 3}}, {3}, 1);
        // A null entry is part of the test: the synthesizer has to cope with an empty engine slot.
        TtsEngine* engines[2] = {&chinese.tBase, nullptr};
        MixedSynth* p = MixedSynth_Create(kit.pHolder, engines, 2, &kit.pObservers);
        ASSERT_NE(p, nullptr);
        // High half 1 is the one the Chinese fake serves, so the byte count also covers a
        // synthesizer with a forced range.
        TtsParam_Broadcast(kit.pHolder, &kit.pObservers, kTtsNameTextRange, 0x10001);
        const std::vector<u8> text = Gbk("打");
        MixedSynth_Process(kit.pHolder, p, Segment_Chinese, text.data(), 2);
        MixedSynth_EndCurrent(kit.pHolder, p);
        EXPECT_EQ(log, "chinese begin;chinese 3:b4f2;chinese end;");
        MixedSynth_Destroy(kit.pHolder, p);
        // The string it points at ends with this block.
        g_pLog = nullptr;
    }
    EXPECT_EQ(TtsHeap_FreeSize(kit.pHolder->pHeap), nFree);
    EXPECT_EQ(TtsParam_ObserverCount(kit.pObservers), 2u);  // the kit's own and its output direct's
}
