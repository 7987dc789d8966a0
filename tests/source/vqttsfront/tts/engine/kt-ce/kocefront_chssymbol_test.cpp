// Syllable tables: every Mandarin row's pair worked out again from its
// spelling (longest initial, the rest as the final) and the list of rows
// whose spelling hides the pair; codes, searches and the Cantonese half.

#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_ctnsymbol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Position decides the id: initialId returns index + 1, so z is 1, zh is 7, b is 11 and l is 21.
// Inserting or reordering an entry shifts the ids of those behind it and breaks the comparison
// with the table.
const char* const kInitials[] = {"z", "c", "s", "j", "q", "x", "zh", "ch", "sh", "r", "b",
                                 "p", "f", "d", "t", "g", "k", "h", "m", "n", "l"};
// Final ids carry on where the initials stop: index + 22, so a is 22, ong is 51 and iai, the last,
// is 80. The two ranges do not overlap.
const char* const kFinals[] = {"a",   "o",   "uo",  "e",    "i",   "u",    "v",    "ai",   "ei",  "uei", "ao",  "ou",
                               "iou", "ie",  "ve",  "er",   "an",  "ian",  "uan",  "van",  "en",  "in",  "uen", "vn",
                               "ang", "iang", "uang", "eng", "ing", "ong",  "iong", "ueng", "ii",  "iii", "ia",  "iao",
                               "ua",  "uai", "eh",  "fm",   "fn",  "fng",  "io",   "aor",  "ar",  "iaor", "iar", "ier",
                               "ior", "iour", "or", "our",  "uar", "uer",  "uor",  "ur",   "var", "ver", "iai"};
// 59 finals fill ids 22 to 80. A name dropped or added by mistake would silently renumber the
// finals behind it, so the count is pinned at compile time.
static_assert(std::size(kFinals) == 59);

// One row whose pair cannot be had by cutting the spelling. The pair is given by name and turned
// into ids by initialId and finalId, so both names must be written as in kInitials and kFinals.
struct Exception {
    const char* szSpelling;
    const char* szInitial;  // "" for none
    const char* szFinal;
};
// Matched against the whole spelling, case included: ri is r + iii while rI is r + i. Without an
// entry, ju would be cut into j + u (4, 27) instead of j + v (4, 28), and wu would find no initial
// and no final called wu, giving 255.
const Exception kExceptions[] = {
    {"chi", "ch", "iii"},
    {"chui", "ch", "uei"},
    {"chun", "ch", "uen"},
    {"ci", "c", "ii"},
    {"cui", "c", "uei"},
    {"cun", "c", "uen"},
    {"diu", "d", "iou"},
    {"dui", "d", "uei"},
    {"dun", "d", "uen"},
    {"gui", "g", "uei"},
    {"gun", "g", "uen"},
    {"hui", "h", "uei"},
    {"hun", "h", "uen"},
    {"jiu", "j", "iou"},
    {"ju", "j", "v"},
    {"juan", "j", "van"},
    {"jue", "j", "ve"},
    {"jun", "j", "vn"},
    {"kui", "k", "uei"},
    {"kun", "k", "uen"},
    {"liu", "l", "iou"},
    {"lue", "l", "ve"},
    {"lun", "l", "uen"},
    {"miu", "m", "iou"},
    {"niu", "n", "iou"},
    {"nue", "n", "ve"},
    {"qiu", "q", "iou"},
    {"qu", "q", "v"},
    {"quan", "q", "van"},
    {"que", "q", "ve"},
    {"qun", "q", "vn"},
    {"ri", "r", "iii"},
    {"rui", "r", "uei"},
    {"run", "r", "uen"},
    {"shi", "sh", "iii"},
    {"shui", "sh", "uei"},
    {"shun", "sh", "uen"},
    {"si", "s", "ii"},
    {"sui", "s", "uei"},
    {"sun", "s", "uen"},
    {"tui", "t", "uei"},
    {"tun", "t", "uen"},
    {"wa", "", "ua"},
    {"wai", "", "uai"},
    {"wan", "", "uan"},
    {"wang", "", "uang"},
    {"wei", "", "uei"},
    {"wen", "", "uen"},
    {"weng", "", "ueng"},
    {"wo", "", "uo"},
    {"wu", "", "u"},
    {"xiu", "x", "iou"},
    {"xu", "x", "v"},
    {"xuan", "x", "van"},
    {"xue", "x", "ve"},
    {"xun", "x", "vn"},
    {"ya", "", "ia"},
    {"yan", "", "ian"},
    {"yang", "", "iang"},
    {"yao", "", "iao"},
    {"ye", "", "ie"},
    {"yi", "", "i"},
    {"yin", "", "in"},
    {"ying", "", "ing"},
    {"yo", "", "io"},
    {"yong", "", "iong"},
    {"you", "", "iou"},
    {"yu", "", "v"},
    {"yuan", "", "van"},
    {"yue", "", "ve"},
    {"yun", "", "vn"},
    {"zhi", "zh", "iii"},
    {"zhui", "zh", "uei"},
    {"zhun", "zh", "uen"},
    {"zi", "z", "ii"},
    {"zui", "z", "uei"},
    {"zun", "z", "uen"},
    {"nun", "n", "uen"},
    {"hm", "h", "fm"},
    {"hng", "h", "fng"},
    {"b", "b", "o"},
    {"p", "p", "o"},
    {"m", "m", "o"},
    {"f", "f", "o"},
    {"d", "d", "e"},
    {"t", "t", "e"},
    {"n", "n", "e"},
    {"l", "l", "e"},
    {"g", "g", "e"},
    {"k", "k", "e"},
    {"h", "h", "e"},
    {"j", "j", "i"},
    {"q", "q", "i"},
    {"x", "x", "i"},
    {"zh", "zh", "iii"},
    {"ch", "ch", "iii"},
    {"sh", "sh", "iii"},
    {"r", "r", "iii"},
    {"z", "z", "ii"},
    {"c", "c", "ii"},
    {"s", "s", "ii"},
    {"iu", "", "iou"},
    {"ui", "", "uei"},
    {"un", "", "uen"},
    {"yai", "", "ie"},
    {"diur", "d", "iour"},
    {"juar", "j", "var"},
    {"juer", "j", "ver"},
    {"quar", "q", "var"},
    {"quer", "q", "ver"},
    {"war", "", "uar"},
    {"wer", "", "uer"},
    {"wor", "", "uor"},
    {"wur", "", "ur"},
    {"xuar", "x", "var"},
    {"xuer", "x", "ver"},
    {"yaor", "", "iaor"},
    {"yar", "", "iar"},
    {"yer", "", "ier"},
    {"yor", "", "ior"},
    {"your", "", "iour"},
    {"yuar", "", "var"},
    {"yuer", "", "ver"},
    {"rI", "r", "i"},
    {"sI", "s", "i"},
    {"zI", "z", "i"},
    // Syllabic nasals without an initial.
    {"fm", "", "fm"},
    {"fn", "", "fn"},
    {"fng", "", "fng"},
};

// The empty string matches no entry and gives 0, the id of a syllable without an initial. A
// misspelt initial gives 0 as well.
u8 initialId(const std::string& s)
{
    for (u8 i = 0; i < std::size(kInitials); i++)
        if (s == kInitials[i]) return static_cast<u8>(i + 1);
    return 0;
}

// 255 lies outside 22 to 80, so a remainder that is no final shows up as a mismatch instead of
// passing for a real id.
u8 finalId(const std::string& s)
{
    for (u8 i = 0; i < std::size(kFinals); i++)
        if (s == kFinals[i]) return static_cast<u8>(i + 22);
    return 255;
}

} // namespace

TEST(MandarinSyllableTable, EveryRowsPairFollowsFromItsSpelling)
{
    std::set<std::string> seen;
    for (u16 r = 0; r < kMandarinSyllableCount; r++) {
        const std::string s = MandarinSyllableTable[r].szSpelling;
        SCOPED_TRACE(s);
        // The spelling search returns one row, so a second row with the same spelling could not be
        // reached through it.
        EXPECT_TRUE(seen.insert(s).second) << "spelled twice";
        u8 nInitial = 0, nFinal = 255;
        bool bException = false;
        // An exception settles both ids and switches the cutting rule off for the row; the two are
        // never mixed.
        for (const Exception& e : kExceptions) {
            if (s == e.szSpelling) {
                nInitial = initialId(e.szInitial);
                nFinal = finalId(e.szFinal);
                bException = true;
            }
        }
        if (!bException) {
            // The longest prefix has to win: for zhong, z matches first and zh then replaces it,
            // leaving ong, which gives 7 and 51. Stopping at z would leave hong, which is no
            // final. For ang nothing matches, best stays empty and the whole spelling is the
            // final: 0 and 46.
            std::string best;
            for (const char* i : kInitials)
                if (s.rfind(i, 0) == 0 && std::strlen(i) > best.size()) best = i;
            nInitial = initialId(best);
            nFinal = finalId(s.substr(best.size()));
        }
        EXPECT_EQ(MandarinSyllableTable[r].nInitial, nInitial);
        EXPECT_EQ(MandarinSyllableTable[r].nFinal, nFinal);
        EXPECT_EQ(MandarinSyllableTable[r].nSpare, 0);
    }
}

TEST(MandarinSyllableTable, CodesDecode)
{
    // A code holds the tone in its low four bits and the row number plus one in the bits above, up
    // to bit 14. 0x61 is 6 * 16 + 1, so row 5 and tone 1. The tone id is the tone plus 4, which
    // maps tones 1 to 9 to ids 5 to 13. Row field 0 is never a row, because the field counts from
    // one.
    struct Case {
        const char* name;
        u16 nCode;
        u8 nInitial, nFinal, nTone;
    };
    static const Case kCases[] = {
        {"ba1: row 5, tone 1 -> tone id 5", 0x61, 11, 22, 5},
        {"zhong1: row 393", 0x18A1, 7, 51, 5},
        {"a9: first row, last tone", 0x19, 0, 22, 13},
        {"ong5: last row", 696 * 16 + 5, 0, 51, 9},
        {"bit 15 is not part of the row", 0x8061, 11, 22, 5},
        // Codes that name no syllable read as none.
        {"row 696 is beyond the table", 0x2B91, 0, 0, 0},
        {"row 0", 0x0005, 0, 0, 0},
        {"tone 0", 0x60, 0, 0, 0},
        {"tone 10", 0x6A, 0, 0, 0},
        {"all bits", 0xFFFF, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starting at 99 proves that a refused code writes zeros to all three outputs and does not
        // just leave them alone.
        u8 i = 99, f = 99, t = 99;
        MandarinSyllable_Decode(c.nCode, &i, &f, &t);
        EXPECT_EQ(i, c.nInitial);
        EXPECT_EQ(f, c.nFinal);
        EXPECT_EQ(t, c.nTone);
    }
}

TEST(MandarinSyllableTable, SearchesBySpellingAndPair)
{
    // The match must cover exactly the given length: zh finds the bare zh row, not the start of
    // zhong, and zho finds nothing although longer spellings begin with it.
    EXPECT_EQ(MandarinSyllable_FindSpelling("zh", 2), 435);
    EXPECT_EQ(MandarinSyllable_FindSpelling("zhong", 2), 435);  // only the given length counts
    EXPECT_EQ(MandarinSyllable_FindSpelling("er3", 2), 82);
    EXPECT_EQ(MandarinSyllable_FindSpelling("lve", 3), 189);
    EXPECT_EQ(MandarinSyllable_FindSpelling("zho", 3), kSyllableNotFound);
    EXPECT_EQ(MandarinSyllable_FindSpelling("nve", 3), kSyllableNotFound);
    EXPECT_EQ(MandarinSyllable_FindSpelling("a", 0), kSyllableNotFound);
    EXPECT_EQ(MandarinSyllable_FindSpelling("zhuangx", 7), kSyllableNotFound);
    // Several rows can share a pair, and the search by pair returns the first. lue (row 185) and
    // lve (row 189) both mean l + ve, so going from spelling to pair and back may end at another
    // row.
    EXPECT_EQ(MandarinSyllable_IndexOf(21, 36), 185);  // lue, not lve
    EXPECT_EQ(MandarinSyllable_IndexOf(0, 37), 82);
    EXPECT_EQ(MandarinSyllable_IndexOf(11, 23), 19);   // bo comes before the bare b
    // Both ids are valid, z and iai, but no row combines them.
    EXPECT_EQ(MandarinSyllable_IndexOf(1, 80), kSyllableNotFound);
    EXPECT_STREQ(MandarinSyllable_SpellingOf(7, 51), "zhong");
    EXPECT_STREQ(MandarinSyllable_SpellingOf(1, 80), "<unknown>");
    char sz[kSyllableSpellingBytes];
    EXPECT_EQ(MandarinSyllable_Spelling(399, sz), 6);
    EXPECT_STREQ(sz, "zhuang");
    // The last row is 695. An index past it must still leave an empty, terminated string in the
    // buffer.
    EXPECT_EQ(MandarinSyllable_Spelling(696, sz), 0);
    EXPECT_STREQ(sz, "");
}

TEST(CantoneseSyllableTable, KeepsTheGivenIdsAndToneRange)
{
    struct Case {
        const char* szSpelling;
        u8 nInitial, nFinal;
    };
    // A syllable without an initial has 0 there, as in Mandarin: jyu and zyu share final 219, and
    // only zyu has an initial, 230.
    static const Case kCases[] = {
        {"aa", 0, 128}, {"aai", 0, 129}, {"baa", 145, 128}, {"ng", 0, 157}, {"soen", 204, 153},
        {"gwaa", 158, 128}, {"kwaa", 187, 128}, {"m", 0, 184}, {"zyu", 230, 219}, {"jyu", 0, 219},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szSpelling);
        const u16 r = CantoneseSyllable_FindSpelling(c.szSpelling, static_cast<u8>(std::strlen(c.szSpelling)));
        // Stops the test here, since the codes below are built from r and would mean nothing if
        // the spelling was not found.
        ASSERT_NE(r, kSyllableNotFound);
        u8 i = 0, f = 0, t = 0;
        // Codes are packed as for Mandarin, but the tone id is the tone plus 13: tone 1 gives 14
        // and tone 9 gives 22. The Cantonese ids thus begin right after 13, the last Mandarin one.
        CantoneseSyllable_Decode(static_cast<u16>((r + 1) * 16 + 1), &i, &f, &t);
        EXPECT_EQ(i, c.nInitial);
        EXPECT_EQ(f, c.nFinal);
        EXPECT_EQ(t, 14);
        CantoneseSyllable_Decode(static_cast<u16>((r + 1) * 16 + 9), &i, &f, &t);
        EXPECT_EQ(t, 22);
    }
    u8 i = 1, f = 1, t = 1;
    // Row field 695 means row 694, which has no Cantonese syllable. The final starts at 1, so the
    // 0 must come from the decoder.
    CantoneseSyllable_Decode(695 * 16 + 1, &i, &f, &t);
    EXPECT_EQ(f, 0);
    // Unlike the Mandarin ids, the ranges of initials and finals overlap here: 145 to 229 can be
    // either, so an id is only meaningful together with its field. All finals stay above 80, clear
    // of the Mandarin ones.
    for (const SyllableRow& r : CantoneseSyllableTable) {
        SCOPED_TRACE(r.szSpelling);
        EXPECT_GE(r.nFinal, 128);
        EXPECT_LE(r.nFinal, 229);
        EXPECT_TRUE(r.nInitial == 0 || (r.nInitial >= 145 && r.nInitial <= 230));
    }
    EXPECT_STREQ(CantoneseSyllable_SpellingOf(145, 128), "baa");
}
