/*
 * Drives the parameters of a speech instance by both of their routes. A host sets and reads them
 * by numeric id through TtsSetParam and TtsGetParam, while the front end broadcasts them by name
 * to the instance's observers, which store the value and pass it on to the host's change callback.
 * Both routes end in the same stored state, so the tests set by one and read back through Get or
 * the instance's fields. The callback's log and reply are globals that the fixture resets for each
 * test. The last test needs no instance and watches TtsApplyVoiceChange on a bare observer list.
 */
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include "../frontendhost.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Widens a negative number to the full pointer-sized pattern in which signed parameters travel:
// Signed(-1) has all bits set.
uintptr_t Signed(intptr_t v)
{
    return static_cast<uintptr_t>(v);
}

// Used, like dummyOutput, for its address alone: the tests store it as a parameter and compare the
// pointer that comes back.
u16 dummyInput(uintptr_t, void*, u32*)
{
    return 1;
}
u16 dummyOutput(uintptr_t, u32, const void*, u32)
{
    return 0;
}

// Every change the host's change callback hears: "id=value;".
std::string* g_pChanges = nullptr;
// What recordChange answers. Zero means success; another value ends up in the instance's
// nRunError.
u16 g_nChangeReply = 0;

u16 recordChange(uintptr_t nUser, u32 nId, u32 nValue)
{
    EXPECT_EQ(nUser, 0u);
    *g_pChanges += std::to_string(nId) + "=" + std::to_string(nValue) + ";";
    return g_nChangeReply;
}

// Holds one created instance per test. The change log has to be hooked up before a callback can
// fire, because recordChange writes through g_pChanges without a check.
class ParamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_fe.Create(), 0u);
        g_pChanges = &m_changes;
        g_nChangeReply = 0;
    }
    void TearDown() override { g_pChanges = nullptr; }

    TtsInstance* P() { return m_fe.p; }
    uintptr_t Get(u32 nId)
    {
        // A recognisable start value, so a getter that reported success without writing would not
        // pass for one that returned 0.
        uintptr_t v = 0xDEAD;
        EXPECT_EQ(TtsGetParam(P(), nId, &v), 0u);
        return v;
    }
    // A broadcast from inside the front end (as an in-text mark makes one).
    void Mark(const char* szName, uintptr_t nValue)
    {
        TtsParam_Broadcast(P()->pHolder, &P()->pObservers, szName, nValue);
    }

    FrontEndHost m_fe;
    std::string m_changes;
};

TEST_F(ParamTest, DefaultsAfterCreate)
{
    struct Case {
        const char* name;
        u32 nId;
        uintptr_t nValue;
    };
    static const Case kCases[] = {
        {"change callback", TtsParam_ChangeCallback, 0},
        {"language", TtsParam_Language, 1},
        {"code page", TtsParam_CodePage, 936},
        {"text mark", TtsParam_TextMark, 1},
        {"text range", TtsParam_TextRange, 0},
        {"input mode", TtsParam_InputMode, 0},
        {"input text", TtsParam_InputText, 0},
        {"input text length", TtsParam_InputTextLength, 0},
        {"input callback", TtsParam_InputCallback, 0},
        {"number strategy", TtsParam_NumberStrategy, 0},
        {"Chinese one reading", TtsParam_ChineseOneReading, 0},
        {"prosody mark", TtsParam_ProsodyMark, 0},
        {"output voice", TtsParam_OutputVoice, 1},
        {"output callback", TtsParam_OutputCallback, 0},
        {"speaker", TtsParam_Speaker, 3},
        {"style", TtsParam_Style, 2},
        {"speed", TtsParam_Speed, 0},
        {"pitch", TtsParam_Pitch, 0},
        {"volume", TtsParam_Volume, 32767},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get(c.nId), c.nValue);
    }
    // 128 is the ratio of a timbre of 0: (12,288^2 >> 21) + 56 = 72 + 56.
    EXPECT_EQ(P()->nTimbreRatio, 128u);
    EXPECT_EQ(P()->nRunState, 1u);
    EXPECT_EQ(P()->nVoicePreset, 0u);
}

TEST_F(ParamTest, AcceptedValuesReadBack)
{
    struct Case {
        const char* name;
        u32 nId;
        uintptr_t nSet;
        uintptr_t nGet;
    };
    static const char kText[] = "text";
    // The cases share one instance and run in order, each read back straight after it is set.
    // Where set and get differ, the getter returns the stored form: switches collapse to 0 or 1,
    // so 77 reads as 1, and signed levels come back as their low 16 bits, so -100 reads as 65,536
    // - 100 = 65,436.
    const Case kCases[] = {
        {"language 2", TtsParam_Language, 2, 2},
        {"language 3", TtsParam_Language, 3, 3},
        {"language 1", TtsParam_Language, 1, 1},
        {"code page 1201", TtsParam_CodePage, 1201, 1201},
        {"code page 1200", TtsParam_CodePage, 1200, 1200},
        {"code page 437", TtsParam_CodePage, 437, 437},
        {"code page 950", TtsParam_CodePage, 950, 950},
        {"code page 23456", TtsParam_CodePage, 23456, 23456},
        {"code page 65001", TtsParam_CodePage, 65001, 65001},
        {"code page 936", TtsParam_CodePage, 936, 936},
        {"text mark 0", TtsParam_TextMark, 0, 0},
        {"text mark 1", TtsParam_TextMark, 1, 1},
        {"text range 3", TtsParam_TextRange, 3, 3},
        {"text range 1", TtsParam_TextRange, 1, 1},
        {"input mode 1", TtsParam_InputMode, 1, 1},
        {"input mode 0", TtsParam_InputMode, 0, 0},
        {"input text", TtsParam_InputText, reinterpret_cast<uintptr_t>(kText), reinterpret_cast<uintptr_t>(kText)},
        {"input text length", TtsParam_InputTextLength, 4, 4},
        {"input callback", TtsParam_InputCallback, reinterpret_cast<uintptr_t>(dummyInput),
         reinterpret_cast<uintptr_t>(dummyInput)},
        {"number strategy 2", TtsParam_NumberStrategy, 2, 2},
        {"Chinese one reading 1", TtsParam_ChineseOneReading, 1, 1},
        {"prosody mark on", TtsParam_ProsodyMark, 77, 1},
        {"prosody mark off", TtsParam_ProsodyMark, 0, 0},
        {"output voice off", TtsParam_OutputVoice, 0, 0},
        {"output voice on", TtsParam_OutputVoice, Signed(-1), 1},
        {"output callback", TtsParam_OutputCallback, reinterpret_cast<uintptr_t>(dummyOutput),
         reinterpret_cast<uintptr_t>(dummyOutput)},
        {"speaker 1", TtsParam_Speaker, 1, 1},
        {"speaker 20", TtsParam_Speaker, 20, 20},
        {"speaker 99", TtsParam_Speaker, 99, 99},
        {"style 0", TtsParam_Style, 0, 0},
        {"speed -32,768", TtsParam_Speed, Signed(-32768), 0x8000},
        {"speed 32,767", TtsParam_Speed, 32767, 32767},
        {"pitch -100", TtsParam_Pitch, Signed(-100), 65436},
        {"volume -5", TtsParam_Volume, Signed(-5), 65531},
        {"volume 0", TtsParam_Volume, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TtsSetParam(P(), c.nId, c.nSet), 0u);
        EXPECT_EQ(Get(c.nId), c.nGet);
    }
    EXPECT_EQ(m_changes, "");  // the host's own changes are not reported back
}

TEST_F(ParamTest, RefusedValuesChangeNothing)
{
    struct Case {
        const char* name;
        u32 nId;
        uintptr_t nValue;
        u32 rc;
    };
    // The levels are judged at full width against the signed 16-bit range. 40,000 and 65,535 would
    // fit 16 unsigned bits and are still refused, so the form a negative level reads back in
    // cannot be handed to the setter again. The length of 2^32 would turn into 0 if it were
    // narrowed before the check.
    const Case kCases[] = {
        {"language 0", TtsParam_Language, 0, TtsErr_OutOfRange},
        {"language 4", TtsParam_Language, 4, TtsErr_OutOfRange},
        {"code page 1202", TtsParam_CodePage, 1202, TtsErr_OutOfRange},
        {"code page 20936", TtsParam_CodePage, 20936, TtsErr_OutOfRange},
        {"text mark 2", TtsParam_TextMark, 2, TtsErr_TextMarkNotApplied},
        {"text mark 3", TtsParam_TextMark, 3, TtsErr_OutOfRange},
        {"text range 4", TtsParam_TextRange, 4, TtsErr_OutOfRange},
        {"input mode 2", TtsParam_InputMode, 2, TtsErr_OutOfRange},
        {"input text length past 32 bits", TtsParam_InputTextLength, uintptr_t{1} << 32, TtsErr_OutOfRange},
        {"number strategy 3", TtsParam_NumberStrategy, 3, TtsErr_OutOfRange},
        {"Chinese one reading 2", TtsParam_ChineseOneReading, 2, TtsErr_OutOfRange},
        {"style 3", TtsParam_Style, 3, TtsErr_OutOfRange},
        {"speed 40,000", TtsParam_Speed, 40000, TtsErr_OutOfRange},
        {"speed -32,769", TtsParam_Speed, Signed(-32769), TtsErr_OutOfRange},
        {"pitch 32,768", TtsParam_Pitch, 32768, TtsErr_OutOfRange},
        {"volume 65,535", TtsParam_Volume, 65535, TtsErr_OutOfRange},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, so the comparison needs no knowledge of the defaults.
        const uintptr_t nBefore = Get(c.nId);
        EXPECT_EQ(TtsSetParam(P(), c.nId, c.nValue), c.rc);
        EXPECT_EQ(Get(c.nId), nBefore);
    }
}

TEST_F(ParamTest, UnknownAndUnsupportedIds)
{
    struct Case {
        u32 nId;
        u32 nSetRc;
        u32 nGetRc;
    };
    // Set and get do not agree on each id: 0x204 and 0x205 are unknown to the setter but
    // unsupported for the getter, and 0x600 is the other way round.
    static const Case kCases[] = {
        {0x104, TtsErr_NotSupported, TtsErr_NotSupported}, {0x105, TtsErr_NotSupported, TtsErr_NotSupported},
        {0x204, TtsErr_UnknownParam, TtsErr_NotSupported}, {0x205, TtsErr_UnknownParam, TtsErr_NotSupported},
        {0x206, TtsErr_NotSupported, TtsErr_NotSupported}, {0x300, TtsErr_NotSupported, TtsErr_NotSupported},
        {0x301, TtsErr_NotSupported, TtsErr_NotSupported}, {0x402, TtsErr_NotSupported, TtsErr_NotSupported},
        {0x403, TtsErr_NotSupported, TtsErr_NotSupported}, {0x600, TtsErr_NotSupported, TtsErr_UnknownParam},
        {0x601, TtsErr_NotSupported, TtsErr_NotSupported}, {0x605, TtsErr_NotSupported, TtsErr_NotSupported},
        {0x001, TtsErr_UnknownParam, TtsErr_UnknownParam}, {0x106, TtsErr_UnknownParam, TtsErr_UnknownParam},
        {0x207, TtsErr_UnknownParam, TtsErr_UnknownParam}, {0x305, TtsErr_UnknownParam, TtsErr_UnknownParam},
        {0x404, TtsErr_UnknownParam, TtsErr_UnknownParam}, {0x505, TtsErr_UnknownParam, TtsErr_UnknownParam},
        {0x606, TtsErr_UnknownParam, TtsErr_UnknownParam}, {0xFFFFFFFF, TtsErr_UnknownParam, TtsErr_UnknownParam},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nId);
        EXPECT_EQ(TtsSetParam(P(), c.nId, 0), c.nSetRc);
        // The marker must survive, which shows that a failed get leaves the caller's variable
        // untouched.
        uintptr_t v = 0x5A5A;
        EXPECT_EQ(TtsGetParam(P(), c.nId, &v), c.nGetRc);
        EXPECT_EQ(v, 0x5A5Au);
    }
}

TEST_F(ParamTest, GetChecksTheInstanceBeforeTheValuePointer)
{
    EXPECT_EQ(TtsGetParam(P(), TtsParam_Volume, nullptr), static_cast<u32>(TtsErr_NullPointer));
    // Both arguments are bad here, and the instance error wins.
    EXPECT_EQ(TtsGetParam(nullptr, TtsParam_Volume, nullptr), static_cast<u32>(TtsErr_InvInstance));
}

TEST_F(ParamTest, RunRefusesOnlyTheInputAndCallbackIds)
{
    // A run under way, as a host callback during the run would see it.
    P()->bBusy = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        u32 nId;
        uintptr_t nValue;
        u32 rc;
    };
    // The bad code page is answered with busy and not with out of range, so the running state is
    // tested before the value. Setting a parameter to the value it already has, such as input mode
    // 0, is refused as well.
    static const Case kCases[] = {
        {"change callback", TtsParam_ChangeCallback, 0, TtsErr_Busy},
        {"code page", TtsParam_CodePage, 1200, TtsErr_Busy},
        {"bad code page", TtsParam_CodePage, 1202, TtsErr_Busy},
        {"input mode", TtsParam_InputMode, 0, TtsErr_Busy},
        {"input text", TtsParam_InputText, 0, TtsErr_Busy},
        {"input text length", TtsParam_InputTextLength, 0, TtsErr_Busy},
        {"input callback", TtsParam_InputCallback, 0, TtsErr_Busy},
        {"output callback", TtsParam_OutputCallback, 0, TtsErr_Busy},
        {"language", TtsParam_Language, 2, 0},
        {"text mark", TtsParam_TextMark, 0, 0},
        {"text range", TtsParam_TextRange, 2, 0},
        {"number strategy", TtsParam_NumberStrategy, 1, 0},
        {"Chinese one reading", TtsParam_ChineseOneReading, 1, 0},
        {"prosody mark", TtsParam_ProsodyMark, 1, 0},
        {"output voice", TtsParam_OutputVoice, 0, 0},
        {"speaker", TtsParam_Speaker, 4, 0},
        {"style", TtsParam_Style, 1, 0},
        {"speed", TtsParam_Speed, 5, 0},
        {"pitch", TtsParam_Pitch, 5, 0},
        {"volume", TtsParam_Volume, 5, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TtsSetParam(P(), c.nId, c.nValue), c.rc);
    }
    EXPECT_EQ(Get(TtsParam_CodePage), 936u);
    // The flag was raised by hand, so it has to be lowered by hand to leave the instance idle.
    P()->bBusy = 0;
}

TEST_F(ParamTest, VoicePresetsAndSpeakers)
{
    // Preset 3 (speaker 53): speaker 3, timbre -4,981 -> ratio
    // ((-1,246 - 12,288)^2 >> 21) + 56 = 87 + 56 = 143, pitch -3,942.
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Speaker, 53), 0u);
    EXPECT_EQ(Get(TtsParam_Speaker), 53u);
    EXPECT_EQ(P()->nVoicePreset, 3u);
    EXPECT_EQ(P()->nSpeaker, 3u);
    EXPECT_EQ(P()->nTimbreRatio, 143u);
    EXPECT_EQ(P()->nPitch, -3942);
    // The getter hides the preset's own pitch: the field holds -3,942 while the host reads 0.
    EXPECT_EQ(Get(TtsParam_Pitch), 0u);  // while a preset is active
    EXPECT_EQ(Get(TtsParam_Speed), 0u);

    // A refused speaker still ends the voice change.
    EXPECT_EQ(TtsSetParam(P(), TtsParam_Speaker, 21), static_cast<u32>(TtsErr_OutOfRange));
    EXPECT_EQ(P()->nVoicePreset, 0u);
    EXPECT_EQ(Get(TtsParam_Speaker), 3u);
    // The refused call still put the timbre back to 0, which gives the ratio 72 + 56 = 128.
    EXPECT_EQ(P()->nTimbreRatio, 128u);
    EXPECT_EQ(Get(TtsParam_Pitch), 0u);

    ASSERT_EQ(TtsSetParam(P(), TtsParam_Speaker, 55), 0u);
    EXPECT_EQ(Get(TtsParam_Speaker), 55u);
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Speaker, 7), 0u);
    EXPECT_EQ(Get(TtsParam_Speaker), 7u);
    EXPECT_EQ(P()->nVoicePreset, 0u);

    // 50 and 56 lie next to the preset numbers, and 100 follows speaker 99. 259 has 3 in its low
    // byte, so it would pass as speaker 3 if the value were cut to a byte before the check.
    for (uintptr_t v : {uintptr_t{0}, uintptr_t{50}, uintptr_t{56}, uintptr_t{100}, uintptr_t{256 + 3}}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(TtsSetParam(P(), TtsParam_Speaker, v), static_cast<u32>(TtsErr_OutOfRange));
    }
}

TEST_F(ParamTest, SpeedAndPitchMarkTheVoiceChangedEvenWhenRefused)
{
    TtsHeapHolder* pHolder = P()->pHolder;
    EXPECT_EQ(pHolder->bVoiceChanged, 0u);
    // The value is refused, yet the flag is raised, so the setter marks the change before it looks
    // at the range.
    EXPECT_EQ(TtsSetParam(P(), TtsParam_Speed, 40000), static_cast<u32>(TtsErr_OutOfRange));
    EXPECT_NE(pHolder->bVoiceChanged, 0u);
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Speaker, 5), 0u);
    // Choosing a speaker is what clears the flag.
    EXPECT_EQ(pHolder->bVoiceChanged, 0u);
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Pitch, 10), 0u);
    EXPECT_NE(pHolder->bVoiceChanged, 0u);
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Volume, 10), 0u);
    // Clears the flag the pitch left behind, so that the volume set after it is the one call that
    // could raise it again.
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Speaker, 5), 0u);
    ASSERT_EQ(TtsSetParam(P(), TtsParam_Volume, 10), 0u);
    EXPECT_EQ(pHolder->bVoiceChanged, 0u);  // volume is no voice change
}

TEST_F(ParamTest, MarksReachTheChangeCallbackInTheGetForm)
{
    ASSERT_EQ(TtsSetParam(P(), TtsParam_ChangeCallback, reinterpret_cast<uintptr_t>(recordChange)), 0u);
    EXPECT_EQ(Get(TtsParam_ChangeCallback), reinterpret_cast<uintptr_t>(recordChange));
    // Language and speaker marks carry a pointer to a table entry and not a number. The callback
    // gets the host's number for that entry: index 1 is reported as language 2, and index 20 of
    // the speakers as 99.
    Mark(kTtsNameLanguage, reinterpret_cast<uintptr_t>(&TtsLanguageDescriptors[1]));
    Mark(kTtsNameSpeaker, reinterpret_cast<uintptr_t>(&TtsSpeakerGuids[20]));
    Mark(kTtsNameStyle, 1);
    Mark(kTtsNameTextMark, 0);
    // This value is one the host knows under a number of its own, so it is reported as 3.
    Mark(kTtsNameTextRange, 0x10005);
    Mark(kTtsNameTextRange, 0x110007);  // a range only marks make: kept in its low byte
    Mark(kTtsNameNumberStrategy, 2);
    Mark(kTtsNameChineseOneReading, 1);
    Mark(kTtsNameProsodyMark, 9);
    Mark(kTtsNameOutputVoice, 0);
    // A negative level reaches the callback as its low 16 bits: -6,553 becomes 65,536 - 6,553 =
    // 58,983.
    Mark(kTtsNameVolume, Signed(-6553));
    Mark(kTtsNameSpeed, 13106);
    Mark(kTtsNamePitch, Signed(-1));
    // One entry per mark, in the order they were made. The ids appear in decimal, so 256 is 0x100
    // and 1280 is 0x500; the prosody mark of 9 arrives as 1, just as the getter would return it.
    EXPECT_EQ(m_changes,
              "256=2;1280=99;1281=1;258=0;259=3;259=7;770=2;771=1;772=1;1024=0;1284=58983;1282=13106;1283=65535;");
    EXPECT_EQ(Get(TtsParam_Speaker), 99u);
    EXPECT_EQ(Get(TtsParam_TextRange), 7u);
    EXPECT_EQ(Get(TtsParam_Speed), 13106u);

    // Names the instance keeps to itself, and names it does not know.
    m_changes.clear();
    Mark(kTtsNameTimbre, 32767);
    Mark(kTtsNameSoundEffect, 3);
    Mark(kTtsNameTaiwanRules, 1);
    Mark(kTtsNameReadPunctuation, 1);
    const char copyOfVolume[] = "\xD2\xF4\xC1\xBF";  // the same text at another address
    Mark(copyOfVolume, 1);
    EXPECT_EQ(m_changes, "");
    // The timbre was applied though it was not reported: a quarter of 32,767 is 8,191, and ((8,191
    // - 12,288)^2 >> 21) + 56 = 8 + 56 = 64.
    EXPECT_EQ(P()->nTimbreRatio, 64u);
    // Still the value of the earlier mark; the 1 sent under the copied name was ignored.
    EXPECT_EQ(Get(TtsParam_Volume), 58983u);
    EXPECT_EQ(P()->nRunError, 0u);
}

TEST_F(ParamTest, FailingChangeCallbackStopsTheRunsOutput)
{
    ASSERT_EQ(TtsSetParam(P(), TtsParam_ChangeCallback, reinterpret_cast<uintptr_t>(recordChange)), 0u);
    g_nChangeReply = 42;
    Mark(kTtsNameStyle, 0);
    EXPECT_EQ(m_changes, "1281=0;");
    EXPECT_EQ(P()->nRunError, 42u);
    // The run state was 1 after creation; a failing reply drops it to 0 besides recording the
    // error.
    EXPECT_EQ(P()->nRunState, 0u);
    // The new style stays in force: a failing reply does not undo the change it was told about.
    EXPECT_EQ(Get(TtsParam_Style), 0u);
}

TEST_F(ParamTest, InputModeSelectsTheInputTable)
{
    // Keeps the table of the default mode 0, so the switches below can be checked by comparing
    // pointers.
    const TtsInputTable* pMemory = P()->pInputTable;
    ASSERT_EQ(TtsSetParam(P(), TtsParam_InputMode, 1), 0u);
    EXPECT_NE(P()->pInputTable, pMemory);
    // A refused mode keeps the one in force, and reads it back.
    EXPECT_EQ(TtsSetParam(P(), TtsParam_InputMode, 7), static_cast<u32>(TtsErr_OutOfRange));
    EXPECT_EQ(Get(TtsParam_InputMode), 1u);
    ASSERT_EQ(TtsSetParam(P(), TtsParam_InputMode, 0), 0u);
    EXPECT_EQ(P()->pInputTable, pMemory);
}

TEST(TtsApplyVoiceChange, BroadcastsThePresetLast)
{
    alignas(16) static u8 buffer[512];
    TtsHeapHolder* pHolder = nullptr;
    ASSERT_EQ(TtsHeapHolder_Create(&pHolder, buffer, sizeof(buffer)), 0u);
    vqParamObserver* pList = nullptr;
    // Static because the recording lambda has to convert to a plain function pointer and so cannot
    // capture; a static local can be used without a capture.
    static std::vector<std::string> names;
    names.clear();
    auto record = [](void*, void*, uintptr_t nId, uintptr_t nValue) {
        const char* sz = reinterpret_cast<const char*>(nId);
        std::string s = sz == kTtsNameSpeaker ? "speaker"
                        : sz == kTtsNameTimbre ? "timbre"
                        : sz == kTtsNameSpeed ? "speed"
                        : sz == kTtsNamePitch ? "pitch"
                        : sz == kTtsNameVoiceChangeSpeaker ? "preset"
                                                           : "?";
        // The speaker's value is left out of the log. The others are cast back through a signed
        // type, so that negative settings read as such.
        if (sz != kTtsNameSpeaker) s.append("=").append(std::to_string(static_cast<i32>(static_cast<intptr_t>(nValue))));
        names.push_back(s);
    };
    ASSERT_EQ(vqParam_AddObserver(pHolder, &pList, record, nullptr), 0u);
    // Raised by hand, so the check after the call shows that applying a preset clears it.
    pHolder->bVoiceChanged = 1;
    TtsApplyVoiceChange(pHolder, &pList, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"speaker", "timbre=-13600", "speed=0", "pitch=-32768", "preset=2"}));
    EXPECT_EQ(pHolder->bVoiceChanged, 0u);
    names.clear();
    TtsApplyVoiceChange(pHolder, &pList, 0);
    // Preset 0 returns timbre, speed and pitch to zero and broadcasts no speaker, so the current
    // one is left alone.
    EXPECT_EQ(names, (std::vector<std::string>{"timbre=0", "speed=0", "pitch=0", "preset=0"}));
}

} // namespace
