// The pure-English sentence processor over a hand-built dictionary and
// exception list and no letter-to-sound trees (every letter then takes the
// first output of its table that sounds: a 42, b 18, x k sh ...).

#include "vqttsfront/tts/engine/kt-pe/splitword.h"

#include "englishres.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Pron16;

namespace {

// Root node only (slots 1-27); one leaf per first letter.
std::vector<u8> Dictionary()
{
    constexpr u32 N = 28;
    std::vector<u32> slots(N, 0x80000000u);
    slots[0] = 0;
    slots[1] = 0xFFFFFFFFu;
    std::vector<u16> area;
    auto leaf = [&](char c, const std::vector<u16>& list) {
        slots[1 + 1 + (c - 'a')] = 0x80000000u | static_cast<u32>(area.size()) << 11 | static_cast<u32>(list.size());
        area.insert(area.end(), list.begin(), list.end());
    };
    // "a": the path word a (ax, DT = set 46), then audio (ao d iy ow).
    leaf('a', Cat({{0}, Entry("", Pron({39}, 46, 3)), Entry("udio", Pron({34, 19, 44, 40}, 1, 11)), {0}}));
    // book (b uh k, NN+VB = set 13: takes "s" as a noun or verb).
    leaf('b', Cat({{0}, Entry("ook", Pron({18, 45, 8}, 13, 4)), {0}}));
    leaf('c', Cat({{0}, Entry("at", Pron({8, 35, 7}, 1, 4)), {0}}));
    // dog (d oo g), marked as read as a word in capitals too.
    leaf('d', Cat({{0}, Entry("og", Pron({19, 32, 20}, 1, 4, false, kEnglishClassCapitalWord)), {0}}));
    leaf('r', Cat({{0}, Entry("ead", Pron({10, 44, 19}, 5, 4)), {0}}));
    std::vector<u8> out;
    auto u32le = [&](u32 v) {
        for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(v >> (8 * i)));
    };
    u32le(N);
    for (u32 s : slots) u32le(s);
    const auto a = U16Bytes(area);
    out.insert(out.end(), a.begin(), a.end());
    return out;
}

// "read" twice: r eh d (VBD), r iy d (VB).
std::vector<u8> Exceptions()
{
    auto rec = [](std::vector<u16> pron) {
        std::vector<u16> v{static_cast<u16>(4 << 8 | pron.size()), static_cast<u16>('r' << 8 | 'e'), static_cast<u16>('a' << 8 | 'd')};
        v.insert(v.end(), pron.begin(), pron.end());
        return v;
    };
    return U16Bytes(Cat({{2}, rec(Pron({10, 36, 19}, 6, 4, true)), rec(Pron({10, 44, 19}, 5, 4, true))}));
}

struct Front {
    EnglishRes res{{{EnglishDictionary, Dictionary(), "dictionary"}, {EnglishExceptionList, Exceptions(), "exceptions"}}};
    EnglishFront front{};
    std::unique_ptr<EnglishWorkRecord> work = std::make_unique<EnglishWorkRecord>();
    TtsWordRecord words[kTtsMaxWords] = {};
    u8 nWords = 0;
    u32 nStatus = 0;
    std::string text;
    Front() { EnglishFront_Open(res.pHolder, &front, res.pGroup); }
    ~Front() { EnglishFront_Close(res.pHolder, &front); }
    void Run(const std::string& sentence)
    {
        text = sentence;
        EnglishFront_Run(res.pHolder, &front, work.get(), text.c_str(), 0, words, &nWords, &nStatus, nullptr);
    }
    // Records as "alternatives:phones" with "|" between alternatives.
    std::string Dump() const
    {
        std::string s;
        for (u32 i = 0; i < nWords; i++) {
            s.append(i ? " " : "").append(std::to_string(words[i].nAlternatives)).append(":");
            for (u32 k = 0; k < words[i].nLength; k++) {
                if (words[i].aIds[k] == 0)
                    s.append("|");
                else
                    s.append(k && words[i].aIds[k - 1] != 0 ? "." : "").append(std::to_string(words[i].aIds[k]));
            }
        }
        return s;
    }
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

}  // namespace

TEST(EnglishFront, WordsGetTheirReadings)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        EnglishReadingPath nPath;  // of the first record
    };
    const Case cases[] = {
        {"dictionary word", "book ", "1:18.45.8", EnglishPath_Dictionary},
        {"two words", "book cat ", "1:18.45.8 1:8.35.7", EnglishPath_Dictionary},
        {"noun plural by rule", "books ", "1:18.45.8.1", EnglishPath_Affixes},
        // The dictionary's reading is the second homograph's: kept once.
        {"exception homographs, then the dictionary", "read ", "2:10.36.19|10.44.19", EnglishPath_Exception},
        {"capitals spelled", "IBM ", "1:31.18.44.36.21", EnglishPath_Spelling},
        {"no vowel spelled", "hmm ", "1:37.2.36.21.36.21", EnglishPath_Spelling},
        {"two letters spelled", "xy ", "1:36.8.1.26.31", EnglishPath_Spelling},
        {"w has two syllables", "WW ", "1:19.29.18.23.25.47.19.29.18.23.25.47", EnglishPath_Spelling},
        {"two letters from a by letter-to-sound", "ax ", "1:42.8.3", EnglishPath_LetterToSound},
        {"capital A alone is the letter name", "A ", "1:37", EnglishPath_Dictionary},
        {"capital A before a word keeps its reading", "A cat ", "1:39 1:8.35.7", EnglishPath_Dictionary},
        {"capital A before a one-letter word", "A A ", "1:37 1:37", EnglishPath_Dictionary},
        {"capital A after a word is the letter name", "book A cat ", "1:18.45.8 1:37 1:8.35.7", EnglishPath_Dictionary},
        {"capital A after a comma keeps its reading", "book, A cat ", "1:18.45.8 1:39 1:8.35.7", EnglishPath_Dictionary},
        {"three capitals name their letters", "CAT ", "1:1.44.37.7.44", EnglishPath_Spelling},
        {"capitals of a word marked as one in capitals", "DOG ", "1:19.32.20", EnglishPath_Dictionary},
        {"capitals before an apostrophe are no initialism", "CAT's ", "1:8.35.7.1", EnglishPath_Affixes},
        {"r is named oo r", "R ", "1:32.10", EnglishPath_Spelling},
        {"compound of stored words", "audiobook ", "1:34.19.44.40.18.45.8", EnglishPath_Split},
        {"a three-letter word is no compound part", "catbook ", "1:8.42.14.18.33.33.8", EnglishPath_LetterToSound},
        {"leading punctuation dropped", ", book ", "1:18.45.8", EnglishPath_Dictionary},
        {"full stop ends a sentence", "book. cat ", "1:18.45.8 1:8.35.7", EnglishPath_Dictionary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front f;
        f.Run(c.text);
        EXPECT_EQ(f.Dump(), c.expected);
        EXPECT_EQ(f.front.aRecordPath[0], c.nPath);
        EXPECT_EQ(f.nStatus, 0u);
    }
}

TEST(EnglishFront, WordsReadTheSameWhateverTheWorkAreaHeld)
{
    // The work record lies in a buffer other engines share and nobody
    // clears: a stale split-lattice slot before "book" would make "catzbook"
    // a compound. Each case runs on a work area filled with one byte value
    // and must read as on a zeroed one.
    const char* texts[] = {"catzbook ", "audiobook catzbook ", "catbook audiobook "};
    for (const char* text : texts) {
        Front clean;
        clean.Run(text);
        for (const u8 fill : {0x01, 0x7F, 0xFF}) {
            SCOPED_TRACE(std::string(text) + " over " + std::to_string(fill));
            Front f;
            std::memset(f.work.get(), fill, sizeof(EnglishWorkRecord));
            f.Run(text);
            EXPECT_EQ(f.Dump(), clean.Dump());
            EXPECT_EQ(f.front.aRecordPath[0], clean.front.aRecordPath[0]);
        }
    }
    Front f;
    f.Run("catzbook ");
    EXPECT_EQ(f.front.aRecordPath[0], EnglishPath_LetterToSound);
}

TEST(EnglishFront, LongUnknownWordsAreReadInChunks)
{
    // 40 letters: chunks of 31 and 9, one record each.
    Front f;
    f.Run(Repeat("ab", 20) + " ");
    ASSERT_EQ(f.nWords, 2u);
    EXPECT_EQ(f.words[0].nLength, 31u);
    EXPECT_EQ(f.words[1].nLength, 9u);
    EXPECT_EQ(f.words[1].aIds[0], 18u);  // the second chunk starts with b
    // 250 letters: eight chunks of 31 and one of 2, which is spelled (two
    // letters not starting with a): b 18 44, a 37.
    Front g;
    g.Run(Repeat("ba", 125) + " ");
    EXPECT_EQ(g.nWords, 9u);
    EXPECT_EQ(std::vector<u8>(g.words[8].aIds, g.words[8].aIds + g.words[8].nLength), (std::vector<u8>{18, 44, 37}));
    EXPECT_EQ(g.nStatus, 0u);
}

TEST(EnglishFront, CommaMakesAPhraseBreakInsideTheSentenceOnly)
{
    Front f;
    f.Run("book, cat ");
    EnglishWorkRecord& w = *f.work;
    // 0 252, book, 254, cat, 253 0.
    const std::vector<u8> phones(w.aPhones, w.aPhones + w.nPhones);
    EXPECT_EQ(phones, (std::vector<u8>{0, 252, 18, 45, 8, 254, 8, 35, 7, 253, 0}));
    EXPECT_EQ(w.nWords, 4u);  // book, two empty entries, cat
    // Three leading pauses, the comma's pause, three closing pauses.
    EXPECT_EQ(w.nSyllables, 7u);
    // The syllable before the comma ends a phrase; the comma's pause is the
    // sentence's last syllable (dictionary words make none), so it ends it.
    EXPECT_EQ(w.aSyllables[2].nBoundary, 4u);
    EXPECT_EQ(w.aSyllables[3].nStress, kEnglishStressPause);
    EXPECT_EQ(w.aSyllables[3].nFirstPhone, 5u);
    EXPECT_EQ(w.aSyllables[3].nBoundary, 5u);

    Front g;
    g.Run("book, ");
    const std::vector<u8> tail(g.work->aPhones, g.work->aPhones + g.work->nPhones);
    EXPECT_EQ(tail, (std::vector<u8>{0, 252, 18, 45, 8, 253, 0}));
    EXPECT_EQ(g.work->nWords, 1u);
}

TEST(EnglishFront, TheHundredAndTwentyNinthWordIsRefused)
{
    Front f;
    f.Run(Repeat("cat ", 129));
    EXPECT_EQ(f.nWords, kTtsMaxWords);
    EXPECT_EQ(f.nStatus, 1u);
    // 200 words and runs of punctuation: nothing is written past the tables.
    Front g;
    g.Run(Repeat("book ,,, cat ... ", 100));
    EXPECT_EQ(g.nWords, kTtsMaxWords);
    EXPECT_EQ(g.nStatus, 1u);
}
