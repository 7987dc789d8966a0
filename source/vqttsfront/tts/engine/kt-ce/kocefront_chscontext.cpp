#include "vqttsfront/tts/engine/kt-ce/kocefront_chscontext.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"

namespace {

// A word of one to three characters as GBK codes (lead byte high), the
// unused places 0.
struct CeWord {
    u16 a[3];
};

// What a verb acts on, or the result it brings about, when it follows the
// verb directly. For 系, 盛 and 还 these are the words below and the
// verb's things (kTieThings ...), which are checked as a second list.
constexpr CeWord kTieObjects[] = {
    {{0xBAC3}},  // 好
    {{0xC9CF}},  // 上
    {{0xBDF4}},  // 紧
    {{0xD7A1}},  // 住
    {{0xC0CE}},  // 牢
    {{0xB8F6}},  // 个
};
constexpr CeWord kServeObjects[] = {
    {{0xCDEB}},          // 碗
    {{0xD2BB, 0xCDEB}},  // 一碗
    {{0xC1BD, 0xCDEB}},  // 两碗
    {{0xD2BB, 0xC9D7}},  // 一勺
    {{0xC2FA}},          // 满
};
constexpr CeWord kGrowResults[] = {
    {{0xB8DF}},          // 高
    {{0xC5D6}},          // 胖
    {{0xB3F6}},          // 出
    {{0xC2FA}},          // 满
    {{0xB3C9}},          // 成
    {{0xB5C3}},          // 得
    {{0xB8F6, 0xD7D3}},  // 个子
};
constexpr CeWord kRedoActions[] = {
    {{0xC0B4}},  // 来
    {{0xD7F6}},  // 做
    {{0xD0B4}},  // 写
    {{0xCAD4}},  // 试
    {{0xB2A6}},  // 拨
    {{0xD7B0}},  // 装
    {{0xCAE4}},  // 输
    {{0xD1A1}},  // 选
    {{0xB7A2}},  // 发
    {{0xBFAA}},  // 开
    {{0xC6F4}},  // 启
    {{0xD6C3}},  // 置
    {{0xB2A5}},  // 播
    {{0xC1AC}},  // 连
    {{0xC5C4}},  // 拍
    {{0xC9E8}},  // 设
    {{0xC2BC}},  // 录
    {{0xB7C5}},  // 放
    {{0xBDA8}},  // 建
    {{0xCBE3}},  // 算
};

// What 数 "count" goes on to: 数到十, 数一下, 数完.
constexpr CeWord kCountResults[] = {
    {{0xB5BD}},          // 到
    {{0xD2BB, 0xCFC2}},  // 一下
    {{0xD2BB, 0xB1E9}},  // 一遍
    {{0xCDEA}},          // 完
    {{0xC7E5}},          // 清
};
constexpr CeWord kReturnObjects[] = {
    {{0xBFEE}},  // 款
};
constexpr CeWord kTaxiRides[] = {
    {{0xC8A5}},  // 去
    {{0xBBD8}},  // 回
    {{0xB5BD}},  // 到
    {{0xD7DF}},  // 走
};

template <u32 N>
constexpr u32 countOf(const CeWord (&)[N])
{
    return N;
}

// What the verbs act on when it stands before them (安全带系好, 饭盛好了,
// 把钱还了) or a few characters after them (系一下安全带, 盛点饭, 还我钱):
// the objects of two or more characters, and the one-character ones only
// where they cannot be the verb's result.
constexpr CeWord kTieThings[] = {
    {{0xD0AC, 0xB4F8}},          // 鞋带
    {{0xC1EC, 0xB4F8}},          // 领带
    {{0xB0B2, 0xC8AB, 0xB4F8}},  // 安全带
    {{0xD1FC, 0xB4F8}},          // 腰带
    {{0xCEA7, 0xBDED}},          // 围巾
    {{0xBAEC, 0xC1EC, 0xBDED}},  // 红领巾
    {{0xBFDB, 0xD7D3}},          // 扣子
    {{0xC9FE, 0xD7D3}},          // 绳子
};
constexpr CeWord kServeThings[] = {
    {{0xB7B9}},  // 饭
    {{0xCCC0}},  // 汤
    {{0xD6E0}},  // 粥
    {{0xB2CB}},  // 菜
};
constexpr CeWord kReturnThings[] = {
    {{0xC7AE}},                  // 钱
    {{0xCAE9}},                  // 书
    {{0xD5AE}},                  // 债
    {{0xB4FB, 0xBFEE}},          // 贷款
    {{0xB7BF, 0xB4FB}},          // 房贷
    {{0xB3B5, 0xB4FB}},          // 车贷
    {{0xBDE8, 0xBFEE}},          // 借款
    {{0xC7B7, 0xBFEE}},          // 欠款
    {{0xD0C5, 0xD3C3, 0xBFA8}},  // 信用卡
};
// What may stand between the verb and its object after it: a measure (一下,
// 个, 点, 一碗), or the person it is done for (还我钱).
constexpr CeWord kObjectGaps[] = {
    {{0xD2BB, 0xCFC2}},  // 一下
    {{0xB8F6}},          // 个
    {{0xB5E3}},          // 点
    {{0xD2BB, 0xB5E3}},  // 一点
    {{0xD0A9}},          // 些
    {{0xD2BB, 0xCDEB}},  // 一碗
    {{0xCED2}},          // 我
    {{0xC4E3}},          // 你
    {{0xCBFB}},          // 他
    {{0xCBFD}},          // 她
};
// What may stand between an object before the verb and the verb: 把钱都还
// 了, 安全带要系好.
constexpr u16 kObjectVerbGaps[] = {0xB6BC /*都*/, 0xD2AA /*要*/, 0xC3BB /*没*/, 0xCFC8 /*先*/, 0xD4D9 /*再*/,
                                   0xD2B2 /*也*/, 0xC7EB /*请*/};
// The results the verbs bring about, which the dictionary may have joined
// with them into a word (系好, 盛好, 还清). After 还 with its object before
// it, one of them must follow: they show "give back" rather than "still"
// (钱还了, 书还给他; but 钱还没到, 书还在).
constexpr u16 kTieResults[] = {0xBAC3 /*好*/, 0xC9CF /*上*/, 0xBDF4 /*紧*/, 0xD7A1 /*住*/, 0xC0CE /*牢*/};
constexpr u16 kServeResults[] = {0xBAC3 /*好*/, 0xC2FA /*满*/};
constexpr u16 kReturnedMarks[] = {0xC1CB /*了*/, 0xB8F8 /*给*/, 0xC7E5 /*清*/, 0xCDEA /*完*/, 0xC9CF /*上*/,
                                  0xBBD8 /*回*/};

// A character that reads as a verb (szSpelling, nTone) when it begins a
// word (of its own, or one the dictionary made with what follows) directly
// before one of its words (pNext, then pThings, the things it shares with
// its entry in kObjectVerbs), and, where nBefore is not 0, directly after
// that character.
struct CeVerbReading {
    u16 nChar;
    u16 nBefore;
    const char* szSpelling;
    u8 nTone;
    const CeWord* pNext;
    u32 nNext;
    const CeWord* pThings;
    u32 nThings;
};
constexpr CeVerbReading kVerbReadings[] = {
    {0xCFB5, 0, "ji", 4, kTieObjects, countOf(kTieObjects), kTieThings, countOf(kTieThings)},  // 系: tie
    {0xCAA2, 0, "cheng", 2, kServeObjects, countOf(kServeObjects), kServeThings, countOf(kServeThings)},  // 盛: ladle out
    {0xB3A4, 0, "zhang", 3, kGrowResults, countOf(kGrowResults), nullptr, 0},  // 长: grow
    {0xD6D8, 0, "chong", 2, kRedoActions, countOf(kRedoActions), nullptr, 0},  // 重: do again
    {0xBBB9, 0, "huan", 2, kReturnObjects, countOf(kReturnObjects), kReturnThings, countOf(kReturnThings)},  // 还: give back
    {0xB5C4, 0xB4F2, "di", 1, kTaxiRides, countOf(kTaxiRides), nullptr, 0},  // 的 after 打: take a taxi
    {0xCAFD, 0, "shu", 3, kCountResults, countOf(kCountResults), nullptr, 0},  // 数: count
};

// A verb whose object may also stand before it or a little after it. The
// verb must then be a word of its own, or (with its object before it)
// begin a two-character word with one of its results. With bMarked, an
// object before it counts only when one of its results follows the verb
// or the verb ends the run.
struct CeObjectVerb {
    u16 nChar;
    const char* szSpelling;
    u8 nTone;
    const CeWord* pThings;
    u32 nThings;
    const u16* pResults;
    u32 nResults;
    bool bMarked;
};
template <u32 N>
constexpr u32 countOf(const u16 (&)[N])
{
    return N;
}
constexpr CeObjectVerb kObjectVerbs[] = {
    {0xCFB5, "ji", 4, kTieThings, countOf(kTieThings), kTieResults, countOf(kTieResults), false},        // 系
    {0xCAA2, "cheng", 2, kServeThings, countOf(kServeThings), kServeResults, countOf(kServeResults), false},  // 盛
    {0xBBB9, "huan", 2, kReturnThings, countOf(kReturnThings), kReturnedMarks, countOf(kReturnedMarks), true},  // 还
};

constexpr u16 kZhi = 0xD6BB;    // 只
constexpr u16 kXing = 0xD0D0;   // 行
constexpr u16 kZhong = 0xD6D6;  // 种
constexpr u16 kZhe = 0xD7C5;    // 着
constexpr u16 kDiOrdinal = 0xB5DA;  // 第
constexpr u16 kYi = 0xD2BB;     // 一
// The numerals, and what else counts things before a measure word: 只 after
// them is the measure of animals (三只, 这只), elsewhere "only".
constexpr u16 kNumerals[] = {0xC1E3 /*零*/, 0xD2BB /*一*/, 0xB6FE /*二*/, 0xC8FD /*三*/, 0xCBC4 /*四*/, 0xCEE5 /*五*/,
                             0xC1F9 /*六*/, 0xC6DF /*七*/, 0xB0CB /*八*/, 0xBEC5 /*九*/, 0xCAAE /*十*/, 0xB0D9 /*百*/,
                             0xC7A7 /*千*/, 0xCDF2 /*万*/, 0xC1BD /*两*/, 0xBCB8 /*几*/};
constexpr u16 kCounters[] = {0xD5E2 /*这*/, 0xC4C7 /*那*/, 0xC4C4 /*哪*/, 0xC3BF /*每*/, 0xB0EB /*半*/,
                             0xB6E0 /*多*/, 0xC4B3 /*某*/, 0xB8F7 /*各*/, 0xB4CB /*此*/, 0xB8C3 /*该*/};
// Where 一行 is a row: 上一行, 下一行, 这一行 ...
constexpr u16 kRowBefore[] = {0xC9CF /*上*/, 0xCFC2 /*下*/, 0xD5E2 /*这*/, 0xC4C7 /*那*/, 0xC3BF /*每*/};
// What is sown or planted: 种 before it is zhong4 (种花, 种地), unless a
// numeral or a counter makes it "kind" (这种花, 各种菜).
constexpr u16 kPlanted[] = {0xBBA8 /*花*/, 0xB2CB /*菜*/, 0xCAF7 /*树*/, 0xB2DD /*草*/, 0xB9CF /*瓜*/,
                            0xB6B9 /*豆*/, 0xB5D8 /*地*/, 0xCCEF /*田*/, 0xB5BE /*稻*/, 0xC2F3 /*麦*/};
constexpr u16 kTiao = 0xB5F7;  // 调
constexpr u16 kBei = 0xB1BB;   // 被
// What 调 "adjust" brings a setting to: 调大, 调低, 调到 (音量调到五); 到
// last.
constexpr u16 kAdjustResults[] = {0xB4F3 /*大*/, 0xD0A1 /*小*/, 0xB8DF /*高*/, 0xB5CD /*低*/, 0xB5BD /*到*/};

constexpr u16 kDe = 0xB5C3;   // 得
constexpr u16 kDi = 0xB5D8;   // 地
constexpr u16 kLe = 0xC1CB;   // 了
constexpr u16 kBu = 0xB2BB;   // 不

// Words behind which 得 means "must": pronouns, and adverbs and times that
// stand before a verb.
constexpr CeWord kSubjects[] = {
    {{0xCED2}},          // 我
    {{0xC4E3}},          // 你
    {{0xCBFB}},          // 他
    {{0xCBFD}},          // 她
    {{0xCBFC}},          // 它
    {{0xC4FA}},          // 您
    {{0xD4DB}},          // 咱
    {{0xCBAD}},          // 谁
    {{0xCED2, 0xC3C7}},  // 我们
    {{0xC4E3, 0xC3C7}},  // 你们
    {{0xCBFB, 0xC3C7}},  // 他们
    {{0xCBFD, 0xC3C7}},  // 她们
    {{0xCBFC, 0xC3C7}},  // 它们
    {{0xD4DB, 0xC3C7}},  // 咱们
    {{0xB4F3, 0xBCD2}},  // 大家
    {{0xBBB9}},          // 还
    {{0xBECD}},          // 就
    {{0xB6BC}},          // 都
    {{0xD2B2}},          // 也
    {{0xD3D6}},          // 又
    {{0xD7DC}},          // 总
    {{0xB2C5}},          // 才
    {{0xCFC8}},          // 先
    {{0xBFC9}},          // 可
    {{0xC4C7}},          // 那
    {{0xD5E2}},          // 这
    {{0xB1D8, 0xD0EB}},  // 必须
    {{0xD2BB, 0xB6A8}},  // 一定
    {{0xBDF1, 0xCCEC}},  // 今天
    {{0xC3F7, 0xCCEC}},  // 明天
    {{0xCFD6, 0xD4DA}},  // 现在
    {{0xC2ED, 0xC9CF}},  // 马上
};

// Words that follow 得 "must" but hardly a verb's 得 (这事得抓紧).
constexpr CeWord kMustFollowers[] = {
    {{0xB8CF, 0xBDF4}},  // 赶紧
    {{0xB8CF, 0xBFEC}},  // 赶快
    {{0xD7A5, 0xBDF4}},  // 抓紧
    {{0xC2ED, 0xC9CF}},  // 马上
    {{0xC1A2, 0xBFCC}},  // 立刻
    {{0xCFC8}},          // 先
    {{0xD7A2, 0xD2E2}},  // 注意
    {{0xD0A1, 0xD0C4}},  // 小心
    {{0xBCC7, 0xD7A1}},  // 记住
    {{0xBEA1, 0xBFEC}},  // 尽快
    {{0xCCE1, 0xC7B0}},  // 提前
    {{0xC7D7, 0xD7D4}},  // 亲自
};

// Characters after which 得 keeps its reading de2 ("get"): 得了, 得过,
// 得第一, 得奖 ...
constexpr u16 kGetFollowers[] = {0xC1CB /*了*/, 0xB9FD /*过*/, 0xD7C5 /*着*/, 0xB5BD /*到*/,
                                 0xB5C4 /*的*/, 0xB5DA /*第*/, 0xBDB1 /*奖*/, 0xB7D6 /*分*/,
                                 0xB2A1 /*病*/, 0xC6B1 /*票*/, 0xD7EF /*罪*/};

// Particles that end a question.
constexpr u16 kQuestionEnds[] = {0xC2F0 /*吗*/, 0xB0C9 /*吧*/, 0xC4D8 /*呢*/, 0xB0A1 /*啊*/};

// Adjectives and adverbs that commonly stand before a verb with 地
// (认真地听, 大声地读). Other words before a lone 地 are mostly verbs
// before a noun the dictionary lacks (打开地暖): 地 keeps di4 there.
constexpr CeWord kAdverbials[] = {
    {{0xC8CF, 0xD5E6}},  // 认真
    {{0xD7D0, 0xCFB8}},  // 仔细
    {{0xB4F3, 0xC9F9}},  // 大声
    {{0xD0A1, 0xC9F9}},  // 小声
    {{0xC7E1, 0xC9F9}},  // 轻声
    {{0xB5CD, 0xC9F9}},  // 低声
    {{0xC7C4, 0xC9F9}},  // 悄声
    {{0xB7C9, 0xBFEC}},  // 飞快
    {{0xBFEC, 0xCBD9}},  // 快速
    {{0xD1B8, 0xCBD9}},  // 迅速
    {{0xBBBA, 0xC2FD}},  // 缓慢
    {{0xB0B2, 0xC8AB}},  // 安全
    {{0xD7D4, 0xB6AF}},  // 自动
    {{0xBFAA, 0xD0C4}},  // 开心
    {{0xB8DF, 0xD0CB}},  // 高兴
    {{0xD3E4, 0xBFEC}},  // 愉快
    {{0xBFEC, 0xC0D6}},  // 快乐
    {{0xC7E1, 0xCBC9}},  // 轻松
    {{0xB2BB, 0xCDA3}},  // 不停
    {{0xB2BB, 0xB6CF}},  // 不断
    {{0xC5AC, 0xC1A6}},  // 努力
    {{0xD3C3, 0xC1A6}},  // 用力
    {{0xC4CD, 0xD0C4}},  // 耐心
    {{0xD0A1, 0xD0C4}},  // 小心
    {{0xC8C8, 0xC7E9}},  // 热情
    {{0xB0B2, 0xBEB2}},  // 安静
    {{0xD6F7, 0xB6AF}},  // 主动
    {{0xBBFD, 0xBCAB}},  // 积极
    {{0xCBB3, 0xC0FB}},  // 顺利
    {{0xD7BC, 0xC8B7}},  // 准确
    {{0xC7E5, 0xB3FE}},  // 清楚
    {{0xCFEA, 0xCFB8}},  // 详细
    {{0xCDBB, 0xC8BB}},  // 突然
    {{0xCEC2, 0xC8E1}},  // 温柔
};

// Titles behind a surname: a polyphone before one of them is the surname
// and takes its surname reading (单老师 shan4, 曾经理 zeng1).
constexpr CeWord kTitles[] = {
    {{0xC0CF, 0xCAA6}},  // 老师
    {{0xBEAD, 0xC0ED}},  // 经理
    {{0xCFC8, 0xC9FA}},  // 先生
    {{0xC5AE, 0xCABF}},  // 女士
    {{0xD0A1, 0xBDE3}},  // 小姐
    {{0xCAA6, 0xB8B5}},  // 师傅
    {{0xD2BD, 0xC9FA}},  // 医生
    {{0xB4F3, 0xB7F2}},  // 大夫
    {{0xC0CF, 0xB0E5}},  // 老板
    {{0xD6F7, 0xC8CE}},  // 主任
    {{0xBDCC, 0xCADA}},  // 教授
    {{0xB0A2, 0xD2CC}},  // 阿姨
    {{0xCAE5, 0xCAE5}},  // 叔叔
    {{0xC2C9, 0xCAA6}},  // 律师
    {{0xCDAC, 0xD1A7}},  // 同学
    {{0xCAE9, 0xBCC7}},  // 书记
    {{0xBED6, 0xB3A4}},  // 局长
    {{0xD0A3, 0xB3A4}},  // 校长
    {{0xD4BA, 0xB3A4}},  // 院长
    {{0xB2BF, 0xB3A4}},  // 部长
    {{0xBFC6, 0xB3A4}},  // 科长
    {{0xB4A6, 0xB3A4}},  // 处长
    {{0xD7DC, 0xBCE0}},  // 总监
    {{0xB2A9, 0xCABF}},  // 博士
    {{0xBEAF, 0xB9D9}},  // 警官
};
// Characters with a surname reading that are far more often words of
// their own before a title (那先生 "that gentleman", 为老师 "for the
// teacher", 区主任 "the district's director"): they keep their reading.
constexpr u16 kNotSurnames[] = {0xCEAA /*为*/, 0xD3A6 /*应*/, 0xD5FD /*正*/, 0xB8FC /*更*/, 0xB9FD /*过*/,
                                0xC4C7 /*那*/, 0xD2AA /*要*/, 0xB6BC /*都*/, 0xB5C3 /*得*/, 0xC7F8 /*区*/};

template <u32 N>
bool isIn(const u16 (&a)[N], u16 c)
{
    for (u16 x : a)
        if (x == c) return true;
    return false;
}

u16 charAt(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
bool isHanzi(u16 c) { return (c >> 8) >= 0xB0 && (c & 0xFF) >= 0xA1; }

// The run seen as words of the segmentation.
struct Run {
    const CeSegment* pSeg;
    const u8* pText;
    u32 nBase;
    u32 n;

    u16 at(u32 i) const { return charAt(pText + 2 * i); }
    bool standsAlone(u32 i) const { return pSeg->aWordLength[nBase + i] == 1; }
    // Start of the word that ends just before i; i itself when none.
    u32 previousWord(u32 i) const
    {
        if (i == 0) return 0;
        const i8 k = pSeg->aWordLength[nBase + i - 1];
        const u32 nBack = k < 0 ? static_cast<u32>(-k) : 0;
        return nBack <= i - 1 ? i - 1 - nBack : i;
    }
    // True when the k characters at i are exactly w.
    bool spells(u32 i, u32 k, const CeWord& w) const
    {
        u32 j = 0;
        for (; j < 3 && w.a[j] != 0; j++)
            if (j >= k || at(i + j) != w.a[j]) return false;
        return j == k;
    }
    // True when the text from i begins with one of the words.
    bool beginsWith(u32 i, const CeWord* pWords, u32 nWords) const
    {
        for (u32 w = 0; w < nWords; w++) {
            u32 k = 0;
            while (k < 3 && pWords[w].a[k] != 0) k++;
            if (i + k <= n && spells(i, k, pWords[w])) return true;
        }
        return false;
    }
    // True when the text just before i ends with one of the words.
    bool endsWith(u32 i, const CeWord* pWords, u32 nWords) const
    {
        for (u32 w = 0; w < nWords; w++) {
            u32 k = 0;
            while (k < 3 && pWords[w].a[k] != 0) k++;
            if (k <= i && spells(i - k, k, pWords[w])) return true;
        }
        return false;
    }
    // The length of the word of pWords that the text at i begins with, 0
    // when none.
    u32 lengthOf(u32 i, const CeWord* pWords, u32 nWords) const
    {
        for (u32 w = 0; w < nWords; w++) {
            u32 k = 0;
            while (k < 3 && pWords[w].a[k] != 0) k++;
            if (i + k <= n && spells(i, k, pWords[w])) return k;
        }
        return 0;
    }
};

void setReading(CeSegment* pSeg, u32 s, u32 nPos, const char* szSpelling, u8 nTone)
{
    u8 nLetters = 0;
    while (szSpelling[nLetters] != 0) nLetters++;
    const u16 nRow = MandarinSyllable_FindSpelling(szSpelling, nLetters);
    if (nRow == kSyllableNotFound) return;
    u8 nToneId = 0;
    MandarinSyllable_Decode(static_cast<u16>((nRow + 1) * 16 + nTone), &pSeg->pPhones[nPos], &pSeg->pPhones[nPos + 1],
                            &nToneId);
    pSeg->pRecords[s].nTone = nToneId;
}

bool isSubject(const Run& r, u32 p, u32 k)
{
    for (const CeWord& w : kSubjects)
        if (r.spells(p, k, w)) return true;
    return false;
}

// 得 "must": before a character that is not one of "get"'s, at the start
// of the run (得走了), before a word that follows "must" only, or behind a
// subject or modal word.
bool mustReading(const Run& r, u32 i)
{
    if (i + 1 >= r.n) return false;
    const u16 next = r.at(i + 1);
    if (!isHanzi(next) || isIn(kGetFollowers, next)) return false;
    if (i == 0 || r.beginsWith(i + 1, kMustFollowers, countOf(kMustFollowers))) return true;
    const u32 p = r.previousWord(i);
    const u32 k = i - p;
    return k != 0 && isSubject(r, p, k);
}

bool adverbialReading(const Run& r, u32 i)
{
    // A doubled adjective or measure: 慢慢地, the second half of
    // 高高兴兴地, 一步一步地.
    if (i >= 2 && r.at(i - 1) == r.at(i - 2) && isHanzi(r.at(i - 1))) return true;
    if (i >= 4 && r.at(i - 1) == r.at(i - 3) && r.at(i - 2) == r.at(i - 4) && isHanzi(r.at(i - 1))) return true;
    return i >= 2 && i + 1 < r.n && isHanzi(r.at(i + 1)) && r.beginsWith(i - 2, kAdverbials, countOf(kAdverbials));
}

// 了 in a verb's "cannot" form (去不了, 开不了机) is liao3: behind 不 that
// follows a character, unless 了 begins a word of its own (不了解).
bool cannotReading(const Run& r, u32 i)
{
    return i >= 2 && r.at(i - 1) == kBu && isHanzi(r.at(i - 2)) && r.pSeg->aWordLength[r.nBase + i] <= 1;
}

// 了 in a verb's "can" form at the end of a question or the run (跑得了吗)
// is liao3: 得 alone behind a one-character word that is not a subject
// (他得了 is "he got").
bool canReading(const Run& r, u32 i)
{
    if (i < 2 || r.at(i - 1) != kDe || !r.standsAlone(i - 1) || !r.standsAlone(i - 2) || !isHanzi(r.at(i - 2)) ||
        isSubject(r, i - 2, 1) || !r.standsAlone(i))
        return false;
    return i + 1 == r.n || !isHanzi(r.at(i + 1)) || isIn(kQuestionEnds, r.at(i + 1));
}

// The verb's object stands before it (安全带系好, 把钱都还了: at most one
// of kObjectVerbGaps between) or follows it behind a measure or a person
// (系一下安全带, 还我钱).
bool objectAround(const Run& r, u32 i, const CeObjectVerb& v)
{
    bool bResult = false;
    for (u32 k = 0; k < v.nResults && i + 1 < r.n; k++) bResult = bResult || r.at(i + 1) == v.pResults[k];
    const i8 nMark = r.pSeg->aWordLength[r.nBase + i];
    if (nMark == 1) {
        const u32 nGap = r.lengthOf(i + 1, kObjectGaps, countOf(kObjectGaps));
        if (nGap != 0 && r.beginsWith(i + 1 + nGap, v.pThings, v.nThings)) return true;
    } else if (nMark != 2 || !bResult) {
        return false;
    }
    const bool bBefore = r.endsWith(i, v.pThings, v.nThings) ||
                         (i >= 1 && isIn(kObjectVerbGaps, r.at(i - 1)) && r.endsWith(i - 1, v.pThings, v.nThings));
    return bBefore && (!v.bMarked || bResult || i + 1 == r.n);
}

// True when the k characters at pText (In) are a word of the dictionary.
bool isWord(ChineseDictionary* pDict, const u8* pText, u32 k)
{
    if (pDict == nullptr || pDict->pReader == nullptr) return false;
    ChsCandidates c;
    ChineseDictionary_GetWords(nullptr, pDict, pText, static_cast<u8>(k), &c);
    return c.aWordId[k - 1] != 0;
}

// 调 "adjust" before what it brings a setting to (调大, 调低, 调到), where
// the dictionary read it diao4: at the start of a word (调到 is listed as
// "transferred to"; 被调到 keeps that), or at the end of a two-character
// word when the level stands as a word of its own (把字调大一点 split as 字
// 调 大) or the word took the character of a word before it (声音调到 split
// as 声 音调 到, where 声音 is a word). A level that begins a longer word
// is something else (语调高昂).
bool adjustReading(const Run& r, ChineseDictionary* pDict, u32 i)
{
    if (i + 1 >= r.n || !isIn(kAdjustResults, r.at(i + 1))) return false;
    const i8 nMark = r.pSeg->aWordLength[r.nBase + i];
    if (nMark >= 1) return i == 0 || r.at(i - 1) != kBei;
    if (nMark != -1 || i < 1 || r.pSeg->aWordLength[r.nBase + i - 1] != 2) return false;
    return (r.standsAlone(i + 1) && r.at(i + 1) != kAdjustResults[4]) ||
           (i >= 2 && isWord(pDict, r.pText + 2 * (i - 2), 2));
}

bool countsBefore(const Run& r, u32 i)
{
    return i > 0 && (isIn(kNumerals, r.at(i - 1)) || isIn(kCounters, r.at(i - 1)));
}

// 行 hang2 as the measure of rows: behind 第 and a numeral of one or two
// characters (第五行, 第十二行), or behind 一 after 上 下 这 那 每.
bool rowReading(const Run& r, u32 i)
{
    if (i >= 2 && isIn(kNumerals, r.at(i - 1)) &&
        (r.at(i - 2) == kDiOrdinal || (i >= 3 && isIn(kNumerals, r.at(i - 2)) && r.at(i - 3) == kDiOrdinal)))
        return true;
    return i >= 2 && r.at(i - 1) == kYi && isIn(kRowBefore, r.at(i - 2));
}

// 着 zhao2 in a verb's "can" and "cannot" forms: 睡不着, 用得着.
bool reachReading(const Run& r, u32 i)
{
    return i >= 2 && (r.at(i - 1) == kBu || r.at(i - 1) == kDe) && isHanzi(r.at(i - 2));
}

} // namespace

void ChineseContext_Apply(CeSegment* pSegment, ChineseDictionary* pDict, const u8* pText, u32 nBase, u32 n,
                          u32 nPhoneBase)
{
    const Run r{pSegment, pText, nBase, n};
    for (u32 i = 0; i < n; i++) {
        const u32 s = nBase + i;
        if ((pSegment->aFlags[s] & kCeFlagFixed) != 0) continue;
        const u16 c = r.at(i);
        const u32 nPos = nPhoneBase + 2 * i;
        if (c == kLe && (cannotReading(r, i) || canReading(r, i))) {
            setReading(pSegment, s, nPos, "liao", 3);
            continue;
        }
        if (r.standsAlone(i) && c == kDe && mustReading(r, i)) {
            setReading(pSegment, s, nPos, "dei", 3);
        } else if (r.standsAlone(i) && c == kDi && adverbialReading(r, i)) {
            setReading(pSegment, s, nPos, "de", 5);
        } else if (pSegment->aWordLength[s] >= 1 && !isIn(kNotSurnames, c) &&
                   r.beginsWith(i + 1, kTitles, countOf(kTitles)) &&
                   SurnameReading_Find(pText + 2 * i) != kNoSurnameReading) {
            // Also where the dictionary joined the surname with the title's
            // first character (曾经 理).
            u8 nTone = 0;
            MandarinSyllable_Decode(SurnameReading_Code(SurnameReading_Find(pText + 2 * i)), &pSegment->pPhones[nPos],
                                    &pSegment->pPhones[nPos + 1], &nTone);
            pSegment->pRecords[s].nTone = nTone;
        } else if (c == kTiao) {
            if (adjustReading(r, pDict, i)) setReading(pSegment, s, nPos, "tiao", 2);
        } else if (c == kZhi) {
            // The dictionary reads a lone 只 as the measure zhi1.
            if (r.standsAlone(i) && !countsBefore(r, i)) setReading(pSegment, s, nPos, "zhi", 3);
        } else if (c == kXing) {
            if (r.standsAlone(i) && rowReading(r, i)) setReading(pSegment, s, nPos, "hang", 2);
        } else if (c == kZhe) {
            if (r.standsAlone(i) && reachReading(r, i)) setReading(pSegment, s, nPos, "zhao", 2);
        } else if (c == kZhong) {
            if (pSegment->aWordLength[s] >= 1 && i + 1 < n && isIn(kPlanted, r.at(i + 1)) && !countsBefore(r, i))
                setReading(pSegment, s, nPos, "zhong", 4);
        } else if (pSegment->aWordLength[s] >= 1) {
            // A verb also when the dictionary joined it with what follows
            // and read that word otherwise (系牢 read as xi4 lao2).
            for (const CeVerbReading& v : kVerbReadings)
                if (v.nChar == c && (v.nBefore == 0 || (i > 0 && r.at(i - 1) == v.nBefore)) &&
                    (r.beginsWith(i + 1, v.pNext, v.nNext) || r.beginsWith(i + 1, v.pThings, v.nThings)))
                    setReading(pSegment, s, nPos, v.szSpelling, v.nTone);
            for (const CeObjectVerb& v : kObjectVerbs)
                if (v.nChar == c && objectAround(r, i, v)) setReading(pSegment, s, nPos, v.szSpelling, v.nTone);
        }
    }
}
