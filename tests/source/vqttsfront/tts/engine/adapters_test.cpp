// The adapters through the production creation code, with the fixture
// front ends and a test driver in the normaliser's place: the parser's runs
// go to the synthesizer as segments (hanzi 3, letters 4, digits 5,
// symbols 2), and the result is read with TtsGetHmmIdResult.
#include "vqttsfront/tts/engine/kt-ce/koceengine.h"
#include "vqttsfront/tts/engine/kt-pe/pureenglish.h"

#include "../frontendhost.h"
#include "../textparser/cpfixture.h"
#include "data/builtindata.h"
#include "fixturefrontends.h"
#include "platform/builtinres.h"
#include "vqttsfront/tts/engine/kt-pe/dictionary.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "tools/kores/koresreader.h"
#include "tools/kores/koreswriter.h"

#include <vector>

using namespace cpfixture;

namespace {

std::vector<u8> BuiltinImage()
{
    RegisterBuiltinData();
    const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
    return pImage != nullptr ? std::vector<u8>(pImage->pData, pImage->pData + pImage->nSize) : std::vector<u8>{};
}

// The built-in image without its English dictionary, which the built-in
// image carries: the instance then has no English dictionary at all.
std::vector<u8> BuiltinImageWithoutEnglish()
{
    const std::vector<u8> image = BuiltinImage();
    const kores::Container c = kores::ReadContainer(image);
    std::vector<kores::Entry> entries;
    for (const kores::EntryInfo& e : c.entries) {
        if (std::memcmp(&e.id, &EnglishDictionary, sizeof(vqResID)) == 0) continue;
        const auto data = c.Data(e);
        entries.push_back({e.id, std::vector<u8>(data.begin(), data.end()), "built-in"});
    }
    return kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true);
}

std::string* g_pOutput = nullptr;
void logSilence(TtsHeapHolder*, TtsOutputSlot*, u32 nMs)
{
    if (g_pOutput != nullptr) *g_pOutput += "silence " + std::to_string(nMs) + ";";
}
void noRate(TtsHeapHolder*, TtsOutputSlot*, u32) {}
void noEvent(TtsHeapHolder*, TtsOutputSlot*, u32, u32, u32) {}
void noPcm(TtsHeapHolder*, TtsOutputSlot*, const void*, u32) {}
const TtsOutputTable kLogOutput = {0, noRate, noEvent, noPcm, logSilence};

// An instance over the built-in image and, when bDictionary, a second file
// that holds an English dictionary (its content is the English front end's
// business; the engine only asks whether it is there).
struct Adapters {
    FrontEndHost fe;
    std::string output;
    u32 nFreeAfterHolder = 0;

    explicit Adapters(bool bDictionary = true, const CeFrontEndOps* pChinese = &fixture::kChineseOps)
        : fe(bDictionary ? BuiltinImage() : BuiltinImageWithoutEnglish(), true)
    {
        fe.host.PutFile("english.vrf", FrontEndHost::Image({{EnglishDictionary, {1, 0, 0, 0}, "dictionary"}}));
        const U16Name grm("grm.vrf");
        const U16Name english("english.vrf");
        const u16* names[] = {grm.Get(), english.Get()};
        const TtsFrontEnds frontEnds = {pChinese, &fixture::kEnglishOps};
        EXPECT_EQ(TtsCreateWithFrontEnds(&fe.p, fe.pSys, fe.work.data(), kTtsEngineWorkBufferBytes, names,
                                         bDictionary ? 2 : 1, &frontEnds),
                  0u);
        if (fe.p != nullptr) fe.p->pOutputTable = &kLogOutput;
        g_pOutput = &output;
        fixture::Sentences().clear();
    }
    ~Adapters() { g_pOutput = nullptr; }

    // Feeds the text and drives the parser and the synthesizer over it.
    void Drive(u16 nCodePage, const std::vector<u8>& text)
    {
        TtsInstance* p = fe.p;
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(TtsSetParam(p, TtsParam_CodePage, nCodePage), 0u);
        // The text goes in as TtsInputCommand takes it, but without its run:
        // the loop below stands in for the normaliser.
        for (TtsWordRecord& rec : p->aWords) rec = TtsWordRecord{};
        p->nWordCount = 0;
        p->nWordStatus = TtsWordStatus_Good;
        ASSERT_EQ(TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(text.data())), 0u);
        ASSERT_EQ(TtsSetParam(p, TtsParam_InputTextLength, static_cast<u32>(text.size())), 0u);
        TtsHeapHolder* h = p->pHolder;
        MixedTextParser_Reset(h, p->pParser);
        MixedSynth_Begin(h, p->pSynth);
        u8 buf[64];
        for (int guard = 0; guard < 10000; guard++) {
            u32 n = sizeof buf;
            const TtsCharClass c = MixedTextParser_GetChar(h, p->pParser, buf, &n);
            if (n == 0) break;
            const u8 nType = c == TtsChar_Hanzi    ? Segment_Chinese
                             : c == TtsChar_Letter ? Segment_English
                             : c == TtsChar_Digit  ? Segment_DigitString
                             : c == TtsChar_Symbol ? Segment_Symbol
                                                   : 0;
            if (nType != 0) MixedSynth_Process(h, p->pSynth, nType, buf, n);
        }
        (void)MixedSynth_EndCurrent(h, p->pSynth);
    }

    // Every combination: "code:hex" joined by "|", up to the last (255) or
    // the first refusal.
    std::string Result()
    {
        std::string s;
        for (int i = 0; i < 16; i++) {
            u8 buf[1024];
            u32 n = sizeof buf;
            const u32 rc = TtsGetHmmIdResult(fe.p, buf, &n);
            if (!s.empty()) s += "|";
            s += std::to_string(rc) + ":" + Hex(buf, n);
            if (rc != TtsResult_More) break;
        }
        return s;
    }
};

std::vector<u8> Utf8(const char* sz) { return std::vector<u8>(sz, sz + std::char_traits<char>::length(sz)); }

}  // namespace

TEST(Adapters, OneCommandGivesTheSameIdsInEveryCodePage)
{
    struct Case {
        const char* name;
        u16 nCodePage;
        std::vector<u8> text;
    };
    const std::vector<Case> cases = {
        {"utf-16le", 1200, Utf16({0x6253, 0x5F00, 0x7A7A, 0x8C03})},
        {"utf-16be", 1201, Utf16({0x6253, 0x5F00, 0x7A7A, 0x8C03}, true)},
        {"gbk", 936, {0xB4, 0xF2, 0xBF, 0xAA, 0xBF, 0xD5, 0xB5, 0xF7}},
        {"utf-8", 65001, Utf8("打开空调")},
        {"big5, traditional", 950, {0xA5, 0xB4, 0xB6, 0x7D, 0xAA, 0xC5, 0xBD, 0xD5}},
    };
    // 打 d a, 开 k ai, then 空调 with its two readings (t iao, d iao),
    // separated by 255 in the record: two combinations.
    const std::string expected = "15:0e16fe111dfe11330f39fe|255:0e16fe111dfe11330e39fe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Adapters a;
        a.Drive(c.nCodePage, c.text);
        EXPECT_EQ(a.Result(), expected);
        EXPECT_EQ(a.fe.p->aWords[2].nLength, 9u);
        EXPECT_EQ(a.fe.p->aWords[2].aIds[4], kTtsPhoneSeparator);
    }
}

TEST(Adapters, MixedCommandReachesEachLanguagesSession)
{
    Adapters a;
    a.Drive(1200, Utf16({0x6253, 0x5F00, 't', 'u', 'r', 'n', ' ', 'o', 'n', 0xFF0C, '2'}));
    // 打 开 from the Chinese session; turn (t er n: 87 121 102) and on (aa n
    // | ao n) from the English one; the comma pauses in the symbol
    // session; 2 (er) in the Chinese session again.
    EXPECT_EQ(a.Result(), "15:0e16fe111dfe577966fe6c66fe0025fe|255:0e16fe111dfe577966fe7266fe0025fe");
    ASSERT_EQ(fixture::Sentences().size(), 1u);
    // The space between the words came as a symbol and stays a space.
    EXPECT_EQ(fixture::Sentences()[0], " turn  on ");
    EXPECT_EQ(a.output, "silence 240;");
}

TEST(Adapters, WithoutTheEnglishDictionaryEnglishReachesTheChineseSessionWhichRefusesIt)
{
    Adapters a(false);
    a.Drive(1200, Utf16({0x6253, 'o', 'n', 0x5F00}));
    EXPECT_EQ(a.Result(), "255:0e16fe111dfe");
    EXPECT_TRUE(fixture::Sentences().empty());
}

TEST(Adapters, DigitStrings)
{
    struct Case {
        const char* name;
        u32 nStrategy;
        const char* digits;
        const char* result;
        const char* output;
    };
    const std::vector<Case> cases = {
        // 4 digits: one by one, 1 as 幺 (y ao).
        {"four digits", 0, "1203", "255:0039fe0025fe1532fe0326fe", ""},
        // 11 digits in telephone groups 3 4 4, a pause between groups.
        {"eleven digits", 0, "13912345678",
         "255:0039fe0326fe0422fe0039fe0025fe0326fe0336fe001bfe1522fe051afe0b16fe", "silence 50;silence 50;"},
        // As a number: 十二.
        {"strategy 2", 2, "12", "255:0937fe0025fe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Adapters a;
        ASSERT_EQ(TtsSetParam(a.fe.p, TtsParam_NumberStrategy, c.nStrategy), 0u);
        a.Drive(65001, Utf8(c.digits));
        EXPECT_EQ(a.Result(), c.result);
        EXPECT_EQ(a.output, c.output);
    }
}

TEST(Adapters, KanaTakeAFixedReading)
{
    Adapters a;
    // か (A4AB) and ん (A4F3) in GBK.
    a.Drive(936, {0xA4, 0xAB, 0xA4, 0xF3});
    EXPECT_EQ(a.Result(), "255:1116fe003efe");
}

TEST(Adapters, EnglishWordsJoinOneSentenceWithinItsBuffer)
{
    Adapters a;
    TtsInstance* p = a.fe.p;
    ASSERT_NE(p, nullptr);
    // Straight to the synthesizer: two words, then a word of 255 bytes
    // (which cannot fit with the closing space and terminator), then one of
    // 256.
    TtsHeapHolder* h = p->pHolder;
    MixedSynth_Begin(h, p->pSynth);
    MixedSynth_Process(h, p->pSynth, Segment_English, reinterpret_cast<const u8*>("turn"), 4);
    MixedSynth_Process(h, p->pSynth, Segment_English, reinterpret_cast<const u8*>("on"), 2);
    const std::string w255(255, 'x');
    const std::string w256(256, 'y');
    MixedSynth_Process(h, p->pSynth, Segment_English, reinterpret_cast<const u8*>(w255.data()), 255);
    MixedSynth_Process(h, p->pSynth, Segment_English, reinterpret_cast<const u8*>(w256.data()), 256);
    (void)MixedSynth_EndCurrent(h, p->pSynth);
    // The long words went nowhere: the sentence written for them held only
    // the two before them.
    ASSERT_EQ(fixture::Sentences().size(), 1u);
    EXPECT_EQ(fixture::Sentences()[0], " turn on ");
    EXPECT_EQ(p->nWordCount, 2u);

    // A stretch longer than the buffer is written as two sentences, the
    // break before the word that no longer fits.
    fixture::Sentences().clear();
    MixedSynth_Begin(h, p->pSynth);
    const std::string w120(120, 'a');
    for (int i = 0; i < 3; i++) {
        MixedSynth_Process(h, p->pSynth, Segment_English, reinterpret_cast<const u8*>(w120.data()), 120);
    }
    (void)MixedSynth_EndCurrent(h, p->pSynth);
    ASSERT_EQ(fixture::Sentences().size(), 2u);
    EXPECT_EQ(fixture::Sentences()[0], " " + w120 + " " + w120 + " ");
    // The word that starts the new sentence has no space in front.
    EXPECT_EQ(fixture::Sentences()[1], w120 + " ");
}

TEST(Adapters, EnglishPhonesOutsideTheirRangeRefuseTheResult)
{
    Adapters a;
    a.Drive(1200, Utf16({'t', 'u', 'r', 'n'}));
    EXPECT_EQ(a.Result(), "255:577966fe");
    // The fixture reads "bad" as the phone 48, which no English phone is.
    a.Drive(1200, Utf16({'t', 'u', 'r', 'n', ' ', 'b', 'a', 'd'}));
    EXPECT_EQ(a.fe.p->nWordStatus, static_cast<u32>(TtsWordStatus_PhoneOutOfRange));
    EXPECT_EQ(a.Result(), std::to_string(TtsErr_PhoneOutOfRange) + ":");
}

TEST(Adapters, ChineseRecordsGetTheirSeparatorsAndChecks)
{
    struct Case {
        const char* name;
        std::vector<u8> ids;
        u8 nAlternatives;
        u32 nStatus;
        std::vector<u8> after;
    };
    std::vector<u8> full127(127, 22);
    std::vector<u8> full128(128, 22);
    std::vector<u8> sep127(full127);
    sep127.insert(sep127.begin() + 63, 255);
    const std::vector<Case> cases = {
        {"two alternatives of two ids", {1, 22, 2, 23}, 2, 0, {1, 22, 255, 2, 23}},
        {"three alternatives", {1, 22, 2, 23, 3, 24}, 3, 0, {1, 22, 255, 2, 23, 255, 3, 24}},
        {"one alternative", {1, 22}, 1, 0, {1, 22}},
        {"separators fill the record exactly", full127, 2, 0, sep127},
        {"separators would pass 128 bytes", full128, 2, 2, full128},
        {"no alternatives", {1, 22}, 0, 2, {1, 22}},
        {"an id above 80", {1, 81}, 1, 3, {1, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TtsWordRecord r = {};
        std::memcpy(r.aIds, c.ids.data(), c.ids.size());
        r.nLength = static_cast<u32>(c.ids.size());
        r.nAlternatives = c.nAlternatives;
        EXPECT_EQ(CeSession_SeparateAlternatives(&r), c.nStatus);
        EXPECT_EQ(std::vector<u8>(r.aIds, r.aIds + r.nLength), c.after);
    }
}

TEST(Adapters, KanaPhonePairs)
{
    const u8* ka = CeSession_KanaPhones(0xAB);
    ASSERT_NE(ka, nullptr);
    EXPECT_EQ(ka[0], 17);
    EXPECT_EQ(ka[1], 22);
    const u8* n = CeSession_KanaPhones(0xF3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 62);
    EXPECT_EQ(CeSession_KanaPhones(0xF7), nullptr);
}

namespace {
u32 refuseAll(TtsHeapHolder*, CeFrontEnd*, CeSegment*, u8, const u8*, u32) { return 0; }
}  // namespace

TEST(Adapters, AddingTextStopsWhenARetryTakesNothing)
{
    CeFrontEndOps ops = fixture::kChineseOps;
    ops.lpfnAppend = refuseAll;
    Adapters a(true, &ops);
    a.Drive(1200, Utf16({0x6253, 0x5F00}));
    EXPECT_EQ(a.Result(), "65535:");
}

TEST(Adapters, DestroyLeavesTheHeapAsTheHolderLeftIt)
{
    Adapters a;
    a.Drive(1200, Utf16({0x6253, 't', 'u', 'r', 'n', 0xFF0C, '2'}));
    TtsHeap* pHeap = a.fe.p->pHolder->pHeap;
    EXPECT_EQ(TtsParam_ObserverCount(a.fe.p->pObservers), 7u);  // the normaliser's too
    ASSERT_EQ(TtsDestroy(a.fe.p), 0u);
    a.fe.p = nullptr;
    EXPECT_EQ(TtsHeap_FreeSize(pHeap), FrontEndHost::FreeAfterHolder(kTtsEngineWorkBufferBytes));
    EXPECT_EQ(TtsHeap_TempFree(pHeap), FrontEndHost::FreeAfterHolder(kTtsEngineWorkBufferBytes));
    EXPECT_TRUE(a.fe.NothingHeld());
}

TEST(Adapters, NumberSegmentsFollowTheStrategy)
{
    struct Case {
        u8 nType;
        u32 nStrategy;
        const char* digits;
        const char* result;
    };
    // 一 00 1a, 二 00 25, 幺 00 39, 十 09 37, 零 15 32, 百 0b 1d.
    const std::vector<Case> cases = {
        {Segment_Number6, 0, "12", "255:001afe0025fe"},
        {Segment_Number6, 1, "12", "255:0039fe0025fe"},
        {Segment_Number6, 2, "12", "255:0937fe0025fe"},
        {Segment_Number7, 0, "12", "255:0937fe0025fe"},
        {Segment_Number7, 1, "12", "255:0039fe0025fe"},
        {Segment_Number12, 0, "0012", "255:1532fe0937fe0025fe"},
        {Segment_Number12, 0, "000", "255:1532fe"},
        {Segment_Number12, 2, "0012", "255:0937fe0025fe"},
        {Segment_DigitString, 0, "110", "255:0039fe0039fe1532fe"},
        {Segment_DigitString, 2, "110", "255:001afe0b1dfe001afe0937fe"},  // 一百一十
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nType) + " " + std::to_string(c.nStrategy) + " " + c.digits);
        Adapters a;
        TtsInstance* p = a.fe.p;
        ASSERT_EQ(TtsSetParam(p, TtsParam_NumberStrategy, c.nStrategy), 0u);
        const std::vector<u8> none = {'x'};
        ASSERT_EQ(TtsInputCommand(p, none.data(), 0, 0), 0u);
        MixedSynth_Begin(p->pHolder, p->pSynth);
        MixedSynth_Process(p->pHolder, p->pSynth, c.nType, reinterpret_cast<const u8*>(c.digits),
                           static_cast<u32>(std::char_traits<char>::length(c.digits)));
        (void)MixedSynth_EndCurrent(p->pHolder, p->pSynth);
        EXPECT_EQ(a.Result(), c.result);
    }
}

TEST(Adapters, MarksAndQuotesInsideChineseText)
{
    Adapters a;
    TtsInstance* p = a.fe.p;
    const std::vector<u8> none = {'x'};
    ASSERT_EQ(TtsInputCommand(p, none.data(), 0, 0), 0u);
    TtsHeapHolder* h = p->pHolder;
    MixedSynth_Begin(h, p->pSynth);
    const u8 da[2] = {0xB4, 0xF2};
    const u8 quote[2] = {0xA1, 0xB0};
    const u8 kai[2] = {0xBF, 0xAA};
    const u8 z1[6] = {0xA3, 0xDB, 'z', '1', 0xA3, 0xDD};
    MixedSynth_Process(h, p->pSynth, Segment_Chinese, da, 2);
    MixedSynth_Process(h, p->pSynth, Segment_Symbol, quote, 2);
    MixedSynth_Process(h, p->pSynth, Segment_Chinese, kai, 2);
    // The quotation mark did not end the text: no pause, one session.
    EXPECT_EQ(a.output, "");
    // ［z1］ ends the sentence (its words are written) and switches the
    // prosody marks on through the broadcast.
    EXPECT_EQ(p->bProsodyMark, 0u);
    MixedSynth_Process(h, p->pSynth, Segment_ControlMark, z1, 6);
    EXPECT_EQ(p->bProsodyMark, 1u);
    EXPECT_EQ(p->nWordCount, 2u);
    (void)MixedSynth_EndCurrent(h, p->pSynth);
    EXPECT_EQ(a.Result(), "255:0e16fe111dfe");
}

// Both engines score English text in mixed text (language 1 and 2, byte 2
// of the descriptor 1) and in pure-English reading (language 3, byte 2 of
// 2); the English engine only with its dictionary.
TEST(EngineScores, EnglishTextForEveryLanguage)
{
    struct Case {
        u32 nLanguage;  // 1 to 3
        u32 bDictionary;
        u8 nChinese, nEnglish;  // the two engines' scores for English text
    };
    const Case cases[] = {
        {1, 0xFFFFFFFFu, 1, 3}, {2, 0xFFFFFFFFu, 1, 3}, {3, 0xFFFFFFFFu, 1, 3}, {3, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLanguage);
        CeEngine ce{};
        ce.pLanguage = &TtsLanguageDescriptors[c.nLanguage - 1];
        PeEngine pe{};
        pe.pLanguage = &TtsLanguageDescriptors[c.nLanguage - 1];
        pe.bDictionary = c.bDictionary;
        EXPECT_EQ(CeEngine_Score(nullptr, &ce.tBase, TtsQuery_English, 0), c.nChinese);
        EXPECT_EQ(PeEngine_Score(nullptr, &pe.tBase, TtsQuery_English, 0), c.nEnglish);
    }
}
