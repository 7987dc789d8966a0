// English inside Chinese text: phone classes, syllables, phonetic symbols,
// the English dictionary over a hand-laid trie, and words that are spelled.

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_engsplitword.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The segment state as "phones/mark ..." per syllable, e.g. "88 119/2 103".
std::string syllables(const CeSegment& g)
{
    std::string out;
    for (u32 s = 0; s < g.nSyllableCount; s++) {
        if (s != 0) out += " . ";
        bool bFirst = true;
        for (u32 i = 0; i < g.nPhoneEnd; i++) {
            if (g.pPhoneSyllable[i] != s) continue;
            out.append(bFirst ? "" : " ").append(std::to_string(g.pPhones[i]));
            bFirst = false;
        }
        out.append("/").append(std::to_string(g.pRecords[s].nTone));
    }
    return out;
}

// Dictionary: root node 0 with 'c' -> word list; the list holds "an" (the
// word "can": k ae n, primary syllable 0), "at" ("cat": k ae t) and "ow"
// ("cow": k aw). Phone bit strings (id - 81, six bits): k 7, ae 34, n 21
// -> 000111 100010 010101; k 7, ae 34, t 6 -> 000111 100010 000110; k 7,
// aw 29 -> 000111 011101.
std::vector<u8> englishDictionary()
{
    ByteBuilder b;
    b.U32Le(1);
    for (u32 s = 0; s < 27; s++) b.U32Le(s == 3 ? (0x80000000u | 0u << 11 | 15u) : 0xFFFFFFFFu);
    // "an": a 0, n 13
    b.U16Le(0x0800 | 0 << 5 | 13);
    b.U16Le(static_cast<u16>(0x8000 | 2 << 11 | 0b00011110001));
    b.U16Le(static_cast<u16>(0x8000 | 0b0010101 << 8));
    b.U16Le(0x8000 | 0 << 3 | 0);
    b.U16Le(0x8000 | 4);
    // "at": header, 2 letters (a 0, t 19): 0x0800 | 0 << 5 | 19
    b.U16Le(0x0800 | 0 << 5 | 19);
    // pronunciation: 3 phones (2 << 11), first 11 bits of 000111100010000110
    b.U16Le(static_cast<u16>(0x8000 | 2 << 11 | 0b00011110001));
    b.U16Le(static_cast<u16>(0x8000 | 0b0000110 << 8));  // the last 7 bits, then zeros
    b.U16Le(0x8000 | 0 << 3 | 0);                        // primary syllable 0, no secondary
    b.U16Le(0x8000 | 5);                                 // part of speech 5
    // "ow": o 14, w 22
    b.U16Le(0x0800 | 14 << 5 | 22);
    b.U16Le(static_cast<u16>(0x8000 | 1 << 11 | 0b00011101110));
    b.U16Le(static_cast<u16>(0x8000 | 0b1 << 14));
    b.U16Le(0x8000 | 0 << 3);
    b.U16Le(0x8000 | 7);
    return b.Data();
}

} // namespace

TEST(CeEnglish, PhoneClasses)
{
    struct Case {
        u8 nPhone;
        bool bNucleus, bSonorant;
    };
    static const Case kCases[] = {{0, false, false},   {1, false, false},  {22, true, true},   {80, true, true},
                                  {81, false, false},  {90, false, true}, {101, false, true}, {106, false, true},
                                  {107, true, true},   {127, true, true},  {200, false, false}, {243, false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.nPhone));
        EXPECT_EQ(PhoneClass_Nucleus(c.nPhone) != 0, c.bNucleus);
        EXPECT_EQ(PhoneClass_Sonorant(c.nPhone) != 0, c.bSonorant);
    }
}

TEST(CeEnglish, SymbolsBecomePhonesAndSyllables)
{
    struct Case {
        const char* name;
        std::vector<u8> symbols;
        const char* szSyllables;
    };
    const Case kCases[] = {
        // ˈhɛlən: hh eh | l ax n; the l between two nuclei closes the first.
        {"sonorant between nuclei", {0xCD, 'h', 0xC4, 'l', 0xC1, 'n'}, "89 116 103/2 . 119 102/1"},
        // kɑːmfə: k aa m | f ax; m before a consonant closes the syllable.
        {"nasal before a consonant", {'k', 'a', 0xCF, 'm', 'f', 0xC1}, "88 108 101/1 . 85 119/1"},
        // ˌaiˈwa: ay w | aa; the w between two nuclei closes the first.
        {"secondary and primary marks", {0xCE, 'a', 'i', 0xCD, 'w', 'a'}, "111 106/3 . 108/2"},
        // ʦ stands for t s.
        {"two phones from one symbol", {'i', 0xCA}, "122 87 81/1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CeFrontRig t({{MandarinDictionaryId, tiny(), "dict"}});
        CeEnglish_SymbolsToPhones(&t.work->seg, c.symbols.data(), static_cast<u32>(c.symbols.size()));
        EXPECT_EQ(syllables(t.work->seg), c.szSyllables);
    }
}

TEST(CeEnglish, ReadsWordsFromTheDictionaryOrSpellsThem)
{
    struct Case {
        const char* szWord;
        const char* szSyllables;
    };
    static const Case kCases[] = {
        {"cat", "88 115 87/2"},
        {"CATS", "88 115 87 81/2"},    // the stem, case folded, and its s
        {"cow", "88 110/2"},
        {"cows", "88 110 95/2"},       // z after a vowel
        {"cow's", "88 110 95/2"},
        {"cowed", "88 110 99/2"},
        {"catted", "88 115/2 . 87 122 99/1"},  // the doubled t taken off; ih d after t
        {"cowing", "88 110/2 . 122 104/1"},
        {"can't", "88 115 102 87/2"},          // can keeps its n
        {"cat'll", "88 115/2 . 87 119 103/1"}, // ax l after a consonant
        {"cow'll", "88 110 103/2"},
        {"isn't", "111/1 . 116/1 . 81 116 102/1"},  // not there: the letters before the apostrophe spelled
        {"dog", "99 124/1 . 120/1 . 96 124/1"},  // not there: spelled d iy, ow, jh iy
        {"TV", "87 124/1 . 97 124/1"},           // capitals below four letters are spelled
        {"IT", "111/1 . 87 124/1"},              // read, not spelled, but not in the dictionary: spelled
        {"o'clock", "119/1 . 88 103 112 88/2"},
        {"brr", "98 124/1 . 118/1 . 118/1"},     // no vowel letter
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szWord);
        CeFrontRig t({{MandarinDictionaryId, tiny(), "dict"}, {CeEnglishDictionaryId, englishDictionary(), "en"}});
        CeEnglishDictionary d;
        CeEnglishDictionary_Open(nullptr, &d, t.data.pGroup);
        ASSERT_NE(d.pReader, nullptr);
        CeEnglish_ReadWord(nullptr, &d, nullptr, &t.work->seg, reinterpret_cast<const u8*>(c.szWord),
                           static_cast<u32>(std::strlen(c.szWord)));
        EXPECT_EQ(syllables(t.work->seg), c.szSyllables);
        CeEnglishDictionary_Close(nullptr, &d);
    }
}

TEST(CeEnglish, DictionaryRefusesWhatIsNotALetterOrOutsideTheTrie)
{
    CeDataHost h({{CeEnglishDictionaryId, englishDictionary(), "en"}});
    CeEnglishDictionary d;
    CeEnglishDictionary_Open(nullptr, &d, h.pGroup);
    CeEnglishEntry e;
    for (const char* w : {"c'at", "c\xC4t", "ca", "cats", "at", "cans", ""}) {
        SCOPED_TRACE(w);
        EXPECT_FALSE(CeEnglishDictionary_Find(nullptr, &d, reinterpret_cast<const u8*>(w), static_cast<u32>(std::strlen(w)), &e));
    }
    ASSERT_TRUE(CeEnglishDictionary_Find(nullptr, &d, reinterpret_cast<const u8*>("CAT"), 3, &e));
    EXPECT_EQ(e.nPhones, 3);
    EXPECT_EQ(e.nPartOfSpeech, 5);
    CeEnglishDictionary_Close(nullptr, &d);
    // A child slot naming a node beyond the count, and a list past the end.
    std::vector<u8> bad = englishDictionary();
    bad[4 + 4 * 3 + 0] = 27 | 5 << 5;
    bad[4 + 4 * 3 + 3] = 0x00;
    CeDataHost hb({{CeEnglishDictionaryId, bad, "en"}});
    CeEnglishDictionary_Open(nullptr, &d, hb.pGroup);
    EXPECT_FALSE(CeEnglishDictionary_Find(nullptr, &d, reinterpret_cast<const u8*>("cat"), 3, &e));
    CeEnglishDictionary_Close(nullptr, &d);
    std::vector<u8> longList = englishDictionary();
    longList[4 + 4 * 3 + 0] = 0xFF;
    longList[4 + 4 * 3 + 1] = 0x07;
    CeDataHost hl({{CeEnglishDictionaryId, longList, "en"}});
    CeEnglishDictionary_Open(nullptr, &d, hl.pGroup);
    EXPECT_FALSE(CeEnglishDictionary_Find(nullptr, &d, reinterpret_cast<const u8*>("cat"), 3, &e));
    CeEnglishDictionary_Close(nullptr, &d);
}

// Words the dictionary does not hold, read with the letter-to-sound model
// of the built-in image (which holds no English dictionary of this front
// end): their phones come from the letter trees and their stress from the
// stress tree instead of their letter names; the endings of the inflected
// forms come with them, and a contraction adds its phones.
TEST(CeEnglish, ReadsUnknownWordsWithTheBuiltInModel)
{
    struct Case {
        const char* szWord;
        const char* szSyllables;
    };
    static const Case kCases[] = {
        {"hello", "89 119 103/1 . 120/2"},                // hh ax l | ow
        {"volume", "97 112/2 . 103 105 127 101/1"},       // v oo | l y uw m
        {"music", "101 105 127/2 . 95 122 88/1"},         // m y uw | z ih k
        {"window", "106 122 102/2 . 99 120/1"},           // w ih n | d ow
        {"player", "86 103 117/2 . 119/1"},               // p l ey | ax
        {"zoom", "95 127 101/2"},
        {"bluetooth", "98 103 127/2 . 87 127 84/1"},      // b l uw | t uw th
        {"CATS", "88 115 87 81/2"},
        {"cat's", "88 115 87 81/2"},
        {"TV", "87 124/1 . 97 124/1"},                    // still spelled
    };
    const std::vector<u8> model = BuiltinResource(CeEnglishLtsModelId);
    ASSERT_FALSE(model.empty());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szWord);
        CeFrontRig t({{MandarinDictionaryId, tiny(), "dict"}, {CeEnglishLtsModelId, model, "lts"}});
        CeEnglishDictionary d;
        CeEnglishDictionary_Open(nullptr, &d, t.data.pGroup);
        CeEnglishLts lts;
        CeEnglishLts_Open(nullptr, &lts, t.data.pGroup);
        ASSERT_NE(lts.pBytes, nullptr);
        CeEnglish_ReadWord(nullptr, &d, &lts, &t.work->seg, reinterpret_cast<const u8*>(c.szWord),
                           static_cast<u32>(std::strlen(c.szWord)));
        EXPECT_EQ(syllables(t.work->seg), c.szSyllables);
        CeEnglishLts_Close(nullptr, &lts);
        CeEnglishDictionary_Close(nullptr, &d);
    }
}

// The front end's way in to its English reading: a letters run read as a
// word through the English dictionary the front end opens over its own
// resources (the model too: none here, so words it lacks are spelled), or
// as phonetic symbols when it holds them; the whole run is taken.
TEST(CeEnglish, TheFrontEndReadsALettersRun)
{
    struct Case {
        std::vector<u8> text;
        const char* szSyllables;
    };
    const Case kCases[] = {
        {{'c', 'a', 't'}, "88 115 87/2"},
        {{'C', 'O', 'W', 'S'}, "88 110 95/2"},
        {{'d', 'o', 'g'}, "99 124/1 . 120/1 . 96 124/1"},  // not there: spelled
        {{0xCD, 'h', 0xC4, 'l', 0xC1, 'n'}, "89 116 103/2 . 119 102/1"},  // ˈhɛlən
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        CeFrontRig t({{MandarinDictionaryId, tiny(), "dict"}, {CeEnglishDictionaryId, englishDictionary(), "en"}});
        EXPECT_EQ(CeFrontEnd_ReadEnglish(t.pHolder, &t.front, &t.work->seg, c.text.data(),
                                         static_cast<u32>(c.text.size())),
                  c.text.size());
        EXPECT_EQ(syllables(t.work->seg), c.szSyllables);
    }
}

// Two words in turn: the second goes behind the first, and the readers
// opened by the first stay open for it.
TEST(CeEnglish, TheFrontEndReadsWordsInTurn)
{
    CeFrontRig t({{MandarinDictionaryId, tiny(), "dict"}, {CeEnglishDictionaryId, englishDictionary(), "en"}});
    const u8 cat[] = {'c', 'a', 't'}, cow[] = {'c', 'o', 'w'};
    EXPECT_EQ(CeFrontEnd_ReadEnglish(t.pHolder, &t.front, &t.work->seg, cat, 3), 3u);
    EXPECT_EQ(CeFrontEnd_ReadEnglish(t.pHolder, &t.front, &t.work->seg, cow, 3), 3u);
    EXPECT_EQ(syllables(t.work->seg), "88 115 87/2 . 88 110/2");
    EXPECT_NE(t.front.tEnglish.pReader, nullptr);
}
