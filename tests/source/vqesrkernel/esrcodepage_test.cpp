// Tests of the engine's code-page decoders. The GB and Big5 tables are small
// hand-written tables in a "grm.vrf" container; their values are arbitrary
// markers, so each test sees exactly which table entry a sequence reached.

#include "vqesrkernel/esrcodepage.h"

#include "buildengine.h"
#include "codepagefixture.h"
#include "common/vqres.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One decoding step. Class 1 stands for square brackets, 2 for other characters, 3 for letters, 4
// for digits and 9 for a sequence without a character, whose code is 0. nUsed also counts broken
// bytes dropped ahead of the character. The defaulted comparison lets whole lists be checked at
// once.
struct Decoded {
    u32 nClass;
    u32 nCode;
    u32 nUsed;
    bool operator==(const Decoded&) const = default;
};

// Decodes the whole text (which must end in the page's terminator).
std::vector<Decoded> DecodeAll(EsrCodePage* pCp, const std::vector<u8>& text)
{
    std::vector<Decoded> out;
    size_t at = 0;
    for (;;) {
        // Markers that tell a written result from an untouched one: the end must set the code to 0
        // and leave the count alone.
        u32 nUsed = 0xDEAD, nCode = 0xDEAD;
        const u32 nClass = EsrCodePageGetChar(pCp, text.data() + at, &nUsed, &nCode);
        // The end is a different result from class 9, which reports a bad sequence and lets the
        // loop go on behind it.
        if (nClass == EsrChar_End) {
            EXPECT_EQ(nCode, 0u);
            EXPECT_EQ(nUsed, 0xDEADu) << "the end writes no byte count";
            return out;
        }
        out.push_back({nClass, nCode, nUsed});
        at += nUsed;
        // The terminator is part of the text, so the position stays below its size unless a step
        // has consumed the terminator. Stopping here keeps the next call from reading outside the
        // vector.
        if (at >= text.size()) {
            ADD_FAILURE() << "decoder ran past the terminator";
            return out;
        }
    }
}

TEST(EsrCodePage, ClassifyFoldsFullWidthForms)
{
    struct Case {
        u32 in, out, cls;
    };
    // Full-width letters and digits fold by subtracting 0xFEE0, so 0xFF21 becomes 0x41, and the
    // ideographic zero 0x3007 becomes "0". Full-width brackets get the bracket class but keep
    // their code. 0xFF20, just below the full-width "A", stays as it is.
    const Case cases[] = {
        {0, 0, 9},           {'q', 'q', 3},       {'Q', 'Q', 3},     {0xFF21, 'A', 3}, {0xFF22, 'B', 3},
        {0xFF3A, 'Z', 3},    {0xFF43, 'c', 3},    {0xFF5A, 'z', 3},  {'[', '[', 1},    {']', ']', 1},
        {0xFF3B, 0xFF3B, 1}, {0xFF3D, 0xFF3D, 1}, {'7', '7', 4},     {0xFF11, '1', 4}, {0xFF19, '9', 4},
        {0x3007, '0', 4},    {0x4E2D, 0x4E2D, 2}, {0xFF20, 0xFF20, 2}, {'@', '@', 2},  {0x1F600, 0x1F600, 2},
    };
    for (const Case& c : cases) {
        // The call rewrites the code in place, so it gets a copy and the case keeps its input.
        u32 v = c.in;
        EXPECT_EQ(EsrCodePageClassify(&v), c.cls) << std::hex << c.in;
        EXPECT_EQ(v, c.out) << std::hex << c.in;
    }
}

TEST(EsrCodePage, CreateKnowsFourPages)
{
    CodePageEnv env(FullGrmVrf());
    EXPECT_EQ(env.Make(1200)->nType, kCodePageTagUtf16);
    EXPECT_EQ(env.Make(936)->nType, kCodePageTagGb);
    EXPECT_EQ(env.Make(950)->nType, kCodePageTagBig5);
    EXPECT_EQ(env.Make(65001)->nType, kCodePageTagUtf8);
    // An unknown page gives null, which Make does not record for the clean-up.
    EXPECT_EQ(env.Make(1201), nullptr);
    EXPECT_EQ(env.Make(437), nullptr);
    // Make appends in call order, so index 1 is the decoder of page 936, the one with a second
    // table for the four-byte forms.
    EXPECT_NE(env.made[1]->pTable2, nullptr);
}

TEST(EsrCodePage, Utf16)
{
    struct Case {
        const char* name;
        std::vector<u8> text;
        std::vector<Decoded> want;
    };
    // Units are stored low byte first: 21 FF is U+FF21 and folds to "A". A lone low surrogate is
    // reported as class 9 with its two bytes. A high surrogate before a plain unit is dropped
    // silently, and its bytes are added to that unit's count, hence 4 for "B".
    const std::vector<Case> cases = {
        {"ascii and a full-width letter", {0x41, 0, 0x21, 0xFF, 0, 0}, {{3, 'A', 2}, {3, 'A', 2}}},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE, 0x31, 0, 0, 0}, {{2, 0x1F600, 4}, {4, '1', 2}}},
        {"lone low surrogate", {0x00, 0xDC, 0x41, 0, 0, 0}, {{9, 0, 2}, {3, 'A', 2}}},
        {"high surrogate before a plain unit", {0x00, 0xD8, 0x42, 0, 0, 0}, {{3, 'B', 4}}},
        // The terminator after a high surrogate is left where it is.
        {"high surrogate at the end", {0x41, 0, 0x00, 0xD8, 0, 0}, {{3, 'A', 2}, {9, 0, 2}}},
        {"empty", {0, 0}, {}},
    };
    // One decoder serves all the cases without a reset, so anything a case left behind would show
    // in the next.
    CodePageEnv env(FullGrmVrf());
    EsrCodePage* p = env.Make(1200);
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(p, c.text), c.want) << c.name;
}

TEST(EsrCodePage, Utf8)
{
    struct Case {
        const char* name;
        std::vector<u8> text;
        std::vector<Decoded> want;
    };
    // E4 B8 AD carries the bits 4, 0x38 and 0x2D, which join to 0x4E2D. A complete but invalid
    // form is consumed whole and gives one class 9 result: C0 AF, a two-byte spelling of 0x2F,
    // uses 2 bytes, and the five-byte form uses 5. In E4 B8 "k" the letter ends the sequence
    // early; the two broken bytes are dropped and counted with it, which makes 3.
    const std::vector<Case> cases = {
        {"ascii", {'a', '5', 0}, {{3, 'a', 1}, {4, '5', 1}}},
        {"two bytes", {0xC3, 0xA9, 0}, {{2, 0xE9, 2}}},
        {"three bytes", {0xE4, 0xB8, 0xAD, 0}, {{2, 0x4E2D, 3}}},
        {"full-width A folds", {0xEF, 0xBC, 0xA1, 0}, {{3, 'A', 3}}},
        {"four bytes keep all 21 bits", {0xF0, 0x9F, 0x98, 0x80, 0}, {{2, 0x1F600, 4}}},
        {"lone continuation", {0x80, 'x', 0}, {{9, 0, 1}, {3, 'x', 1}}},
        {"overlong slash", {0xC0, 0xAF, 0}, {{9, 0, 2}}},
        {"overlong three bytes", {0xE0, 0x80, 0xAF, 0}, {{9, 0, 3}}},
        {"overlong four bytes", {0xF0, 0x80, 0x80, 0xAF, 0}, {{9, 0, 4}}},
        {"encoded surrogate", {0xED, 0xA0, 0x80, 0}, {{9, 0, 3}}},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 0}, {{9, 0, 4}}},
        {"five-byte form", {0xF8, 0x88, 0x80, 0x80, 0x80, 0}, {{9, 0, 5}}},
        {"ascii ends a broken sequence", {0xE4, 0xB8, 'k', 0}, {{3, 'k', 3}}},
    };
    CodePageEnv env(FullGrmVrf());
    EsrCodePage* p = env.Make(65001);
    for (const Case& c : cases) {
        // Clears any sequence still pending, so that one failing case does not spoil those after
        // it.
        EsrCodePageReset(p);
        EXPECT_EQ(DecodeAll(p, c.text), c.want) << c.name;
    }
}

TEST(EsrCodePage, Gb)
{
    struct Case {
        const char* name;
        std::vector<u8> text;
        std::vector<Decoded> want;
    };
    // A four-byte index counts ten per step of the third byte and one per step of the fourth. 81
    // 30 8B 30 is therefore (0x8B - 0x81) * 10 = 100, the range with delta 0, and 81 30 95 30 is
    // 200, which the last delta takes to U+10000. The pair D6 D0 lies past the two leads the table
    // covers. In the last case 81 30 starts a four-byte form that 81 40 does not continue, so the
    // first pair is dropped and its bytes count towards the 4.
    const std::vector<Case> cases = {
        {"single bytes", {'a', 0x80, 0xFF, 0}, {{3, 'a', 1}, {2, 0x80, 1}, {2, 0xFF, 1}}},
        {"two-byte entries", {0x81, 0x40, 0x82, 0xFE, 0}, {{2, 0x1000, 2}, {2, 0x1001, 2}}},
        {"lead outside the table", {0xD6, 0xD0, 0}, {{9, 0, 2}}},
        {"four-byte index 0", {0x81, 0x30, 0x81, 0x30, 0}, {{2, 0x80, 4}}},
        {"four-byte index 1", {0x81, 0x30, 0x81, 0x31, 0}, {{2, 0x81, 4}}},
        {"four-byte range with delta 0", {0x81, 0x30, 0x8B, 0x30, 0}, {{9, 0, 4}}},
        {"four-byte above U+FFFF", {0x81, 0x30, 0x95, 0x30, 0}, {{2, 0x10000, 4}}},
        // 0x7F is a trail byte without an entry: the pair is consumed unmapped.
        {"lead before 0x7F", {0x81, 0x7F, 'A', 0}, {{9, 0, 2}, {3, 'A', 1}}},
        // A byte that is no trail drops the lead and is read on its own.
        {"lead before a blank", {0x81, ' ', 'A', 0}, {{2, ' ', 2}, {3, 'A', 1}}},
        {"first pair then a plain pair", {0x81, 0x30, 0x81, 0x40, 0}, {{2, 0x1000, 4}}},
    };
    CodePageEnv env(FullGrmVrf());
    EsrCodePage* p = env.Make(936);
    for (const Case& c : cases) {
        EsrCodePageReset(p);
        EXPECT_EQ(DecodeAll(p, c.text), c.want) << c.name;
    }
}

// The main table is asked first: 81 40 is found there. 81 41 has a zero entry and gets U+20000
// from the supplement. 81 42 is in neither and comes out as class 9, with both bytes consumed.
TEST(EsrCodePage, Big5UsesTheSupplementForUnmappedPairs)
{
    CodePageEnv env(FullGrmVrf());
    EsrCodePage* p = env.Make(950);
    // 81 30 is no pair in Big5: the lead is dropped and "0" read alone.
    EXPECT_EQ(DecodeAll(p, {0x81, 0x40, 0x81, 0x41, 0x81, 0x42, 0x81, 0x30, 0}),
              (std::vector<Decoded>{{2, 0x2000, 2}, {2, 0x20000, 2}, {9, 0, 2}, {4, '0', 2}}));
}

TEST(EsrCodePage, SequenceSplitAcrossPieces)
{
    struct Case {
        u16 nCodePage;
        std::vector<u8> first, second;
        // The byte count covers the second piece alone: the last byte of E4 B8 AD counts as 1,
        // although the character took three.
        Decoded want;
    };
    // In the last case two bytes lie on each side of the cut; together they are four-byte index 1,
    // which maps to U+0081.
    const std::vector<Case> cases = {
        {65001, {0xE4, 0xB8, 0}, {0xAD, 0}, {2, 0x4E2D, 1}},
        {936, {0x81, 0}, {0x40, 0}, {2, 0x1000, 1}},
        {936, {0x81, 0x30, 0}, {0x81, 0x31, 0}, {2, 0x81, 2}},
    };
    CodePageEnv env(FullGrmVrf());
    for (const Case& c : cases) {
        EsrCodePage* p = env.Make(c.nCodePage);
        u32 nUsed = 0, nCode = 7;
        // A piece that stops inside a sequence reports the end, while the decoder keeps the bytes
        // it has seen for the next call.
        EXPECT_EQ(EsrCodePageGetChar(p, c.first.data(), &nUsed, &nCode), EsrChar_End);
        EXPECT_EQ(DecodeAll(p, c.second), std::vector<Decoded>{c.want}) << c.nCodePage;
        // A reset drops a pending sequence: the continuation alone is not the character.
        EXPECT_EQ(EsrCodePageGetChar(p, c.first.data(), &nUsed, &nCode), EsrChar_End);
        EsrCodePageReset(p);
        // Without the kept bytes the second piece reads differently: AD alone is a stray
        // continuation byte, 40 is a plain "@", and 81 31 is a dropped lead followed by "1".
        EXPECT_NE(DecodeAll(p, c.second), std::vector<Decoded>{c.want}) << c.nCodePage;
    }
}

TEST(EsrCodePage, MissingOrShortTablesReadNothingBeyondThemselves)
{
    // The four-byte table claims 0x40000000 ranges but holds one (start 0,
    // delta 0x80), which is all that is read; no table for Big5.
    std::vector<u8> shortFour;
    // The claimed count times four is 2^32, which is 0 in 32-bit arithmetic, so the reader's limit
    // has to come from the resource's real size.
    AddU32(shortFour, 0x40000000);
    AddU32(shortFour, 0);
    AddU32(shortFour, 0x80);
    // The two-byte table is one entry, stored low byte first: 34 12 is U+1234 for 81 40, and 81 41
    // already lies past its end.
    CodePageEnv env(GrmVrfWith({{kGbkCodeTableId, {0x34, 0x12}, "gb2"}, {kGb18030TableId, shortFour, "gb4"}}));
    EsrCodePage* gb = env.Make(936);
    EXPECT_EQ(DecodeAll(gb, {0x81, 0x40, 0x81, 0x41, 0x81, 0x30, 0x81, 0x30, 0}),
              (std::vector<Decoded>{{2, 0x1234, 2}, {9, 0, 2}, {2, 0x80, 4}}));
    // A missing table does not stop the decoder from being made. Pairs are still recognised and
    // consumed as two bytes, but come out unmapped.
    EsrCodePage* big5 = env.Make(950);
    EXPECT_EQ(big5->pTable, nullptr);
    EXPECT_EQ(DecodeAll(big5, {0xA4, 0xA4, 'x', 0}), (std::vector<Decoded>{{9, 0, 2}, {3, 'x', 1}}));
    EXPECT_TRUE(env.e.host.Asserts().empty());
}

TEST(EsrCodePage, PutUtf16WritesPairsAboveTheBasicPlane)
{
    u16 out[2] = {};
    // The result is the number of units written. A pair that does not fit gives 0, never half a
    // pair, and so does a code above 0x10FFFF.
    EXPECT_EQ(EsrCodePagePutUtf16(0x4E2D, out, 2), 1u);
    EXPECT_EQ(out[0], 0x4E2D);
    EXPECT_EQ(EsrCodePagePutUtf16(0x1F600, out, 2), 2u);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    EXPECT_EQ(EsrCodePagePutUtf16(0x1F600, out, 1), 0u);
    EXPECT_EQ(EsrCodePagePutUtf16(0x110000, out, 2), 0u);
}

TEST(EsrCodePage, ReleaseCodePagesDestroysTheObjectsDecoders)
{
    BuildEngine e(false);
    e.host.PutFile("grm.vrf", FullGrmVrf());
    static const u16 kGrmVrfName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
        const u16* names[] = {kGrmVrfName};
    // The group has to be open before the decoders are made, as they take their tables from it.
    ASSERT_EQ(vqResGroup_Create(EsrSys(e.pObj), names, 1, &e.pObj->pGrmVrf), 0u);
    e.pObj->pCodePageGB = EsrCodePageCreate(e.pObj, 936, e.pObj->pGrmVrf);
    e.pObj->pCodePageBig5 = EsrCodePageCreate(e.pObj, 950, e.pObj->pGrmVrf);
    e.pObj->pCodePageUTF8 = EsrCodePageCreate(e.pObj, 65001, e.pObj->pGrmVrf);
    // Destroys the three decoders and the group they were made from, and clears the pointers. The
    // fixture's destructor destroys the same object later and must not find them still set.
    EsrReleaseCodePages(e.pObj);
    EXPECT_EQ(e.pObj->pCodePageGB, nullptr);
    EXPECT_EQ(e.pObj->pCodePageBig5, nullptr);
    EXPECT_EQ(e.pObj->pCodePageUTF8, nullptr);
    EXPECT_EQ(e.pObj->pGrmVrf, nullptr);
    // Checked while the engine object is still alive, so the closed file is the work of the
    // release call and not of the destructor.
    EXPECT_EQ(e.host.OpenHandles(), 0u);
}

}  // namespace

// ---- The built-in tables against the iconv maps they were made from.

#include "iconvmaps.h"

namespace {

u32 DecodeOne(EsrCodePage* pCp, std::vector<u8> bytes, u32* pnUsed)
{
    // The vector is passed by value, so the terminator goes onto a local copy.
    bytes.push_back(0);
    // A sequence left pending by the previous code would otherwise join this one.
    EsrCodePageReset(pCp);
    // Code and count start at 0 because the end result writes no count. The class is ignored: an
    // unmapped sequence gives code 0, which differs from the code expected.
    u32 nCode = 0;
    *pnUsed = 0;
    (void)EsrCodePageGetChar(pCp, bytes.data(), pnUsed, &nCode);
    return nCode;
}

TEST(EsrCodePage, AgreesWithTheIconvMapsOnEveryCodeOfTheBuiltInTables)
{
    const std::vector<u8> grm = BuiltinGrmVrf();
    ASSERT_FALSE(grm.empty());
    CodePageEnv env(grm);
    EsrCodePage* gb = env.Make(936);
    EsrCodePage* big5 = env.Make(950);
    // Stops at a missing table instead of letting thousands of codes fail one by one.
    ASSERT_NE(gb->pTable, nullptr);
    ASSERT_NE(gb->pTable2, nullptr);
    ASSERT_NE(big5->pTable, nullptr);

    size_t nChecked = 0, nBad = 0;
    // A folded full-width letter or digit comes out as ASCII.
    auto expect = FoldedCode;
    for (const auto& [page, file] : {std::pair{gb, "gbk.txt"}, std::pair{big5, "cp950.txt"}}) {
        const std::vector<MapRow> rows = ReadMap(file, false);
        // Guards against an empty or cut map file, with which the loop would pass after checking
        // little.
        ASSERT_GT(rows.size(), 10000u) << file;
        for (const MapRow& r : rows) {
            if (r.a < 0x100) continue;  // single bytes are themselves
            u32 nUsed = 0;
            const u32 got = DecodeOne(page, {static_cast<u8>(r.a >> 8), static_cast<u8>(r.a)}, &nUsed);
            ++nChecked;
            // The count is checked with the code, since a decoder could reach the right value
            // after taking the wrong number of bytes.
            if (got != expect(r.b) || nUsed != 2) {
                // One counter serves all the maps, so at most four differences are printed in the
                // whole test while the total goes on counting.
                if (++nBad < 5) ADD_FAILURE() << file << " " << std::hex << r.a << " -> " << got << " not " << r.b;
            }
        }
    }
    const std::vector<MapRow> ranges = ReadMap("gb18030.txt", true);
    ASSERT_GT(ranges.size(), 100u);
    // Each row stands for r.b consecutive indexes from r.a, mapped to consecutive code points from
    // r.c.
    for (const MapRow& r : ranges)
        for (u32 k = 0; k < r.b; ++k) {
            const u32 idx = r.a + k;
            const std::vector<u8> four = Gb18030Bytes(idx);
            u32 nUsed = 0;
            const u32 got = DecodeOne(gb, four, &nUsed);
            ++nChecked;
            if (got != expect(r.c + k) || nUsed != 4) {
                if (++nBad < 5) ADD_FAILURE() << "gb18030 index " << idx << " -> " << std::hex << got << " not " << r.c + k;
            }
        }
    EXPECT_EQ(nBad, 0u) << "of " << nChecked;
}

}  // namespace

namespace {

// The per-character decoder's result as UTF-16: every code point that is
// not 0, surrogate pairs above U+FFFF.
std::vector<u16> OneByOne(EsrCodePage* pCp, const std::vector<u8>& text)
{
    std::vector<u16> out;
    EsrCodePageReset(pCp);
    for (const Decoded& d : DecodeAll(pCp, text)) {
        // Code 0 marks a sequence without a character; the whole-text conversion writes nothing
        // for it, so it is skipped here too.
        if (d.nCode == 0) continue;
        u16 units[2];
        const u32 n = EsrCodePagePutUtf16(d.nCode, units, 2);
        out.insert(out.end(), units, units + n);
    }
    return out;
}

std::vector<u16> Whole(EsrCodePage* pCp, const std::vector<u8>& text, u32 nRoom = 600)
{
    // The default room is far more than the texts below need, as their longest has 40 bytes before
    // the terminator.
    std::vector<u16> out(nRoom);
    EsrCodePageReset(pCp);
    // The call returns the number of units written, and the buffer is cut to that length for the
    // comparison.
    out.resize(EsrCodePageTextToUtf16(pCp, text.data(), out.data(), nRoom));
    return out;
}

// Random texts over the bytes that matter to each page (leads, trails,
// four-byte digits, continuation bytes, ASCII) and hand-picked broken ones.
void CompareOnTexts(EsrCodePage* pCp, const std::vector<u8>& alphabet, u32 nSeed)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(nSeed);
    std::vector<std::vector<u8>> texts = {
        {0},
        {0x81, 0},                         // a lead cut by the end
        {0x81, 0x30, 0x81, 0},             // a four-byte form cut by the end
        {0x81, 0x30, 0x81, 0x30, 'a', 0},  // GB18030 index 0
        {0x81, 0x41, 0x81, 0x40, 0},
        {0xE4, 0xB8, 'a', 0xF0, 0x9F, 0x98, 0x80, 0},
        {0xC0, 0x80, 0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x80, 0xF8, 0x88, 0x80, 0x80, 0x80, 0},
        {0x80, 0xBF, 0xC2, 0xA9, 0xFF, 0xFE, 0},
    };
    for (int i = 0; i < 2000; ++i) {
        std::vector<u8> t(1 + rng() % 40);
        // The alphabet should not contain 0, which would end the text early and leave the bytes
        // behind it untested.
        for (u8& b : t) b = alphabet[rng() % alphabet.size()];
        t.push_back(0);
        texts.push_back(t);
    }
    for (const std::vector<u8>& t : texts) {
        const std::vector<u16> want = OneByOne(pCp, t);
        // Leaves this function at the first text that differs; the caller goes on with its next
        // page.
        ASSERT_EQ(Whole(pCp, t), want) << "text of " << t.size() << " bytes starting " << int{t[0]};
    }
}

} // namespace

TEST(EsrCodePage, WholeTextsDecodeAsCharacterByCharacter)
{
    // 0x81 and 0x82 are leads with entries in the small tables and 0x83 is one without. 0x30 and
    // 0x39 build four-byte forms, and 0x7F, 0x80 and 0xFF sit at the edges of the trail and lead
    // ranges.
    const std::vector<u8> doubleBytes = {'a', 'Z', '5', 0x30, 0x39, 0x40, 0x41, 0x7F, 0x80, 0x81, 0x82, 0x83, 0xA1,
                                         0xB0, 0xFE, 0xFF};
    // Contains the bytes around the limits of valid UTF-8: C0 for overlong forms, ED with A0 for
    // encoded surrogates, F4 and F5 around U+10FFFF, and F8 for a five-byte form.
    const std::vector<u8> utf8Bytes = {'a', '1', 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE4,
                                       0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0xB8, 0x98};
    CodePageEnv fixture(FullGrmVrf());
    for (u16 page : {936, 950}) {
        SCOPED_TRACE(page);
        CompareOnTexts(fixture.Make(page), doubleBytes, page);
    }
    CompareOnTexts(fixture.Make(65001), utf8Bytes, 65001);
    // The same alphabet over the built-in tables, where far more pairs are mapped, with another
    // seed so that the texts differ.
    CodePageEnv builtin(BuiltinGrmVrf());
    for (u16 page : {936, 950}) {
        SCOPED_TRACE(page);
        CompareOnTexts(builtin.Make(page), doubleBytes, page + 1);
    }

    // A full buffer drops what does not fit, a pair as a whole.
    EsrCodePage* utf8 = fixture.Make(65001);
    // With room for two units, "a" leaves one; the pair needs two and is dropped, yet "b" after it
    // still fits. With room for three, "a" and the pair fill the buffer and "b" is dropped.
    const std::vector<u8> text = {'a', 0xF0, 0x9F, 0x98, 0x80, 'b', 0};
    EXPECT_EQ(Whole(utf8, text, 2), (std::vector<u16>{'a', 'b'}));
    EXPECT_EQ(Whole(utf8, text, 3), (std::vector<u16>{'a', 0xD83D, 0xDE00}));
    // Without a decoder the result is 0 units, and the null buffer is not needed.
    EXPECT_EQ(EsrCodePageTextToUtf16(nullptr, text.data(), nullptr, 0), 0u);
}
