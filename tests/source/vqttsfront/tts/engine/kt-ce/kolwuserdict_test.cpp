// Word lexicon reader over fixtures laid out by hand: 重庆 with two
// readings, the longest of two nested words, one-character words, readings
// that skip a character, entries of two mask bytes, groups searched again,
// and broken data.

#include "vqttsfront/tts/engine/kt-ce/kolwuserdict.h"

#include "cedatahost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A lexicon from its parts; the five header offsets follow from their sizes.
std::vector<u8> lexicon(const std::vector<u8>& spellings, const std::vector<u8>& groups,
                        const std::vector<u16>& firsts, const std::vector<u32>& roots, const std::vector<u8>& trie)
{
    ByteBuilder b;
    const u32 s = 20, g = s + static_cast<u32>(spellings.size()), f = g + static_cast<u32>(groups.size());
    const u32 n = f + 2 * static_cast<u32>(firsts.size()), t = n + 4 * static_cast<u32>(roots.size());
    b.U32Le(s).U32Le(g).U32Le(f).U32Le(n).U32Le(t).Bytes(spellings).Bytes(groups);
    for (u16 c : firsts) b.U16Le(c);
    for (u32 r : roots) b.U32Le(r);
    b.Bytes(trie);
    return b.Data();
}

// Spelling table: 0 "a", 1 "ba", 2 "abcdefghij" (too long for a slot).
const std::vector<u8> kSpellings = {3, 0, 0, 0, 'a', 0, 1, 0, 'b', 'a', 0, 2, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                                    'i', 'j', 0};

std::vector<u8> oneGroup(u32 nEntries) { return {1, 0, 0, 0, 0, 0, static_cast<u8>(nEntries), 0, 0, 0}; }

struct Lex {
    explicit Lex(std::vector<u8> bytes) : host({{WordLexiconId, std::move(bytes), "lex"}})
    {
        WordLexicon_Create(nullptr, &l, host.pGroup);
    }
    ~Lex() { WordLexicon_Destroy(nullptr, &l); }
    i32 Match(std::vector<u8> text) { return WordLexicon_Match(&l, text.data(), static_cast<u32>(text.size())); }
    // Every reading of character k, "|"-separated; "-" for an untouched slot.
    std::string Readings(u8 k)
    {
        u8 slots[128 * 7];
        for (u8& b : slots) b = '-';
        u8 n = 0;
        const i32 rc = WordLexicon_GetReadings(&l, k, slots, &n);
        if (rc != 1) return "rc " + std::to_string(rc);
        std::string out;
        for (u32 i = 0; i < n; i++) {
            if (i != 0) out += "|";
            const u8* s = slots + 7 * i;
            if (s[0] == '-') {
                out += "-";
                continue;
            }
            for (u32 j = 0; j < 7 && s[j] != 0; j++) out += static_cast<char>(s[j]);
        }
        return out;
    }
    CeDataHost host;
    WordLexicon l = {};
};

} // namespace

TEST(WordLexicon, ReadsTheWordAndItsReadings)
{
    Lex t(kChongqing);
    ASSERT_NE(t.l.pReader, nullptr);
    EXPECT_EQ(t.Match(Gbk({0xD6D8, 0xC7EC, 0xB0A1})), -1);  // 重庆啊
    EXPECT_EQ(WordLexicon_MatchedLength(&t.l), 2);
    EXPECT_EQ(WordLexicon_GroupCode(&t.l), 0);
    EXPECT_EQ(t.Readings(0), "chong2|zhong4");
    EXPECT_EQ(t.Readings(1), "qing4|qing4");
    EXPECT_EQ(t.Readings(2), "rc -3");

    EXPECT_EQ(t.Match(Gbk({0xD6D8})), 0);  // 重 alone is no word
    EXPECT_EQ(WordLexicon_MatchedLength(&t.l), kLexNoMatch);
    EXPECT_EQ(t.Readings(0), "rc -2");
    EXPECT_EQ(WordLexicon_GroupCode(&t.l), 254);
    EXPECT_EQ(t.Match(Gbk({0xC7EC, 0xD6D8})), 0);  // 庆重
    EXPECT_EQ(t.Match({0xD6}), 0);                  // less than a character
}

TEST(WordLexicon, TheLongestWordAlongThePathWins)
{
    // a B0A1, b B0A2, c B0A3, d B0A4, e B0A5: the words ab and abcd, and
    // the one-character word e (a root without characters).
    const std::vector<u8> trie = {
        // @0 root of a: 1 character (b), child @19, word end: "ab" reads a ba
        0x01, 0xB0, 0xA2, 19, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, '1', 0, 1, 0, '2', 0,
        // @20 (child) : 2 characters (c d), word end: "abcd" reads a a a a... only characters 0 and 3
        0x02, 0xB0, 0xA3, 0xB0, 0xA4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x13, 0, 0, '3', 0, 1, 0, '4',
        0,
        // @42 root of e: no characters, word end, one reading for character 0
        0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 1, 0, '5', 0};
    std::vector<u8> t2 = trie;
    t2[3] = 20;  // the child sits at 20: 1 + 2 + 8 + 1 + 8 bytes of the root
    Lex t(lexicon(kSpellings, oneGroup(2), {0xA1B0, 0xA5B0}, {0, 42}, t2));
    EXPECT_EQ(t.Match(Gbk({0xB0A1, 0xB0A2, 0xB0A3, 0xB0A5})), -1);  // abce
    EXPECT_EQ(WordLexicon_MatchedLength(&t.l), 2);
    EXPECT_EQ(t.Readings(1), "ba2");
    EXPECT_EQ(t.Match(Gbk({0xB0A1, 0xB0A2, 0xB0A3, 0xB0A4})), -1);  // abcd
    EXPECT_EQ(WordLexicon_MatchedLength(&t.l), 4);
    EXPECT_EQ(t.Readings(0), "a3");
    EXPECT_EQ(t.Readings(1), "-");   // its bit is clear: the slot is left alone
    EXPECT_EQ(t.Readings(3), "ba4");
    EXPECT_EQ(t.Match(Gbk({0xB0A1, 0xB0A3})), 0);  // ac
    EXPECT_EQ(t.Match(Gbk({0xB0A5})), -1);          // e alone
    EXPECT_EQ(WordLexicon_MatchedLength(&t.l), 1);
    EXPECT_EQ(t.Readings(0), "ba5");
}

TEST(WordLexicon, ReadingsOfSeveralMaskBytesAreSkippedWhole)
{
    // A root with six characters after the first: a 7-character word with
    // two readings of two mask bytes each (characters 0-5, then 6).
    ByteBuilder n;
    n.U8(0x86);
    for (int i = 0; i < 6; i++) n.U16Le(0xA1B0);
    n.U32Le(0xFFFFFFFF).U32Le(0xFFFFFFFF).U8(1);
    for (int r = 0; r < 2; r++) {
        n.U8(0xFE | (r == 0 ? 1 : 0)).U8(0x01);  // bits 1-6 and bit 7; then character 6
        for (int c = 0; c < 7; c++) n.U16Le(static_cast<u16>(r == 0 ? 0 : 1)).U16Le(static_cast<u16>('1' + c));
    }
    Lex t(lexicon(kSpellings, oneGroup(1), {0xA1B0}, {0}, n.Data()));
    std::vector<u8> text;
    for (int i = 0; i < 7; i++) {
        text.push_back(0xB0);
        text.push_back(0xA1);
    }
    EXPECT_EQ(t.Match(text), -1);
    EXPECT_EQ(WordLexicon_MatchedLength(&t.l), 7);
    EXPECT_EQ(t.Readings(0), "a1|ba1");
    EXPECT_EQ(t.Readings(6), "a7|ba7");
}

TEST(WordLexicon, LimitsOfReadingsAndSpellings)
{
    // A one-character word claiming 256 readings, of which one is stored,
    // with the over-long spelling 2.
    const std::vector<u8> trie = {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 2, 0, '4', 0};
    Lex t(lexicon(kSpellings, oneGroup(1), {0xA1B0}, {0}, trie));
    EXPECT_EQ(t.Match(Gbk({0xB0A1})), -1);
    const std::string r = t.Readings(0);
    EXPECT_EQ(r.substr(0, 8), "abcdef4|");  // six letters and the tone fill the slot
    EXPECT_EQ(std::count(r.begin(), r.end(), '|'), 127);  // 128 readings at most
    char sz[8];
    EXPECT_EQ(WordLexicon_GetSpelling(&t.l, 1, sz), 2);
    EXPECT_STREQ(sz, "ba");
    EXPECT_EQ(WordLexicon_GetSpelling(&t.l, 3, sz), 0);
}

TEST(WordLexicon, ARetrySearchesTheGroupsAfterTheEarlierHit)
{
    // Two groups both holding a (B0A1): the first one's root has only the
    // word "ab", the second one's the word "ac".
    const std::vector<u8> groups = {2, 0, 0, 0, 7, 0, 1, 0, 0, 0, 9, 0, 1, 0, 0, 0};
    const std::vector<u8> trie = {
        0x01, 0xB0, 0xA2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 1, 0, '1', 0,  // @0: ab
        0x01, 0xB0, 0xA3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0, 0, '2', 0,  // @16: ac
    };
    Lex t(lexicon(kSpellings, groups, {0xA1B0, 0xA1B0}, {0, 16}, trie));
    EXPECT_EQ(t.Match(Gbk({0xB0A1, 0xB0A3})), -1);
    EXPECT_EQ(WordLexicon_GroupCode(&t.l), 9);
    EXPECT_EQ(t.Readings(1), "a2");
    EXPECT_EQ(t.Match(Gbk({0xB0A1, 0xB0A2})), -1);
    EXPECT_EQ(WordLexicon_GroupCode(&t.l), 7);
    EXPECT_EQ(t.Match(Gbk({0xB0A1, 0xB0A4})), 0);
}

TEST(WordLexicon, BrokenDataReadsAsNoWord)
{
    struct Case {
        const char* name;
        size_t nAt;  // byte of kChongqing to change
        u8 nValue;
        bool bReader;
    };
    static const Case kCases[] = {
        {"spelling table past the end", 0, 0xF0, false},
        {"group count beyond the resource", 0x2D, 0xFF, false},
        {"root node past the end", 0x3A, 0x10, true},
        {"child link looping to the root", 0x40 + 3, 0x00, true},
        {"sibling link past the end", 0x44 + 3, 0x7F, true},
        {"node claiming 127 characters", 0x3D, 0x7F, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> b = kChongqing;
        b[c.nAt] = c.nValue;
        Lex t(b);
        EXPECT_EQ(t.l.pReader != nullptr, c.bReader);
        (void)t.Match(Gbk({0xD6D8, 0xC7EC, 0xC7EC, 0xC7EC}));
        (void)t.Match(Gbk({0xD6D8, 0xD6D8}));
        (void)t.Readings(1);
    }
    // Truncated anywhere: never a read outside, at most no word.
    for (size_t n = 1; n < kChongqing.size(); n++) {  // the container holds no empty entry
        Lex t(std::vector<u8>(kChongqing.begin(), kChongqing.begin() + static_cast<long>(n)));
        EXPECT_NE(t.Match(Gbk({0xD6D8, 0xC7EC})), 1);
        (void)t.Readings(0);
    }
    CeDataHost none({{MakeResId(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}), {1}, "other"}});
    WordLexicon l;
    WordLexicon_Create(nullptr, &l, none.pGroup);
    EXPECT_EQ(l.pReader, nullptr);
    const std::vector<u8> text = Gbk({0xD6D8, 0xC7EC});
    EXPECT_EQ(WordLexicon_Match(&l, text.data(), 4), 0);
    WordLexicon_Destroy(nullptr, &l);
}
