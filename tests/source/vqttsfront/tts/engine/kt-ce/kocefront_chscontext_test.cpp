// Context readings over a hand-laid dictionary in which every character has
// the one reading a1 (0 22) and no words, except 认 with the word 认真, 我
// with 我们, 系 with 系好 and 了 with 了解: a polyphone takes the reading its
// neighbours call for, and keeps its own everywhere else.

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chscontext.h"

#include <gtest/gtest.h>

namespace {

// 认 @27080: 1010 (cost 10, R 1) 0200 (F0, N2 2) 0011 (a1)
//            2-char list: 0014 (cost 14, no selections) E6D5 (真)
// 我 @27090: the same with C7C3 (们), 系 @27100 with C3BA (好), 了 @27110
// with E2BD (解).
std::vector<u8> words()
{
    return dictionary({{0xC8CF, kIndexEnd}, {0xCED2, kIndexEnd + 10}, {0xCFB5, kIndexEnd + 20}, {0xC1CB, kIndexEnd + 30}},
                      {0x1010, 0x0200, 0x0011, 0x0014, 0xE6D5,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xC7C3,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xC3BA,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xE2BD});
}

constexpr u16 kJi = 0xCFB5 /*系*/, kHao = 0xBAC3 /*好*/, kAn = 0xB0B2 /*安*/, kQuan = 0xC8AB /*全*/,
              kDai = 0xB4F8 /*带*/, kSheng = 0xCAA2 /*盛*/, kFan = 0xB7B9 /*饭*/, kChang = 0xB3A4 /*长*/,
              kGao = 0xB8DF /*高*/, kZhong = 0xD6D8 /*重*/, kLai = 0xC0B4 /*来*/, kDe = 0xB5C3 /*得*/,
              kDi = 0xB5D8 /*地*/, kWo = 0xCED2 /*我*/, kMen = 0xC3C7 /*们*/, kZou = 0xD7DF /*走*/,
              kLe = 0xC1CB /*了*/, kRen = 0xC8CF /*认*/, kZhen = 0xD5E6 /*真*/, kTing = 0xCCFD /*听*/,
              kMan = 0xC2FD /*慢*/, kComma = 0xA3AC /*，*/, kJin = 0xBDF4 /*紧*/, kHai = 0xBBB9 /*还*/,
              kQian = 0xC7AE /*钱*/, kZhe = 0xD5E2 /*这*/, kQu = 0xC8A5 /*去*/, kBu = 0xB2BB /*不*/,
              kDa = 0xB4F2 /*打*/, kDeOf = 0xB5C4 /*的*/, kJie = 0xBDE2 /*解*/, kMa = 0xC2F0 /*吗*/,
              kShan = 0xB5A5 /*单*/, kLao = 0xC0CF /*老*/, kShi = 0xCAA6 /*师*/, kNa = 0xC4C7 /*那*/,
              kXian = 0xCFC8 /*先*/;

} // namespace

TEST(ChineseContext, PolyphonesReadByTheirNeighbours)
{
    // a1 = 0 22, ji = 4 26, cheng = 8 49, zhang = 7 46, chong = 8 51,
    // huan = 18 40, di = 14 26, liao = 21 57, dei = 14 30, de = 14 25.
    struct Case {
        const char* name;
        std::vector<u8> text;
        const char* szRecords;
    };
    const Case kCases[] = {
        {"系好: tie, inside the word the dictionary made", Gbk({kJi, kHao}), "4 26 | 0 22"},
        {"系紧: tie, standing alone", Gbk({kJi, kJin}), "4 26 | 0 22"},
        {"系安全带: tie before a word it acts on", Gbk({kJi, kAn, kQuan, kDai}), "4 26 | 0 22 | 0 22 | 0 22"},
        {"系 at the end keeps its reading", Gbk({kHao, kJi}), "0 22 | 0 22"},
        {"系安 is not 系安全带", Gbk({kJi, kAn}), "0 22 | 0 22"},
        {"盛饭", Gbk({kSheng, kFan}), "8 49 | 0 22"},
        {"长高", Gbk({kChang, kGao}), "7 46 | 0 22"},
        {"重来", Gbk({kZhong, kLai}), "8 51 | 0 22"},
        {"还钱", Gbk({kHai, kQian}), "18 40 | 0 22"},
        {"打的去: a taxi", Gbk({kDa, kDeOf, kQu}), "0 22 | 14 26 | 0 22"},
        {"我的去: not after 打", Gbk({kWo, kDeOf, kQu}), "0 22 | 0 22 | 0 22"},
        {"单老师: a surname before a title", Gbk({kShan, kLao, kShi}), "9 38 | 0 22 | 0 22"},
        {"单老: no title", Gbk({kShan, kLao}), "0 22 | 0 22"},
        {"那老师: 那 is not taken for a surname", Gbk({kNa, kLao, kShi}), "0 22 | 0 22 | 0 22"},
        {"去不了: cannot", Gbk({kQu, kBu, kLe}), "0 22 | 0 22 | 21 57"},
        {"不了 with nothing before", Gbk({kBu, kLe}), "0 22 | 0 22"},
        {"去不了解: 了 begins a word", Gbk({kQu, kBu, kLe, kJie}), "0 22 | 0 22 | 0 22 | 0 22"},
        {"我得走: must", Gbk({kWo, kDe, kZou}), "0 22 | 14 30 | 0 22"},
        {"我们得走: behind a two-character subject", Gbk({kWo, kMen, kDe, kZou}), "0 22 | 0 22 | 14 30 | 0 22"},
        {"这得走", Gbk({kZhe, kDe, kZou}), "0 22 | 14 30 | 0 22"},
        {"我得了: get", Gbk({kWo, kDe, kLe}), "0 22 | 0 22 | 0 22"},
        {"得走: must, starting the run", Gbk({kDe, kZou}), "14 30 | 0 22"},
        {"走得先走: must, before 先", Gbk({kZou, kDe, kXian, kZou}), "0 22 | 14 30 | 0 22 | 0 22"},
        {"得了: get, starting the run", Gbk({kDe, kLe}), "0 22 | 0 22"},
        {"走得了吗: can", Gbk({kZou, kDe, kLe, kMa}), "0 22 | 0 22 | 21 57 | 0 22"},
        {"走得了 at the end: can", Gbk({kZou, kDe, kLe}), "0 22 | 0 22 | 21 57"},
        {"走得了走: 了 before more text", Gbk({kZou, kDe, kLe, kZou}), "0 22 | 0 22 | 0 22 | 0 22"},
        {"我得 at the end", Gbk({kWo, kDe}), "0 22 | 0 22"},
        {"走得走: not behind a subject", Gbk({kZou, kDe, kZou}), "0 22 | 0 22 | 0 22"},
        {"我得，: no character behind", Gbk({kWo, kDe, kComma}), "0 22 | 0 22 | 0 0"},
        {"慢慢地走: behind a doubled adjective", Gbk({kMan, kMan, kDi, kZou}), "0 22 | 0 22 | 14 25 | 0 22"},
        {"慢慢地 at the end too", Gbk({kMan, kMan, kDi}), "0 22 | 0 22 | 14 25"},
        {"认真地听: behind a word", Gbk({kRen, kZhen, kDi, kTing}), "0 22 | 0 22 | 14 25 | 0 22"},
        {"认真地 at the end is a place", Gbk({kRen, kZhen, kDi}), "0 22 | 0 22 | 0 22"},
        {"我们地听: behind another word", Gbk({kWo, kMen, kDi, kTing}), "0 22 | 0 22 | 0 22 | 0 22"},
        {"我走我走地听: behind a doubled pair", Gbk({kWo, kZou, kWo, kZou, kDi, kTing}),
         "0 22 | 0 22 | 0 22 | 0 22 | 14 25 | 0 22"},
        {"走地听: behind a single character", Gbk({kZou, kDi, kTing}), "0 22 | 0 22 | 0 22"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CeFrontRig t({kores::Entry{MandarinDictionaryId, words(), "dict"}});
        t.Read(c.text);
        EXPECT_EQ(t.Records(), c.szRecords);
    }
}

TEST(ChineseContext, TheSegmentStateHoldsTheNewReadingAndTone)
{
    CeFrontRig t({kores::Entry{MandarinDictionaryId, words(), "dict"}});
    t.Read(Gbk({kWo, kDe, kZou}));
    EXPECT_EQ(t.Syllable(1), "14 30 t7");  // dei3: tone id 3 + 4
}

TEST(ChineseContext, AnInlineCodeKeepsItsReading)
{
    // 我, then the inline code of ba1 where 得 would be, then 走.
    CeFrontRig t({kores::Entry{MandarinDictionaryId, words(), "dict"}});
    t.Read({0xCE, 0xD2, 0x81, 0x61, 0xD7, 0xDF});
    EXPECT_EQ(t.Records(), "0 22 | 11 22 | 0 22");
}
