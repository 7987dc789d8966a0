#include "vqttsfront/tts/textparser/kocodepage.h"

#include "cpfixture.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cpfixture;

namespace {

// An image with small tables whose every entry is named here:
//   Mandarin table 1, type 1 from U+4E00: 一 D2BB, 丁 B6A1, U+4E02 00 00 (no
//     code: the search ends there), 七 C6DF;
//   Mandarin table 2, type 2 from U+0080: the pairs below (U+4E02 among
//     them, which the search never reaches; ￡ and ￥ for the Latin-1
//     currency signs);
//   the extra table: ｛ ｝ (what the small forms ﹛ ﹜ are read as);
//   GBK, GB18030 and Big5 tables for the characters of 打开空调 / 打開空調.
std::vector<kores::Entry> FixtureEntries(bool bWithGbkTable = true)
{
    std::vector<kores::Entry> e;
    e.push_back({UniToGbkTables[0], RangeTable(0x4E00, {0xD2BB, 0xB6A1, 0x0000, 0xC6DF}), "mandarin1"});
    e.push_back({UniToGbkTables[1],
                 PairTable(0x80, {{0x3002, 0xA1A3}, {0x4E02, 0xB4F2}, {0x5011, 0xC3C7}, {0x554A, 0xB0A1},
                                  {0x5F00, 0xBFAA}, {0x6253, 0xB4F2}, {0x798F, 0xB8A3}, {0x7A7A, 0xBFD5},
                                  {0x8ABF, 0xB5F7}, {0x8C03, 0xB5F7}, {0x958B, 0xBFAA}, {0x96F6, 0xC1E3},
                                  {0xE000, 0xD801}, {0xE001, 0x8100}, {0xFF0C, 0xA3AC}, {0xFF15, 0xA3B5},
                                  {0xFF21, 0xA3C1}, {0xFFE1, 0xA1EA}, {0xFFE5, 0xA3A4}}),
                 "mandarin2"});
    e.push_back({UniToGbkExtraTable, PairTable(0x80, {{0xFF5B, 0xA3FB}, {0xFF5D, 0xA3FD}}), "extra"});
    e.push_back({UniToGbkTablesCantonese[0], PairTable(0x80, {{0xE000, 0xD801}, {0xE002, 0xD7F1}}), "cantonese1"});
    if (bWithGbkTable) {
        e.push_back({GbkCodeTable,
                     CodeTable({{0xB4F2, 0x6253}, {0xBFAA, 0x5F00}, {0xBFD5, 0x7A7A}, {0xB5F7, 0x8C03},
                                {0xA3AC, 0xFF0C}, {0xA1A3, 0x3002}}),
                     "gbk"});
        // Index 100 (81 30 8B 30) is 打; everything else has no character.
        e.push_back({Gb18030Table, Gb18030({0, 100, 101}, {0, 0x6253 - 100, 0}), "gb18030"});
    }
    e.push_back({Big5Table, CodeTable({{0xA5B4, 0x6253}, {0xB67D, 0x958B}, {0xAAC5, 0x7A7A}, {0xBDD5, 0x8ABF}}),
                 "big5"});
    return e;
}

struct RunCase {
    const char* name;
    u16 nCodePage;
    std::vector<u8> text;
    const char* expected;  // "class:hex" per run
};

std::vector<u8> Bytes(std::initializer_list<int> b)
{
    std::vector<u8> v;
    for (int x : b) v.push_back(static_cast<u8>(x));
    return v;
}

}  // namespace

TEST(CodePage, RunsOfEachCodePage)
{
    const std::vector<RunCase> cases = {
        // UTF-16 little-endian.
        {"letters then digits", 1200, Utf16({'a', 'b', 'c', '1', '2', '3'}), "5:616263 3:313233"},
        {"symbols one per call", 1200, Utf16({0xFF0C, 0x3002}), "2:a3ac 2:a1a3"},
        {"tab, vertical tab, space", 1200, Utf16({0x09, 0x0B, 0x20}), "2:a1a1 2:a1a1 2:a1a1"},
        {"line feed, carriage return", 1200, Utf16({0x0A, 0x0D}), "2:dc87"},
        {"hanzi run", 1200, Utf16({0x6253, 0x5F00, 0x7A7A, 0x8C03}), "6:b4f2bfaabfd5b5f7"},
        {"repeat mark after a hanzi", 1200, Utf16({0x6253, 0x3003}), "6:b4f2b4f2"},
        {"repeat mark first", 1200, Utf16({0x3003, 'a'}), "5:61"},
        {"full-width digit and letter", 1200, Utf16({0xFF15, 0xFF21}), "3:35 5:41"},
        {"ideographic zero reads 零", 1200, Utf16({0x3007}), "6:c1e3"},
        {"euro sign", 1200, Utf16({0x20AC}), "2:a2e3"},
        {"yen sign reads as the full-width one", 1200, Utf16({0x00A5, '1'}), "2:a3a4 3:31"},
        {"pound sign reads as the full-width one", 1200, Utf16({0x00A3}), "2:a1ea"},
        {"latin phonetic letter", 1200, Utf16({0x0259}), "5:c1"},
        {"range entry 00 00 ends the search", 1200, Utf16({0x4E02, 0x4E03}), "6:c6df"},
        {"small braces read as full-width", 1200, Utf16({0xFE5B, 0xFE5C}), "2:a3fb 2:a3fd"},
        {"wrong-way mark switches to big-endian", 1200, Bytes({0xFE, 0xFF, 0x62, 0x53, 0x00, 0x61}), "6:b4f2 5:61"},
        {"lone low surrogate finds nothing", 1200, Utf16({0xDC11, 'a'}), "5:61"},
        {"high surrogate without its low one", 1200, Utf16({0xD800, 'a'}), "5:61"},
        // A code above U+FFFF is no BMP code: U+15011 must not be read as
        // U+5011 (們) through a 16-bit cut of its key.
        {"surrogate pair above the BMP", 1200, Utf16({0xD814, 0xDC11, 0x5011}), "6:c3c7"},
        {"lone last byte", 1200, Bytes({0x61, 0x00, 0x62}), "5:61"},
        {"inline syllable code", 1200, Utf16({0xE000}), "6:d801"},
        {"inline syllable code below 16", 1200, Utf16({0xE001}), ""},
        // UTF-16 big-endian.
        {"big-endian", 1201, Utf16({0x6253, 'a'}, true), "6:b4f2 5:61"},
        // ASCII.
        {"ascii letters and digits", 437, Bytes({'A', 'b', '1'}), "5:4162 3:31"},
        {"ascii dollar, 0x80, comma, 0x7f", 437, Bytes({'$', 0x80, ',', 0x7F}), "2:a1e7 2:a2e3 2:a3ac 2:a3ff"},
        {"ascii byte above 0x80 is a letter", 437, Bytes({0xE9}), "5:e9"},
        // GBK.
        {"gbk hanzi", 936, Bytes({0xB4, 0xF2, 0xBF, 0xAA, 0xBF, 0xD5, 0xB5, 0xF7}), "6:b4f2bfaabfd5b5f7"},
        {"gbk symbol and ascii", 936, Bytes({0xA3, 0xAC, 'a'}), "2:a3ac 5:61"},
        {"gbk four-byte sequence", 936, Bytes({0x81, 0x30, 0x8B, 0x30}), "6:b4f2"},
        {"gbk four-byte without a character", 936, Bytes({0x81, 0x30, 0x8B, 0x31, 'a'}), "5:61"},
        // A lead the next byte cannot follow drops only the lead.
        {"gbk lead before a line feed", 936, Bytes({0xB4, 0x0A, 'A'}), "2:dc87 5:41"},
        {"gbk half four-byte sequence", 936, Bytes({0x81, 0x35, 'A'}), "3:35 5:41"},
        {"gbk code without a character", 936, Bytes({0x81, 0x40, 'a'}), "5:61"},
        // Big5.
        {"big5 hanzi to their simplified codes", 950, Bytes({0xA5, 0xB4, 0xB6, 0x7D, 0xAA, 0xC5, 0xBD, 0xD5}),
         "6:b4f2bfaabfd5b5f7"},
        {"big5 lead before a digit", 950, Bytes({0xA5, 0x30, 'A'}), "3:30 5:41"},
        // UTF-8.
        {"utf-8 hanzi", 65001, Bytes({0xE6, 0x89, 0x93, 0xE5, 0xBC, 0x80}), "6:b4f2bfaa"},
        {"utf-8 two-byte sequence", 65001, Bytes({0xC9, 0x99}), "5:c1"},
        {"utf-8 four bytes above the BMP", 65001, Bytes({0xF0, 0x95, 0x80, 0x91, 'a'}), "5:61"},
        {"utf-8 continuation without a start", 65001, Bytes({0x80, 'A'}), "5:41"},
        {"utf-8 sequence cut short", 65001, Bytes({0xE6, 0x89, 'A'}), "5:41"},
        {"utf-8 byte that starts nothing", 65001, Bytes({0xFF, 0xF8, 'A'}), "5:41"},
        // Plain phonetic letters: an unmapped byte ends the run and is lost.
        {"phonetic run", 23456, Bytes({0x61, 0x62, 0x34, 0x20, 0x63}), "8:6162cf 8:63"},
    };
    FrontEndHost fe(FixtureEntries());
    ASSERT_EQ(fe.Create(), 0u);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(fe, c.nCodePage, c.text), c.expected);
    }
}

TEST(CodePage, GbkWithoutItsTableClassifiesPairsAsTheyStand)
{
    const std::vector<RunCase> cases = {
        {"row A3 digit and letter", 936, Bytes({0xA3, 0xB5, 0xA3, 0xC1}), "3:35 5:41"},
        {"hanzi row", 936, Bytes({0xB4, 0xF2}), "6:b4f2"},
        {"symbol row", 936, Bytes({0xA1, 0xA3}), "2:a1a3"},
        {"outside the rows", 936, Bytes({0x81, 0x40, 'a'}), "5:61"},
        {"four-byte sequence without GB18030", 936, Bytes({0x81, 0x30, 0x8B, 0x30, 'a'}), "5:61"},
    };
    FrontEndHost fe(FixtureEntries(false));
    ASSERT_EQ(fe.Create(), 0u);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(fe, c.nCodePage, c.text), c.expected);
    }
}

TEST(CodePage, RoomEndsARunAndTheRestFollows)
{
    FrontEndHost fe(FixtureEntries());
    ASSERT_EQ(fe.Create(), 0u);
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x6253, 0x5F00, 0x7A7A}), 4), "6:b4f2bfaa 6:bfd5");
    // A run goes on while two bytes of room are left.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({'a', 'b', 'c'}), 3), "5:6162 5:63");
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({'a', 'b', 'c'}), 2), "5:61 5:62 5:63");
    EXPECT_EQ(ReadAll(fe, 23456, Bytes({0x61, 0x62, 0x63}), 2), "8:6162 8:63");
}

TEST(CodePage, TaiwanRulesReadTheirSubstitute)
{
    FrontEndHost fe(FixtureEntries());
    ASSERT_EQ(fe.Create(), 0u);
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x8914})), "");
    TtsParam_Broadcast(fe.p->pHolder, &fe.p->pObservers, kTtsNameTaiwanRules, 1);
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x8914})), "6:b8a3");
    TtsParam_Broadcast(fe.p->pHolder, &fe.p->pObservers, kTtsNameTaiwanRules, 0);
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x8914})), "");
}

// The character that ends a run is converted before the run ends; the next
// call must still read it as the settings and the text then are.
TEST(CodePage, TheCharacterAfterARunIsReadAsTheNextCallFindsIt)
{
    std::vector<kores::Entry> e = FixtureEntries();
    // A third Mandarin table gives 褔 U+8914 a code of its own (B0A2), so it
    // ends a run of letters with the Taiwan rules off too.
    e.push_back({UniToGbkTables[2], PairTable(0x80, {{0x8914, 0xB0A2}}), "mandarin3"});
    FrontEndHost fe(e);
    ASSERT_EQ(fe.Create(), 0u);
    const std::vector<u8> text = Utf16({'a', 0x8914});
    EXPECT_EQ(ReadAll(fe, 1200, text), "5:61 6:b0a2");

    // The rules switched on between the two calls apply to it.
    Start(fe, 1200, text);
    u8 buf[64];
    u32 n = sizeof buf;
    EXPECT_EQ(MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n), TtsChar_Letter);
    EXPECT_EQ(Hex(buf, n), "61");
    TtsParam_Broadcast(fe.p->pHolder, &fe.p->pObservers, kTtsNameTaiwanRules, 1);
    EXPECT_EQ(Runs(fe), "6:b8a3");
    TtsParam_Broadcast(fe.p->pHolder, &fe.p->pObservers, kTtsNameTaiwanRules, 0);

    // New bytes at the same place, reached by a seek, are read afresh.
    std::vector<u8> changing = Utf16({'a', 0x4E01});
    Start(fe, 1200, changing);
    n = sizeof buf;
    EXPECT_EQ(MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n), TtsChar_Letter);
    const std::vector<u8> seven = Utf16({0x4E03});
    changing[2] = seven[0];
    changing[3] = seven[1];
    MixedTextParser_Seek(fe.p->pHolder, fe.p->pParser, 2);
    EXPECT_EQ(Runs(fe), "6:c6df");
}

TEST(CodePage, CantoneseSpeakerNarrowsSyllableCodesAndUsesItsTables)
{
    // Speaker 3's sub-pack holds the Cantonese marker.
    std::vector<kores::Entry> e = FixtureEntries();
    e.push_back({*TtsSpeaker_Guid(3),
                 kores::WriteContainer({{CantoneseMarker, {1, 2, 3, 4}, "marker"}}, kores::Layout::Engine),
                 "speaker3"});
    FrontEndHost fe(e);
    ASSERT_EQ(fe.Create(), 0u);
    EXPECT_NE(fe.p->tUnicodeTable.bCantonese, 0u);
    // Index 695 is a Mandarin syllable only; index 693 (D7F1) is both.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0xE000})), "");
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0xE002})), "6:d7f1");
    // The Mandarin tables are not searched for a Cantonese speaker.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x6253})), "");
}

TEST(CodePage, TellCountsPendingBytesAsUnread)
{
    FrontEndHost fe(FixtureEntries());
    ASSERT_EQ(fe.Create(), 0u);
    struct Case {
        const char* name;
        u16 nCodePage;
        std::vector<u8> text;
        u32 nTellAfterFirstRun;
    };
    const std::vector<Case> cases = {
        {"utf-16: the letter after the digit", 1200, Utf16({'1', 'a'}), 2},
        {"utf-16: a pending high surrogate", 1200, Utf16({'a', 0xD800}), 2},
        {"gbk: the hanzi after the letter", 936, Bytes({'a', 0xB4, 0xF2}), 1},
        {"gbk: a lead at the end", 936, Bytes({'a', 0xB4}), 1},
        {"gbk: three bytes of a four-byte sequence", 936, Bytes({'a', 0x81, 0x30, 0x8B}), 1},
        {"utf-8: a sequence cut by the end", 65001, Bytes({'a', 0xE6, 0x89}), 1},
        {"big5: a lead at the end", 950, Bytes({'a', 0xA5}), 1},
        {"phonetic: nothing pending", 23456, Bytes({0x61, 0x20, 0x62}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(fe, c.nCodePage, c.text);
        u8 buf[64];
        u32 n = sizeof buf;
        (void)MixedTextParser_GetChar(fe.p->pHolder, fe.p->pParser, buf, &n);
        EXPECT_EQ(MixedTextParser_Tell(fe.p->pHolder, fe.p->pParser), c.nTellAfterFirstRun);
    }
}

TEST(CodePage, ANewRunStartsInTheObjectsOwnByteOrderWithNothingPending)
{
    FrontEndHost fe(FixtureEntries());
    ASSERT_EQ(fe.Create(), 0u);
    // A wrong-way mark switches the object to big-endian for this text ...
    EXPECT_EQ(ReadAll(fe, 1200, Bytes({0xFE, 0xFF, 0x00, 0x61})), "5:61");
    // ... but the next text is little-endian again.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({'b'})), "5:62");
    // A text that ends in a high surrogate leaves nothing for the next one,
    // and the position of a new text starts at 0, not below it.
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({'a', 0xD800})), "5:61");
    const std::vector<u8> next = Utf16({0xDC00, 'c'});
    Start(fe, 1200, next);
    EXPECT_EQ(MixedTextParser_Tell(fe.p->pHolder, fe.p->pParser), 0u);
    EXPECT_EQ(Runs(fe), "5:63");
}

TEST(CodePage, TableWhoseCountOverrunsItsResourceIsAbsent)
{
    std::vector<kores::Entry> e = FixtureEntries();
    // Table 1 claims 5 entries but holds 4; table 2 claims one pair more
    // than it holds. Both are left out; the extra table still answers.
    std::vector<u8> range = RangeTable(0x4E00, {0xD2BB, 0xB6A1, 0x0000, 0xC6DF});
    range[12] = 5;
    std::vector<u8> pairs = PairTable(0x80, {{0x6253, 0xB4F2}, {0xFF0C, 0xA3AC}});
    pairs[16] = 3;
    e[0].data = range;
    e[1].data = pairs;
    FrontEndHost fe(e);
    ASSERT_EQ(fe.Create(), 0u);
    EXPECT_EQ(fe.p->tUnicodeTable.aSources[0].pReader, nullptr);
    EXPECT_EQ(fe.p->tUnicodeTable.aSources[1].pReader, nullptr);
    EXPECT_EQ(ReadAll(fe, 1200, Utf16({0x4E00, 0x6253, 'a', 0xFE5B})), "5:61 2:a3fb");
}

TEST(SingleByteToGbk, EveryKindOfByte)
{
    struct Case {
        u8 nByte;
        TtsCharClass nClass;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {0x09, TtsChar_Symbol, "a1a1"}, {0x0B, TtsChar_Symbol, "a1a1"}, {0x20, TtsChar_Symbol, "a1a1"},
        {0x0A, TtsChar_Symbol, "dc87"}, {0x24, TtsChar_Symbol, "a1e7"}, {0x80, TtsChar_Symbol, "a2e3"},
        {0x0D, TtsChar_None, ""},       {0x00, TtsChar_None, ""},       {'7', TtsChar_Digit, "37"},
        {'Q', TtsChar_Letter, "51"},    {'q', TtsChar_Letter, "71"},    {0x81, TtsChar_Letter, "81"},
        {'!', TtsChar_Symbol, "a3a1"},  {'~', TtsChar_Symbol, "a3fe"},  {0x7F, TtsChar_Symbol, "a3ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nByte);
        u8 out[2] = {0, 0};
        const TtsCharClass n = SingleByteToGbk(c.nByte, out);
        EXPECT_EQ(n, c.nClass);
        EXPECT_EQ(Hex(out, TtsCharClass_Bytes(n)), c.bytes);
    }
}

TEST(CodePage, CodeTablesThatOverrunTheirResourceAreAbsent)
{
    std::vector<kores::Entry> e = FixtureEntries();
    for (kores::Entry& x : e) {
        // GB18030: a count of 4 ranges over a resource that holds 3.
        if (vqGuidEqual(&x.id, &Gb18030Table) != 0) x.data[0] = 4;
        // Big5: one value short of its 126 x 191.
        if (vqGuidEqual(&x.id, &Big5Table) != 0) x.data.erase(x.data.end() - 2, x.data.end());
    }
    FrontEndHost fe(e);
    ASSERT_EQ(fe.Create(), 0u);
    EXPECT_EQ(ReadAll(fe, 936, Bytes({0x81, 0x30, 0x8B, 0x30, 'a'})), "5:61");
    EXPECT_EQ(ReadAll(fe, 936, Bytes({0xB4, 0xF2})), "6:b4f2");
    EXPECT_EQ(ReadAll(fe, 950, Bytes({0xA5, 0xB4, 'a'})), "5:61");
}

TEST(CodePage, RandomBytesInEveryCodePageGiveWellFormedRuns)
{
    FrontEndHost fe(FixtureEntries());
    ASSERT_EQ(fe.Create(), 0u);
    CheckRandomRuns(fe);
}
