// The English dictionary and exception list read from hand-built streams:
// trie walks, both sections of a word list, the spelling variants of
// inflected forms, pronunciation decoding, homographs and damaged data.

#include "vqttsfront/tts/engine/kt-pe/dictionary.h"

#include "common/vqerrorcode.h"
#include "englishres.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Pron16;

namespace {

constexpr u32 kEmptyLeaf = 0x80000000u;  // a leaf of no list: no word under that letter
constexpr u32 kNoWord = 0xFFFFFFFFu;

u32 Child(u32 nNode) { return nNode << 5 | 27; }
u32 Leaf(u32 nOffset, u32 nLength) { return 0x80000000u | nOffset << 11 | nLength; }

// A word list being laid out: where each pronunciation lands.
struct ListBuilder {
    std::vector<u16> u16s;
    std::vector<u32> prons;  // index of each added pronunciation inside the list
    void Add(const char* tail, const std::vector<u16>& pron)
    {
        const auto letters = Letters(tail);
        u16s.insert(u16s.end(), letters.begin(), letters.end());
        prons.push_back(static_cast<u32>(u16s.size()));
        u16s.insert(u16s.end(), pron.begin(), pron.end());
    }
};

// Phones: n 22, ay 31, f 5, w 26, uh 45, l 23, m 21, ey 37, k 8, hh 9,
// ae 35, p 6, ih 42, t 7, uw 47, oo 32, ow 40, z 15, ax 39, b 18, s 1.
struct DictFixture {
    // Nodes: root at 1, "t" at 28, "to" at 55.
    static constexpr u32 N = 1 + 27 * 3;
    static constexpr u32 kListAt = 4 + 4 * N;
    std::vector<u32> slots = std::vector<u32>(N, kEmptyLeaf);
    std::vector<u16> area;
    u32 knife, wolf, make, happy, to, top, topaz, topic, topical, topics, topography, tops, ox, book;

    // Appends a list; returns the stream position of its i-th pronunciation.
    u32 Place(char letter, u32 nNode, const ListBuilder& b, std::vector<u32>* pRefs)
    {
        const u32 nOffset = static_cast<u32>(area.size());
        slots[nNode + 1 + (letter - 'a')] = Leaf(nOffset, static_cast<u32>(b.u16s.size()));
        area.insert(area.end(), b.u16s.begin(), b.u16s.end());
        for (u32 p : b.prons) pRefs->push_back(kListAt + 2 * (nOffset + p));
        return nOffset;
    }

    DictFixture()
    {
        slots[0] = 0;
        slots[1] = slots[28] = kNoWord;
        std::vector<u32> r;
        // "k": knife in the first section; S = entry length, then the last u16.
        {
            ListBuilder b;
            b.u16s.push_back(0);
            b.Add("nife", Pron({22, 31, 5}, 1, 4));
            b.u16s[0] = static_cast<u16>(b.u16s.size() - 1);
            b.u16s.push_back(0);
            Place('k', 1, b, &r);
            knife = r.back();
        }
        {
            ListBuilder b;
            b.u16s.push_back(0);
            b.Add("olf", Pron({26, 45, 23, 5}, 1, 4));
            b.u16s[0] = static_cast<u16>(b.u16s.size() - 1);
            b.u16s.push_back(0);
            Place('w', 1, b, &r);
            wolf = r.back();
        }
        {
            ListBuilder b;
            b.u16s.push_back(0);
            b.Add("ake", Pron({21, 37, 8}, 5, 4));
            b.u16s[0] = static_cast<u16>(b.u16s.size() - 1);
            b.u16s.push_back(0);
            Place('m', 1, b, &r);
            make = r.back();
        }
        {
            ListBuilder b;
            b.u16s.push_back(0);
            b.Add("appy", Pron({9, 35, 6, 42}, 2, 0));
            b.u16s[0] = static_cast<u16>(b.u16s.size() - 1);
            b.u16s.push_back(0);
            Place('h', 1, b, &r);
            happy = r.back();
        }
        // "b": no first section, no path word, a short second section
        // (linear scan); "book" has 16 phones and an extended set (50), the
        // largest pronunciation: 9 u16s.
        {
            ListBuilder b;
            b.u16s.push_back(0);
            b.Add("ook", Pron({18, 45, 8, 1, 7, 5, 6, 8, 1, 7, 5, 6, 8, 1, 7, 5}, 50, 0));
            b.Add("ox", Pron({18, 32, 8, 1}, 1, 4));
            b.u16s.push_back(0);
            Place('b', 1, b, &r);
            book = r[r.size() - 2];
            ox = r.back();
        }
        // "t" -> node 28, "to" -> node 55 whose word end is "to".
        slots[1 + 1 + ('t' - 'a')] = Child(28);
        slots[28 + 1 + ('o' - 'a')] = Child(55);
        {
            const u32 nOffset = static_cast<u32>(area.size());
            const auto mini = Cat({{0}, Letters(""), Pron({7, 47}, 26, 4)});
            area.insert(area.end(), mini.begin(), mini.end());
            slots[55] = Leaf(nOffset, static_cast<u32>(mini.size()));
            to = kListAt + 2 * (nOffset + 2);
        }
        // "top": S = 0, the path word, then a second section of 30 or more
        // u16s (searched by halving).
        {
            ListBuilder b;
            b.u16s.push_back(0);
            b.Add("", Pron({7, 32, 6}, 1, 4));
            b.Add("az", Pron({7, 40, 6, 35, 15}, 1, 0));
            b.Add("ic", Pron({7, 32, 6, 42, 8}, 1, 0));
            b.Add("ical", Pron({7, 32, 6, 42, 8, 39, 23}, 2, 0));
            b.Add("ics", Pron({7, 32, 6, 42, 8, 1}, 4, 0));
            b.Add("ography", Pron({7, 39, 6, 32, 20, 10, 39, 5, 42}, 1, 1));
            b.Add("ple", Pron({7, 32, 6, 39, 23}, 5, 0));
            b.Add("s", Pron({7, 32, 6, 1}, 4, 4));
            b.u16s.push_back(0);
            Place('p', 55, b, &r);
            const size_t k = r.size() - 8;
            top = r[k], topaz = r[k + 1], topic = r[k + 2], topical = r[k + 3], topics = r[k + 4], topography = r[k + 5];
            tops = r[k + 7];
        }
    }

    std::vector<u8> Bytes() const
    {
        std::vector<u8> out;
        auto u32le = [&](u32 v) {
            for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(v >> (8 * i)));
        };
        u32le(N);
        for (u32 s : slots) u32le(s);
        const auto a = U16Bytes(area);
        out.insert(out.end(), a.begin(), a.end());
        return out;
    }
};

// An exception list of these records, in this order.
std::vector<u16> ExceptionListU16s(const std::vector<std::pair<std::string, std::vector<u16>>>& records)
{
    std::vector<u16> v{static_cast<u16>(records.size())};
    for (const auto& [text, pron] : records) {
        const u32 T = static_cast<u32>(text.size());
        v.push_back(static_cast<u16>(T << 8 | pron.size()));
        for (u32 k = 0; k < T; k += 2)
            v.push_back(k + 1 < T ? static_cast<u16>(text[k] << 8 | text[k + 1]) : static_cast<u16>(text[k]));
        v.insert(v.end(), pron.begin(), pron.end());
    }
    return v;
}

// Exception list: "abcdefghijklmnopqrst" (20 letters, set 40 = MD,
// extended: stored 31, second u16 low bits 39 - 30 = 9), then "read" twice.
std::vector<u16> ExceptionU16s()
{
    return ExceptionListU16s({
        {"abcdefghijklmnopqrst", Pron({35, 18}, 40, 0, true)},
        {"read", Pron({10, 36, 19}, 6, 4, true)},  // r eh d, VBD
        {"read", Pron({10, 44, 19}, 5, 4, true)},  // r iy d, VB
    });
}

kores::Entry DictEntry(std::vector<u8> bytes) { return {EnglishDictionary, std::move(bytes), "dictionary"}; }
kores::Entry ExcEntry(std::vector<u8> bytes) { return {EnglishExceptionList, std::move(bytes), "exceptions"}; }

std::string Dump(const EnglishStub* a, u32 n)
{
    std::string s;
    for (u32 i = 0; i < n; i++)
        s.append(i ? " " : "")
            .append(std::to_string(a[i].nRef))
            .append("/")
            .append(std::to_string(a[i].nLetters))
            .append("/")
            .append(std::to_string(a[i].nVariant));
    return s;
}
std::string Stub(u32 nRef, u32 nLetters, u32 nVariant)
{
    return std::to_string(nRef) + "/" + std::to_string(nLetters) + "/" + std::to_string(nVariant);
}

// A dictionary lookup (mode 0) of a text and the stubs it must give, in
// order.
struct LookupCase {
    const char* text;
    std::string expected;
};

template <size_t N>
void ExpectLookups(const EnglishRes& res, const EnglishDictContext& ctx, const LookupCase (&cases)[N])
{
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.text);
        EnglishStub stubs[kEnglishMaxStubs];
        const u32 n = EnglishDictionary_Lookup(res.pHolder, &ctx, c.text, stubs, 0);
        EXPECT_EQ(Dump(stubs, n), c.expected);
    }
}

// ExpectLookups over a dictionary of these bytes, opened for the cases
// and closed after them.
template <size_t N>
void ExpectLookupsIn(std::vector<u8> dictionary, const LookupCase (&cases)[N])
{
    EnglishRes res({DictEntry(std::move(dictionary))});
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    ExpectLookups(res, ctx, cases);
    EnglishDictionary_Close(res.pHolder, &ctx);
}

}  // namespace

TEST(EnglishDictionary, PackingHelperMatchesHandWorkedBytes)
{
    // knife n ay f = 22 31 5, stored 21 30 4: 010101 011110 000100.
    // First u16: 0x8000 | (3-1)<<10 | P 0 <<6 | row 4 = 0x8804.
    // Second: 0x8000 | class 0 | first 7 bits 0101010 = 0x802A.
    // Third: the other 11 bits 11110000100 then 0000 = 0x7840 | 0x8000.
    EXPECT_EQ(Pron({22, 31, 5}, 1, 4), (std::vector<u16>{0x8804, 0x802A, 0xF840}));
    // Header of "nife": L 4, n 13, i 8: 4<<10 | 13<<5 | 8 = 0x11A8; then f 5, e 4: 5<<10 | 4<<5 = 0x1480.
    EXPECT_EQ(Letters("nife"), (std::vector<u16>{0x11A8, 0x1480}));
}

TEST(EnglishDictionary, LookupFindsWordsVariantsAndPrefixes)
{
    DictFixture f;
    EnglishRes res({DictEntry(f.Bytes())});
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    ASSERT_EQ(ctx.nSlots, DictFixture::N);
    EXPECT_EQ(ctx.nListAt, DictFixture::kListAt);
    EXPECT_EQ(ctx.nExceptions, 0u);

    const LookupCase cases[] = {
        // Spelling variants of inflected forms.
        {"knives ", Stub(f.knife, 3, 16)},
        {"wolves ", Stub(f.wolf, 3, 8)},
        {"making ", Stub(f.make, 3, 2)},
        {"happiness ", Stub(f.happy, 4, 4)},
        // Whole words replace everything before them.
        {"knife ", Stub(f.knife, 5, 1)},
        {"top ", Stub(f.top, 3, 1)},
        {"topical ", Stub(f.topical, 7, 1)},
        {"TOPOGRAPHY ", Stub(f.topography, 10, 1)},
        // A word ending at an inner node.
        {"to ", Stub(f.to, 2, 1)},
        // Every stored prefix, in order: trie word end, path word, second section.
        {"topicalness ", Stub(f.to, 2, 1) + " " + Stub(f.top, 3, 1) + " " + Stub(f.topic, 5, 1) + " " +
                             Stub(f.topical, 7, 1)},
        {"topsy ", Stub(f.to, 2, 1) + " " + Stub(f.top, 3, 1) + " " + Stub(f.tops, 4, 1)},
        // Short second section, scanned.
        {"box ", Stub(f.ox, 3, 1)},
        {"boxes ", Stub(f.ox, 3, 1)},
        // Nothing stored.
        {"zebra ", ""},
        {"tx ", ""},
        {"- ", ""},
    };
    ExpectLookups(res, ctx, cases);
    EnglishDictionary_Close(res.pHolder, &ctx);
}

TEST(EnglishDictionary, FirstSectionPassesOverEntriesOfAnotherFirstLetter)
{
    // A first section under "k" whose entries mostly start with another
    // letter than the text's: entries of three letters or more among them
    // can give no stub and are passed over, a damaged one included; the
    // short ones still give their spelling variants, in section order.
    DictFixture f;
    ListBuilder b;
    b.u16s.push_back(0);
    b.Add("ayak", Pron({8, 31, 35, 8}, 1, 0));            // kayak
    b.Add("e", Pron({8, 44}, 1, 4));                      // ke: its e may be dropped
    b.Add("ey", Pron({8, 44}, 1, 4));                     // key
    const std::vector<u16> damaged = Letters("oala");     // koala, one pronunciation u16 only
    b.u16s.insert(b.u16s.end(), damaged.begin(), damaged.end());
    b.u16s.push_back(Pron({8, 40, 35, 23, 39}, 1, 0)[0]);
    b.Add("nife", Pron({22, 31, 5}, 1, 4));
    b.u16s[0] = static_cast<u16>(b.u16s.size() - 1);
    b.u16s.push_back(0);
    std::vector<u32> r;
    f.Place('k', 1, b, &r);
    const u32 kayak = r[r.size() - 4], ke = r[r.size() - 3], key = r[r.size() - 2], knife = r.back();
    const LookupCase cases[] = {
        {"knives ", Stub(ke, 1, 2) + " " + Stub(knife, 3, 16)},
        {"kayaks ", Stub(kayak, 5, 1) + " " + Stub(ke, 1, 2)},
        // ke in full and without its e; key in full and with its y as i.
        {"keys ", Stub(ke, 2, 1) + " " + Stub(ke, 1, 2) + " " + Stub(key, 3, 1) + " " + Stub(key, 2, 4)},
        {"koalas ", Stub(ke, 1, 2)},
        {"k ", ""},
    };
    ExpectLookupsIn(f.Bytes(), cases);
}

TEST(EnglishDictionary, FirstSectionGivesEveryStubThatCanMatchInSectionOrder)
{
    // A first section under "k" in the builder's order (sorted by tail)
    // holding every kind of entry the search must not pass over: the empty
    // tail, the one-letter tails e, f and y and the tail "fe" (variants
    // whose letters are all dropped or changed), a three-letter "?fe" whose
    // variant needs only the first letter, entries of four letters or more
    // that need the text's first two, with unrelated entries around them.
    DictFixture f;
    ListBuilder b;
    b.u16s.push_back(0);
    const char* tails[] = {"", "afe", "bbey", "e", "f", "fe", "ille", "nee", "nife", "noe", "nowy", "y", "zzzzzzzzzzzzzzf"};
    for (const char* t : tails) b.Add(t, Pron({8, 44}, 1, 4));
    b.u16s[0] = static_cast<u16>(b.u16s.size() - 1);
    b.u16s.push_back(0);
    std::vector<u32> r;
    f.Place('k', 1, b, &r);
    auto ref = [&](const char* tail) {
        for (size_t i = 0; i < std::size(tails); i++)
            if (std::string(tails[i]) == tail) return r[r.size() - std::size(tails) + i];
        return 0u;
    };
    // Every stub of the empty tail and of e, f, fe and y comes from a text
    // whose first letter is another: k-aves, k-nives.
    const std::string shortTails = Stub(ref("e"), 1, 2) + " " + Stub(ref("f"), 1, 8) + " " + Stub(ref("fe"), 1, 16);
    const LookupCase cases[] = {
        {"kaves ", Stub(ref(""), 1, 1) + " " + Stub(ref("afe"), 2, 16) + " " + shortTails + " " + Stub(ref("y"), 1, 4)},
        {"knives ", Stub(ref(""), 1, 1) + " " + shortTails + " " + Stub(ref("nife"), 3, 16) + " " + Stub(ref("y"), 1, 4)},
        {"knowiest ", Stub(ref(""), 1, 1) + " " + shortTails + " " + Stub(ref("noe"), 3, 2) + " " + Stub(ref("nowy"), 4, 4) +
                          " " + Stub(ref("y"), 1, 4)},
        // A whole word replaces the stubs before it and ends the search.
        {"knowy ", Stub(ref("nowy"), 5, 1)},
        {"kzzzzzzzzzzzzzzvest ", Stub(ref(""), 1, 1) + " " + shortTails + " " + Stub(ref("y"), 1, 4) + " " +
                                     Stub(ref("zzzzzzzzzzzzzzf"), 15, 8)},
        // No letter after the path: only the empty tail matches.
        {"k ", Stub(ref(""), 1, 1)},
    };
    ExpectLookupsIn(f.Bytes(), cases);
}

TEST(EnglishDictionary, DamagedFirstSectionsEndInsideTheList)
{
    // First sections whose headers promise letters or pronunciations the
    // section does not hold: each search ends inside the list (run under
    // the sanitizers too), keeping what the whole entries before gave.
    const std::vector<u16> empty = Entry("", Pron({8, 44}, 1, 4));
    struct Case {
        const char* name;
        std::vector<u16> section;
        u32 nStubs;  // stubs of "kaves "
    };
    const Case cases[] = {
        {"fifteen letters past the end", Cat({empty, {15 << 10 | 0 << 5 | 21}}), 1},
        {"letters past the end of a skipped entry", Cat({empty, {6 << 10 | 1 << 5 | 1, 0}}), 1},
        {"no pronunciation anywhere", {0x1000, 0x0421, 0x0000, 0x7FFF}, 0},
        {"pronunciation u16s only", {0x8000, 0xFFFF, 0x8421}, 0},
        {"a header with letters beyond z", Cat({{3 << 10 | 30 << 5 | 31, 0x7FFF}, Pron({8}, 1, 4), empty}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictFixture f;
        ListBuilder b;
        b.u16s.push_back(static_cast<u16>(c.section.size()));
        b.u16s.insert(b.u16s.end(), c.section.begin(), c.section.end());
        b.u16s.push_back(0);
        std::vector<u32> r;
        f.Place('k', 1, b, &r);
        EnglishRes res({DictEntry(f.Bytes())});
        EnglishDictContext ctx;
        ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
        EnglishStub stubs[kEnglishMaxStubs];
        EXPECT_EQ(EnglishDictionary_Lookup(res.pHolder, &ctx, "kaves ", stubs, 0), c.nStubs);
        for (const char* text : {"k ", "kzzzzzzzzzzzzzzzzzzzz ", "kbbbbbb-", "kaaaaaaaaaaaaaaaaaaaaaaaaaaaa "})
            (void)EnglishDictionary_Lookup(res.pHolder, &ctx, text, stubs, 0);
        EnglishDictionary_Close(res.pHolder, &ctx);
    }
}

TEST(EnglishDictionary, GetPronDecodesStoredPhonesStressAndSets)
{
    DictFixture f;
    EnglishRes res({DictEntry(f.Bytes())});
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    struct Case {
        const char* name;
        u32 nRef;
        std::vector<u8> phones;
        u32 nSet, nSyllables, nPrimary;
    };
    const Case cases[] = {
        {"knife", f.knife, {22, 31, 5}, 1, 1, 0},                  // row 4 "y"
        {"happy", f.happy, {9, 35, 6, 42}, 2, 2, 0},               // row 0 "ya"
        {"topography", f.topography, {7, 39, 6, 32, 20, 10, 39, 5, 42}, 1, 3, 1},  // row 1 "aya"
        // 16 phones with an extended set: 9 u16s, the last phone read from the ninth.
        {"book", f.book, {18, 45, 8, 1, 7, 5, 6, 8, 1, 7, 5, 6, 8, 1, 7, 5}, 50, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnglishPronRecord pron;
        EXPECT_EQ(EnglishDictionary_GetPron(&ctx, nullptr, c.nRef, &pron, nullptr, 0), c.nSyllables);
        EXPECT_EQ(std::vector<u8>(pron.aPhones, pron.aPhones + pron.nPhones), c.phones);
        EXPECT_EQ(pron.nPosSet, c.nSet);
        EXPECT_EQ(pron.nPrimary, c.nPrimary);
        EXPECT_EQ(EnglishDictionary_GetPosSet(&ctx, c.nRef), c.nSet);
    }
    // A reference the stream does not hold decodes to nothing.
    EnglishPronRecord pron;
    EXPECT_EQ(EnglishDictionary_GetPron(&ctx, nullptr, 0x3FFFFFF0, &pron, nullptr, 0), 0u);
    EXPECT_EQ(pron.nPhones, 0u);
    EnglishDictionary_Close(res.pHolder, &ctx);
}

TEST(EnglishExceptionList, HomographsGiveOneStubAndTwoAlternatives)
{
    DictFixture f;
    EnglishRes res({DictEntry(f.Bytes()), ExcEntry(U16Bytes(ExceptionU16s()))});
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    ASSERT_EQ(ctx.nExceptions, 3u);

    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"read it", Stub(0x80000001u, 4, 1)},
        {"READ ", Stub(0x80000001u, 4, 1)},
        {"abcdefghijklmnopqrst ", Stub(0x80000000u, 20, 1)},
        {"rea ", ""},
        {"zzz ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EnglishStub stubs[kEnglishMaxStubs];
        EXPECT_EQ(Dump(stubs, EnglishDictionary_Lookup(res.pHolder, &ctx, c.text, stubs, 1)), c.expected);
    }
    EnglishPronRecord pron;
    EXPECT_EQ(EnglishDictionary_GetPron(&ctx, nullptr, 0x80000000u, &pron, nullptr, 0), 2u);  // row 0 "ya"
    EXPECT_EQ(pron.nPosSet, 40u);  // extended: 9 + 30 + 1

    TtsWordRecord records[kTtsMaxWords] = {};
    u8 nWords = 0;
    u32 nStatus = 0;
    const u8 suffix[] = {15};
    EnglishExceptionList_EmitHomographs(&ctx, 0x80000001u, records, &nWords, &nStatus, nullptr, 0, suffix, 1);
    EXPECT_EQ(nStatus, 0u);
    EXPECT_EQ(records[0].nAlternatives, 2u);
    EXPECT_EQ(std::vector<u8>(records[0].aIds, records[0].aIds + records[0].nLength),
              (std::vector<u8>{10, 36, 19, 15, 0, 10, 44, 19, 15}));

    // A record that would pass 128 bytes: status 2, the alternative not written.
    TtsWordRecord full[kTtsMaxWords] = {};
    full[0].nLength = 124;
    EnglishExceptionList_EmitHomographs(&ctx, 0x80000001u, full, &nWords, &nStatus, nullptr, 0, suffix, 1);
    EXPECT_EQ(nStatus, 2u);  // 124 + 4 = 128 fits; the second needs 5 more
    EXPECT_EQ(full[0].nLength, 128u);
    EXPECT_EQ(full[0].nAlternatives, 1u);
    // The 129th word is not written.
    nWords = kTtsMaxWords;
    nStatus = 0;
    EnglishExceptionList_EmitHomographs(&ctx, 0x80000001u, records, &nWords, &nStatus, nullptr, 0, nullptr, 0);
    EXPECT_EQ(nStatus, 1u);
    EnglishDictionary_Close(res.pHolder, &ctx);
}

TEST(EnglishExceptionList, SearchFindsRecordsOfOneLetterAndWithAnApostropheOrHyphen)
{
    // The search by halves over 0 a, 1 ax, 2 b, 3 i, 4 i'd, 5 i'm, 6 in,
    // 7 x-ray, worked by hand: a record is equal when the text starts with
    // it. Each lookup starts where the probes its first letter decides
    // leave the search, and is made only when a record may start with its
    // first three; a record of one letter starts texts of any second and
    // third.
    const std::vector<u16> pron = Pron({8, 44}, 1, 4, true);
    const std::vector<u16> list = ExceptionListU16s(
        {{"a", pron}, {"ax", pron}, {"b", pron}, {"i", pron}, {"i'd", pron}, {"i'm", pron}, {"in", pron}, {"x-ray", pron}});
    DictFixture f;
    EnglishRes res({DictEntry(f.Bytes()), ExcEntry(U16Bytes(list))});
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    ASSERT_EQ(ctx.nExceptions, 8u);
    const LookupCase cases[] = {
        {"ab ", Stub(0x80000000u, 1, 1)},   // i'd, b, ax (b before x), then a
        {"a ", Stub(0x80000000u, 1, 1)},
        {"axe ", Stub(0x80000001u, 2, 1)},  // ax found first; a lies below it
        {"b ", Stub(0x80000002u, 1, 1)},
        {"I'm ", Stub(0x80000005u, 3, 1)},  // i'd (m after d), in (' before n), i'm
        {"in ", Stub(0x80000006u, 2, 1)},
        {"X-ray ", Stub(0x80000007u, 5, 1)},
        {"c ", ""},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.text);
        EnglishStub stubs[kEnglishMaxStubs];
        EXPECT_EQ(Dump(stubs, EnglishDictionary_Lookup(res.pHolder, &ctx, c.text, stubs, 1)), c.expected);
    }
    EnglishDictionary_Close(res.pHolder, &ctx);
}

TEST(EnglishDictionary, DamagedStreamsOpenEmptyOrFindNothing)
{
    DictFixture f;
    const std::vector<u8> good = f.Bytes();
    const std::vector<u16> exc = ExceptionU16s();
    const std::vector<u8> excBytes = U16Bytes(exc);
    auto patched = [&](size_t at, u8 v) {
        std::vector<u8> b = good;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<u8> dict;
        std::vector<u8> exceptions;
        u32 nSlots;       // expected after opening
        u32 nExceptions;  // expected after opening
    };
    std::vector<u16> longText = exc;
    longText[1] = static_cast<u16>(21 << 8 | (longText[1] & 0xFF));  // T = 21
    // Letters may be joined by an apostrophe or a hyphen, never start with one.
    std::vector<u16> leadingHyphen = exc, innerHyphen = exc, innerApostrophe = exc, doubleHyphen = exc;
    leadingHyphen[2] = static_cast<u16>('-' << 8 | 'b');
    innerHyphen[3] = static_cast<u16>('-' << 8 | 'd');      // ab-defgh...
    innerApostrophe[3] = static_cast<u16>('\'' << 8 | 'd'); // ab'defgh...
    doubleHyphen[3] = static_cast<u16>('-' << 8 | '-');
    std::vector<u16> unsorted = exc;
    unsorted[16] = static_cast<u16>('z' << 8 | 'e');  // the first "read" becomes "zead": [0] count, [1] header, [2-11] text, [12-14] pronunciation, [15] header
    const Case cases[] = {
        {"N past the stream", patched(1, 0x10), {}, 0, 0},
        {"N of 0", patched(0, 0), {}, 0, 0},
        {"stream cut inside the trie", std::vector<u8>(good.begin(), good.begin() + 100), {}, 0, 0},
        {"exception text of 21 letters", good, U16Bytes(longText), DictFixture::N, 0},
        {"exceptions out of order", good, U16Bytes(unsorted), DictFixture::N, 0},
        {"exception text starting with a hyphen", good, U16Bytes(leadingHyphen), DictFixture::N, 0},
        {"exception text with two hyphens in a row", good, U16Bytes(doubleHyphen), DictFixture::N, 0},
        {"exception text with a hyphen between letters", good, U16Bytes(innerHyphen), DictFixture::N, 3},
        {"exception text with an apostrophe between letters", good, U16Bytes(innerApostrophe), DictFixture::N, 3},
        {"exception stream cut", good, std::vector<u8>(excBytes.begin(), excBytes.end() - 3), DictFixture::N, 0},
        {"exception count too large", good, U16Bytes({0xFFFF, 0, 0, 0}), DictFixture::N, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kores::Entry> entries{DictEntry(c.dict)};
        if (!c.exceptions.empty()) entries.push_back(ExcEntry(c.exceptions));
        EnglishRes res(entries);
        EnglishDictContext ctx;
        EXPECT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
        EXPECT_EQ(ctx.nSlots, c.nSlots);
        EXPECT_EQ(ctx.nExceptions, c.nExceptions);
        EnglishStub stubs[kEnglishMaxStubs];
        (void)EnglishDictionary_Lookup(res.pHolder, &ctx, "read ", stubs, 1);
        (void)EnglishDictionary_Lookup(res.pHolder, &ctx, "knives ", stubs, 0);
        EnglishDictionary_Close(res.pHolder, &ctx);
    }

    // A leaf whose list leaves the stream is absent; a slot that is neither
    // a leaf nor a child stops the walk.
    DictFixture g;
    g.slots[1 + 1 + ('k' - 'a')] = Leaf(0xFFFF, 100);
    g.slots[1 + 1 + ('w' - 'a')] = 5;
    EnglishRes res({DictEntry(g.Bytes())});
    EnglishDictContext ctx;
    ASSERT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), 0u);
    EnglishStub stubs[kEnglishMaxStubs];
    EXPECT_EQ(EnglishDictionary_Lookup(res.pHolder, &ctx, "knives ", stubs, 0), 0u);
    EXPECT_EQ(EnglishDictionary_Lookup(res.pHolder, &ctx, "wolves ", stubs, 0), 0u);
    EXPECT_EQ(EnglishDictionary_Lookup(res.pHolder, &ctx, "making ", stubs, 0), 1u);
    EnglishDictionary_Close(res.pHolder, &ctx);
}

TEST(EnglishDictionary, OpenWithoutRoomForTheTrieFailsEmpty)
{
    DictFixture f;
    EnglishRes res({DictEntry(f.Bytes())}, 256);  // less than the 328 bytes of the slots
    EnglishDictContext ctx;
    EXPECT_EQ(EnglishDictionary_Open(res.pHolder, &ctx, res.pGroup), static_cast<u32>(vqErr_OutOfMemory));
    EXPECT_EQ(ctx.pSlots, nullptr);
    EXPECT_EQ(ctx.pDict, nullptr);
}
