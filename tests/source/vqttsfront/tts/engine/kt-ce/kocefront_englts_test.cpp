// The Chinese front end's letter-to-sound model: a model laid out by hand
// (letter trees that look at the next letter and at the last output, a
// stress tree that looks at the nucleus), damaged models, and the model
// the build trained, read from the built-in image.

#include "cedatahost.h"

#include "tools/engen/endata.h"
#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_englts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A letter block: tree bytes T, K outputs, the tree.
void letterBlock(ByteBuilder& b, const std::vector<u8>& outputs, const std::vector<u8>& tree)
{
    b.U32Le(static_cast<u32>(tree.size())).U8(static_cast<u8>(outputs.size()));
    for (u8 o : outputs) b.U8(o);
    b.Bytes(tree);
}

// A tree: no second bytes, the attributes' value counts, the nodes.
std::vector<u8> tree(const std::vector<u32>& values, const std::vector<u8>& nodes)
{
    ByteBuilder b;
    b.U32Le(0).U32Le(static_cast<u32>(values.size()));
    for (u32 v : values) b.U32Le(v);
    b.Bytes(nodes);
    return b.Data();
}

const std::vector<u32> kLetterValues = {27, 27, 27, 27, 27, 27, 27, 27, 57, 57, 57};
const std::vector<u32> kStressValues = {45, 45, 45, 45, 45, 45, 45, 45, 45};

// Every letter but c and h: output 35 (ax 119), no tree. c: outputs 7 (k)
// and 0 (s); s when the next letter (attribute 4) is e, i or y. h:
// outputs 36 (none) and 8 (hh); none after an output 7 (attribute 10, the
// last output). Stress: score 31 for a nucleus of class 27 (ay), else 5.
std::vector<u8> handModel(const std::vector<u8>& cNodes = {0x60 | 4, 4, 8, 24, 0xC1, 0xE0})
{
    ByteBuilder b;
    b.Zeros(kCeLtsHeaderBytes);
    const u32 nOther = static_cast<u32>(b.Size());
    letterBlock(b, {35}, {});
    const u32 nC = static_cast<u32>(b.Size());
    letterBlock(b, {7, 0}, tree(kLetterValues, cNodes));
    const u32 nH = static_cast<u32>(b.Size());
    letterBlock(b, {36, 8}, tree(kLetterValues, {0x20 | 10, 7, 0xC0, 0xE1}));
    const u32 nStress = static_cast<u32>(b.Size());
    const std::vector<u8> stress = tree(kStressValues, {0x20 | 4, 27, 0xC0 | 31, 0xE0 | 5});
    b.U32Le(static_cast<u32>(stress.size())).Bytes(stress);
    for (u32 l = 0; l < 26; l++) b.PatchU32Le(4 * l, l == 2 ? nC : l == 7 ? nH : nOther);
    b.PatchU32Le(4 * 26, nStress);
    return b.Data();
}

std::string joined(const u8* p, u32 n)
{
    std::string s;
    for (u32 i = 0; i < n; i++) s.append(i ? " " : "").append(std::to_string(p[i]));
    return s;
}

std::string read(const CeEnglishLts& lts, const char* sz)
{
    u8 a[2 * kCeLtsMaxLetters];
    const u32 n = CeEnglishLts_Read(nullptr, &lts, reinterpret_cast<const u8*>(sz), static_cast<u32>(std::strlen(sz)), a);
    return joined(a, n);
}

}  // namespace

TEST(CeEnglishLts, HandLaidModelReadsLettersByTheirTrees)
{
    CeDataHost h({{CeEnglishLtsModelId, handModel(), "lts"}});
    CeEnglishLts lts;
    CeEnglishLts_Open(nullptr, &lts, h.pGroup);
    ASSERT_NE(lts.pBytes, nullptr);
    struct Case {
        const char* szWord;
        const char* szPhones;
    };
    static const Case kCases[] = {
        {"cat", "88 119 119"},        // c before a: k
        {"CITY", "81 119 119 119"},   // c before i, case folded: s
        {"ch", "88"},                 // h after the output k gives none
        {"ha", "89 119"},             // h first: no output before it
        {"c'e-", "81 119"},           // anything but a letter is skipped
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szWord);
        EXPECT_EQ(read(lts, c.szWord), c.szPhones);
    }
    // Letters past the 64th are not read.
    const std::string longWord(80, 'a');
    EXPECT_EQ(read(lts, longWord.c_str()), joined(std::vector<u8>(64, 119).data(), 64));
    CeEnglishLts_Close(nullptr, &lts);
    EXPECT_EQ(lts.pBytes, nullptr);
}

TEST(CeEnglishLts, StressGoesToTheBestScoringNucleus)
{
    CeEnglishLts lts;
    const std::vector<u8> model = handModel();
    ASSERT_TRUE(CeEnglishLts_Attach(&lts, model.data(), static_cast<u32>(model.size())));
    struct Case {
        std::vector<u8> phones;
        u32 nSyllables;
        const char* szMarks;
    };
    const Case kCases[] = {
        {{88, 119, 111, 87, 119}, 3, "1 2 1"},  // k ax ay t ax: ay scores 31
        {{88, 119, 87, 119}, 2, "2 1"},         // a tie: the first
        {{111}, 1, "2"},
        {{119, 111}, 1, "2"},                   // only the syllables asked for
    };
    for (const Case& c : kCases) {
        u8 aMarks[kCeLtsMaxSyllables] = {};
        CeEnglishLts_Stress(nullptr, &lts, c.phones.data(), static_cast<u32>(c.phones.size()), aMarks, c.nSyllables);
        EXPECT_EQ(joined(aMarks, c.nSyllables), c.szMarks);
    }
    // Without a model: the first syllable.
    CeEnglishLts none{};
    u8 aMarks[2] = {};
    const u8 aPhones[] = {119, 111};
    CeEnglishLts_Stress(nullptr, &none, aPhones, 2, aMarks, 2);
    EXPECT_EQ(joined(aMarks, 2), "2 1");
}

TEST(CeEnglishLts, DamagedModelsAreRefused)
{
    struct Case {
        const char* name;
        size_t nAt;    // the field patched, or the size the model is cut to
        u32 nValue;
        u32 nBytes;    // the field's bytes; 0: cut
    };
    // Offsets in handModel: the header is 108 bytes; the block of the other
    // letters at 108 (T, K at 112, the output at 113).
    const Case kCases[] = {
        {"shorter than the header", 100, 0, 0},
        {"a letter offset past the end", 4 * 5, 100000, 4},
        {"a letter offset inside the header", 4 * 5, 8, 4},
        {"no output", 112, 0, 1},
        {"an output number past 55", 113, 56, 1},
        {"tree bytes past the end", 108, 100000, 4},
        {"the stress offset past the end", 4 * 26, 100000, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> m = handModel();
        if (c.nBytes == 0) m.resize(c.nAt);
        for (u32 i = 0; i < c.nBytes; i++) m[c.nAt + i] = static_cast<u8>(c.nValue >> (8 * i));
        CeEnglishLts lts;
        EXPECT_FALSE(CeEnglishLts_Attach(&lts, m.data(), static_cast<u32>(m.size())));
        EXPECT_EQ(read(lts, "cat"), "");
        CeDataHost h({{CeEnglishLtsModelId, m, "lts"}});
        CeEnglishLts_Open(nullptr, &lts, h.pGroup);
        EXPECT_EQ(lts.pBytes, nullptr);
        CeEnglishLts_Close(nullptr, &lts);
    }
    // A tree that does not classify (node kind 0) gives the first output.
    CeEnglishLts lts;
    const std::vector<u8> m = handModel({0x04, 0xE1});
    ASSERT_TRUE(CeEnglishLts_Attach(&lts, m.data(), static_cast<u32>(m.size())));
    EXPECT_EQ(read(lts, "ce"), "88 119");
}

TEST(CeEnglishLts, PhoneClassesOfTheStressTree)
{
    struct Case {
        u8 nPhone, nClass;
    };
    static const Case kCases[] = {{81, 0},  {90, 9},  {91, 16}, {92, 6},  {93, 10}, {99, 16}, {103, 20},
                                  {107, 20}, {108, 24}, {111, 27}, {127, 43}, {80, 44}, {128, 44}, {0, 44}};
    for (const Case& c : kCases) EXPECT_EQ(CeLts_PhoneClass(c.nPhone), c.nClass) << int(c.nPhone);
}

// The model the build trained from data/en, read from the built-in image
// through the engine's reader: the training words come back with CMU's
// first reading for most of them (a reader that builds its features in
// another order than the trainer reads a small share right).
TEST(CeEnglishLts, BuiltInModelReadsItsTrainingWords)
{
    const std::vector<u8> bytes = BuiltinResource(CeEnglishLtsModelId);
    ASSERT_FALSE(bytes.empty());
    CeEnglishLts lts;
    ASSERT_TRUE(CeEnglishLts_Attach(&lts, bytes.data(), static_cast<u32>(bytes.size())));
    const engen::EnglishData d = engen::ReadEnglishData(std::string(VQ_SOURCE_DIR) + "/data/en");
    size_t nWords = 0, nRight = 0, nStressed = 0, nStressRight = 0;
    for (size_t i = 0; i < d.cmu.size(); i += 7) {
        const engen::CmuWord& c = d.cmu[i];
        std::vector<u8> ref = d.phones.Map(c.text, c.prons[0]);
        for (u8& p : ref) p = static_cast<u8>(p + 80);
        u8 a[2 * kCeLtsMaxLetters];
        const u32 n = CeEnglishLts_Read(nullptr, &lts, reinterpret_cast<const u8*>(c.text.data()),
                                        static_cast<u32>(c.text.size()), a);
        nWords++;
        nRight += std::vector<u8>(a, a + n) == ref;
        const std::string pattern = engen::StressPattern(c.prons[0]);
        u32 nNuclei = 0;
        for (u8 p : ref) nNuclei += PhoneClass_Nucleus(p) != 0;
        if (nNuclei < 2 || nNuclei != pattern.size() || nNuclei > kCeLtsMaxSyllables) continue;
        u8 aMarks[kCeLtsMaxSyllables];
        CeEnglishLts_Stress(nullptr, &lts, ref.data(), static_cast<u32>(ref.size()), aMarks, nNuclei);
        nStressed++;
        bool bOk = true;
        for (u32 s = 0; s < nNuclei; s++) bOk = bOk && ((aMarks[s] == 2) == (pattern[s] == 'y'));
        nStressRight += bOk;
    }
    EXPECT_GT(nRight, nWords * 3 / 4) << nRight << " of " << nWords;
    EXPECT_GT(nStressRight, nStressed * 4 / 5) << nStressRight << " of " << nStressed;
}
