/*
 * Feeds control marks and punctuation to two engines and compares the broadcasts and pauses that
 * result, as logged by EngineKit. A control mark takes effect while it is being fed. A symbol
 * session holds its pause back until it is ended, so each run needs a begin, its feeds and an end.
 * Both sessions return -1 for their own segment type and 0 for another, and both engines score 2
 * for their own query.
 */
#include "vqttsfront/tts/kernel/kottsenginecontrol.h"

#include "enginekit.h"
#include "vqttsfront/tts/kernel/kottsenginesymbol.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ControlEngine, MarksBecomeBroadcastsAndPauses)
{
    struct Case {
        std::string inside;  // between the brackets
        std::string log;     // what reached the observers and the output
    };
    // Speed, pitch and volume are (digit - 5) x 6,553: s9 gives 4 x 6,553 = 26,212 and t0 gives
    // -32,765. The ranges print in decimal: 1114119 is 0x110007 and 65537 is 0x10001.
    const std::vector<Case> cases = {
        {"s9", "speed=26212;"},
        {"s5", "speed=0;"},
        {"s10", "speed=32765;"},
        // (99 - 5) x 6,553 is past 16 bits: held at the largest value.
        {"s99", "speed=32767;"},
        {"t0", "pitch=-32765;"},
        {"v7", "volume=13106;"},
        {"m3", "timbre=0;speed=0;pitch=0;voicechange=0;speaker=ptr;"},
        {"m21", ""},
        {"la", "range=1114119;"},
        {"ls", "range=65537;"},
        {"lb", ""},
        {"g2", "language=ptr;"},
        {"g4", ""},
        {"", "range=0;"},
        {"d", "punct=0;style=2;range=0;numbers=0;names=0;"},
        {"w", "nol3=0;"},
        {"p300", "silence 300;"},
        {"n2", "numbers=2;"},
        {"y1", "one=1;"},
        {"z1", "prosody=1;"},
        {"j1", "taiwan=1;"},
        {"b1", "punct=1;"},
        {"e3", "effect=3;"},
        {"f0", "style=0;"},
        {"r2", "names=2;"},
        // A one-digit mark without its digit reads no bracket byte as one.
        {"b", ""},
        {"g", ""},
        {"k5", ""},
    };
    // One kit and one session serve all the cases; only the log is cleared, so settings from
    // earlier marks are still in force.
    EngineKit kit;
    ControlEngine* e = ControlEngine_Create(kit.pHolder, &kit.pOutput, kit.pOutputDirect, &kit.pObservers);
    ASSERT_NE(e, nullptr);
    TtsSession* s = TtsEngine_NewSession(kit.pHolder, &e->tBase);
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        kit.log.clear();
        const std::vector<u8> mark = EngineKit::Mark(c.inside);
        // Also -1 for marks that change nothing, such as m21 or k5: a bad mark is swallowed, not
        // refused and passed on as text.
        EXPECT_EQ(TtsSession_Feed(kit.pHolder, s, Segment_ControlMark, mark.data(), static_cast<u32>(mark.size())), -1);
        EXPECT_EQ(kit.log, c.log);
    }
    // ［m52］ applies voice-change preset 2 and nothing else: the same
    // broadcasts as the preset applied directly, ending with the preset.
    kit.log.clear();
    TtsApplyVoiceChange(kit.pHolder, &kit.pObservers, 2);
    const std::string preset = kit.log;
    // "voicechange=2;" is 14 characters long, so this compares the end of the log.
    EXPECT_EQ(preset.substr(preset.size() - 14), "voicechange=2;");
    kit.log.clear();
    const std::vector<u8> m52 = EngineKit::Mark("m52");
    EXPECT_EQ(TtsSession_Feed(kit.pHolder, s, Segment_ControlMark, m52.data(), static_cast<u32>(m52.size())), -1);
    EXPECT_EQ(kit.log, preset);

    // A full-width comma is refused with 0, which leaves it for another engine.
    const u8 comma[2] = {0xA3, 0xAC};
    EXPECT_EQ(TtsSession_Feed(kit.pHolder, s, Segment_Symbol, comma, 2), 0);
    EXPECT_EQ(TtsEngine_Score(kit.pHolder, &e->tBase, TtsQuery_ControlMarks, 0), 2);
    EXPECT_EQ(TtsEngine_Score(kit.pHolder, &e->tBase, TtsQuery_Symbols, 0), 0);
    // Session first, then engine, and both before the kit, whose destructor expects every byte
    // back.
    TtsSession_Destroy(kit.pHolder, s);
    TtsEngine_Destroy(kit.pHolder, &e->tBase);
}

TEST(SymbolEngine, ARunOfSymbolsGivesItsLongestPauseAtItsEnd)
{
    struct Case {
        const char* name;
        std::vector<std::vector<u8>> symbols;
        std::string log;
    };
    // The longest pause counts, not the sum: two enumeration commas give 20, not 40. A quotation
    // mark is accepted but adds no pause, and a colon after a full stop leaves the 300 as it was.
    const std::vector<Case> cases = {
        {"comma then full stop", {{0xA3, 0xAC}, {0xA1, 0xA3}}, "silence 300;"},
        {"two enumeration commas", {{0xA1, 0xA2}, {0xA1, 0xA2}}, "silence 20;"},
        {"a quotation mark", {{0xA1, 0xB0}}, ""},
        {"full stop then colon", {{0xA1, 0xA3}, {0xA3, 0xBA}}, "silence 300;"},
        {"two spaces", {{0x20, 0x20}}, "silence 240;"},
    };
    EngineKit kit;
    SymbolEngine* e = SymbolEngine_Create(kit.pHolder, &kit.pOutput, kit.pOutputDirect);
    ASSERT_NE(e, nullptr);
    TtsSession* s = TtsEngine_NewSession(kit.pHolder, &e->tBase);
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.log.clear();
        // Each case is a run of its own. The quotation mark logs nothing right after a case that
        // paused, so a pause must not carry over.
        TtsSession_Begin(kit.pHolder, s, nullptr, 0);
        // The length is fixed at 2, so each symbol in the table must have exactly two bytes.
        for (const auto& sym : c.symbols) EXPECT_EQ(TtsSession_Feed(kit.pHolder, s, Segment_Symbol, sym.data(), 2), -1);
        EXPECT_EQ(kit.log, "");  // nothing before the end
        TtsSession_End(kit.pHolder, s);
        EXPECT_EQ(kit.log, c.log);
    }
    const u8 text[2] = {0xB4, 0xF2};
    EXPECT_EQ(TtsSession_Feed(kit.pHolder, s, Segment_Chinese, text, 2), 0);
    EXPECT_EQ(TtsEngine_Score(kit.pHolder, &e->tBase, TtsQuery_Symbols, 0), 2);
    TtsSession_Destroy(kit.pHolder, s);
    TtsEngine_Destroy(kit.pHolder, &e->tBase);
}
