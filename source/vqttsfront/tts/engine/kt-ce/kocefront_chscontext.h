#pragma once
// Context readings of the Mandarin segmentation. A few polyphonic
// characters take their reading from the words around them rather than
// from a word of their own: the dictionary reads them right inside their
// words, but standing alone as a one-character word they get the reading
// most used on its own, which is wrong in a class of phrases. After the
// segmentation has split and read a run, and before its records are
// written, such a character takes the reading its neighbours call for:
//   - a verb before what it acts on: 系 ji4 (系好, 系鞋带), 盛 cheng2
//     (盛饭), 长 zhang3 (长高, 长得), 重 chong2 (重来, 重连), 还 huan2
//     (还钱, 还贷款); 的 di1 in 打的 before a motion (打的去); also where
//     the dictionary joined the verb with what follows into a word read
//     otherwise;
//   - 系, 盛 and 还 standing alone with their object before them (安全带
//     系好, 饭盛好了, 把钱都还了; 还 then before 了 给 清 完 上 回 or at
//     the end, as 钱还没到 is "still") or behind a measure or a person
//     (系一下安全带, 盛点饭, 还我钱);
//   - 数 shu3 "count" before 到 一下 一遍 完 清 (数到十);
//   - 只 zhi3 "only" standing alone, unless a numeral or a counter such as
//     这 每 makes it a measure (三只, 这只); 行 hang2 as the measure of
//     rows (第五行, 下一行); 着 zhao2 in a verb's can and cannot forms (睡
//     不着, 用得着); 种 zhong4 "plant" before what is planted (种花), unless
//     a numeral or counter makes it "kind" (这种花);
//   - 调 tiao2 "adjust" before 大 小 高 低 到 where the dictionary read it
//     diao4: starting a word (调到, but 被调到 is a transfer) or ending a
//     two-character word, when the level is a word of its own (字调 大) or
//     the word took the last character of a word before it (声 音调 到);
//   - 了 liao3 in a verb's "cannot" form (去不了), also inside a word,
//     and in its "can" form ending a question (跑得了吗);
//   - a character with a surname reading before a title: the surname
//     (单老师 shan4, 曾经理 zeng1);
//   - 得 dei3 ("must") behind a subject or a modal word (我得走, 还得等),
//     starting the run (得走了) or before a word such as 赶紧 or 马上;
//   - 地 de5 behind an adverbial: a doubled adjective or measure (慢慢地,
//     高高兴兴地, 一步一步地) or, with more text behind, one of the common
//     adjectives and adverbs that take it (认真地听).

#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"

struct ChineseDictionary;

// Rereads the n syllables of one run: pDict (In, may be null: then no rule
// that asks it for a word fires) is the front end's dictionary; pText (In)
// is the run's GBK text, 2n
// bytes; its syllables are nBase to nBase + n - 1 of pSegment (In/Out: the
// word marks aWordLength and aWordId are read, the phone pairs at
// nPhoneBase + 2i and the records' tones are rewritten). Syllables whose
// reading is fixed (inline syllable codes) keep it. Mandarin only: the
// caller does not call it in Cantonese mode.
void ChineseContext_Apply(CeSegment* pSegment, ChineseDictionary* pDict, const u8* pText, u32 nBase, u32 n,
                          u32 nPhoneBase);
