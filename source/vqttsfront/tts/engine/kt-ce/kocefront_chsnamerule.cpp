#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"
#include "vqttsfront/tts/engine/kt-ce/kocestream.h"
#include "vqttsfront/tts/kernel/vqheap.h"


namespace {

// The surnames that start the rules, as GBK codes.
constexpr u16 kPolyphonicSurnames[] = {0xB1A1 /*薄*/, 0xB3F0 /*仇*/, 0xB5A5 /*单*/, 0xC4D8 /*呢*/, 0xC6D3 /*朴*/,
                                       0xC7F8 /*区*/, 0xD5DB /*折*/, 0xE7D1 /*缪*/, 0xF2A1 /*颉*/, 0xD4F8 /*曾*/,
                                       0xBDE2 /*解*/, 0xB6BC /*都*/, 0xC0D6 /*乐*/, 0xCFB4 /*洗*/, 0xB7B1 /*繁*/,
                                       0xCEBE /*尉*/, 0xB3A4 /*长*/, 0xD4B1 /*员*/, 0xD5B3 /*粘*/, 0xD6D6 /*种*/,
                                       0xB5C3 /*得*/};
static_assert((sizeof(kPolyphonicSurnames) / sizeof(kPolyphonicSurnames[0])) == 21);
constexpr u16 kSmall = 0xD0A1;  // 小
constexpr u16 kOld = 0xC0CF;    // 老

// Surname readings: GBK code, then the row (counted without eng and lve)
// in bits 0-8 and the tone in bits 9-11.
struct SurnameReading {
    u16 nChar;
    u16 nReading;
};
constexpr SurnameReading kSurnameReadings[] = {
    {0xB1A1, 0x0413},  // 薄 bo2
    {0xB2E9, 0x037D},  // 查 zha1
    {0xB3F0, 0x0503},  // 仇 qiu2
    {0xB5A5, 0x0921},  // 单 shan4
    {0xB8C9, 0x025D},  // 干 gan1
    {0xB8FC, 0x0263},  // 更 geng1
    {0xB9FD, 0x026D},  // 过 guo1
    {0xBBAA, 0x087A},  // 华 hua4
    {0xBCD6, 0x0682},  // 贾 jia3
    {0xBEE3, 0x028B},  // 俱 ju1
    {0xC1EE, 0x04B1},  // 令 ling2
    {0xC4D8, 0x04D8},  // 呢 ni2
    {0xC4FE, 0x08DE},  // 宁 ning4
    {0xC6D3, 0x04F3},  // 朴 piao2
    {0xC7F8, 0x02E8},  // 区 ou1
    {0xC7FA, 0x0304},  // 曲 qu1
    {0xC8CE, 0x050C},  // 任 ren2
    {0xCEAA, 0x0952},  // 为 wei4
    {0xCFE0, 0x035A},  // 相 xiang1
    {0xD0A4, 0x035B},  // 肖 xiao1
    {0xD1E0, 0x0366},  // 燕 yan1
    {0xD3A6, 0x036C},  // 应 ying1
    {0xD4D8, 0x0975},  // 载 zai4
    {0xD5BC, 0x037F},  // 占 zhan1
    {0xD5DB, 0x0524},  // 折 she2
    {0xD5FD, 0x0385},  // 正 zheng1
    {0xE7D1, 0x08C7},  // 缪 miao4
    {0xF2A1, 0x055C},  // 颉 xie2
    {0xF6A4, 0x0391},  // 訾 zi1
    {0xD4F8, 0x037C},  // 曾 zeng1
    {0xBDE2, 0x095C},  // 解 xie4
    {0xB5D4, 0x057E},  // 翟 zhai2
    {0xB0D8, 0x0606},  // 柏 bai3
    {0xB6BC, 0x0249},  // 都 du1
    {0xC0D6, 0x0972},  // 乐 yue4
    {0xCAA2, 0x0927},  // 盛 sheng4
    {0xCFB4, 0x0759},  // 洗 xian3
    {0xB7B1, 0x04F7},  // 繁 po2
    {0xB9DB, 0x0869},  // 观 guan4
    {0xBDB5, 0x0884},  // 降 jiang4
    {0xC4C7, 0x02CF},  // 那 na1
    {0xD2AA, 0x0368},  // 要 yao1
    {0xCEBE, 0x0970},  // 尉 yu4
    {0xB3A4, 0x0780},  // 长 zhang3
    {0xD4B1, 0x0973},  // 员 yun4
    {0xD5B3, 0x06D9},  // 粘 nian3
    {0xD6D6, 0x0426},  // 种 chong2
    {0xC0D5, 0x08A7},  // 勒 le4
    {0xB5C3, 0x043C},  // 得 de2
    {0xBFA8, 0x068F},  // 卡 ka3
    {0xCDD8, 0x094D},  // 拓 tuo4
    {0xBCD0, 0x0482},  // 夹 jia2
};
static_assert((sizeof(kSurnameReadings) / sizeof(kSurnameReadings[0])) == 52);

constexpr u32 kModelHeaderBytes = 4;
constexpr i32 kBaseTotal = 178;      // running total after a reset; label values count from it
constexpr i32 kEndBonus = 35;        // a final reached at the end of the text
constexpr i32 kLongWordBonus = 7;    // a final reached on a word of two or more syllables
constexpr u32 kMaxWords = 8;         // words the search looks at: the rules run on 2 or 3 syllables
constexpr u32 kMaxCheckDepth = kMaxWords + 2;
constexpr u32 kMaxCheckVisits = 100000;

const ChsLabels kStartRecord = {2, {'q', 'r'}, {183, 183}};
const ChsLabels kEndRecord = {2, {'k', 's'}, {224, 178}};

u16 charAt(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }

struct Word {
    u8 nStart;   // first syllable
    u8 nLength;  // syllables
};

struct NameContext {
    ChsLabels aLabels[kMaxWords];  // per word of the run
    Word aWords[kMaxWords];
    u32 nWords;
    CeFrontEnd* pFront;
    CeSegment* pSeg;
    TtsHeapHolder* pHolder;
    u32 N;               // pending syllables
    i32 nBest;           // best total
    u32 nBestFinal;      // its final value, 0 for none
    u8 nBestIndex;       // its name-word index
    i32 nDepth;          // words below the search's first
    i32 nTotal;          // running total
    u8 nIndex;           // current name-word index, 0 for none
};

void reset(NameContext* c)
{
    c->nBest = 0;
    c->nBestFinal = 0;
    c->nBestIndex = 0;
    c->nIndex = 0;
    c->nTotal = kBaseTotal;
    c->nDepth = 0;
}

const u8* wordText(const NameContext* c, u32 w) { return c->pSeg->pBuffer + c->pSeg->pRecords[c->aWords[w].nStart].nTextOffset; }

i32 dScore(u8 nCost)
{
    if (nCost < 20) return -90;
    if (nCost < 84) return -56;
    if (nCost < 111) return -17;
    if (nCost < 139) return 12;
    if (nCost < 168) return 30;
    if (nCost < 231) return 41;
    return 48;
}

// The score of an arc labelled nLabel on word w (-1: the virtual word
// before the text, nWords: the end of the text); false when the arc is
// not taken.
bool arcScore(NameContext* c, u8 nLabel, i32 w, i32 nPrev, i32 nPrevScore, i32* pnScore)
{
    const bool bReal = w >= 0 && w < static_cast<i32>(c->nWords);
    const ChsLabels* r = w < 0 ? &kStartRecord : bReal ? &c->aLabels[w] : &kEndRecord;
    if (nLabel == 'n' && bReal && nPrev >= 0 && nPrev < static_cast<i32>(c->nWords) &&
        c->aWords[nPrev].nLength == c->aWords[w].nLength) {
        const u8* a = wordText(c, static_cast<u32>(nPrev));
        const u8* b = wordText(c, static_cast<u32>(w));
        bool bSame = true;
        for (u32 i = 0; i < 2u * c->aWords[w].nLength; i++) bSame = bSame && a[i] == b[i];
        if (bSame) {
            *pnScore = 2 - nPrevScore > 0 ? 2 - nPrevScore : 0;
            return true;
        }
    }
    for (u32 i = 0; i < r->nCount && i < kChsDictMaxLabels; i++) {
        if (r->aLabel[i] != nLabel) continue;
        if (r->aValue[i] == 0) return false;
        *pnScore = r->aValue[i] - kBaseTotal;
        return true;
    }
    if (!bReal) return false;
    const Word& wd = c->aWords[w];
    const u32 nId = c->pSeg->aWordId[wd.nStart];
    switch (nLabel) {
    case 'd':
    case 'm':
    case 'n': {
        if (wd.nLength != 1 || nId == 0) return false;
        i32 s = dScore(c->pSeg->aWordCost[wd.nStart]);
        if (nLabel != 'd') {
            ChsTags t;
            ChineseDictionary_GetTags(c->pHolder, &c->pFront->tDict, nId, &t);
            bool b13 = false;
            for (u32 i = 0; i < t.nCount && i < 12; i++) b13 = b13 || t.aValue[i] == 13;
            if (b13) s -= nLabel == 'm' ? 20 : 10;
        }
        *pnScore = s;
        return true;
    }
    case 'o': {
        if (wd.nLength != 2) return false;
        const u8* t = wordText(c, static_cast<u32>(w));
        *pnScore = t[0] == t[2] && t[1] == t[3] ? 0 : -27;
        return true;
    }
    case 'q':
    case 'r':
        *pnScore = 0;
        return true;
    case 's':
        *pnScore = wd.nLength == 1 ? 8 : 0;
        return true;
    default:
        return false;
    }
}

void search(NameContext* c, u32 nAt, u32 nArcs, i32 nPrev, i32 w, i32 nPrevScore)
{
    ResReader* r = c->pFront->pNameModel;
    for (u32 a = 0; a < nArcs; a++) {
        u32 nArc = 0;
        if (!CeStream_U32(r, nAt + 4 * a, &nArc)) return;
        const u8 nLabel = static_cast<u8>(nArc & 0xFF);
        i32 nScore = 0;
        if (!arcScore(c, nLabel, w, nPrev, nPrevScore, &nScore)) continue;
        const bool bSetIndex = nLabel == 'x' && c->nIndex == 0;
        if (bSetIndex) c->nIndex = static_cast<u8>(c->nDepth);
        c->nTotal += nScore;
        u32 nTarget = nArc >> 16;
        if ((nArc & 0x8000) != 0) {
            u32 nFinal = 0;
            (void)CeStream_U32(r, nTarget, &nFinal);
            nTarget += 4;
            const i32 nThreshold = static_cast<i32>(nFinal & 0xFFFF);
            if (c->nTotal > nThreshold) {
                c->nTotal -= nThreshold;
                const bool bEnd = w >= static_cast<i32>(c->nWords);
                const i32 nBonus = bEnd ? kEndBonus : (w >= 0 && c->aWords[w].nLength >= 2 ? kLongWordBonus : 0);
                nScore += nBonus;
                c->nTotal += nBonus;
                if (c->nTotal > c->nBest) {
                    c->nBest = c->nTotal;
                    c->nBestFinal = nFinal;
                    c->nBestIndex = c->nIndex;
                }
                c->nTotal += nThreshold;
            }
        }
        // The next word, or the end of the text once, after the last.
        const i32 nNext = w + 1;
        if (nNext <= static_cast<i32>(c->nWords) && c->nDepth + 1 < static_cast<i32>(kMaxCheckDepth)) {
            c->nDepth++;
            search(c, nTarget, (nArc >> 8) & 0x7F, w, nNext, nScore);
            c->nDepth--;
        }
        c->nTotal -= nScore;
        if (bSetIndex) c->nIndex = 0;
    }
}

void applyResult(NameContext* c, u32 w)
{
    const u32 nFinal = c->nBestFinal;
    const u32 p = (nFinal >> 24) & 15, nCount = nFinal >> 28, t = (nFinal >> 16) & 0xFF;
    const u32 nFirst = w + p - 1;
    if (p == 0 || nFirst >= c->nWords) return;
    const u32 x = c->nBestIndex >= p ? c->nBestIndex - p + 1 : 0;
    CeSegment* s = c->pSeg;
    u32 nLast = nFirst;
    for (u32 j = 0; j < nCount && nFirst + j < c->nWords; j++) {
        const Word& wd = c->aWords[nFirst + j];
        nLast = nFirst + j;
        if (c->pFront->tDict.nMode != kCeModeMandarin || t != kNameTypeSurname || j + 1 != x || wd.nLength != 1 ||
            (s->aFlags[wd.nStart] & kCeFlagFixed) != 0)
            continue;
        const u16 nReading = SurnameReading_Find(wordText(c, nFirst + j));
        if (nReading == kNoSurnameReading) continue;
        u8 nTone = 0;
        u8* pPair = &s->pPhones[s->pRecords[wd.nStart].nPhonePos];
        MandarinSyllable_Decode(SurnameReading_Code(nReading), &pPair[0], &pPair[1],
                                &nTone);
        s->pRecords[wd.nStart].nTone = nTone;
    }
    const u32 nStart = c->aWords[nFirst].nStart;
    const u32 m = c->aWords[nLast].nStart + c->aWords[nLast].nLength - nStart;
    // A name of one syllable is no grouping: the model is checked against
    // it, and a name cut short by the end of the text is left alone.
    if (m < 2) return;
    s->pRecords[nStart].nProsody = static_cast<u8>(t);
    u8 nShape = static_cast<u8>(m < 16 ? m : 15);
    const u32 nFirstLen = c->aWords[nFirst].nLength;
    if (m == 3) nShape = nFirstLen == 1 ? 0x13 : 3;
    if (m == 4) nShape = nFirstLen == 1 && nLast > nFirst && c->aWords[nFirst + 1].nLength == 3 ? 0x14 : 0x24;
    for (u32 i = 0; i < m; i++) {
        s->aWordLength[nStart + i] = static_cast<i8>(i == 0 ? static_cast<i32>(m) : -static_cast<i32>(i));
        s->aWordShape[nStart + i] = i == 0 ? nShape : static_cast<u8>(-static_cast<i32>(i));
        s->aWordId[nStart + i] = 0;
    }
}

// Checks the arcs at nAt and below them (see the header).
bool checkArcs(ResReader* r, u32 nAt, u32 nArcs, u32 nDepth, i32 nXDepth, u32* pnVisits)
{
    for (u32 a = 0; a < nArcs; a++) {
        if (++*pnVisits > kMaxCheckVisits) return false;
        u32 nArc = 0;
        if (!CeStream_U32(r, nAt + 4 * a, &nArc)) return false;
        const bool bFinal = (nArc & 0x8000) != 0;
        const u32 nCount = (nArc >> 8) & 0x7F;
        u32 nTarget = nArc >> 16;
        const i32 nX = (nArc & 0xFF) == 'x' && nXDepth < 0 ? static_cast<i32>(nDepth) : nXDepth;
        if (nTarget > CeStream_Size(r) || (bFinal ? 4u : 0u) + 4 * nCount > CeStream_Size(r) - nTarget) return false;
        if (bFinal) {
            u32 v = 0;
            (void)CeStream_U32(r, nTarget, &v);
            const u32 p = (v >> 24) & 15, nWords = v >> 28;
            if (p < 1 || nWords < 2 || p + nWords - 1 > nDepth || (nX >= 0 && static_cast<u32>(nX) < p)) return false;
            nTarget += 4;
        }
        if (nDepth + 1 < kMaxCheckDepth && !checkArcs(r, nTarget, nCount, nDepth + 1, nX, pnVisits)) return false;
    }
    return true;
}

} // namespace

u16 SurnameReading_Code(u16 nReading)
{
    u32 i = nReading & 0x1FFu;
    if (i > 80) i++;
    if (i > 188) i++;
    return static_cast<u16>((i + 1) * 16 + ((nReading >> 9) & 7));
}

u16 SurnameReading_Find(const u8* pText)
{
    const u16 c = charAt(pText);
    for (const SurnameReading& s : kSurnameReadings)
        if (s.nChar == c) return s.nReading;
    return kNoSurnameReading;
}

i32 NameRules_Trigger(const u8* pText, u32 nBytes)
{
    if (nBytes < 2) return 0;
    u16 c = charAt(pText);
    if ((c == kSmall || c == kOld) && nBytes >= 4) c = charAt(pText + 2);
    for (u16 s : kPolyphonicSurnames)
        if (s == c) return -1;
    return 0;
}

void NameModel_Open(TtsHeapHolder* /*pHolder*/, CeFrontEnd* pFront, vqResGroup* pGroup)
{
    pFront->pNameModel = nullptr;
    pFront->nNameStartArcs = 0;
    if (pGroup == nullptr) return;
    ResReader* r = vqResGroup_OpenResource(pGroup, &NameModelId);
    if (r == nullptr) return;
    u16 nVersion = 0, nArcs = 0;
    u32 nVisits = 0;
    if (!CeStream_U16(r, 0, &nVersion) || nVersion != 1 || !CeStream_U16(r, 2, &nArcs) ||
        !checkArcs(r, kModelHeaderBytes, nArcs, 0, -1, &nVisits)) {
        ResReader_Destroy(r);
        return;
    }
    pFront->pNameModel = r;
    pFront->nNameStartArcs = nArcs;
}

void NameModel_Close(TtsHeapHolder* /*pHolder*/, CeFrontEnd* pFront)
{
    if (pFront->pNameModel != nullptr) ResReader_Destroy(pFront->pNameModel);
    pFront->pNameModel = nullptr;
}

void NameRules_Apply(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg, u8 nFirst)
{
    const u32 N = pSeg->nSyllableCount;
    if (pFront->pNameModel == nullptr || (N != 2 && N != 3) || nFirst >= N || pSeg->aWordLength[nFirst] != 1) return;
    const u8* pText = pSeg->pBuffer + pSeg->pRecords[nFirst].nTextOffset;
    const u32 nLeft = pSeg->nBufferEnd > pSeg->pRecords[nFirst].nTextOffset
                          ? static_cast<u32>(pSeg->nBufferEnd - pSeg->pRecords[nFirst].nTextOffset)
                          : 0;
    if (NameRules_Trigger(pText, nLeft) == 0) return;
    NameContext* c = static_cast<NameContext*>(TtsHeap_AllocTemp(pHolder->pHeap, sizeof(NameContext)));
    if (c == nullptr) return;
    *c = {};
    c->pFront = pFront;
    c->pSeg = pSeg;
    c->pHolder = pHolder;
    c->N = N;
    for (u32 s = nFirst; s < N && c->nWords < kMaxWords;) {
        const i32 nLen = pSeg->aWordLength[s];
        const u32 k = nLen > 0 && s + static_cast<u32>(nLen) <= N ? static_cast<u32>(nLen) : 1;
        c->aWords[c->nWords] = {static_cast<u8>(s), static_cast<u8>(k)};
        ChineseDictionary_GetLabels(pHolder, &pFront->tDict, pSeg->aWordId[s], &c->aLabels[c->nWords]);
        c->nWords++;
        s += k;
    }
    reset(c);
    search(c, kModelHeaderBytes, pFront->nNameStartArcs, -2, -1, 0);
    for (u32 w = 0; w < c->nWords; w++) {
        if (c->nBestFinal != 0) applyResult(c, w);
        if (c->aWords[w].nStart + c->aWords[w].nLength >= N) break;
        reset(c);
        search(c, kModelHeaderBytes, pFront->nNameStartArcs, static_cast<i32>(w) - 1, static_cast<i32>(w), 0);
    }
    TtsHeap_FreeTemp(pHolder->pHeap, c, sizeof(NameContext));
}
