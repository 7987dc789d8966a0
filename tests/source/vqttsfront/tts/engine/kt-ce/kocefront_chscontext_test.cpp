// Context readings over a hand-laid dictionary in which every character has
// the one reading a1 (0 22) and no words, except 认 with the word 认真, 我
// with 我们, 系 with 系好, 了 with 了解, 声 with 声音 and 音 with 音调 (cheap
// enough that 声音调 splits as 声 音调): a polyphone takes the reading its
// neighbours call for, and keeps its own everywhere else.

#include "cefrontrig.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chscontext.h"

#include <gtest/gtest.h>

namespace {

// 认 @27080: 1010 (cost 10, R 1) 0200 (F0, N2 2) 0011 (a1)
//            2-char list: 0014 (cost 14, no selections) E6D5 (真)
// 我 @27090: the same with C7C3 (们), 系 @27100 with C3BA (好), 了 @27110
// with E2BD (解), 声 @27120 with F4D2 (音), 音 @27130 with F7B5 (调) at
// cost 4. 声 音调 小 costs 158 + 114 + 158 = 430, 声音 调 小 440.
std::vector<u8> words()
{
    return dictionary({{0xC8CF, kIndexEnd},
                       {0xCED2, kIndexEnd + 10},
                       {0xCFB5, kIndexEnd + 20},
                       {0xC1CB, kIndexEnd + 30},
                       {0xC9F9, kIndexEnd + 40},
                       {0xD2F4, kIndexEnd + 50}},
                      {0x1010, 0x0200, 0x0011, 0x0014, 0xE6D5,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xC7C3,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xC3BA,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xE2BD,  //
                       0x1010, 0x0200, 0x0011, 0x0014, 0xF4D2,  //
                       0x1010, 0x0200, 0x0011, 0x0004, 0xF7B5});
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
              kXian = 0xCFC8 /*先*/, kTiao = 0xB5F7 /*调*/, kXiao = 0xD0A1 /*小*/, kDao = 0xB5BD /*到*/,
              kBei = 0xB1BB /*被*/, kSheng1 = 0xC9F9 /*声*/, kYin = 0xD2F4 /*音*/, kDou = 0xB6BC /*都*/,
              kYi = 0xD2BB /*一*/, kXia = 0xCFC2 /*下*/, kMei = 0xC3BB /*没*/, kDai4 = 0xB4FB /*贷*/,
              kKuan = 0xBFEE /*款*/, kLian = 0xC1AC /*连*/, kDian = 0xB5E3 /*点*/, kZhi = 0xD6BB /*只*/,
              kKan = 0xBFB4 /*看*/, kSan = 0xC8FD /*三*/, kWu = 0xCEE5 /*五*/, kDiOrd = 0xB5DA /*第*/,
              kXing = 0xD0D0 /*行*/, kXia4 = 0xCFC2 /*下*/, kShui = 0xCBAF /*睡*/, kZhao = 0xD7C5 /*着*/,
              kZhong3 = 0xD6D6 /*种*/, kHua = 0xBBA8 /*花*/, kShu = 0xCAFD /*数*/, kZi = 0xD7D6 /*字*/;

} // namespace

TEST(ChineseContext, PolyphonesReadByTheirNeighbours)
{
    // a1 = 0 22, ji = 4 26, cheng = 8 49, zhang = 7 46, chong = 8 51,
    // huan = 18 40, di = 14 26, liao = 21 57, dei = 14 30, de = 14 25,
    // tiao = 15 57, zhi = 7 55, hang = 18 46, zhao = 7 32, zhong = 7 51,
    // shu = 9 27.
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
        {"声音调小: adjust, where 音调 took the 音 of 声音", Gbk({kSheng1, kYin, kTiao, kXiao}),
         "0 22 | 0 22 | 15 57 | 0 22"},
        {"音调小: adjust, the level a word of its own", Gbk({kYin, kTiao, kXiao}), "0 22 | 15 57 | 0 22"},
        {"声音调到: adjust, where 音调 took the 音 of 声音", Gbk({kSheng1, kYin, kTiao, kDao}),
         "0 22 | 0 22 | 15 57 | 0 22"},
        {"音调到: no word before 音调, which keeps its reading", Gbk({kYin, kTiao, kDao}), "0 22 | 0 22 | 0 22"},
        {"声音调: nothing to adjust to", Gbk({kSheng1, kYin, kTiao}), "0 22 | 0 22 | 0 22"},
        {"调到: adjust, starting a word", Gbk({kTiao, kDao}), "15 57 | 0 22"},
        {"被调到: a transfer", Gbk({kBei, kTiao, kDao}), "0 22 | 0 22 | 0 22"},
        {"调好: not a setting's level", Gbk({kTiao, kHao}), "0 22 | 0 22"},
        {"安全带系: tie, behind what it ties", Gbk({kAn, kQuan, kDai, kJi}), "0 22 | 0 22 | 0 22 | 4 26"},
        {"安全带都系: one word between", Gbk({kAn, kQuan, kDai, kDou, kJi}), "0 22 | 0 22 | 0 22 | 0 22 | 4 26"},
        {"安全带系好: tie, in the word the dictionary made with its result", Gbk({kAn, kQuan, kDai, kJi, kHao}),
         "0 22 | 0 22 | 0 22 | 4 26 | 0 22"},
        {"安全带我系: not any word between", Gbk({kAn, kQuan, kDai, kWo, kJi}), "0 22 | 0 22 | 0 22 | 0 22 | 0 22"},
        {"系一下安全带: tie, behind a measure", Gbk({kJi, kYi, kXia, kAn, kQuan, kDai}),
         "4 26 | 0 22 | 0 22 | 0 22 | 0 22 | 0 22"},
        {"饭盛: ladle out, behind what it serves", Gbk({kFan, kSheng}), "0 22 | 8 49"},
        {"盛点饭", Gbk({kSheng, kDian, kFan}), "8 49 | 0 22 | 0 22"},
        {"钱还了: give back, behind what it gives", Gbk({kQian, kHai, kLe}), "0 22 | 18 40 | 0 22"},
        {"钱还: give back, ending the run", Gbk({kQian, kHai}), "0 22 | 18 40"},
        {"钱还没: still", Gbk({kQian, kHai, kMei}), "0 22 | 0 22 | 0 22"},
        {"还我钱: give back, behind a person", Gbk({kHai, kWo, kQian}), "18 40 | 0 22 | 0 22"},
        {"还贷款: a loan", Gbk({kHai, kDai4, kKuan}), "18 40 | 0 22 | 0 22"},
        {"重连: do again", Gbk({kZhong, kLian}), "8 51 | 0 22"},
        {"只看: only", Gbk({kZhi, kKan}), "7 55 | 0 22"},
        {"三只: a measure", Gbk({kSan, kZhi}), "0 22 | 0 22"},
        {"这只: a measure", Gbk({kZhe, kZhi}), "0 22 | 0 22"},
        {"第五行: a row", Gbk({kDiOrd, kWu, kXing}), "0 22 | 0 22 | 18 46"},
        {"下一行: a row", Gbk({kXia4, kYi, kXing}), "0 22 | 0 22 | 18 46"},
        {"五行: no 第", Gbk({kWu, kXing}), "0 22 | 0 22"},
        {"睡不着: cannot", Gbk({kShui, kBu, kZhao}), "0 22 | 0 22 | 7 32"},
        {"不着 with nothing before", Gbk({kBu, kZhao}), "0 22 | 0 22"},
        {"种花: plant", Gbk({kZhong3, kHua}), "7 51 | 0 22"},
        {"这种花: a kind", Gbk({kZhe, kZhong3, kHua}), "0 22 | 0 22 | 0 22"},
        {"数到: count", Gbk({kShu, kDao}), "9 27 | 0 22"},
        {"数字: not counting", Gbk({kShu, kZi}), "0 22 | 0 22"},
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
