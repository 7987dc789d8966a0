#include "vqttsfront/tts/engine/kt-ce/kocefront_engdict.h"

#include "vqttsfront/tts/engine/kt-ce/kocestream.h"

namespace {

constexpr u32 kSlots = 27;
constexpr u32 kNoWord = 0xFFFFFFFF;
constexpr u32 kMaxLetters = 15;

// Letter names: s 81, ch 82, sh 83, th 84, f 85, p 86, t 87, k 88, hh 89,
// r 90, dr 91, tr 92, zh 93, dh 94, z 95, jh 96, v 97, b 98, d 99, g 100,
// m 101, n 102, l 103, ng 104, y 105, w 106, el 107, aa 108, ah 109,
// aw 110, ay 111, oo 112, oy 113, ao 114, ae 115, eh 116, ey 117, ar 118,
// ax 119, ow 120, er 121, ih 122, ir 123, iy 124, uh 125, ur 126, uw 127.
struct LetterName {
    u8 n;
    u8 a[5];
};
constexpr LetterName kLetterNames[26] = {
    {1, {117}},                  // A ey
    {2, {98, 124}},              // B b iy
    {2, {81, 124}},              // C s iy
    {2, {99, 124}},              // D d iy
    {1, {124}},                  // E iy
    {2, {116, 85}},              // F eh f
    {2, {96, 124}},              // G jh iy
    {2, {117, 82}},              // H ey ch
    {1, {111}},                  // I ay
    {2, {96, 117}},              // J jh ey
    {2, {88, 117}},              // K k ey
    {2, {116, 103}},             // L eh l
    {2, {116, 101}},             // M eh m
    {2, {116, 102}},             // N eh n
    {1, {120}},                  // O ow
    {2, {86, 124}},              // P p iy
    {3, {88, 105, 127}},         // Q k y uw
    {1, {118}},                  // R ar
    {2, {116, 81}},              // S eh s
    {2, {87, 124}},              // T t iy
    {2, {105, 127}},             // U y uw
    {2, {97, 124}},              // V v iy
    {5, {99, 109, 98, 105, 127}},  // W d ah b y uw: two syllables
    {3, {116, 88, 81}},          // X eh k s
    {2, {106, 111}},             // Y w ay
    {2, {95, 124}},              // Z z iy
};

u8 fold(u8 c) { return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 32) : c; }

// Compares the entry's letters (decoded from the words at w) with the text.
int compareLetters(const u16* w, u32 nLeft, const u8* pText, u32 nText)
{
    for (u32 i = 0; i < nLeft || i < nText; i++) {
        if (i >= nLeft) return 1;   // the text goes on: it sorts after
        if (i >= nText) return -1;
        u32 v = 0;
        if (i < 2)
            v = (w[0] >> (i == 0 ? 5 : 0)) & 31;
        else
            v = (w[1 + (i - 2) / 3] >> (10 - 5 * ((i - 2) % 3))) & 31;
        const u32 a = fold(pText[i]), b = 'a' + v;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

// Words the letters of an entry take.
u32 letterWords(u32 nLeft) { return nLeft <= 2 ? 1 : 1 + (nLeft - 2 + 2) / 3; }

bool readEntry(const u16* w, u32 nAvail, CeEnglishEntry* e)
{
    const u32 nLeft = (w[0] >> 10) & 15;
    u32 i = letterWords(nLeft);
    if (i >= nAvail) return false;
    const u32 nPhones = ((w[i] >> 11) & 15) + 1;
    // The phone bit string: 11 bits in the pronunciation word, then 15 a word.
    u32 nBits = 11, nAcc = w[i] & 0x7FF;
    i++;
    *e = {};
    for (u32 p = 0; p < nPhones; p++) {
        while (nBits < 6) {
            if (i >= nAvail) return false;
            nAcc = (nAcc << 15) | (w[i++] & 0x7FFF);
            nBits += 15;
        }
        const u32 v = (nAcc >> (nBits - 6)) & 63;
        nBits -= 6;
        if (v > 46) return false;
        e->aPhones[p] = static_cast<u8>(81 + v);
    }
    if (i + 1 >= nAvail) return false;
    e->nPhones = static_cast<u8>(nPhones);
    e->nPrimary = static_cast<u8>((w[i] >> 3) & 7);
    e->nSecondary = static_cast<u8>((w[i] & 7) == 0 ? 255 : (w[i] & 7) - 1);
    e->bSecondaryIsPrimary = static_cast<u8>((w[0] >> 14) & 1);
    e->nPartOfSpeech = static_cast<u8>((w[i + 1] & 0xFF) < 143 ? (w[i + 1] & 0xFF) : 0);
    return true;
}

} // namespace

void CeEnglishDictionary_Open(TtsHeapHolder* /*pHolder*/, CeEnglishDictionary* pDict, vqResGroup* pGroup)
{
    *pDict = {};
    if (pGroup == nullptr) return;
    ResReader* r = vqResGroup_OpenResource(pGroup, &CeEnglishDictionaryId);
    if (r == nullptr) return;
    u32 n = 0;
    if (!CeStream_U32(r, 0, &n) || n == 0 || n > (CeStream_Size(r) - 4) / (4 * kSlots)) {
        ResReader_Destroy(r);
        return;
    }
    pDict->pReader = r;
    pDict->nNodes = n;
    pDict->nListAt = 4 + 4 * kSlots * n;
}

void CeEnglishDictionary_Close(TtsHeapHolder* /*pHolder*/, CeEnglishDictionary* pDict)
{
    if (pDict->pReader != nullptr) ResReader_Destroy(pDict->pReader);
    pDict->pReader = nullptr;
}

bool CeEnglishDictionary_Find(TtsHeapHolder* /*pHolder*/, CeEnglishDictionary* pDict, const u8* pLetters, u32 nLength,
                              CeEnglishEntry* pEntry)
{
    if (pDict->pReader == nullptr || pLetters == nullptr) return false;
    ResReader* r = pDict->pReader;
    u32 nNode = 0;
    for (u32 i = 0; i <= nLength; i++) {
        u32 nSlot = 0;
        if (i < nLength) {
            // Only letters have a slot: an apostrophe or a byte from 0xC0 is
            // no word of this dictionary.
            const u8 c = pLetters[i];
            const u32 nUpper = c & 0xDFu;
            if (nUpper < 'A' || nUpper > 'Z') return false;
            nSlot = nUpper - 0x40;
        }
        u32 v = 0;
        if (!CeStream_U32(r, 4 + 4 * (nNode * kSlots + nSlot), &v) || v == kNoWord) return false;
        if ((v & 0x80000000u) != 0) {
            const u32 nAt = pDict->nListAt + 2 * ((v >> 11) & 0xFFFFF), nWords = v & 0x7FF;
            const u16* w = CeStream_MapU16(r, nAt, nWords);
            if (w == nullptr) return false;
            const u8* pRest = pLetters + (i < nLength ? i + 1 : nLength);
            const u32 nRest = i < nLength ? nLength - i - 1 : 0;
            // Halving over the entries' headers.
            u32 lo = 0, hi = nWords;
            bool bFound = false;
            while (lo < hi && !bFound) {
                const u32 mid = lo + (hi - lo) / 2;
                u32 h = mid;
                while (h > lo && (w[h] & 0x8000) != 0) h--;
                if ((w[h] & 0x8000) != 0) break;
                const u32 nLeft = (w[h] >> 10) & 15;
                if (nLeft > kMaxLetters || h + letterWords(nLeft) > nWords) break;
                const int d = compareLetters(w + h, nLeft, pRest, nRest);
                if (d == 0) {
                    bFound = readEntry(w + h, nWords - h, pEntry);
                    break;
                }
                if (d < 0) {
                    hi = h;
                } else {
                    lo = h + 1;
                    while (lo < hi && (w[lo] & 0x8000) != 0) lo++;
                }
            }
            ResReader_FreeScratch(r);
            return bFound;
        }
        if ((v & 31) != 27 || (v >> 5) >= pDict->nNodes || i == nLength) return false;
        nNode = v >> 5;
    }
    return false;
}

u32 CeEnglishDictionary_Spell(const u8* pLetters, u32 nCount, u8* aPhones)
{
    u32 n = 0;
    for (u32 i = 0; i < nCount; i++) {
        const u32 c = pLetters[i] & 0xDFu;
        if (c < 'A' || c > 'Z') continue;
        const LetterName& l = kLetterNames[c - 'A'];
        for (u32 j = 0; j < l.n; j++) aPhones[n++] = l.a[j];
    }
    return n;
}
