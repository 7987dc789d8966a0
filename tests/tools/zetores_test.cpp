// Tests of the built-in grammar resources' content and layout: the
// description built into engineres, the Mandarin readings of numbers, the
// band words, the number lexicons' checksum and the number grammar's bytes
// against a layout worked out by hand.

#include "tools/engineres/zetores.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "support/bytebuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

ZetoSpec BuiltinSpec()
{
    if (platform::FindBuiltinFile("zetores.txt") == nullptr) RegisterBuiltinData();
    ZetoSpec spec;
    std::string err;
    EXPECT_TRUE(ParseZetoSpec(BuiltinZetoSpecText(), &spec, &err)) << err;
    return spec;
}

std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

const char* const kReadings =
    "reading 0 零\nreading 1 一\nreading 2 二\nreading 3 三\nreading 4 四\nreading 5 五\nreading 6 六\n"
    "reading 7 七\nreading 8 八\nreading 9 九\nreading 10 十\nreading 100 百\nreading 1000 千\nreading point 点\n";

TEST(ZetoSpec, TheBuiltinDescriptionHoldsTheNumberGrammarAndBothBands)
{
    const ZetoSpec spec = BuiltinSpec();
    EXPECT_LE(spec.numbLexicons.size(), 7u);
    ASSERT_EQ(spec.bands.size(), 2u);
    EXPECT_EQ(spec.bands[0].szFile, "vqFM.vrf");
    EXPECT_EQ(spec.bands[0].nCrc, 0x4CFFC93Au);
    EXPECT_EQ(spec.bands[1].szFile, "vqAM.vrf");
    EXPECT_EQ(spec.bands[1].nCrc, 0xBF62834Du);
    // The "final" links were resolved to the node after the last inner one.
    const u32 nFinal = static_cast<u32>(spec.numbNodes.size()) + 1;
    for (const ZetoNode& n : spec.numbNodes) {
        EXPECT_LE(n.nNext, nFinal);
        EXPECT_NE(n.nNext, 0u);
        EXPECT_LE(n.nAlt, nFinal);
    }
}

// The recogniser parts two numbers in a row after the first one's end
// node: a number's last word sits on an end node, and nothing of the same
// number follows an end node. Every number from 0 to 999, read as it is
// spoken, runs through the grammar to an end node.
TEST(ZetoSpec, EveryNumberEndsOnAnEndNodeThatGoesOnToNothing)
{
    const ZetoSpec spec = BuiltinSpec();
    const u32 nFinal = static_cast<u32>(spec.numbNodes.size()) + 1;
    for (u32 j = 1; j < nFinal; ++j) {
        const ZetoNode& n = spec.numbNodes[j - 1];
        if (n.bEnd) {
            EXPECT_EQ(n.nNext, nFinal) << "node " << j;
        }
        EXPECT_NE(n.nAlt, nFinal) << "node " << j;  // no way to end but an end node
    }
    const auto says = [&](u32 j, char16_t c) {
        for (const ZetoWord& w : spec.numbLexicons[spec.numbNodes[j - 1].nLexicon])
            if (w.text == std::u16string(1, c)) return true;
        return false;
    };
    // Whether the syllables of s from at on can follow from the chain that
    // starts at node j and end on an end node.
    std::function<bool(const std::u16string&, size_t, u32)> accepts = [&](const std::u16string& s, size_t at,
                                                                          u32 j) {
        for (; j != 0 && j != nFinal; j = spec.numbNodes[j - 1].nAlt) {
            if (!says(j, s[at])) continue;
            const ZetoNode& n = spec.numbNodes[j - 1];
            if (at + 1 == s.size() ? n.bEnd : accepts(s, at + 1, n.nNext)) return true;
        }
        return false;
    };
    for (u32 v = 0; v < 1000; ++v) EXPECT_TRUE(accepts(ReadNumber(spec, v), 0, 1)) << v;
}

TEST(ZetoSpec, MandarinReadings)
{
    const ZetoSpec spec = BuiltinSpec();
    struct Case {
        u32 n;
        const char* szText;
    };
    const Case kCases[] = {
        {0, "零"},          {7, "七"},           {10, "十"},           {15, "十五"},         {20, "二十"},
        {99, "九十九"},     {100, "一百"},       {101, "一百零一"},    {110, "一百一十"},    {115, "一百一十五"},
        {300, "三百"},      {531, "五百三十一"}, {1000, "一千"},       {1001, "一千零一"},   {1010, "一千零一十"},
        {1080, "一千零八十"}, {1100, "一千一百"}, {1602, "一千六百零二"}, {9999, "九千九百九十九"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Utf8(ReadNumber(spec, c.n)), c.szText) << c.n;
}

TEST(ZetoSpec, BandWords)
{
    const ZetoSpec spec = BuiltinSpec();
    const std::vector<ZetoWord> fm = BandWords(spec, spec.bands[0]);
    // 87.5 to 108.0 by 0.1: 206 frequencies, 21 of them whole and read twice.
    ASSERT_EQ(fm.size(), 206u + 21u);
    EXPECT_EQ(fm.front().nId, 875u);
    EXPECT_EQ(Utf8(fm.front().text), "八十七点五");
    EXPECT_EQ(fm[5].nId, 880u);
    EXPECT_EQ(Utf8(fm[5].text), "八十八点零");
    EXPECT_EQ(fm[6].nId, 880u);
    EXPECT_EQ(Utf8(fm[6].text), "八十八");
    EXPECT_EQ(fm.back().nId, 1080u);
    EXPECT_EQ(Utf8(fm.back().text), "一百零八");
    EXPECT_EQ(Utf8(fm[fm.size() - 2].text), "一百零八点零");
    for (size_t i = 1; i < fm.size(); ++i) EXPECT_LE(fm[i].nId - fm[i - 1].nId, 1u) << i;

    const std::vector<ZetoWord> am = BandWords(spec, spec.bands[1]);
    ASSERT_EQ(am.size(), 120u);  // 531 to 1602 by 9
    EXPECT_EQ(am.front().nId, 531u);
    EXPECT_EQ(Utf8(am.front().text), "五百三十一");
    EXPECT_EQ(am.back().nId, 1602u);
    EXPECT_EQ(Utf8(am.back().text), "一千六百零二");
    for (size_t i = 1; i < am.size(); ++i) EXPECT_EQ(am[i].nId, am[i - 1].nId + 9) << i;
}

TEST(ZetoSpec, WordsChecksumRunsOverTextsAndIds)
{
    // "一" (U+4E00: bytes 00 4E) and the ID 1 (01 00 00 00): per byte b at
    // count c, sum += (b * (c + 1)) << (c & 15) and sum += b:
    // c=1: (0x4E * 2) << 1 + 0x4E = 390; c=2: (1 * 3) << 2 + 1 = 13.
    EXPECT_EQ(WordsChecksum({{1, u"一"}}), 403u);
    // The ID takes part: 2 at c=2 gives (2 * 3) << 2 + 2 = 26.
    EXPECT_EQ(WordsChecksum({{2, u"一"}}), 416u);
}

std::string Repeat(const char* szChar, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) s += szChar;
    return s;
}

TEST(ZetoSpec, RefusedDescriptions)
{
    const std::string lex = "numblex a 1=一\nnumblex b 2=二\n";
    const std::string nodes = "numbnode a end 2 0\nnumbnode b end final 0\n";
    struct Case {
        const char* szWhy;
        std::string text;
        const char* szMessage;
    };
    const Case kCases[] = {
        {"unknown keyword", std::string(kReadings) + "numbers 1\n", "line 15: unknown line"},
        {"no readings", lex + "numbnode a end final 0\n", "readings"},
        {"link to node 1", kReadings + lex + "numbnode a end final 2\nnumbnode b end 1 0\n", "links to 1"},
        {"link past final", kReadings + lex + "numbnode a end 9 0\nnumbnode b end final 0\n", "links to 9"},
        {"cycle", kReadings + lex + "numbnode a - 2 0\nnumbnode b - 3 0\nnumbnode b - 2 final\n", "cycle"},
        {"leads nowhere", kReadings + lex + "numbnode a end 0 0\nnumbnode b end final 0\n", "leads nowhere"},
        {"unused lexicon", kReadings + lex + "numbnode a end final 0\n", "\"b\" is not used"},
        {"undeclared lexicon", kReadings + lex + "numbnode c end final 0\n", "no lexicon \"c\""},
        {"eighth lexicon",
         kReadings + std::string("numblex a 1=一\nnumblex b 1=一\nnumblex c 1=一\nnumblex d 1=一\nnumblex e 1=一\n") +
             "numblex f 1=一\nnumblex g 1=一\nnumblex h 1=一\n",
         "room for 7 lexicons"},
        {"word without text", kReadings + std::string("numblex a 1=\n"), "<id>=<text>"},
        {"band scale", kReadings + lex + "numbnode a end 2 0\nnumbnode b end final 0\nband x.vrf 1 1 2 1 5\n", "band"},
        {"band step 0", kReadings + lex + "numbnode a end 2 0\nnumbnode b end final 0\nband x.vrf 1 1 2 0 1\n",
         "band"},
        // 33,000 characters are 66,000 bytes: more than a word's 16-bit length.
        {"reading past a word's length", kReadings + ("reading 7 " + Repeat("七", 33000) + "\n") + lex + nodes,
         "line 15: a reading longer than 128 characters"},
        {"reading of 129 characters", kReadings + ("reading point " + Repeat("点", 129) + "\n") + lex + nodes,
         "line 15: a reading longer than 128 characters"},
        // 一 and 128 times 千: the band word of 1000 has 129 characters.
        {"band word past a word's length",
         kReadings + ("reading 1000 " + Repeat("千", 128) + "\n") + lex + nodes + "band x.vrf 1 1000 1000 1 1\n",
         "line 20: the band word of 1000 is longer than 128 characters"},
    };
    for (const Case& c : kCases) {
        ZetoSpec spec;
        std::string err;
        EXPECT_FALSE(ParseZetoSpec(c.text, &spec, &err)) << c.szWhy;
        EXPECT_NE(err.find(c.szMessage), std::string::npos) << c.szWhy << ": " << err;
    }
    ZetoSpec spec;
    std::string err;
    EXPECT_TRUE(ParseZetoSpec(kReadings + lex + "numbnode a end 2 0\nnumbnode b end final 0\n", &spec, &err)) << err;
    // 128 characters are a whole word: a reading that long is taken.
    EXPECT_TRUE(ParseZetoSpec(kReadings + ("reading point " + Repeat("点", 128) + "\n") + lex + nodes, &spec, &err))
        << err;
    EXPECT_EQ(spec.szPoint.size(), 128u);
}

// A number grammar of two inner nodes over two lexicon blobs: node 1 (lexicon
// a) may end or go on to node 2 (lexicon b), which ends. M = 4 nodes; the
// node array at 24 + 4 * 4 = 40; the blobs at 40 + 4 * 148 = 632 and 632 + 72.
TEST(ZetoNumbLayout, BytesAsLaidOutByHand)
{
    ZetoSpec spec;
    std::string err;
    ASSERT_TRUE(ParseZetoSpec(kReadings + std::string("numblex a 1=一\nnumblex b 2=二\n") +
                                  "numbnode a end 2 0\nnumbnode b end final final\n",
                              &spec, &err))
        << err;
    std::vector<u8> blobA(72, 0xA1), blobB(68, 0xB2);
    for (u32 i = 0; i < 4; ++i) blobA[56 + i] = static_cast<u8>(0x11111111u >> (8 * i));
    for (u32 i = 0; i < 4; ++i) blobB[56 + i] = static_cast<u8>(0x22222222u >> (8 * i));

    ByteBuilder x;
    x.U32Le(1).U32Le(40).U32Le(4).U32Le(8000).U32Le(1).U32Le(0).Zeros(16);
    auto node = [&](u8 i, u8 next, u8 alt, u8 kind, u8 end, u8 join, u32 syntax, u32 lex) {
        x.U8(i).U8(next).U8(alt).U8(kind).U8(end).U8(join).U16Le(0).U32Le(syntax).Zeros(40).U32Le(lex).Zeros(92);
    };
    node(0, 1, 0, 0, 0, 0, 632, 0x2DC7C);      // start: first blob's offset
    node(1, 2, 0, 2, 1, 0, 704, 0x11111111);   // second blob's offset; lexicon a's checksum
    node(2, 3, 3, 2, 1, 0, 0, 0x22222222);     // the list of offsets ends here
    node(3, 0, 0, 0, 0, 1, 0, 0x2DC7C);        // final
    x.Bytes(blobA).Bytes(blobB);
    ASSERT_EQ(x.Size(), 632u + 72 + 68);
    EXPECT_EQ(LayNumbGrammar(spec, {blobA, blobB}, 1), x.Data());
}

} // namespace
