// English prefixes, suffixes, part-of-speech conditions and sets, and the
// scanner's character classes.

#include "vqttsfront/tts/engine/kt-pe/wordfix.h"

#include "vqttsfront/tts/engine/kt-pe/dictionary.h"
#include "vqttsfront/tts/engine/kt-pe/posset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

u32 RowOfPrefix(const char* text)
{
    for (u32 r = 1; r <= kEnglishPrefixRows; r++)
        if (std::strcmp(EnglishPrefixTable[r].szText, text) == 0) return r;
    return 0;
}

EnglishPronRecord Stem(std::vector<u8> phones, u8 nSet = 1)
{
    EnglishPronRecord p{};
    for (u8 x : phones) p.aPhones[p.nPhones++] = x;
    p.nPosSet = nSet;
    return p;
}

}  // namespace

TEST(PosSets, NamesAndMembership)
{
    EXPECT_STREQ(PosSets[0].szName, "PoS_Null");
    EXPECT_STREQ(PosSets[17].szName, "SM_E_JJ,SM_E_NN");
    // Set 79 is JJ+NN+RB+VB: four tags.
    EXPECT_STREQ(PosSets[79].szName, "SM_E_JJ,SM_E_NN,SM_E_RB,SM_E_VB");
    EXPECT_EQ(PosSets[79].nTags, 4u);
    for (u32 t : {7u, 11u, 19u, 26u}) EXPECT_EQ(PosSet_Contains(79, t), -1) << t;
    EXPECT_EQ(PosSet_Contains(79, 12), 0);
    EXPECT_EQ(PosSet_Contains(143, 11), 0);
    EXPECT_EQ(PosTag_FromName("SM_E_WRB"), 33u);
    EXPECT_EQ(PosTag_FromName("WRB"), 0u);
    EXPECT_STREQ(PosTag_Name(11), "SM_E_NN");
    EXPECT_EQ(PosTag_Name(34), nullptr);
    // Every set's name is its tags' names joined by commas.
    for (u32 s = 1; s < kPosSetCount; s++) {
        std::string name;
        for (u32 i = 0; i < PosSets[s].nTags; i++) name.append(i ? "," : "").append(PosTagNames[PosSets[s].aTags[i]]);
        EXPECT_EQ(name, PosSets[s].szName) << s;
    }
}

TEST(EnglishPrefix, FindTakesTheHalvingHitOrTheLongestListedPrefix)
{
    struct Case {
        const char* text;
        const char* prefix;  // "" none
        u32 nLength;
    };
    const Case cases[] = {
        {"rewrite ", "re", 2},
        {"re-turn ", "re", 3},            // the hyphen counts
        {"ANTIBODY ", "anti", 4},
        {"unmute ", "un", 2},             // halving passes "un"; the longest listed prefix is taken
        {"unhappy ", "un", 2},
        {"undo ", "un", 2},
        {"underline ", "under", 5},
        {"international ", "in", 2},      // the first hit wins over "inter"
        {"komini ", "KoMini", 6},
        {"xylophone ", "", 0},
        {"Vice-versa ", "vice", 5},       // the last row
        {"zoo ", "", 0},                  // a letter no row starts with
        {"{un ", "", 0},                  // the character after z
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u32 n = 99;
        const u32 r = EnglishPrefix_Find(c.text, &n);
        EXPECT_EQ(r, RowOfPrefix(c.prefix));
        EXPECT_EQ(n, c.nLength);
    }
}

TEST(EnglishPrefix, RowsAreGroupedByFirstLetter)
{
    // EnglishPrefix_Find's table of each letter's rows relies on it: every
    // row starts with a letter and the rows' first letters, case aside,
    // never go down, so the rows of one letter lie together.
    for (u32 r = 1; r <= kEnglishPrefixRows; r++) {
        const char* sz = EnglishPrefixTable[r].szText;
        ASSERT_NE(std::isalpha(static_cast<unsigned char>(sz[0])), 0) << r;
        if (r > 1) {
            EXPECT_LE(std::tolower(static_cast<unsigned char>(EnglishPrefixTable[r - 1].szText[0])),
                      std::tolower(static_cast<unsigned char>(sz[0])))
                << r;
        }
    }
}

TEST(EnglishPrefix, PhonesFollowTheStem)
{
    struct Case {
        const char* prefix;
        std::vector<u8> stem;
        std::vector<u8> phones;
    };
    const Case cases[] = {
        {"re", {36, 23}, {10, 44}},
        {"inter", {36, 7}, {42, 22, 7, 36, 10}},   // before a vowel: er -> eh, r appended
        {"inter", {23, 36}, {42, 22, 7, 41}},
        {"fore", {39, 23}, {5, 34, 10}},           // no final er: only r appended
        {"trans", {37, 7}, {7, 10, 35, 22, 15}},   // s -> z before ey
        {"trans", {6, 40}, {7, 10, 35, 22, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EnglishPronRecord stem = Stem(c.stem);
        u8 out[8];
        const u32 n = EnglishPrefix_GetPhones(RowOfPrefix(c.prefix), &stem, out);
        EXPECT_EQ(std::vector<u8>(out, out + n), c.phones);
    }
    // "en" maps a noun or adjective to a verb.
    EnglishPronRecord noun = Stem({18, 40}, 1);
    u8 out[8];
    (void)EnglishPrefix_GetPhones(RowOfPrefix("en"), &noun, out);
    EXPECT_EQ(noun.nPosSet, 5u);
}

TEST(EnglishAffix, ConditionsTestAndMap)
{
    const EnglishAffixPos& en = EnglishPrefixTable[9].pos;   // NN->5, JJ->5
    EXPECT_EQ(EnglishAffix_CheckPos(&en, 1), -1);            // NN
    EXPECT_EQ(EnglishAffix_CheckPos(&en, 17), -1);           // JJ+NN
    EXPECT_EQ(EnglishAffix_CheckPos(&en, 5), 0);             // VB: "en" refused
    EXPECT_EQ(EnglishAffix_MapPos(&en, 2), 5u);
    EXPECT_EQ(EnglishAffix_MapPos(&en, 5), 5u);              // no pair fits: kept
    const EnglishAffixPos& ing = EnglishSuffixTable[3].pos;  // VB->11, else->1
    EXPECT_EQ(EnglishAffix_MapPos(&ing, 13), 11u);           // NN+VB
    EXPECT_EQ(EnglishAffix_MapPos(&ing, 2), 1u);
    EXPECT_EQ(EnglishAffix_CheckPos(&EnglishSuffixTable[9].pos, 46), -1);  // any->2 holds for all
    EXPECT_EQ(EnglishAffix_MapPos(&EnglishSuffixTable[9].pos, 46), 2u);
    EXPECT_EQ(EnglishSuffix_StemEndsWith("watch", ";s;x;ch;sh;"), -1);
    EXPECT_EQ(EnglishSuffix_StemEndsWith("WATCH", ";s;x;ch;sh;"), -1);
    EXPECT_EQ(EnglishSuffix_StemEndsWith("cat", ";s;x;ch;sh;"), 0);
    EXPECT_EQ(EnglishSuffix_StemEndsWith("cat", nullptr), -1);
}

TEST(EnglishSuffix, MatchHandlesDoublingAndSharedLetters)
{
    struct Case {
        const char* text;
        char c;
        const char* pattern;
        i32 result;
    };
    const Case cases[] = {
        {"ing ", 'k', "+ing", 3},
        {"ping ", 'p', "+ing", 4},    // stop-ping: the doubled consonant
        {"ed ", 'k', "#ed", 2},
        {"d ", 'e', "#ed", 1},        // bake-d: the stem's e is the pattern's
        {"ped ", 'p', "#ed", 3},
        {"ness ", 'y', "ness", 4},
        {"nes ", 'y', "ness", -1},
        {"able ", 'k', "ness", -1},
        {"s ", 'k', "ness", 0},
        {"NESS ", 'y', "ness", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + c.pattern);
        EXPECT_EQ(EnglishSuffix_Match(c.text, c.c, c.pattern), c.result);
    }
}

TEST(EnglishSuffix, PhonesApplyTheRules)
{
    struct Case {
        const char* name;
        u32 nRow;
        const char* stem;
        std::vector<u8> stemPhones;
        std::vector<u8> phones;         // the suffix's
        std::vector<u8> stemAfter;      // the stem's after the suffix
    };
    const Case cases[] = {
        // Plural: ih z after s ch sh jh z; s after the other voiceless 4-8; else z.
        {"bus+s", 60, "bus", {18, 29, 1}, {42, 15}, {18, 29, 1}},
        {"judge+s", 60, "judge", {16, 29, 16}, {42, 15}, {16, 29, 16}},
        {"cat+s", 60, "cat", {8, 35, 7}, {1}, {8, 35, 7}},
        {"cliff+s", 60, "cliff", {8, 23, 42, 5}, {1}, {8, 23, 42, 5}},
        {"dog+s", 60, "dog", {19, 32, 20}, {15}, {19, 32, 20}},
        // Past: ih d after t d; t after voiceless; else d.
        {"want+ed", 1, "want", {26, 32, 22, 7}, {42, 19}, {26, 32, 22, 7}},
        {"kiss+ed", 1, "kiss", {8, 42, 1}, {7}, {8, 42, 1}},
        {"play+ed", 1, "play", {6, 23, 37}, {19}, {6, 23, 37}},
        // Possessive: nothing after s.
        {"boss+'s", 7, "boss", {18, 32, 1}, {}, {18, 32, 1}},
        {"tom+'s", 7, "tom", {7, 32, 21}, {1}, {7, 32, 21}},
        // t + ion: t becomes ch, then ax n.
        {"act+ion", 41, "act", {35, 8, 7}, {39, 22}, {35, 8, 2}},
        // Drop the last phone: wolf + ves.
        {"wolf+ves", 69, "wolf", {26, 45, 23, 5}, {17, 15}, {26, 45, 23}},
        // A vowel suffix after a written r brings the r back.
        {"star+er", 24, "star", {1, 7, 28}, {10, 39}, {1, 7, 28}},
        // el before a vowel becomes l.
        {"tunnel+ing", 3, "tunnel", {7, 29, 22, 27}, {42, 24}, {7, 29, 22, 23}},
        // A consonant suffix equal to the stem's last phone replaces it.
        {"cool+ly", 53, "cool", {8, 47, 23}, {23, 42}, {8, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnglishPronRecord stem = Stem(c.stemPhones);
        u8 out[8];
        const u32 n = EnglishSuffix_GetPhones(c.nRow, c.stem, &stem, out);
        EXPECT_EQ(std::vector<u8>(out, out + n), c.phones);
        EXPECT_EQ(std::vector<u8>(stem.aPhones, stem.aPhones + stem.nPhones), c.stemAfter);
    }
}

TEST(EnglishSuffix, RowsAfterTheMarkedOnesAreSorted)
{
    for (u32 r = kEnglishSuffixSorted + 1; r <= kEnglishSuffixRows; r++)
        EXPECT_LE(std::strcmp(EnglishSuffixTable[r - 1].szPattern, EnglishSuffixTable[r].szPattern), 0) << r;
    // EnglishSuffix_Find decides a probe on a differing first character
    // itself: these rows start with no marker and hold no capital.
    for (u32 r = kEnglishSuffixSorted; r <= kEnglishSuffixRows; r++) {
        const char* sz = EnglishSuffixTable[r].szPattern;
        ASSERT_NE(sz[0], 0) << r;
        EXPECT_EQ(std::strchr("+#-", sz[0]), nullptr) << r;
        for (const char* q = sz; *q != 0; q++) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(*q))) << r;
    }
}

TEST(EnglishCharClass, ClassesAndPunctuationRows)
{
    struct Case {
        const char* text;
        u32 nClass;
        u32 nLength;
    };
    const Case cases[] = {
        {"a", kCharLetter, 0}, {"Z", kCharLetter, 0}, {" ", kCharSpace, 0},  {"\n", kCharLineEnd, 0},
        {"\r", kCharLineEnd, 0}, {"", kCharNul, 0},  {",", kCharPunct, 1},   {"...", kCharPunct, 1},
        {"!", kCharPunct, 1},  {"-", kCharOther, 0}, {"'", kCharOther, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u32 n = 0;
        EXPECT_EQ(EnglishCharClass(c.text, &n), c.nClass);
        EXPECT_EQ(n, c.nLength);
    }
}

TEST(EnglishSuffix, FindChecksVariantEndingAndNeighbours)
{
    const EnglishDictContext ctx{};  // no dictionary: every stem's set is 0
    struct Case {
        const char* text;
        const char* stem;
        u8 nVariant;
        u32 nRow;
        u16 nLength;
    };
    const Case cases[] = {
        {"ion ", "act", 1, 41, 3},       // t + ion
        {"ion ", "opin", 1, 0, 0},       // neither t nor s: refused, no neighbour fits
        // The halving lands on row 47 (exact stems only); the scan down
        // takes the first row that fits: 46 before 45.
        {"ity ", "obscur", 2, 46, 3},
        {"ity ", "activ", 2, 46, 3},
        {"ity ", "odd", 1, 47, 3},       // exact stems take the third row
        {"ping ", "stop", 1, 3, 4},      // a doubled consonant
        {"ness ", "happi", 4, 0, 0},     // "ness" takes exact stems only
        {"s ", "cat", 1, 60, 1},         // the plural row's condition has an "else" pair: any set
        {"s ", "cat", 2, 0, 0},          // not for a stem whose e was dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + "+" + c.text);
        const EnglishStub stub{0x100, static_cast<u8>(std::strlen(c.stem)), c.nVariant};
        u16 n = 99;
        EXPECT_EQ(EnglishSuffix_Find(&ctx, c.text, c.stem, &stub, &n), c.nRow);
        EXPECT_EQ(n, c.nLength);
    }
}
