// The English resources the build generated from data/en/, read back
// through the engine's readers: every dictionary word found whole with its
// phones and part-of-speech set, every exception word with its
// pronunciations in order; then the whole front end over the built-in
// image, alone and inside a real instance in its 337,920-byte buffer.

#include "vqttsfront/tts/engine/kt-pe/splitword.h"

#include "englishres.h"
#include "../../frontendhost.h"
#include "support/scratchdir.h"
#include "tools/engen/endict.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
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

// The command-verb list names a CMU word and one of its CMU readings; that
// reading becomes the word's first, the others following in CMU's order.
// A bad line is refused with the file, the line and what is wrong.
TEST(EnglishData, CommandVerbsPutTheirVerbReadingFirst)
{
    const std::vector<engen::CmuWord> cmu = {{"close", {"K L OW1 S", "K L OW1 Z"}},
                                             {"present", {"P R EH1 Z AH0 N T", "P R IY0 Z EH1 N T", "P ER0 Z EH1 N T"}},
                                             {"wind", {"W AY1 N D", "W IH1 N D"}}};
    struct Case {
        const char* lines;
        const char* error;                  // a part of the message, or "" when accepted
        std::vector<std::string> present;   // then: present's readings in the generators' order
    };
    const Case cases[] = {
        {"present\tP R IY0 Z EH1 N T\n", "", {"P R IY0 Z EH1 N T", "P R EH1 Z AH0 N T", "P ER0 Z EH1 N T"}},
        {"# a comment\nclose\tK L OW1 Z\n", "", {"P R EH1 Z AH0 N T", "P R IY0 Z EH1 N T", "P ER0 Z EH1 N T"}},
        {"close\tK L OW1 Z\npresent\tP R IY0 Z EH1 N T Z\n", "verbs.txt:2: \"P R IY0 Z EH1 N T Z\" is not a CMU reading", {}},
        {"shut\tSH AH1 T\n", "verbs.txt:1: \"shut\" is not a CMU word", {}},
        {"close K L OW1 Z\n", "verbs.txt:1: expected: word of letters a-z, tab, its verb reading", {}},
        {"wind\tW AY1 N D\nwind\tW IH1 N D\n", "verbs.txt:2: \"wind\" listed twice", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ScratchDir dir;
        dir.WriteFile("verbs.txt", c.lines);
        engen::EnglishData d;
        d.cmu = cmu;
        std::string error;
        try {
            d.commandVerbs = engen::ReadCommandVerbs(dir.Join("verbs.txt"), cmu);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        if (*c.error != 0) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(engen::ReadingsInOrder(d, cmu[1]), c.present);
        EXPECT_EQ(engen::ReadingsInOrder(d, cmu[2]), cmu[2].prons);  // not listed: CMU's order
    }
}

TEST(EnglishData, ExceptionLookupsFindWhatASearchOfEveryRecordFinds)
{
    // An exception lookup is left out when no record starts with the
    // text's first three characters, and otherwise starts where the search
    // by halves over every record stands once its first letter has decided
    // the probes before. Over the real list, with records of one
    // letter and with an apostrophe or hyphen second (a, i'm, x-ray), it
    // must find the same stubs in the same order as that search from the
    // whole list.
    EnglishRes res(BuiltEntries(), 128 * 1024);
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    ASSERT_GT(ctx.nExceptions, 500u);
    auto fromEveryRecord = [&](const std::string& text) {
        auto compare = [&](const EnglishExceptionRecord& r) {
            for (u32 k = 0; k < r.nText; k++) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
                if (c != r.aText[k]) return static_cast<u8>(c) < static_cast<u8>(r.aText[k]) ? -1 : 1;
            }
            return 0;
        };
        auto same = [&](u32 a, u32 b) {
            return ctx.pRecords[a].nText == ctx.pRecords[b].nText &&
                   std::string(ctx.pRecords[a].aText, ctx.pRecords[a].nText) == std::string(ctx.pRecords[b].aText, ctx.pRecords[b].nText);
        };
        std::string stubs;
        u32 nLow = 0, nHigh = ctx.nExceptions;
        while (nLow < nHigh) {
            const u32 nMid = (nLow + nHigh) / 2;
            const int c = compare(ctx.pRecords[nMid]);
            if (c < 0) {
                nHigh = nMid;
                continue;
            }
            if (c > 0) {
                nLow = nMid + 1;
                continue;
            }
            u32 nFirst = nMid;
            while (nFirst > 0 && same(nFirst - 1, nMid)) nFirst--;
            stubs += std::to_string(nFirst) + "/" + std::to_string(ctx.pRecords[nMid].nText) + " ";
            nLow = nMid + 1;
            while (nLow < ctx.nExceptions && same(nLow, nMid)) nLow++;
        }
        return stubs;
    };
    std::vector<std::string> texts;
    for (u32 i = 0; i < ctx.nExceptions; i++) {
        const std::string w(ctx.pRecords[i].aText, ctx.pRecords[i].nText);
        texts.insert(texts.end(), {w + " ", w + "s ", w + "'s ", std::string(1, static_cast<char>(std::toupper(w[0]))) + w.substr(1) + " "});
    }
    for (char a = 'a'; a <= 'z'; a++) {
        texts.insert(texts.end(), {std::string{a, ' '}, std::string{a, '\'', 's', ' '}, std::string{a, '-', 'a', ' '}});
        for (char b = 'a'; b <= 'z'; b++) texts.push_back(std::string{a, b, 'e', ' '});
    }
    size_t nHits = 0, nBad = 0;
    for (const std::string& text : texts) {
        EnglishStub stubs[kEnglishMaxStubs];
        const u32 n = EnglishDictionary_Lookup(res.pHolder, &ctx, text.c_str(), stubs, 1);
        std::string got;
        for (u32 k = 0; k < n; k++) got += std::to_string(stubs[k].nRef & 0x7FFFFFFFu) + "/" + std::to_string(stubs[k].nLetters) + " ";
        nHits += n > 0;
        if (got != fromEveryRecord(text) && nBad++ < 5) ADD_FAILURE() << "\"" << text << "\": " << got;
    }
    EXPECT_EQ(nBad, 0u);
    EXPECT_GE(nHits, 3 * ctx.nExceptions);  // the texts reach records, not only the gaps between them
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
