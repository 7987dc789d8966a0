// Personal-name rules over the tiny dictionary (单 carries the surname
// label x, value 210) and hand-laid name models: they change the segment
// state only; models that would name one syllable, or put the surname
// before the name, are refused at open.

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"

#include <gtest/gtest.h>

namespace {

kores::Entry dict() { return {MandarinDictionaryId, tiny(), "dict"}; }
kores::Entry model(std::vector<u8> b) { return {NameModelId, std::move(b), "names"}; }

constexpr u16 kDan = 0xB5A5, kMing = 0xC3F7, kSmall = 0xD0A1;

} // namespace

TEST(NameRules, ASurnameAndOneGivenCharacterBecomeAName)
{
    // start 178 + q (183 - 178 = 5) + x (210 - 178 = 32) + d (明: cost 1,
    // below 20: -90) = 125, above the threshold 100.
    CeFrontRig t({dict(), model(kNameModel)});
    ASSERT_NE(t.front.pNameModel, nullptr);
    t.Read(Gbk({kDan, kMing}));
    EXPECT_EQ(t.Records(), "14 38 | 0 22");       // the records keep dan1
    EXPECT_EQ(t.Syllable(0), "9 38 t8");          // the segment state reads shan4
    const CeSegment& g = t.work->seg;
    EXPECT_EQ(g.aWordLength[0], 2);
    EXPECT_EQ(g.aWordLength[1], -1);
    EXPECT_EQ(g.aWordShape[0], 2);
    EXPECT_EQ(g.aWordId[0], 0u);
    EXPECT_EQ(g.pRecords[0].nProsody, kNameTypeSurname);
}

TEST(NameRules, OnlyShortTextsThatStartWithASurname)
{
    struct Case {
        const char* name;
        std::vector<u8> text;
        u32 nSurname;           // the surname's syllable
        const char* szSurname;  // its reading in the segment state afterwards
    };
    const Case kCases[] = {
        {"four syllables", Gbk({kDan, kMing, kMing, kMing}), 0, "14 38 t5"},
        {"not a surname first", Gbk({kMing, kDan}), 1, "14 38 t5"},
        {"after 小", Gbk({kSmall, kDan, kMing}), 1, "9 38 t8"},
        {"one syllable", Gbk({kDan}), 0, "14 38 t5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CeFrontRig t({dict(), model(kNameModel)});
        t.Read(c.text);
        EXPECT_EQ(t.Syllable(c.nSurname), c.szSurname);
    }
    CeFrontRig off({dict()});  // no model: the rules are off
    off.Read(Gbk({kDan, kMing}));
    EXPECT_EQ(off.Syllable(0), "14 38 t5");
    EXPECT_EQ(off.work->seg.aWordLength[0], 1);
}

TEST(NameRules, AnEqualTotalDoesNotReplaceTheBest)
{
    // Two paths q x d of equal score into finals of type 20 and type 21:
    // the first found stays, so 单 reads shan4 and the code is 20.
    const std::vector<u8> m = {
        0x01, 0x00, 0x02, 0x00,  // version 1, 2 start arcs
        0x71, 0x01, 0x0C, 0x00,  // q -> @12
        0x71, 0x01, 0x10, 0x00,  // q -> @16
        0x78, 0x01, 0x14, 0x00,  // @12: x -> @20
        0x78, 0x01, 0x18, 0x00,  // @16: x -> @24
        0x64, 0x80, 0x1C, 0x00,  // @20: d -> @28, final
        0x64, 0x80, 0x20, 0x00,  // @24: d -> @32, final
        0x64, 0x00, 0x14, 0x21,  // @28: threshold 100, type 20, first word 1, 2 words
        0x64, 0x00, 0x15, 0x21,  // @32: the same with type 21
    };
    CeFrontRig t({dict(), model(m)});
    ASSERT_NE(t.front.pNameModel, nullptr);
    t.Read(Gbk({kDan, kMing}));
    EXPECT_EQ(t.Syllable(0), "9 38 t8");
    EXPECT_EQ(t.work->seg.pRecords[0].nProsody, 20);
}

TEST(NameRules, ModelsThatBreakTheRulesAreRefused)
{
    struct Case {
        const char* name;
        size_t nAt;
        u8 nValue;
    };
    static const Case kCases[] = {
        {"version 2", 0, 2},
        {"a final of one word", 19, 0x11},
        {"a name starting after the surname", 19, 0x22},
        {"a name longer than its path", 19, 0x31},
        {"a final at position 0", 19, 0x20},
        {"an arc past the end", 14, 0x40},
        {"a target claiming arcs beyond the end", 9, 0x05},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> m = kNameModel;
        m[c.nAt] = c.nValue;
        CeFrontRig t({dict(), model(m)});
        EXPECT_EQ(t.front.pNameModel, nullptr);
        t.Read(Gbk({kDan, kMing}));
        EXPECT_EQ(t.Syllable(0), "14 38 t5");
    }
    for (size_t n = 1; n < kNameModel.size(); n++) {
        CeFrontRig t({dict(), model(std::vector<u8>(kNameModel.begin(), kNameModel.begin() + static_cast<long>(n)))});
        EXPECT_EQ(t.front.pNameModel, nullptr) << n;
    }
}

TEST(NameRules, SurnameReadingsSkipEngAndLve)
{
    // 单 shan4: row 291 stored as 290; 乐 yue4: row 372 stored as 370.
    const std::vector<u8> dan = Gbk({kDan}), yue = Gbk({0xC0D6}), ming = Gbk({kMing});
    EXPECT_EQ(SurnameReading_Code(SurnameReading_Find(dan.data())), 292 * 16 + 4);
    EXPECT_EQ(SurnameReading_Code(SurnameReading_Find(yue.data())), 373 * 16 + 4);
    EXPECT_EQ(SurnameReading_Find(ming.data()), kNoSurnameReading);
    EXPECT_EQ(SurnameReading_Code(80 | 1 << 9), 81 * 16 + 1);   // below eng: unchanged
    EXPECT_EQ(SurnameReading_Code(81 | 1 << 9), 83 * 16 + 1);   // past eng
    EXPECT_EQ(SurnameReading_Code(188 | 1 << 9), 191 * 16 + 1); // past lve
}
