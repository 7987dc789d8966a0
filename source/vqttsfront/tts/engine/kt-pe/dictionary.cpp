#include "vqttsfront/tts/engine/kt-pe/dictionary.h"

#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqres.h"
#include "vqttsfront/tts/engine/kt-pe/lts.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <bit>
#include <cstring>

const vqResID EnglishDictionary = {0x4B8B5553, 0xFB88, 0x41AF, {0xAB, 0xFB, 0x20, 0xA8, 0x74, 0x09, 0x47, 0x1F}};
const vqResID EnglishExceptionList = {0x6DDD7E81, 0x6F3F, 0x47AA, {0x91, 0xDA, 0x22, 0xB5, 0x80, 0x48, 0x6C, 0xBB}};

const EnglishStressPattern StressPatternTable[64] = {
    {"ya", 0, 255, 255},      {"aya", 1, 255, 255},      {"yaa", 0, 255, 255},     {"a", 255, 255, 255},
    {"y", 0, 255, 255},       {"ay", 1, 255, 255},       {"ayaa", 1, 255, 255},    {"yy", 0, 1, 255},
    {"zaya", 2, 255, 0},      {"yaya", 0, 2, 255},       {"yay", 0, 2, 255},       {"yaaa", 0, 255, 255},
    {"yya", 0, 1, 255},       {"aaya", 2, 255, 255},     {"zayaa", 2, 255, 0},     {"zay", 2, 255, 0},
    {"ayaaa", 1, 255, 255},   {"aa", 255, 255, 255},     {"ayaya", 1, 3, 255},     {"zaaya", 3, 255, 0},
    {"yayaa", 0, 2, 255},     {"azaya", 3, 255, 1},      {"yza", 0, 255, 1},       {"yaz", 0, 255, 2},
    {"aay", 2, 255, 255},     {"yz", 0, 255, 1},         {"yaaya", 0, 3, 255},     {"aayaa", 2, 255, 255},
    {"ayay", 1, 3, 255},      {"yyaa", 0, 1, 255},       {"yaza", 0, 255, 2},      {"zaayaa", 3, 255, 0},
    {"aaaya", 3, 255, 255},   {"yaay", 0, 3, 255},       {"ayy", 1, 2, 255},       {"yaaaa", 0, 255, 255},
    {"zya", 1, 255, 0},       {"azayaa", 3, 255, 1},     {"yayaaa", 0, 2, 255},    {"yaayaa", 0, 3, 255},
    {"zaay", 3, 255, 0},      {"zy", 1, 255, 0},         {"azaaya", 4, 255, 1},    {"zaaaya", 4, 255, 0},
    {"ayayaa", 1, 3, 255},    {"aaay", 3, 255, 255},     {"zayaaa", 2, 255, 0},    {"aayaaa", 2, 255, 255},
    {"aaayaa", 3, 255, 255},  {"ayya", 1, 2, 255},       {"yyaaa", 0, 1, 255},     {"yaaaya", 0, 4, 255},
    {"zaaayaa", 4, 255, 0},   {"ayaaya", 1, 4, 255},     {"aaa", 255, 255, 255},   {"aaaaya", 4, 255, 255},
    {"zyaa", 1, 255, 0},      {"ayaaaa", 1, 255, 255},   {"azay", 3, 255, 1},      {"yaaza", 0, 255, 3},
    {"ayaz", 1, 255, 3},      {"ayaza", 1, 255, 3},      {"zaayaaa", 3, 255, 0},   {"azya", 2, 255, 1},
};

// The largest pronunciation: 2 head u16s and 16 x 6 phone bits with none
// riding in the second u16 (an extended set) = 2 + ceil(96 / 15) = 9.
static constexpr u32 kPronMaxU16 = 9;
static constexpr u32 kLtsScratch = 2 * 255 + 8;  // a word's letter-to-sound output: two phones per letter at most
static constexpr u32 kMaxPosSetId = 142;
static constexpr u32 kMaxPhoneId = 47;

static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static u32 letterIndex(char c) { return static_cast<u32>((c | 0x20) - 'a'); }  // 0-25 for a letter
static char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

static u32 streamBytes(const ResReader* pReader) { return pReader->nEnd - pReader->nStart; }

static u16 rdU16(const ResReader* pReader, u32 nAt)
{
    const u8* p = pReader->pBase + nAt;
    return pReader->bDataLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
}

// --- Pronunciations ---

// Decodes the n pronunciation u16s at a into *pPron; bException selects
// the exception list's first-u16 layout. *pbLts (Out) tells a pronunciation
// made by letter-to-sound (never for an exception). False for a damaged
// one: too few u16s for its phones, a phone id or set id out of range.
static bool decodePron(const u16* a, u32 n, bool bException, EnglishPronRecord* pPron, bool* pbLts)
{
    *pPron = {};
    *pbLts = false;
    if (n < 2) return false;
    const u32 p0 = a[0] & 0x7FFF, p1 = a[1] & 0x7FFF;
    u32 nPhones, nSet, nStress;
    bool bExtended;
    if (bException) {
        nPhones = ((p0 >> 11) & 15) + 1;
        nSet = (p0 >> 6) & 31;
        bExtended = nSet == 31;
        if (bExtended) nSet = (p1 & 127) + 30;
    } else {
        *pbLts = (p0 & 0x4000) != 0;
        nPhones = ((p0 >> 10) & 15) + 1;
        nSet = (p0 >> 6) & 15;
        bExtended = nSet == 15;
        if (bExtended) nSet = (p1 & 127) + 14;
    }
    nStress = p0 & 63;
    if (nSet + 1 > kMaxPosSetId) return false;
    const EnglishStressPattern& row = StressPatternTable[nStress];
    pPron->nPrimary = row.nPrimary;
    pPron->nPrimary2 = row.nPrimary2;
    pPron->nSecondary = row.nSecondary;
    pPron->nPosSet = static_cast<u8>(nSet + 1);
    pPron->nClass = static_cast<u8>((p1 >> 7) & 255);
    if (*pbLts) return true;

    u32 nBits = bExtended ? 0 : 7;
    u32 nBuffer = bExtended ? 0 : (p1 & 127);
    u32 iNext = 2;
    for (u32 i = 0; i < nPhones; i++) {
        if (nBits < 6) {
            if (iNext >= n) return false;  // the count asks for more than is there
            nBuffer = (nBuffer << 15) | (a[iNext++] & 0x7FFF);
            nBits += 15;
        }
        const u32 nPhone = ((nBuffer >> (nBits - 6)) & 63) + 1;
        nBits -= 6;
        nBuffer &= (1u << nBits) - 1;
        if (nPhone > kMaxPhoneId) return false;
        pPron->aPhones[i] = static_cast<u8>(nPhone);
    }
    pPron->nPhones = static_cast<u8>(nPhones);
    return true;
}

static u32 syllablesOfStress(u32 p0) { return static_cast<u32>(std::strlen(StressPatternTable[p0 & 63].szPattern)); }

// --- Dictionary word lists ---

namespace {

// One word list of the list area, read in place.
struct WordList {
    const u8* p;  // its first u16 in the stream's memory
    bool bLittleEndian;
    u32 nAt;      // stream offset of the list's first u16
    u32 n;        // u16s of the list
    u64 nPronBits;  // bit 15 of four u16s read as one u64 on a little-endian host: in each
                    // u16's second byte for little-endian data, in its first for big-endian
    WordList(const ResReader* pReader, u32 nAtIn, u32 nIn)
        : p(pReader->pBase + nAtIn), bLittleEndian(pReader->bDataLittleEndian != 0), nAt(nAtIn), n(nIn),
          nPronBits(bLittleEndian ? 0x8000800080008000ull : 0x0080008000800080ull)
    {
    }
    u16 At(u32 i) const { return bLittleEndian ? vqRdU16Le(p + 2 * i) : vqRdU16Be(p + 2 * i); }
    bool Pron(u32 i) const { return (At(i) & 0x8000) != 0; }
};

// A decoded entry of a section.
struct Entry {
    u32 nStart;    // index of its header
    u32 nPron;     // index of its pronunciation
    u32 nEnd;      // index after its pronunciation
    u32 nLetters;  // L, 0-15
    u8 aLetters[17];
};

// The stubs found so far by one lookup.
struct StubList {
    EnglishStub* a;
    u32 n;
    void Add(u32 nRef, u32 nLetters, u8 nVariant)
    {
        if (n < kEnglishMaxStubs) a[n++] = {nRef, static_cast<u8>(nLetters), nVariant};
    }
    void Only(u32 nRef, u32 nLetters)
    {
        n = 0;
        Add(nRef, nLetters, kEnglishVariantExact);
    }
};

// The text after the letters the walk consumed. Entries hold at most 15
// letters and every comparison stops at the first character that is not a
// letter, so "p[k] is a letter" reads as k < nLetters wherever it is asked.
struct Rest {
    const char* p;
    u32 nLetters;     // letters counted, at most 16
    u8 aLetters[16];  // their indexes 0-25, case folded
    explicit Rest(const char* pIn) : p(pIn), nLetters(0)
    {
        while (nLetters < 16 && isLetter(p[nLetters])) {
            aLetters[nLetters] = static_cast<u8>(letterIndex(p[nLetters]));
            nLetters++;
        }
    }
    u8 Letter(u32 i) const { return aLetters[i]; }  // i < nLetters
};

enum class Order { Before, After, Full };

}  // namespace

// Asks for the cache line that holds p ahead of its use (a hint only).
static inline void prefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The index after the run of pronunciation u16s (bit 15 set) that starts
// at e, at most nLimit. Every entry ends in such a run and every scan of a
// section steps over them, so on a little-endian host four u16s are tested
// at once where they lie inside the range.
static inline u32 pronRunEnd(const WordList& list, u32 e, u32 nLimit)
{
    if constexpr (std::endian::native == std::endian::little) {
        while (e + 4 <= nLimit) {
            u64 v;
            std::memcpy(&v, list.p + 2 * e, sizeof v);
            const u64 nClear = ~v & list.nPronBits;
            if (nClear != 0) return e + static_cast<u32>(std::countr_zero(nClear)) / 16;
            e += 4;
        }
    }
    while (e < nLimit && list.Pron(e)) e++;
    return e;
}

// The bounds of the entry whose header is at i, inside [i, nLimit), its
// letters left packed (for compareAt: the second section's search compares
// most entries on their first letter or two only). A header is a u16 with
// bit 15 clear; its letters follow, then its pronunciation, the run of u16s
// with bit 15 set. False when the entry does not fit: its letters run to
// nLimit or fewer than two pronunciation u16s follow them.
static inline bool locateEntry(const WordList& list, u32 i, u32 nLimit, Entry* pEntry)
{
    if (i >= nLimit) return false;
    const u16 h = list.At(i);
    if ((h & 0x8000) != 0) return false;
    const u32 L = (h >> 10) & 15;
    const u32 nPron = i + L / 3 + 1;
    if (nPron >= nLimit) return false;
    const u32 e = pronRunEnd(list, nPron, nLimit);
    if (e - nPron < 2) return false;
    pEntry->nStart = i;
    pEntry->nPron = nPron;
    pEntry->nEnd = e;
    pEntry->nLetters = L;
    return true;
}

// Locates the entry whose header is at i and unpacks its letters. False
// when it does not fit or is damaged (a letter u16 with bit 15 set, a
// letter beyond z).
static inline bool decodeEntry(const WordList& list, u32 i, u32 nLimit, Entry* pEntry)
{
    if (!locateEntry(list, i, nLimit, pEntry)) return false;
    // Unpacked straight into the entry (its letters are not read after a
    // failure), the padding letters of the last u16 included.
    const u16 h = list.At(i);
    u8* a = pEntry->aLetters;
    a[0] = static_cast<u8>((h >> 5) & 31);
    a[1] = static_cast<u8>(h & 31);
    for (u32 k = 1; i + k < pEntry->nPron; k++) {
        const u16 v = list.At(i + k);
        if ((v & 0x8000) != 0) return false;
        a[3 * k - 1] = static_cast<u8>((v >> 10) & 31);
        a[3 * k] = static_cast<u8>((v >> 5) & 31);
        a[3 * k + 1] = static_cast<u8>(v & 31);
    }
    for (u32 k = 0; k < pEntry->nLetters; k++)
        if (a[k] > 25) return false;
    return true;
}

// How the rest of the text compares with an entry's letters: *pm (Out) the
// leading letters that agree.
static Order compareEntry(const Entry& entry, const Rest& rest, u32* pm)
{
    for (u32 k = 0; k < entry.nLetters; k++) {
        *pm = k;
        if (k >= rest.nLetters) return Order::Before;  // the text ends first
        const u8 t = rest.Letter(k);
        if (t != entry.aLetters[k]) return t < entry.aLetters[k] ? Order::Before : Order::After;
    }
    *pm = entry.nLetters;
    return Order::Full;
}

// compareEntry for a located entry, its letters read from their u16s as
// the comparison reaches them: two in the header, then three per u16.
static Order compareAt(const WordList& list, const Entry& entry, const Rest& rest, u32* pm)
{
    u32 iU16 = entry.nStart;
    u32 v = list.At(iU16);
    u32 nShift = 10;  // the header's first letter sits at 5
    for (u32 k = 0; k < entry.nLetters; k++) {
        *pm = k;
        if (k >= rest.nLetters) return Order::Before;  // the text ends first
        if (nShift == 0) {
            v = list.At(++iU16);
            nShift = 15;
        }
        nShift -= 5;
        const u8 a = static_cast<u8>((v >> nShift) & 31);
        const u8 t = rest.Letter(k);
        if (t != a) return t < a ? Order::Before : Order::After;
    }
    *pm = entry.nLetters;
    return Order::Full;
}

static u32 pronRef(const WordList& list, const Entry& entry) { return list.nAt + 2 * entry.nPron; }

// Records a full match; true when it is the whole word (a space follows),
// which replaces every stub before it and ends the search.
static bool recordFull(StubList* pStubs, const WordList& list, const Entry& entry, const Rest& rest, u32 nConsumed)
{
    if (rest.p[entry.nLetters] == ' ') {
        pStubs->Only(pronRef(list, entry), nConsumed + entry.nLetters);
        return true;
    }
    pStubs->Add(pronRef(list, entry), nConsumed + entry.nLetters, kEnglishVariantExact);
    return false;
}

static bool firstMatch(const Entry& entry, const Rest& rest, u32 n)
{
    for (u32 k = 0; k < n; k++)
        if (k >= rest.nLetters || rest.Letter(k) != entry.aLetters[k]) return false;
    return true;
}

// The header of the entry whose tail is "fe": L = 2, f = 5, e = 4.
static constexpr u16 kTailFeHeader = 2 << 10 | 5 << 5 | 4;

// True when the entry whose header is h (bit 15 clear) can give no stub in
// the first section for a text whose first two letters are t0 and t1 (32
// for none). A full match needs all its letters and every spelling variant
// all but the last one or two, so an entry needs the text's first letter
// unless its tail is empty, one letter or "fe" (kniv-es), and with four
// letters or more the second too.
static bool cannotGiveStub(u16 h, u32 t0, u32 t1)
{
    const u32 L = (h >> 10) & 15;
    if (((h >> 5) & 31) != t0) return L >= 2 && h != kTailFeHeader;
    return L >= 4 && (h & 31) != t1;
}

// The first section: every entry, its spelling variants tested on the
// stored word's last letter. Entries that cannot give a stub (most of them:
// they start with another letter than the text) are stepped over by their
// header alone, to the end of the pronunciation run after their letters,
// without decoding them. True when a whole-word match ended the search.
static bool scanFirstSection(StubList* pStubs, const WordList& list, u32 nEnd, const Rest& rest, u32 nConsumed,
                             u8 nWalkVariant)
{
    static constexpr u8 kF = 5, kY = 24, kE = 4;
    const u32 t0 = rest.nLetters > 0 ? rest.Letter(0) : 32, t1 = rest.nLetters > 1 ? rest.Letter(1) : 32;
    Entry entry;
    for (u32 i = 1; i + 2 < nEnd;) {
        const u16 h = list.At(i);
        if ((h & 0x8000) == 0 && cannotGiveStub(h, t0, t1)) {
            i = pronRunEnd(list, i + ((h >> 10) & 15) / 3 + 1, nEnd);
            continue;
        }
        if (!decodeEntry(list, i, nEnd, &entry)) {
            // Step to the next header after a pronunciation, so one damaged
            // entry does not hide the rest of the section.
            while (i < nEnd && !list.Pron(i)) i++;
            i = pronRunEnd(list, i, nEnd);
            continue;
        }
        i = entry.nEnd;
        const u32 L = entry.nLetters;
        const u32 nRef = pronRef(list, entry);
        u32 m;
        if (compareEntry(entry, rest, &m) == Order::Full && recordFull(pStubs, list, entry, rest, nConsumed)) return true;
        if (L == 0) {
            switch (nWalkVariant) {
            case kEnglishVariantFtoV:
            case kEnglishVariantDropE:
            case kEnglishVariantYtoI:
                if (nConsumed >= 1) pStubs->Add(nRef, nConsumed - 1, nWalkVariant);
                break;
            case kEnglishVariantFeToV:
                if (nConsumed >= 2) pStubs->Add(nRef, nConsumed - 2, nWalkVariant);
                break;
            default:
                break;
            }
            continue;
        }
        if (L - 1 >= rest.nLetters) continue;
        const u8 last = entry.aLetters[L - 1];
        if (last == kF) {
            if (firstMatch(entry, rest, L - 1)) pStubs->Add(nRef, nConsumed + L - 1, kEnglishVariantFtoV);
        } else if (last == kY) {
            if (firstMatch(entry, rest, L - 1)) pStubs->Add(nRef, nConsumed + L - 1, kEnglishVariantYtoI);
        } else if (last == kE) {
            if (L == 1) {
                if (nWalkVariant == kEnglishVariantFtoV && nConsumed >= 2)
                    pStubs->Add(nRef, nConsumed - 1, kEnglishVariantFeToV);
                else
                    pStubs->Add(nRef, nConsumed, kEnglishVariantDropE);
            } else if (entry.aLetters[L - 2] == kF) {
                if (firstMatch(entry, rest, L - 2)) pStubs->Add(nRef, nConsumed + L - 2, kEnglishVariantFeToV);
            } else if (firstMatch(entry, rest, L - 1)) {
                pStubs->Add(nRef, nConsumed + L - 1, kEnglishVariantDropE);
            }
        }
    }
    return false;
}

// Whether the u16 at i is a header: bit 15 clear, and it starts the
// section or follows a pronunciation u16.
static bool isHeader(const WordList& list, u32 i, u32 nSection)
{
    return !list.Pron(i) && (i == nSection || list.Pron(i - 1));
}

// The last header in [nLow, k], or kNoHeader. On a little-endian host four
// u16s are tested at once while the u16 before them lies in the section:
// lane j of a load at k - 3 is a header when its bit 15 is clear and the
// same lane of a load one u16 earlier (the u16 before it) has it set.
static constexpr u32 kNoHeader = 0xFFFFFFFFu;
static u32 lastHeader(const WordList& list, u32 k, u32 nLow, u32 nSection)
{
    if constexpr (std::endian::native == std::endian::little) {
        while (k >= nLow + 3 && k >= nSection + 4) {
            u64 v, w;
            std::memcpy(&v, list.p + 2 * (k - 3), sizeof v);
            std::memcpy(&w, list.p + 2 * (k - 4), sizeof w);
            const u64 nHeaders = ~v & w & list.nPronBits;
            if (nHeaders != 0) return k - 3 + static_cast<u32>(63 - std::countl_zero(nHeaders)) / 16;
            k -= 4;
        }
    }
    for (u32 i = k + 1; i-- > nLow;)
        if (isHeader(list, i, nSection)) return i;
    return kNoHeader;
}

// The second section [nStart, nEnd): exact matches only. Short sections
// are scanned; longer ones are searched for every entry that is a prefix of
// the text, keeping the ranges still to search on a small stack. Ranges
// are bounded by whole entries, so no entry is skipped or read from its
// middle. True when a whole-word match ended the search.
static bool searchSecondSection(StubList* pStubs, const WordList& list, u32 nStart, u32 nEnd, const Rest& rest,
                                u32 nConsumed)
{
    Entry entry;
    if (nEnd <= nStart) return false;
    if (nEnd - nStart < 30) {
        for (u32 i = nStart; i < nEnd;) {
            if (!decodeEntry(list, i, nEnd, &entry)) {
                while (i < nEnd && !list.Pron(i)) i++;
                i = pronRunEnd(list, i, nEnd);
                continue;
            }
            i = entry.nEnd;
            u32 m;
            if (compareEntry(entry, rest, &m) == Order::Full && recordFull(pStubs, list, entry, rest, nConsumed))
                return true;
        }
        return false;
    }

    struct Range {
        u32 nLow, nHigh, nLeast, nGreatest;  // u16 indexes (inclusive) and common-length bounds
    };
    Range aStack[kEnglishRangeStack];
    u32 nStack = 0;
    aStack[nStack++] = {nStart, nEnd - 1, 1, 16};
    while (nStack > 0) {
        Range r = aStack[--nStack];
        while (r.nLow <= r.nHigh && r.nHigh < nEnd) {
            u32 nProbe = (r.nLow + r.nHigh) / 4 * 2;
            if (nProbe < r.nLow) nProbe = r.nLow;
            // The next probe lies about halfway to either end, whichever way
            // this one goes: both lines are asked for while it is compared.
            prefetch(list.p + 2 * ((r.nLow + nProbe) / 2));
            prefetch(list.p + 2 * ((nProbe + r.nHigh) / 2));
            u32 e = lastHeader(list, nProbe, r.nLow, nStart);
            if (e == kNoHeader) {  // none back to low: the first one after the probe
                for (e = nProbe + 1; e <= r.nHigh && !isHeader(list, e, nStart); e++) {}
                if (e > r.nHigh) break;
            }
            if (!locateEntry(list, e, nEnd, &entry)) break;
            u32 m;
            const Order order = compareAt(list, entry, rest, &m);
            const u32 nBelow = entry.nStart;  // the range before the entry ends at nBelow - 1
            const u32 nAbove = entry.nEnd;
            auto push = [&](Range up) {
                if (nStack < kEnglishRangeStack) {
                    aStack[nStack++] = up;
                    return;
                }
                // No room on the stack: search that range by a plain scan.
                for (u32 i = up.nLow; i <= up.nHigh && i < nEnd;) {
                    Entry other;
                    if (!decodeEntry(list, i, nEnd, &other)) break;
                    i = other.nEnd;
                    u32 m2;
                    if (compareEntry(other, rest, &m2) == Order::Full) (void)recordFull(pStubs, list, other, rest, nConsumed);
                }
            };
            if (order == Order::Full) {
                if (recordFull(pStubs, list, entry, rest, nConsumed)) return true;
                if (m >= 1 && m - 1 >= r.nLeast) {
                    push({nAbove, r.nHigh, m + 1, r.nGreatest});
                    if (nBelow == 0) break;
                    r.nHigh = nBelow - 1;
                    r.nGreatest = m - 1;
                } else {
                    r.nLow = nAbove;
                    r.nLeast = m + 1;
                }
            } else if (m > 0) {
                if (order == Order::Before) {
                    if (nBelow == 0) break;
                    r.nHigh = nBelow - 1;
                    r.nGreatest = m;
                } else if (m < r.nLeast) {
                    r.nLow = nAbove;
                    r.nLeast = m + 1;
                } else {
                    push({nAbove, r.nHigh, m + 1, r.nGreatest});
                    if (nBelow == 0) break;
                    r.nHigh = nBelow - 1;
                    r.nGreatest = m;
                }
            } else if (order == Order::Before) {
                if (nBelow == 0) break;
                r.nHigh = nBelow - 1;
            } else {
                r.nLow = nAbove;
            }
            if (r.nLow > r.nHigh) break;
        }
    }
    return false;
}

// Searches one word list for the rest of the text. The list's u16 S, the
// first section, the path word (a header with L = 0 after the first
// section) and the second section up to the list's last u16.
static void searchList(StubList* pStubs, const WordList& list, const Rest& rest, u32 nConsumed, u8 nWalkVariant)
{
    if (list.n < 1) return;
    const u32 S = list.At(0);
    if (S + 1 > list.n) return;
    // The first section is read whole, entry after entry: its cache lines
    // are asked for at once, to arrive together rather than one by one.
    for (u32 nByte = 64; nByte < 2 * (1 + S); nByte += 64) prefetch(list.p + nByte);
    if (scanFirstSection(pStubs, list, 1 + S, rest, nConsumed, nWalkVariant)) return;
    u32 nSecond = 1 + S;
    Entry entry;
    if (list.n > S + 1 && !list.Pron(nSecond) && ((list.At(nSecond) >> 10) & 15) == 0 &&
        decodeEntry(list, nSecond, list.n, &entry)) {
        if (rest.p[0] == ' ') {
            pStubs->Only(pronRef(list, entry), nConsumed);
            return;
        }
        pStubs->Add(pronRef(list, entry), nConsumed, kEnglishVariantExact);
        nSecond = entry.nEnd;
    }
    if (list.n >= 1) (void)searchSecondSection(pStubs, list, nSecond, list.n - 1, rest, nConsumed);
}

static u32 lookupDictionary(const EnglishDictContext* pCtx, const char* szText, EnglishStub* aStubs)
{
    StubList stubs{aStubs, 0};
    if (pCtx->pSlots == nullptr) return 0;
    u32 nNode = 1;
    for (u32 i = 0; isLetter(szText[i]); i++) {
        if (nNode + kEnglishTrieNodeSlots > pCtx->nSlots) break;
        const u32 nSlot = pCtx->pSlots[nNode + 1 + letterIndex(szText[i])];
        if ((nSlot & 0x80000000u) == 0) {
            if ((nSlot & 31) != 27) break;  // damaged: not a child slot
            nNode = nSlot >> 5;
            if (nNode == 0 || nNode + kEnglishTrieNodeSlots > pCtx->nSlots) break;
            const u32 nEnd = pCtx->pSlots[nNode];
            if (nEnd != 0xFFFFFFFFu && (nEnd & 0x80000000u) != 0) {
                const u32 nRef = pCtx->nListAt + 2 * (((nEnd >> 11) & 0xFFFFF) + 2);
                if (nRef + 4 <= pCtx->nStreamBytes) stubs.Add(nRef, i + 1, kEnglishVariantExact);
            }
            continue;
        }
        // A leaf: the variant passed on follows the letter that reached it.
        u8 nWalkVariant = 0;
        switch (fold(szText[i])) {
        case 'f': nWalkVariant = kEnglishVariantFtoV; break;
        case 'y': nWalkVariant = kEnglishVariantYtoI; break;
        case 'e':
            if (i >= 2) nWalkVariant = fold(szText[i - 1]) == 'f' ? kEnglishVariantFeToV : kEnglishVariantDropE;
            break;
        default: break;
        }
        const u32 nOffset = (nSlot >> 11) & 0xFFFFF, nLength = nSlot & 0x7FF;
        const u64 nListEnd = pCtx->nListAt + 2ull * (static_cast<u64>(nOffset) + nLength);
        if (nListEnd > pCtx->nStreamBytes) break;  // a list outside the stream is absent
        const WordList list(pCtx->pDict, pCtx->nListAt + 2 * nOffset, nLength);
        const Rest rest(szText + i + 1);
        searchList(&stubs, list, rest, i + 1, nWalkVariant);
        break;
    }
    return stubs.n;
}

// --- Exception list ---

// How the text compares with a record: 0 when the text starts with the
// record's text, < 0 when it sorts before the record, > 0 after.
static int compareRecord(const EnglishExceptionRecord& rec, const char* szText)
{
    for (u32 k = 0; k < rec.nText; k++) {
        const char c = fold(szText[k]);
        if (c != rec.aText[k]) return static_cast<u8>(c) < static_cast<u8>(rec.aText[k]) ? -1 : 1;
    }
    return 0;
}

static bool sameWord(const EnglishExceptionRecord& a, const EnglishExceptionRecord& b)
{
    return a.nText == b.nText && std::memcmp(a.aText, b.aText, a.nText) == 0;
}

// The records are searched by halves over all of them, and a probe of a
// record whose first letter differs from the text's is decided by that
// letter alone. For each letter the search's range after those probes, up
// to its first probe of a record with the same first letter, is found once
// when the list opens (indexLetters); a lookup starts from it.
static void indexLetters(EnglishDictContext* pCtx)
{
    for (u32 c = 0; c < 26; c++) {
        const u8 x = static_cast<u8>('a' + c);
        u32 nLow = 0, nHigh = pCtx->nExceptions;
        while (nLow < nHigh) {
            const u32 nMid = (nLow + nHigh) / 2;
            const u8 r = static_cast<u8>(pCtx->pRecords[nMid].aText[0]);
            if (r == x) break;
            if (x < r) {
                nHigh = nMid;
            } else {
                nLow = nMid + 1;
            }
        }
        pCtx->aLetterRange[c][0] = static_cast<u16>(nLow);
        pCtx->aLetterRange[c][1] = static_cast<u16>(nHigh);
    }
}

// A record is found only when it starts the text, so only when its first
// three characters (all of them when it has fewer) are the text's. Most
// texts start with three that no record starts with: the search is left
// out for them, its result known to be empty. The characters are told by
// their letter, or 26 for any other.
static u32 charIndex(char c) { return isLetter(c) ? letterIndex(c) : 26; }

static u32 startBit(u32 i0, u32 i1, u32 i2) { return (i0 * 27 + i1) * 27 + i2; }

static void markStart(EnglishDictContext* pCtx, u32 i0, u32 i1, u32 i2)
{
    const u32 n = startBit(i0, i1, i2);
    pCtx->aMayStart[n / 8] = static_cast<u8>(pCtx->aMayStart[n / 8] | 1u << (n % 8));
}

static void indexStarts(EnglishDictContext* pCtx)
{
    for (u32 r = 0; r < pCtx->nExceptions; r++) {
        const EnglishExceptionRecord& rec = pCtx->pRecords[r];
        const u32 i0 = charIndex(rec.aText[0]);
        // Characters the record does not have match any.
        const u32 i1First = rec.nText >= 2 ? charIndex(rec.aText[1]) : 0, i1Last = rec.nText >= 2 ? i1First : 26;
        const u32 i2First = rec.nText >= 3 ? charIndex(rec.aText[2]) : 0, i2Last = rec.nText >= 3 ? i2First : 26;
        for (u32 i1 = i1First; i1 <= i1Last; i1++)
            for (u32 i2 = i2First; i2 <= i2Last; i2++) markStart(pCtx, i0, i1, i2);
    }
}

static u32 lookupExceptions(const EnglishDictContext* pCtx, const char* szText, EnglishStub* aStubs)
{
    StubList stubs{aStubs, 0};
    // The text's first three characters, read no further than its end.
    const u32 i0 = charIndex(szText[0]);
    const u32 i1 = szText[0] != 0 ? charIndex(szText[1]) : 26;
    const u32 i2 = szText[0] != 0 && szText[1] != 0 ? charIndex(szText[2]) : 26;
    const u32 nStart = startBit(i0, i1, i2);
    if ((pCtx->aMayStart[nStart / 8] >> (nStart % 8) & 1) == 0) return 0;
    u32 nLow = 0, nHigh = pCtx->nExceptions;
    if (i0 < 26) {
        nLow = pCtx->aLetterRange[i0][0];
        nHigh = pCtx->aLetterRange[i0][1];
    }
    while (nLow < nHigh) {
        const u32 nMid = (nLow + nHigh) / 2;
        const int c = compareRecord(pCtx->pRecords[nMid], szText);
        if (c < 0) {
            nHigh = nMid;
        } else if (c > 0) {
            nLow = nMid + 1;
        } else {
            u32 nFirst = nMid;
            while (nFirst > 0 && sameWord(pCtx->pRecords[nFirst - 1], pCtx->pRecords[nMid])) nFirst--;
            stubs.Add(nFirst | 0x80000000u, pCtx->pRecords[nMid].nText, kEnglishVariantExact);
            u32 nAfter = nMid + 1;
            while (nAfter < pCtx->nExceptions && sameWord(pCtx->pRecords[nAfter], pCtx->pRecords[nMid])) nAfter++;
            nLow = nAfter;
        }
    }
    return stubs.n;
}

// Releases what EnglishExceptionList_Open took.
static void closeExceptions(TtsHeapHolder* pHolder, EnglishDictContext* pCtx)
{
    if (pCtx->pRecords != nullptr)
        TtsHeap_Free(pHolder->pHeap, pCtx->pRecords, pCtx->nExceptions * static_cast<u32>(sizeof(EnglishExceptionRecord)));
    pCtx->pRecords = nullptr;
    pCtx->nExceptions = 0;
    std::memset(pCtx->aLetterRange, 0, sizeof pCtx->aLetterRange);
    std::memset(pCtx->aMayStart, 0, sizeof pCtx->aMayStart);
    if (pCtx->pExceptions != nullptr) ResReader_Destroy(pCtx->pExceptions);
    pCtx->pExceptions = nullptr;
}

// Reads the records of an exception stream; false when it is damaged: a
// header with bit 15 set, a text of 0 or more than 20 characters or with
// a character other than letters and an apostrophe or hyphen between
// letters, a pronunciation that does not decode, a record past the
// stream's end, or records out of order.
static bool readExceptions(ResReader* pReader, EnglishExceptionRecord* aRecords, u32 nCount)
{
    const u32 nBytes = streamBytes(pReader);
    u32 nAt = 2;
    for (u32 r = 0; r < nCount; r++) {
        if (nAt + 2 > nBytes) return false;
        const u16 h = rdU16(pReader, nAt);
        const u32 T = h >> 8, nPron = h & 0xFF;
        if ((h & 0x8000) != 0 || T == 0 || T > kEnglishExceptionMaxText) return false;
        const u32 nTextU16 = (T + 1) / 2;
        if (nAt + 2 * (1 + nTextU16 + nPron) > nBytes) return false;
        EnglishExceptionRecord& rec = aRecords[r];
        rec = {};
        rec.nText = static_cast<u8>(T);
        for (u32 k = 0; k < nTextU16; k++) {
            const u16 v = rdU16(pReader, nAt + 2 + 2 * k);
            if (2 * k + 1 < T) {
                rec.aText[2 * k] = static_cast<char>(v >> 8);
                rec.aText[2 * k + 1] = static_cast<char>(v & 0xFF);
            } else {
                rec.aText[2 * k] = static_cast<char>(v & 0xFF);
            }
        }
        // Letters, joined inside by an apostrophe or a hyphen (don't, x-ray).
        for (u32 k = 0; k < T; k++) {
            const char c = rec.aText[k];
            const bool bJoin = (c == '\'' || c == '-') && k > 0 && k + 1 < T && isLetter(rec.aText[k - 1]);
            if (!isLetter(c) && !bJoin) return false;
            rec.aText[k] = fold(c);
        }
        u16 aPron[kPronMaxU16];
        const u32 nTake = nPron < kPronMaxU16 ? nPron : kPronMaxU16;
        for (u32 k = 0; k < nTake; k++) aPron[k] = rdU16(pReader, nAt + 2 * (1 + nTextU16 + k));
        bool bLts;
        if (!decodePron(aPron, nTake, true, &rec.pron, &bLts)) return false;
        rec.nSyllables = static_cast<u8>(syllablesOfStress(aPron[0]));
        if (r > 0) {
            const EnglishExceptionRecord& prev = aRecords[r - 1];
            const u32 nCommon = prev.nText < T ? prev.nText : T;
            const int c = std::memcmp(prev.aText, rec.aText, nCommon);
            if (c > 0 || (c == 0 && prev.nText > T)) return false;
        }
        nAt += 2 * (1 + nTextU16 + nPron);
    }
    return true;
}

u32 EnglishExceptionList_Open(TtsHeapHolder* pHolder, EnglishDictContext* pCtx, vqResGroup* pGroup)
{
    pCtx->pExceptions = vqResGroup_OpenResource(pGroup, &EnglishExceptionList);
    if (pCtx->pExceptions == nullptr) return 0;
    ResReader_LoadResident(pCtx->pExceptions);
    if (pCtx->pExceptions->pBase == nullptr || streamBytes(pCtx->pExceptions) < 2) {
        closeExceptions(pHolder, pCtx);
        return 0;
    }
    const u32 nCount = rdU16(pCtx->pExceptions, 0);
    // Every record takes at least 8 bytes (header, one text u16, two
    // pronunciation u16s): a count the stream cannot hold is damage.
    if (nCount == 0 || 2 + 8ull * nCount > streamBytes(pCtx->pExceptions)) {
        closeExceptions(pHolder, pCtx);
        return 0;
    }
    const u32 nBytes = nCount * static_cast<u32>(sizeof(EnglishExceptionRecord));
    pCtx->pRecords = static_cast<EnglishExceptionRecord*>(TtsHeap_Alloc(pHolder->pHeap, nBytes));
    if (pCtx->pRecords == nullptr) {
        closeExceptions(pHolder, pCtx);
        return vqErr_OutOfMemory;
    }
    pCtx->nExceptions = nCount;
    if (!readExceptions(pCtx->pExceptions, pCtx->pRecords, nCount)) {
        closeExceptions(pHolder, pCtx);
        return 0;
    }
    indexLetters(pCtx);
    indexStarts(pCtx);
    return 0;
}

// --- Open and close ---

u32 EnglishDictionary_Open(TtsHeapHolder* pHolder, EnglishDictContext* pCtx, vqResGroup* pGroup)
{
    *pCtx = {};
    if (pHolder == nullptr || pGroup == nullptr) return 0;
    pCtx->pDict = vqResGroup_OpenResource(pGroup, &EnglishDictionary);
    if (pCtx->pDict == nullptr) return 0;
    ResReader_LoadResident(pCtx->pDict);
    const u32 nBytes = streamBytes(pCtx->pDict);
    u32 N = 0;
    if (pCtx->pDict->pBase != nullptr && nBytes >= 4) N = ResReader_ReadU32(pCtx->pDict);
    // The trie must hold the root node and fit the stream.
    if (N < 1 + kEnglishTrieNodeSlots || 4 + 4ull * N > nBytes) {
        EnglishDictionary_Close(pHolder, pCtx);
        return 0;
    }
    pCtx->pSlots = static_cast<u32*>(TtsHeap_AllocTemp(pHolder->pHeap, 4 * N));
    if (pCtx->pSlots == nullptr) {
        EnglishDictionary_Close(pHolder, pCtx);
        return vqErr_OutOfMemory;
    }
    pCtx->nSlots = N;
    pCtx->nTrieAt = 4;
    pCtx->nListAt = 4 + 4 * N;
    pCtx->nStreamBytes = nBytes;
    ResReader_ReadU32Array(pCtx->pDict, pCtx->pSlots, N);
    const u32 rc = EnglishExceptionList_Open(pHolder, pCtx, pGroup);
    if (rc != 0) EnglishDictionary_Close(pHolder, pCtx);
    return rc;
}

void EnglishDictionary_Close(TtsHeapHolder* pHolder, EnglishDictContext* pCtx)
{
    if (pCtx == nullptr) return;
    if (pHolder != nullptr) closeExceptions(pHolder, pCtx);
    if (pCtx->pSlots != nullptr && pHolder != nullptr) TtsHeap_FreeTemp(pHolder->pHeap, pCtx->pSlots, 4 * pCtx->nSlots);
    if (pCtx->pDict != nullptr) ResReader_Destroy(pCtx->pDict);
    *pCtx = {};
}

i32 EnglishDictionary_Probe(TtsHeapHolder*, vqResGroup* pGroup)
{
    if (pGroup == nullptr) return 0;
    ResReader* pReader = vqResGroup_OpenResource(pGroup, &EnglishDictionary);
    if (pReader == nullptr) return 0;
    ResReader_Destroy(pReader);
    return -1;
}

// --- Lookups ---

u32 EnglishDictionary_Lookup(TtsHeapHolder*, const EnglishDictContext* pCtx, const char* szText, EnglishStub* aStubs,
                             u32 nMode)
{
    if (pCtx == nullptr || szText == nullptr || aStubs == nullptr) return 0;
    return nMode == 0 ? lookupDictionary(pCtx, szText, aStubs) : lookupExceptions(pCtx, szText, aStubs);
}

// The pronunciation u16s at a dictionary reference: as many as the
// largest pronunciation needs, fewer where the stream ends. 0 when not even
// the two head u16s are there.
static u32 readDictPron(const EnglishDictContext* pCtx, u32 nRef, u16* a)
{
    if (pCtx->pDict == nullptr || (nRef & 0xC0000000u) != 0 || nRef < pCtx->nListAt) return 0;
    u32 n = 0;
    while (n < kPronMaxU16 && nRef + 2 * n + 2 <= pCtx->nStreamBytes) {
        a[n] = rdU16(pCtx->pDict, nRef + 2 * n);
        n++;
    }
    return n >= 2 ? n : 0;
}

u32 EnglishDictionary_GetPron(const EnglishDictContext* pCtx, const LtsModel* pLts, u32 nRef, EnglishPronRecord* pPron,
                              const char* pWord, u32 nWord)
{
    *pPron = {};
    if (pCtx == nullptr) return 0;
    if ((nRef & 0x80000000u) != 0) {
        const u32 i = nRef & 0x7FFFFFFF;
        if (i >= pCtx->nExceptions) return 0;
        *pPron = pCtx->pRecords[i].pron;
        return pCtx->pRecords[i].nSyllables;
    }
    u16 a[kPronMaxU16];
    const u32 n = readDictPron(pCtx, nRef, a);
    bool bLts;
    if (n == 0 || !decodePron(a, n, false, pPron, &bLts)) {
        *pPron = {};
        return 0;
    }
    if (bLts) {
        u8 aOut[kLtsScratch];
        u32 nOut = 0;
        if (pLts != nullptr && pWord != nullptr && nWord > 0 && nWord <= 255) nOut = Lts_Convert(pLts, aOut, pWord, nWord);
        if (nOut > kEnglishPronPhones) nOut = kEnglishPronPhones;  // the record holds 16 phones
        std::memcpy(pPron->aPhones, aOut, nOut);
        pPron->nPhones = static_cast<u8>(nOut);
    }
    return syllablesOfStress(a[0]);
}

u32 EnglishDictionary_GetPosSet(const EnglishDictContext* pCtx, u32 nRef)
{
    if (pCtx == nullptr) return 0;
    if ((nRef & 0x80000000u) != 0) {
        const u32 i = nRef & 0x7FFFFFFF;
        return i < pCtx->nExceptions ? pCtx->pRecords[i].pron.nPosSet : 0;
    }
    u16 a[kPronMaxU16];
    if (readDictPron(pCtx, nRef, a) == 0) return 0;
    const u32 p0 = a[0] & 0x7FFF, p1 = a[1] & 0x7FFF;
    u32 P = (p0 >> 6) & 15;
    if (P == 15) P = (p1 & 127) + 14;
    return P + 1;
}

u32 EnglishDictionary_FindPair(const EnglishDictContext* pCtx, u32 nRef, u32 a, u32 b)
{
    if (pCtx == nullptr || pCtx->pDict == nullptr || (nRef & 0x40000000u) == 0) return 0;
    const u32 nPos = nRef & 0x7FFFF, nBack = 2 * ((nRef >> 19) & 0x3FF);
    if (nBack > nPos) return 0;
    u32 nAt = nPos - nBack;
    if (nAt + 2 > pCtx->nStreamBytes) return 0;
    const u16 h = rdU16(pCtx->pDict, nAt);
    const u32 nPairs = h & 127, nSingles = (h >> 7) & 255;
    nAt += 2;
    a &= 0x7FFFF;
    b &= 0x7FFFF;
    // The values: 19 bits each, packed into the low 15 bits of u16s.
    u32 nBuffer = 0, nBits = 0;
    auto next = [&](u32* pv) {
        while (nBits < 19) {
            if (nAt + 2 > pCtx->nStreamBytes) return false;
            nBuffer = ((nBuffer << 15) | (rdU16(pCtx->pDict, nAt) & 0x7FFF)) & 0x3FFFFFFF;
            nAt += 2;
            nBits += 15;
        }
        *pv = (nBuffer >> (nBits - 19)) & 0x7FFFF;
        nBits -= 19;
        return true;
    };
    for (u32 i = 0; i < nPairs; i++) {
        u32 x, y;
        if (!next(&x) || !next(&y)) return 0;
        if (b != 0 && x == a && y == b) return 2;
    }
    if (b != 0) return 0;
    for (u32 i = 0; i < nSingles; i++) {
        u32 x;
        if (!next(&x)) return 0;
        if (x == a) return 1;
    }
    return 0;
}

// Appends prefix, phones and suffix to a record when they fit.
static bool appendAlternative(TtsWordRecord* pRec, bool bSeparator, const u8* pPrefix, u32 nPrefix,
                              const EnglishPronRecord& pron, const u8* pSuffix, u32 nSuffix)
{
    const u32 nNeed = (bSeparator ? 1 : 0) + nPrefix + pron.nPhones + nSuffix;
    if (pRec->nLength + nNeed > kTtsWordIdBytes) return false;
    u8* p = pRec->aIds + pRec->nLength;
    if (bSeparator) *p++ = 0;
    if (nPrefix != 0) std::memcpy(p, pPrefix, nPrefix);
    p += nPrefix;
    std::memcpy(p, pron.aPhones, pron.nPhones);
    p += pron.nPhones;
    if (nSuffix != 0) std::memcpy(p, pSuffix, nSuffix);
    pRec->nLength += nNeed;
    return true;
}

void EnglishExceptionList_EmitHomographs(const EnglishDictContext* pCtx, u32 nRef, TtsWordRecord* aRecords,
                                         u8* pnWordCount, u32* pStatus, const u8* pPrefix, u32 nPrefix,
                                         const u8* pSuffix, u32 nSuffix)
{
    if ((nRef & 0x80000000u) == 0) return;
    const u32 i = nRef & 0x7FFFFFFF;
    if (i >= pCtx->nExceptions) return;
    if (*pnWordCount >= kTtsMaxWords) {
        *pStatus = 1;
        return;
    }
    TtsWordRecord* pRec = &aRecords[*pnWordCount];
    pRec->nAlternatives = 1;
    if (!appendAlternative(pRec, false, pPrefix, nPrefix, pCtx->pRecords[i].pron, pSuffix, nSuffix)) {
        *pStatus = 2;
        return;
    }
    for (u32 k = i + 1; k < pCtx->nExceptions && sameWord(pCtx->pRecords[k], pCtx->pRecords[i]); k++) {
        if (!appendAlternative(pRec, true, pPrefix, nPrefix, pCtx->pRecords[k].pron, pSuffix, nSuffix)) {
            *pStatus = 2;
            return;
        }
        pRec->nAlternatives++;
    }
}
