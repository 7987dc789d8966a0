#pragma once
// Small language front ends for the adapters' tests, written to the seams:
//   FixtureChinese keeps the 126-byte segment buffer and its refusals,
//     reads some twenty characters with their real phone pairs (initial,
//     final), honours fixed readings, and writes 空调 as one word with two
//     alternatives (kong1 tiao2, kong1 diao4), back to back;
//   FixtureEnglish writes one record per word of a short list, 0 between
//     alternatives, and remembers the sentences it was given.

#include "vqttsfront/tts/engine/kt-ce/kocefront.h"
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <cstring>
#include <string>
#include <vector>

namespace fixture {

// --- Chinese ---

struct ChineseReading {
    u8 aGbk[2];
    u8 nInitial;
    u8 nFinal;
};
// Initials: d 14, k 17, t 15, l 21, s 3, q 5, b 11, j 4, sh 9;
// finals: a 22, ai 29, ong 51, iao 57, ing 50, i 26, er 37, an 38, ii 54,
// u 27, iou 34, iii 55, ian 39, uan 40, iang 47.
inline const ChineseReading kReadings[] = {
    {{0xB4, 0xF2}, 14, 22},  // 打 da
    {{0xBF, 0xAA}, 17, 29},  // 开 kai
    {{0xBF, 0xD5}, 17, 51},  // 空 kong
    {{0xB5, 0xF7}, 15, 57},  // 调 tiao
    {{0xC1, 0xE3}, 21, 50},  // 零 ling
    {{0xD2, 0xBB}, 0, 26},   // 一 yi
    {{0xB6, 0xFE}, 0, 37},   // 二 er
    {{0xC8, 0xFD}, 3, 38},   // 三 san
    {{0xCB, 0xC4}, 3, 54},   // 四 si
    {{0xCE, 0xE5}, 0, 27},   // 五 wu
    {{0xC1, 0xF9}, 21, 34},  // 六 liu
    {{0xC6, 0xDF}, 5, 26},   // 七 qi
    {{0xB0, 0xCB}, 11, 22},  // 八 ba
    {{0xBE, 0xC5}, 4, 34},   // 九 jiu
    {{0xE7, 0xDB}, 0, 57},   // 幺 yao
    {{0xB0, 0xA1}, 0, 22},   // 啊 a
    {{0xCA, 0xAE}, 9, 55},   // 十 shi
    {{0xB0, 0xD9}, 11, 29},  // 百 bai
    {{0xC7, 0xA7}, 5, 39},   // 千 qian
    {{0xCD, 0xF2}, 0, 40},   // 万 wan
    {{0xB5, 0xE3}, 14, 39},  // 点 dian
    {{0xC1, 0xBD}, 21, 47},  // 两 liang
};

struct ChineseFront {
    CeFrontEndHead tHead;
    u32 nProcessedRuns;  // Chinese runs turned into words
};

inline void AppendWord(CeSegment* g, const u8* pIds, u32 nIds, u32 nAlts)
{
    if (*g->pnWordStatus != 0) return;
    if (*g->pnWordCount >= kTtsMaxWords) {
        *g->pnWordStatus = TtsWordStatus_TooManyWords;
        return;
    }
    TtsWordRecord* r = &g->pWords[(*g->pnWordCount)++];
    std::memcpy(r->aIds, pIds, nIds);
    r->nLength = nIds;
    r->nAlternatives = static_cast<u8>(nAlts);
    r->nCursor = 0;
}

inline void ceCreate(TtsHeapHolder*, CeFrontEnd* pFront, vqResGroup*, const vqResID*)
{
    ChineseFront* f = reinterpret_cast<ChineseFront*>(pFront);
    f->tHead.nMode = kCeModeMandarin;
    f->nProcessedRuns = 0;
}
inline void ceDestroy(TtsHeapHolder*, CeFrontEnd*) {}
inline void ceReset(CeSegment* g, CeSentence* s)
{
    s->nTextLength = 0;
    s->nPhoneCount = 2;
    s->nRecordCount = 2;
    s->aPhones[0] = s->aPhones[1] = 0;
    s->aPhoneSyllable[0] = s->aPhoneSyllable[1] = 0;
    s->aRecords[2].nPhonePos = 0;
    g->pBuffer = s->aText;
    g->pPhones = s->aPhones;
    g->pPhoneSyllable = s->aPhoneSyllable;
    g->pRecords = s->aRecords + kCeBoundaryRecords;
    std::memset(g->aFlags, 0, sizeof g->aFlags);
    g->nBufferEnd = 0;
    g->nPhoneEnd = 0;
    g->nSyllableCount = 0;
    g->nRunStart = 0;
    g->nKind = kCeKindChinese;
}
inline void ceFlush(TtsHeapHolder*, CeFrontEnd* pFront, CeSegment* g)
{
    if (g->nKind != kCeKindChinese || g->nBufferEnd <= g->nRunStart) return;
    reinterpret_cast<ChineseFront*>(pFront)->nProcessedRuns++;
    const u32 n = (g->nBufferEnd - g->nRunStart) / 2u;
    std::vector<u8> pairs(2 * n);
    for (u32 j = 0; j < n; j++) {
        const u8* c = g->pBuffer + g->nRunStart + 2 * j;
        const u32 k = g->nSyllableCount + j;
        u8* ph = g->pPhones + g->nPhoneEnd + 2 * j;
        if ((g->aFlags[k] & kCeFlagFixed) == 0) {
            ph[0] = ph[1] = 0;
            for (const ChineseReading& r : kReadings) {
                if (r.aGbk[0] == c[0] && r.aGbk[1] == c[1]) {
                    ph[0] = r.nInitial;
                    ph[1] = r.nFinal;
                }
            }
        }
        pairs[2 * j] = ph[0];
        pairs[2 * j + 1] = ph[1];
    }
    for (u32 j = 0; j < n; j++) {
        const u8* c = g->pBuffer + g->nRunStart + 2 * j;
        // 空调: one word, two readings of 调 (tiao, diao), back to back.
        if (j + 1 < n && c[0] == 0xBF && c[1] == 0xD5 && c[2] == 0xB5 && c[3] == 0xF7) {
            const u8 ids[8] = {pairs[2 * j], pairs[2 * j + 1], 15, 57, pairs[2 * j], pairs[2 * j + 1], 14, 57};
            AppendWord(g, ids, 8, 2);
            j++;
            continue;
        }
        AppendWord(g, &pairs[2 * j], 2, 1);
    }
    g->nSyllableCount = static_cast<u8>(g->nSyllableCount + n);
    g->nPhoneEnd = static_cast<u16>(g->nPhoneEnd + 2 * n);
    g->nRunStart = g->nBufferEnd;
}
inline u32 ceAppend(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* g, u8 nKind, const u8* pText, u32 nLength)
{
    if (g->nBufferEnd + nLength > kCeSegmentBufferBytes) {
        if (g->nBufferEnd != 0) return 0;
        nLength = kCeSegmentBufferBytes;
    }
    if (g->nKind != 0 && g->nKind != nKind) {
        ceFlush(pHolder, pFront, g);
    } else if (g->nKind != 0) {
        std::memcpy(g->pBuffer + g->nBufferEnd, pText, nLength);
        g->nBufferEnd = static_cast<u8>(g->nBufferEnd + nLength);
        return nLength;
    }
    if (nKind == kCeKindBreak) {
        g->nKind = 0;
        return nLength;
    }
    g->nRunStart = g->nBufferEnd;
    std::memcpy(g->pBuffer + g->nBufferEnd, pText, nLength);
    g->nBufferEnd = static_cast<u8>(g->nBufferEnd + nLength);
    g->nKind = nKind;
    return nLength;
}
inline void ceFlushRun(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* g)
{
    ceFlush(pHolder, pFront, g);
    g->nRunStart = g->nBufferEnd;
    g->nKind = 0;
}
inline void ceEndSentence(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* g, CeSentence*, u32, u32)
{
    ceFlush(pHolder, pFront, g);
    if (g->nSyllableCount == 0) return;
    const u8 nCarry = g->aFlags[g->nSyllableCount];
    std::memset(g->aFlags, 0, sizeof g->aFlags);
    g->aFlags[0] = nCarry;
    g->nPhoneEnd = 0;
    g->nBufferEnd = 0;
    g->nRunStart = 0;
    g->nSyllableCount = 0;
}

inline const CeFrontEndOps kChineseOps = {sizeof(ChineseFront), ceCreate,   ceDestroy,   ceReset,
                                          ceAppend,             ceFlush,    ceFlushRun, ceEndSentence};

// --- English ---

struct EnglishWordFixture {
    const char* szWord;
    std::vector<u8> ids;  // phones 1 to 47, 0 between alternatives
    u8 nAlternatives;
};
// t 7, er 41, n 22, aa 28, ao 34, f 5, l 23, ay 31, dh 14, ax 39, iy 44.
inline const std::vector<EnglishWordFixture> kEnglishWords = {
    {"turn", {7, 41, 22}, 1},
    {"on", {28, 22, 0, 34, 22}, 2},
    {"off", {34, 5}, 1},
    {"light", {23, 31, 7}, 1},
    {"the", {14, 39, 0, 14, 44}, 2},
    {"bad", {48}, 1},  // no English phone: the adapter must refuse it
};

struct EnglishState {
    u32 bOpen;
};

inline std::vector<std::string>& Sentences()
{
    static std::vector<std::string> s;
    return s;
}

inline void enOpen(TtsHeapHolder*, ::EnglishFront* f, vqResGroup*) { reinterpret_cast<EnglishState*>(f)->bOpen = 1; }
inline void enClose(TtsHeapHolder*, ::EnglishFront* f) { reinterpret_cast<EnglishState*>(f)->bOpen = 0; }
inline void enRun(TtsHeapHolder*, ::EnglishFront*, EnglishWorkRecord* w, const char* sz, u32, TtsWordRecord* pWords,
                  u8* pnCount, u32* pnStatus, void*)
{
    Sentences().push_back(sz);
    w->pTextCursor = sz;
    std::string word;
    for (const char* p = sz; *p != 0; p++) {
        if (*p != ' ' && *p != '-') {
            word += *p;
            continue;
        }
        for (const EnglishWordFixture& e : kEnglishWords) {
            if (word != e.szWord || *pnStatus != 0) continue;
            if (*pnCount >= kTtsMaxWords) {
                *pnStatus = TtsWordStatus_TooManyWords;
                break;
            }
            TtsWordRecord* r = &pWords[(*pnCount)++];
            std::memcpy(r->aIds, e.ids.data(), e.ids.size());
            r->nLength = static_cast<u32>(e.ids.size());
            r->nAlternatives = e.nAlternatives;
        }
        word.clear();
    }
}

inline const EnglishFrontOps kEnglishOps = {sizeof(EnglishState), enOpen, enClose, enRun};

}  // namespace fixture
