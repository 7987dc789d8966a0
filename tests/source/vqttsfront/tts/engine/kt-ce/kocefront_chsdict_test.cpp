// Chinese dictionary reader over fixtures laid out by hand: a tiny
// dictionary of 银, 行 and 单 (every other character one reading, a1), word
// lists scanned and halved, the inner structure of four-character words,
// labels and tags, the Cantonese marker, and broken data that must read as
// "no candidate" without leaving the resource.

#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"

#include "cedatahost.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

kores::Entry mandarin(std::vector<u8> bytes) { return {MandarinDictionaryId, std::move(bytes), "dict"}; }

struct Dict {
    explicit Dict(const std::vector<kores::Entry>& entries, const vqResID* pSpeaker = nullptr) : host(entries)
    {
        ChineseDictionary_Create(nullptr, &d, host.pGroup, pSpeaker);
    }
    ~Dict() { ChineseDictionary_Destroy(nullptr, &d); }
    ChsCandidates Words(std::vector<u8> text, u8 nLongest)
    {
        ChsCandidates c;
        ChineseDictionary_GetWords(nullptr, &d, text.data(), nLongest, &c);
        return c;
    }
    std::string Reading(u32 nAt, u8 i)
    {
        u8 a = 0, b = 0, t = 0;
        ChineseDictionary_GetReading(&d, nAt, i, &a, &b, &t);
        return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(t);
    }
    CeDataHost host;
    ChineseDictionary d = {};
};

} // namespace

TEST(ChineseDictionary, ReadsRecordsWordsAndReadings)
{
    Dict t({mandarin(tiny())});
    ASSERT_NE(t.d.pReader, nullptr);
    EXPECT_EQ(t.d.nMode, kCeModeMandarin);

    const ChsCandidates c = t.Words(Gbk({0xD2F8, 0xD0D0}), 4);  // 银行
    EXPECT_EQ(c.aWordId[0], 27080u / 2 | 1u << 24);
    EXPECT_EQ(c.aCost[0], 0x3C);
    EXPECT_EQ(c.nReadings, 1);
    EXPECT_EQ(c.nDefault, 0);
    EXPECT_EQ(c.nReadingAt, 27084u);
    EXPECT_EQ(c.aWordId[1], 27086u / 2 | 2u << 24);
    EXPECT_EQ(c.aCost[1], 0x14);
    EXPECT_EQ(c.aLength[1], 2);
    EXPECT_EQ(c.aSel2[0], 0);
    EXPECT_EQ(c.aSel2[1], 1);
    EXPECT_EQ(c.aWordId[2], 0u);
    EXPECT_EQ(c.aWordId[3], 0u);
    EXPECT_EQ(t.Reading(c.nReadingAt, 0), "0 43 6");  // yin2: in, tone id 6

    const ChsCandidates x = t.Words(Gbk({0xD0D0, 0xD2F8}), 2);  // 行银: no word
    EXPECT_EQ(x.nReadings, 2);
    EXPECT_EQ(x.aWordId[1], 0u);
    EXPECT_EQ(t.Reading(x.nReadingAt, 0), "6 50 6");   // xing2
    EXPECT_EQ(t.Reading(x.nReadingAt, 1), "18 46 6");  // hang2

    // 银 alone: the longest length 1 stops before the lists.
    EXPECT_EQ(t.Words(Gbk({0xD2F8, 0xD0D0}), 1).aWordId[1], 0u);

    // A bit-31 entry: one reading at the entry's own position, cost 1.
    const ChsCandidates a = t.Words(Gbk({0xB0A1, 0xB0A1}), 2);  // 啊啊
    EXPECT_EQ(a.aWordId[0], 0x11u / 2);
    EXPECT_EQ(a.aCost[0], 1);
    EXPECT_EQ(a.nReadings, 1);
    EXPECT_EQ(a.nReadingAt, 8u);
    EXPECT_EQ(a.aWordId[1], 0u);
    EXPECT_EQ(t.Reading(a.nReadingAt, 0), "0 22 5");  // a1
}

TEST(ChineseDictionary, CharactersOutsideTheIndexHaveNoCandidate)
{
    Dict t({mandarin(tiny())});
    struct Case {
        const char* name;
        std::vector<u8> text;
    };
    static const Case kCases[] = {
        {"symbol lead A1", {0xA1, 0xA2}},
        {"lead above F7", {0xF8, 0xA1}},
        {"trail FF", {0xB0, 0xFF}},
        {"trail below A1", {0xB0, 0x41}},
        {"inline syllable code", {0x81, 0x05}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> text = c.text;
        text.resize(8);
        const ChsCandidates r = t.Words(text, 4);
        EXPECT_EQ(r.aWordId[0], 0u);
        EXPECT_EQ(r.nReadings, 0);
    }
}

TEST(ChineseDictionary, ListsAreScannedOrHalvedInLeadByteOrder)
{
    // 啊 (B0A1) with a two-character list. Characters chosen so that the
    // lead-byte order differs from the order of their 16-bit values:
    // B0A3 < B0FE < B1A2 < B1A3 < B2A1 < B3A1 < B4A1 < B5A1 by lead byte,
    // while as 16-bit values (trail high) B2A1 = 0xA1B2 is the smallest.
    const u16 kSeconds[] = {0xA3B0, 0xFEB0, 0xA2B1, 0xA3B1, 0xA1B2, 0xA1B3, 0xA1B4, 0xA1B5};
    struct Case {
        const char* name;
        u32 nEntries;
        bool bSelections;  // 3 words an entry instead of 2
    };
    static const Case kCases[] = {
        {"15 words are scanned", 5, true},
        {"16 words are halved", 8, false},
        {"24 words are halved", 8, true},
        {"2 words are scanned", 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> rec = {0x1010, 0x0000, 0x0011};  // cost 10, R 1; list word patched below; a1
        for (u32 i = 0; i < c.nEntries; i++) {
            rec.push_back(static_cast<u16>((c.bSelections ? 0x2000 : 0) | (0x20 + i)));  // cost 20 + i
            rec.push_back(kSeconds[i]);
            if (c.bSelections) rec.push_back(0x8000);
        }
        const u32 n2 = c.nEntries * (c.bSelections ? 3 : 2);
        rec[1] = static_cast<u16>(n2 << 8);  // F0: N2 = c (below 64 here)
        Dict t({mandarin(dictionary({{0xB0A1, kIndexEnd}}, rec))});
        for (u32 i = 0; i < c.nEntries; i++) {
            const u16 second = static_cast<u16>((kSeconds[i] & 0xFF) << 8 | kSeconds[i] >> 8);
            const ChsCandidates r = t.Words(Gbk({0xB0A1, second}), 2);
            EXPECT_EQ(r.aCost[1], 0x20 + i) << std::hex << second;
            EXPECT_EQ(r.aWordId[1] >> 24, 2u);
        }
        for (u16 missing : {0xB0A2, 0xB1A1, 0xB6A1, 0xB0A1}) {
            EXPECT_EQ(t.Words(Gbk({0xB0A1, missing}), 2).aWordId[1], 0u) << std::hex << missing;
        }
    }
}

TEST(ChineseDictionary, ThreeAndFourCharacterEntries)
{
    // 啊 with F1 lists: x = N2 0 | N4 5 << 8, c = N3 4.
    //   3-char: 2013 (cost 13 x 4, selections) B1A2 B2A3 (characters) 8000 | 1 | 2 << 3 | 3 << 6
    //   4-char: 00C5 (cost 5 x 4, structure C0) B1A2 B2A3 B3A4, then a stray word
    const std::vector<u16> rec = {0x1010, 0x4400, 0x0500, 0x0011,         //
                                  0x2013, 0xA2B1, 0xA3B2, 0x80D1,         //
                                  0x00C5, 0xA2B1, 0xA3B2, 0xA4B3, 0x8000};
    Dict t({mandarin(dictionary({{0xB0A1, kIndexEnd}}, rec))});
    const ChsCandidates r = t.Words(Gbk({0xB0A1, 0xB1A2, 0xB2A3, 0xB3A4}), 4);
    EXPECT_EQ(r.aWordId[2], (kIndexEnd + 8) / 2 | 3u << 24);
    EXPECT_EQ(r.aCost[2], 0x13 * 4);
    EXPECT_EQ(r.aLength[2], 3);
    EXPECT_EQ(r.aSel3[0], 1);
    EXPECT_EQ(r.aSel3[1], 2);
    EXPECT_EQ(r.aSel3[2], 3);
    EXPECT_EQ(r.aWordId[3], (kIndexEnd + 16) / 2 | 4u << 24);
    EXPECT_EQ(r.aCost[3], 5 * 4);
    EXPECT_EQ(r.aLength[3], 0x44);
    EXPECT_EQ(r.aSel4[0], 0);
    // Asking for 3 characters leaves the four-character list alone.
    EXPECT_EQ(t.Words(Gbk({0xB0A1, 0xB1A2, 0xB2A3, 0xB3A4}), 3).aWordId[3], 0u);
}

TEST(ChineseDictionary, LabelsAndTags)
{
    Dict t({mandarin(tiny())});
    ChsLabels l;
    ChineseDictionary_GetLabels(nullptr, &t.d, 27100u / 2 | 1u << 24, &l);  // 单
    EXPECT_EQ(l.nCount, 1);
    EXPECT_EQ(l.aLabel[0], 'x');
    EXPECT_EQ(l.aValue[0], 210);
    ChineseDictionary_GetLabels(nullptr, &t.d, 27080u / 2 | 1u << 24, &l);  // 银: label index 0
    EXPECT_EQ(l.nCount, 0);
    ChineseDictionary_GetLabels(nullptr, &t.d, 27086u / 2 | 2u << 24, &l);  // 银行: no bit 12
    EXPECT_EQ(l.nCount, 0);
    u8 aLetters[9];
    EXPECT_EQ(ChineseDictionary_ReadLabels(&t.d, 1, aLetters), 1);
    EXPECT_EQ(aLetters[0], 'x');

    ChsTags g;
    ChineseDictionary_GetTags(nullptr, &t.d, 27086u / 2 | 2u << 24, &g);  // type 0
    EXPECT_EQ(g.nCount, 1);
    EXPECT_EQ(g.aValue[0], 1);
    ChineseDictionary_GetTags(nullptr, &t.d, 8, &g);  // a word id of count 0
    EXPECT_EQ(g.nCount, 1);
    EXPECT_EQ(g.aValue[0], 6);
    EXPECT_EQ(ChineseDictionary_WordFlag(&t.d, 27086u / 2 | 2u << 24), 0u);
}

TEST(ChineseDictionary, CantoneseMarkerInTheSpeakersDataSelectsCantonese)
{
    const vqResID speaker = MakeResId(0x5EA7E501, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10});
    const std::vector<u8> pack =
        kores::WriteContainer({{CantoneseMarkerId, {1}, "marker"}}, kores::Layout::Engine);
    // 啊 reads baa1 (row 15: b 145 + aa 128) in the Cantonese dictionary.
    std::vector<u8> ctn = dictionary({}, {}, 0x80000000u | (16 * 16 + 1));
    Dict t({{speaker, pack, "speaker"}, mandarin(tiny()), {CantoneseDictionaryId, ctn, "ctn"}}, &speaker);
    EXPECT_EQ(t.d.nMode, kCeModeCantonese);
    const ChsCandidates r = t.Words(Gbk({0xB0A1}), 1);
    EXPECT_EQ(t.Reading(r.nReadingAt, 0), "145 128 14");

    const vqResID other = MakeResId(0x5EA7E502, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10});
    Dict m({{speaker, pack, "speaker"}, mandarin(tiny())}, &other);
    EXPECT_EQ(m.d.nMode, kCeModeMandarin);
}

TEST(ChineseDictionary, BrokenDataReadsAsAbsent)
{
    std::vector<u8> good = tiny();
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> damage;
        bool bReader;      // the dictionary still opens
        bool bCandidate;   // 银 still has its single-character candidate
    };
    const Case kCases[] = {
        {"shorter than its index", [](std::vector<u8>& b) { b.resize(27000); }, false, false},
        {"record past the end", [](std::vector<u8>& b) { b[25200 + 1] = 0xFF; }, true, false},
        {"list format 3", [](std::vector<u8>& b) { b[27083] = 0xC3; }, true, false},
        {"list longer than the resource", [](std::vector<u8>& b) { b[27083] = 0x3F; }, true, true},
        {"type 15 with an extension past table A", [](std::vector<u8>& b) { b[27081] = 0x1F;
             b[27082] = 0xFF; }, true, false},
        {"index entry 0", [](std::vector<u8>& b) { for (int i = 0; i < 4; i++) b[25200 + i] = 0; }, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        c.damage(bytes);
        Dict t({mandarin(bytes)});
        EXPECT_EQ(t.d.pReader != nullptr, c.bReader);
        const ChsCandidates r = t.Words(Gbk({0xD2F8, 0xD0D0}), 4);
        EXPECT_EQ(r.aWordId[0] != 0, c.bCandidate);
        EXPECT_EQ(r.aWordId[1], 0u);
        u8 a = 9, f = 9, tone = 9;
        ChineseDictionary_GetReading(&t.d, 0xFFFFFFF0u, 3, &a, &f, &tone);
        EXPECT_EQ(a + f + tone, 0);
    }
}
