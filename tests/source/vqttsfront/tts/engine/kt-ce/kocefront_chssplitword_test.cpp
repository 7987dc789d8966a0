// Segmentation and readings over hand-laid dictionaries: the cheapest split
// and its tie rule, units inside numbers, symbols and inline syllable codes,
// lexicon records, the Taiwan rules (segment state only) and the limits of
// the instance's records.

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chssplitword.h"

#include <gtest/gtest.h>

namespace {

kores::Entry dict(std::vector<u8> b) { return {MandarinDictionaryId, std::move(b), "dict"}; }
kores::Entry lex(std::vector<u8> b) { return {WordLexiconId, std::move(b), "lex"}; }

constexpr u16 kYin = 0xD2F8, kXing = 0xD0D0, kComma = 0xA3AC;

} // namespace

TEST(ChineseSegmentation, ReadsWordsAndCharacters)
{
    struct Case {
        const char* name;
        std::vector<u8> text;
        const char* szRecords;
    };
    const Case kCases[] = {
        {"银行: one word, 行 takes the word's reading hang2", Gbk({kYin, kXing}), "0 43 | 18 46"},
        {"行银: no word, each its default", Gbk({kXing, kYin}), "6 50 | 0 43"},
        {"a symbol inside reads 0, 0", Gbk({kYin, kComma, kXing}), "0 43 | 0 0 | 6 50"},
        {"an inline code reads its syllable (ba1)", {0x81, 0x61, 0xD2, 0xF8}, "11 22 | 0 43"},
        {"an odd last byte is left", {0xD2, 0xF8, 0xD0}, "0 43"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CeFrontRig t({dict(tiny())});
        std::vector<u8> text = c.text;
        EXPECT_EQ(t.Append(kCeKindChinese, text), text.size());
        CeFrontEnd_Flush(t.pHolder, &t.front, &t.work->seg);
        EXPECT_EQ(t.Records(), c.szRecords);
        EXPECT_EQ(t.nStatus, 0u);
    }
}

TEST(ChineseSegmentation, MarksWordsAndReplacesInlineCodes)
{
    CeFrontRig t({dict(tiny())});
    t.Read({0x81, 0x61, 0xD2, 0xF8, 0xD0, 0xD0});
    const CeSegment& g = t.work->seg;
    ASSERT_EQ(g.nSyllableCount, 3);
    EXPECT_EQ(g.aWordLength[0], 1);
    EXPECT_EQ(g.aWordLength[1], 2);
    EXPECT_EQ(g.aWordLength[2], -1);
    EXPECT_EQ(g.aWordShape[1], 2);
    EXPECT_EQ(g.aWordShape[2], 0xFF);
    EXPECT_EQ(g.aWordId[1], 27086u / 2 | 2u << 24);
    EXPECT_EQ(g.aWordCost[1], 0x14);
    EXPECT_EQ(g.pBuffer[0], 0xA1);  // □ stands where the code was
    EXPECT_EQ(g.pBuffer[1], 0xF5);
    EXPECT_EQ(t.Syllable(0), "11 22 t5");
    EXPECT_EQ(t.Syllable(2), "18 46 t6");
    EXPECT_EQ(g.pRecords[0].nProsody, kCeProsodyNoWord);
    EXPECT_EQ(g.aFlags[0], 0);  // the run's flags are cleared afterwards
}

TEST(ChineseSegmentation, AWordBeatsTwoCharactersOnEqualCost)
{
    // 啊 (cost 0x10, a1) with the word 啊阿 (cost c, 阿 reading 1: e1);
    // 阿 (cost 0x20, a1 or e1). The word costs c + 110, the two characters
    // 0x10 + 142 + 0x20 + 142 = 332, so c = 222 ties.
    struct Case {
        u16 nCost;
        const char* szRecords;
    };
    static const Case kCases[] = {{221, "0 22 | 0 25"}, {222, "0 22 | 0 25"}, {223, "0 22 | 0 22"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nCost);
        CeFrontRig t({dict(dictionary({{0xB0A1, kIndexEnd}, {0xB0A2, kIndexEnd + 12}},
                                      {0x1010, 0x0300, 0x0011, static_cast<u16>(0x2000 | c.nCost), 0xA2B0, 0x8800,
                                       0x2020, 0x0000, 0x0011, 0x04F1}))});
        t.Read(Gbk({0xB0A1, 0xB0A2}));
        EXPECT_EQ(t.Records(), c.szRecords);
    }
}

TEST(ChineseSegmentation, AUnitInsideANumberStaysAWord)
{
    // 三 san1 (0x11C1), 二 er4 (0x534), 十 shi2 (0x12B2) single readings; 百 bai3 or bo2, with the
    // word 百二 (cost 0) reading bo2.
    const std::vector<u8> d = dictionary({{0xC8FD, 0x800011C1}, {0xB6FE, 0x80000534}, {0xCAAE, 0x800012B2},
                                          {0xB0D9, kIndexEnd}},
                                         {0x2010, 0x0300, 0x0073, 0x0142, 0x2000, 0xFEB6, 0x8100});
    CeFrontRig t({dict(d)});
    t.Read(Gbk({0xC8FD, 0xB0D9, 0xB6FE, 0xCAAE}));  // 三百二十
    EXPECT_EQ(t.Records(), "3 38 | 11 29 | 0 37 | 9 55");
    EXPECT_EQ(t.work->seg.aWordLength[1], 1);

    CeFrontRig w({dict(d)});
    w.Read(Gbk({0xB0D9, 0xB6FE, 0xCAAE}));  // 百二十: not inside a number
    EXPECT_EQ(w.Records(), "11 23 | 0 37 | 9 55");
}

TEST(ChineseSegmentation, ACharacterWithoutEntryReadsNothing)
{
    CeFrontRig t({dict(dictionary({{kYin, 0x800016E2}}, {}, 0))});  // every other index entry 0
    t.Read(Gbk({0xB0A1, kYin}));
    EXPECT_EQ(t.Records(), "0 0 | 0 43");
    CeFrontRig none({lex(kChongqing)});  // no dictionary at all
    none.Read(Gbk({kYin}));
    EXPECT_EQ(none.Records(), "0 0");
}

TEST(ChineseSegmentation, ALexiconWordBecomesOneRecordOfAlternatives)
{
    CeFrontRig t({dict(tiny()), lex(kChongqing)});
    t.Read(Gbk({kYin, 0xD6D8, 0xC7EC, kXing}));  // 银重庆行
    EXPECT_EQ(t.Records(), "0 43 | 8 51 5 50 7 51 5 50 0 22 0 22 | 6 50");
    EXPECT_EQ(t.words[1].nAlternatives, 3);
    EXPECT_EQ(t.nWords, 3);
    // The record the merge gave up is empty again: the next writer starts
    // its record in place, and a new run clears only up to the count.
    EXPECT_EQ(t.words[3].nAlternatives, 0);
    EXPECT_EQ(t.words[3].nLength, 0u);
}

TEST(ChineseSegmentation, LexiconReadingsAreKeptToWhatFitsARecord)
{
    // 重庆 with 40 readings, zhong4 qing4 each, and one spelling (id 3)
    // that the syllable table lacks: that character takes the dictionary's
    // reading. Two characters: 4 ids a reading and one separator between
    // readings, 4 x 25 + 24 = 124 fit, 26 would not.
    ByteBuilder b;
    b.U32Le(20).U32Le(46).U32Le(56).U32Le(58).U32Le(62);  // spellings take 26 bytes, the group table 10
    b.U16Le(4).U16Le(0).Text("zhong").U8(0).U16Le(1).Text("qing").U8(0).U16Le(2).Text("a").U8(0).U16Le(3).Text("xx").U8(0);
    b.U32Le(1).U16Le(0).U32Le(1).U16Le(0xD8D6).U32Le(0);
    b.U8(0x81).U16Le(0xECC7).U32Le(0xFFFFFFFF).U32Le(0xFFFFFFFF).U8(39);
    for (int r = 0; r < 40; r++) b.U8(static_cast<u8>(r == 0 ? 7 : 6)).U16Le(r == 0 ? 3 : 0).U16Le('4').U16Le(1).U16Le('4');
    ASSERT_EQ(b.Data()[46], 1);  // the group table where the header says
    CeFrontRig t({dict(tiny()), lex(b.Data())});
    t.Read(Gbk({0xD6D8, 0xC7EC}));
    ASSERT_EQ(t.nWords, 1);
    EXPECT_EQ(t.words[0].nAlternatives, 25);
    EXPECT_EQ(t.words[0].nLength, 100u);
    EXPECT_EQ(t.Records().substr(0, 24), "0 22 5 50 7 51 5 50 7 51");
}

TEST(ChineseSegmentation, TaiwanRulesChangeTheSegmentStateOnly)
{
    for (u32 bTaiwan : {0u, 1u}) {
        SCOPED_TRACE(bTaiwan);
        CeFrontRig t({dict(tiny())});
        t.front.tDict.bAltReading = bTaiwan;
        t.Read(Gbk({0xC6F3, kYin}));  // 企银: 企 reads a1 here
        EXPECT_EQ(t.Records(), "0 22 | 0 43");
        EXPECT_EQ(t.Syllable(0), bTaiwan ? "5 26 t8" : "0 22 t5");  // qi4
        EXPECT_EQ(t.Syllable(1), "0 43 t6");
    }
}

TEST(ChineseSegmentation, StopsAtTheLastRecord)
{
    CeFrontRig t({dict(tiny())});
    t.nWords = 127;
    t.Read(Gbk({kYin, kXing, kYin}));
    EXPECT_EQ(t.nWords, 128);
    EXPECT_EQ(t.nStatus, 1u);
    EXPECT_EQ(t.words[127].aIds[1], 43);
}
