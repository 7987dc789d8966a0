// The English resources the build generated from data/en/, read back
// through the engine's readers: every dictionary word found whole with its
// phones and part-of-speech set, every exception word with its
// pronunciations in order; then the whole front end over the built-in
// image, alone and inside a real instance in its 337,920-byte buffer.

#include "vqttsfront/tts/engine/kt-pe/splitword.h"

#include "englishres.h"
#include "../../frontendhost.h"
#include "tools/engen/endict.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<u8> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

const engen::EnglishData& Data()
{
    static const engen::EnglishData d = engen::ReadEnglishData(std::string(VQ_SOURCE_DIR) + "/data/en");
    return d;
}

std::vector<kores::Entry> BuiltEntries()
{
    const std::string dir = VQ_DATA_BUILD_DIR;
    std::vector<kores::Entry> e{{EnglishDictionary, ReadFile(dir + "/en_dictionary.bin"), "dictionary"},
                                {EnglishExceptionList, ReadFile(dir + "/en_exceptions.bin"), "exceptions"}};
    for (u32 l = 0; l < 26; l++)
        if (LtsOutputTables[l].nCount > 1)
            e.push_back({LtsTreeGuids[l], ReadFile(dir + "/lts_" + char('a' + l) + ".bin"), "tree"});
    return e;
}

}  // namespace

TEST(EnglishData, EveryDictionaryWordReadsBackWhole)
{
    EnglishRes res(BuiltEntries(), 128 * 1024);
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    const auto words = engen::ChooseDictionaryWords(Data(), nullptr);
    ASSERT_GT(words.size(), 100000u);
    size_t nBad = 0;
    for (const auto& w : words) {
        const std::string text = w.text + " ";
        EnglishStub stubs[kEnglishMaxStubs];
        const u32 n = EnglishDictionary_Lookup(res.pHolder, &ctx, text.c_str(), stubs, 0);
        // The longest stub is the whole word (shorter stored words that
        // end at trie nodes on the way may come before it).
        EnglishPronRecord pron{};
        u32 iLongest = 0;
        for (u32 k = 1; k < n; k++)
            if (stubs[k].nLetters > stubs[iLongest].nLetters) iLongest = k;
        if (n > 0 && stubs[iLongest].nLetters == w.text.size() && stubs[iLongest].nVariant == kEnglishVariantExact)
            (void)EnglishDictionary_GetPron(&ctx, nullptr, stubs[iLongest].nRef, &pron, nullptr, 0);
        const bool bOk = std::vector<u8>(pron.aPhones, pron.aPhones + pron.nPhones) == w.phones && pron.nPosSet == w.nPosSet;
        if (!bOk && nBad++ < 5) ADD_FAILURE() << w.text << ": " << n << " stubs";
    }
    EXPECT_EQ(nBad, 0u);

    const auto exceptions = engen::ChooseExceptions(Data());
    ASSERT_EQ(ctx.nExceptions, exceptions.size());
    TtsWordRecord records[kTtsMaxWords];
    for (size_t i = 0; i < exceptions.size();) {
        size_t j = i;
        std::vector<u8> expected;
        while (j < exceptions.size() && exceptions[j].text == exceptions[i].text) {
            if (j > i) expected.push_back(0);
            expected.insert(expected.end(), exceptions[j].phones.begin(), exceptions[j].phones.end());
            j++;
        }
        const std::string text = exceptions[i].text + " ";
        EnglishStub stubs[kEnglishMaxStubs];
        const u32 n = EnglishDictionary_Lookup(res.pHolder, &ctx, text.c_str(), stubs, 1);
        // Shorter exception words that start the text come first (advise, advised).
        ASSERT_GE(n, 1u) << text;
        EXPECT_EQ(stubs[n - 1].nLetters, exceptions[i].text.size()) << text;
        records[0] = {};
        u8 nWords = 0;
        u32 nStatus = 0;
        EnglishExceptionList_EmitHomographs(&ctx, stubs[n - 1].nRef, records, &nWords, &nStatus, nullptr, 0, nullptr, 0);
        EXPECT_EQ(std::vector<u8>(records[0].aIds, records[0].aIds + records[0].nLength), expected) << text;
        EXPECT_EQ(records[0].nAlternatives, j - i);
        i = j;
    }
    EnglishDictionary_Close(res.pHolder, &ctx);
}

TEST(EnglishData, TheFrontEndReadsKnownAndUnknownWords)
{
    EnglishRes res(BuiltEntries(), 128 * 1024);
    EnglishFront front{};
    EnglishFront_Open(res.pHolder, &front, res.pGroup);
    ASSERT_NE(front.dict.pSlots, nullptr);
    struct Case {
        const char* text;
        std::vector<u8> phones;  // the first alternative
    };
    const Case cases[] = {
        {"hello ", {9, 39, 23, 40}},          // HH AH0 L OW1
        {"knives ", {22, 31, 17, 15}},        // knife + ves: the f dropped, v z
        {"audiobook ", {32, 19, 42, 40, 18, 45, 8}},  // audio AA1 D IY0 OW2 + book B UH1 K
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto work = std::make_unique<EnglishWorkRecord>();
        TtsWordRecord words[kTtsMaxWords] = {};
        u8 nWords = 0;
        u32 nStatus = 0;
        EnglishFront_Run(res.pHolder, &front, work.get(), c.text, 0, words, &nWords, &nStatus, nullptr);
        ASSERT_EQ(nWords, 1u);
        std::vector<u8> first;
        for (u32 k = 0; k < words[0].nLength && words[0].aIds[k] != 0; k++) first.push_back(words[0].aIds[k]);
        EXPECT_EQ(first, c.phones);
    }
    // Unknown words get phones too.
    for (const char* text : {"zorblax ", "unmutable ", "flibbertigibbetish "}) {
        SCOPED_TRACE(text);
        auto work = std::make_unique<EnglishWorkRecord>();
        TtsWordRecord words[kTtsMaxWords] = {};
        u8 nWords = 0;
        u32 nStatus = 0;
        EnglishFront_Run(res.pHolder, &front, work.get(), text, 0, words, &nWords, &nStatus, nullptr);
        ASSERT_GE(nWords, 1u);
        EXPECT_GT(words[0].nLength, 2u);
        EXPECT_EQ(nStatus, 0u);
    }
    EnglishFront_Close(res.pHolder, &front);
}

// The run itself drives no engine until the text normaliser joins the
// instance; what this checks is that the English data fits the instance's
// buffer beside everything else, and that runs over English and mixed text
// neither fail nor leave anything held.
TEST(EnglishData, ARealInstanceOverTheBuiltInImageFitsItsBuffer)
{
    FrontEndHost fe;
    fe.host.PutFile("real.vrf", ReadFile(std::string(VQ_DATA_BUILD_DIR) + "/grm.vrf"));
    ASSERT_EQ(fe.Create(kTtsEngineWorkBufferBytes, "real.vrf"), 0u);
    EXPECT_NE(fe.p->apEngines[3], nullptr);  // the pure-English engine, its dictionary found
    for (const char* text : {"hello world", "open the garage door please", "\xC4\xE3\xBA\xC3 hello"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TtsInputCommand(fe.p, text, -1, 0), 0u);
    }
    ASSERT_EQ(TtsDestroy(fe.p), 0u);
    fe.p = nullptr;
    EXPECT_TRUE(fe.NothingHeld());
}
