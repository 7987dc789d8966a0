// English words as people write them in commands, read by a real instance
// over the built-in image through the instance interface, as the engine
// reads a command: the first combination of the result is what a build
// writes, so each row pins it. Expected phones are CMU's first
// pronunciation through data/en/phones.txt, worked out by hand.

#include "../../frontendhost.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::vector<u8>>;

std::vector<u8> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// English phone ids as the instance hands them out: the front end's id + 80.
std::vector<u8> En(std::initializer_list<u8> ids)
{
    std::vector<u8> v;
    for (u8 id : ids) v.push_back(static_cast<u8>(id + 80));
    return v;
}

// One combination of the latest run, split into words.
Words Combination(TtsInstance* p, u32* pRc)
{
    u8 buf[1024];
    u32 n = sizeof buf;
    *pRc = TtsGetHmmIdResult(p, buf, &n);
    Words words(1);
    for (u32 i = 0; i < n; i++) {
        if (buf[i] == kTtsPhoneEndOfWord) words.emplace_back();
        else words.back().push_back(buf[i]);
    }
    words.pop_back();
    return words;
}

// Every combination of the latest run, in the order the result call gives them.
std::vector<Words> AllCombinations(TtsInstance* p)
{
    std::vector<Words> all;
    for (u32 rc = TtsResult_More; rc == TtsResult_More && all.size() < 4096;) {
        all.push_back(Combination(p, &rc));
        if (rc != TtsResult_More && rc != TtsResult_Last) {
            ADD_FAILURE() << "result call answered " << rc;
            break;
        }
    }
    return all;
}

// A real instance over the built-in image.
struct RealInstance {
    FrontEndHost fe;
    RealInstance()
    {
        fe.host.PutFile("real.vrf", ReadFile(std::string(VQ_DATA_BUILD_DIR) + "/grm.vrf"));
        EXPECT_EQ(fe.Create(kTtsEngineWorkBufferBytes, "real.vrf"), 0u);
    }
};

// Runs text (in the given code page and reading language) through a fresh
// instance and returns every combination of its result.
std::vector<Words> Read(const std::string& text, u32 nCodePage = 936, u32 nLanguage = 1)
{
    RealInstance r;
    if (r.fe.p == nullptr) return {};
    EXPECT_EQ(TtsSetParam(r.fe.p, TtsParam_Language, nLanguage), 0u);
    EXPECT_EQ(TtsSetParam(r.fe.p, TtsParam_CodePage, nCodePage), 0u);
    EXPECT_EQ(TtsInputCommand(r.fe.p, text.data(), static_cast<i32>(text.size()), 0), 0u);
    return AllCombinations(r.fe.p);
}

}  // namespace

TEST(EnglishCommands, FirstReadingsOfCommandWords)
{
    struct Case {
        const char* text;
        u32 nLanguage;
        Words first;  // the first combination
    };
    const Case cases[] = {
        // A lone capital A, and one that ends the command, is the letter.
        {"A", 1, {En({37})}},
        {"Plan A", 1, {En({6, 23, 35, 22}), En({37})}},
        // Two-letter words said as their letters keep CMU's reading.
        {"AC", 1, {En({37, 1, 44})}},
        {"AV", 1, {En({37, 17, 44})}},
        {"TV", 1, {En({7, 44, 17, 44})}},
        {"PC", 1, {En({6, 44, 1, 44})}},
        {"OK", 1, {En({40, 8, 37})}},
        // Contractions, one word each as CMU has them.
        {"I'll", 1, {En({31, 23})}},
        {"I'm", 1, {En({31, 21})}},
        {"I've", 1, {En({31, 17})}},
        {"I'd", 1, {En({31, 19})}},
        {"don't", 1, {En({19, 40, 22, 7})}},
        {"can't", 1, {En({8, 35, 22, 7})}},
        {"won't", 1, {En({26, 40, 22, 7})}},
        {"let's", 1, {En({23, 36, 7, 1})}},
        {"it's", 1, {En({42, 7, 1})}},
        {"what's", 1, {En({26, 29, 7, 1})}},
        {"that's", 1, {En({14, 35, 7, 1})}},
        {"don't stop", 1, {En({19, 40, 22, 7}), En({1, 7, 32, 6})}},
        // Hyphenated words reach the front end whole: CMU's own entry, or
        // the prefix rule (re- before enter), or the parts.
        {"Wi-Fi", 1, {En({26, 31, 5, 31})}},
        {"x-ray", 1, {En({36, 8, 1, 10, 37})}},
        {"e-mail", 1, {En({44, 21, 37, 23})}},
        {"re-enter", 1, {En({10, 44, 36, 22, 7, 39})}},
        {"check-in", 1, {En({2, 36, 8}), En({42, 22})}},
        // A stored word from its own entry, not from an exception of its
        // stem (project) with a suffix.
        {"projector", 1, {En({6, 10, 39, 16, 36, 8, 7, 39})}},
        // Pure-English reading reads English words.
        {"hello", 3, {En({9, 39, 23, 40})}},
        {"turn on", 3, {En({7, 41, 22}), En({32, 22})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto all = Read(c.text, 936, c.nLanguage);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front(), c.first);
        // No combination comes twice.
        EXPECT_EQ(std::set<Words>(all.begin(), all.end()).size(), all.size());
    }
}

// What a command needs read right: a build takes the first combination, so
// a command verb must come with its verb reading first, capitals that name
// letters with the letters' names, CMU's contractions whole. Expected
// phones are the CMU reading named beside each row through
// data/en/phones.txt, worked out by hand.
TEST(EnglishCommands, CommandsTakeTheReadingTheyNeed)
{
    struct Case {
        const char* text;
        Words first;  // the first combination
    };
    const Case cases[] = {
        // Command verbs: the verb reading first (close K L OW1 Z, not S).
        {"close the window", {En({8, 23, 40, 15}), En({14, 39}), En({26, 42, 22, 19, 40})}},
        {"read my messages", {En({10, 44, 19}), En({21, 31}), En({21, 36, 1, 39, 16, 39, 15})}},
        {"lead the way", {En({23, 44, 19}), En({14, 39}), En({26, 37})}},
        {"use", {En({25, 47, 15})}},
        {"present", {En({6, 10, 42, 15, 36, 22, 7})}},   // P R IY0 Z EH1 N T
        {"live", {En({23, 42, 17})}},                    // L IH1 V
        {"project", {En({6, 10, 39, 16, 36, 8, 7})}},    // P R AH0 JH EH1 K T
        {"record", {En({10, 39, 8, 34, 10, 19})}},       // R AH0 K AO1 R D, CMU's first
        {"wind", {En({26, 31, 22, 19})}},                // W AY1 N D, CMU's first
        // Two or three capitals name their letters...
        {"AI", {En({37, 31})}},                 // ey ay
        {"AM", {En({37, 36, 21})}},             // ey eh m
        {"PM", {En({6, 44, 36, 21})}},          // p iy eh m
        {"ID", {En({31, 19, 44})}},             // ay d iy
        {"HD", {En({37, 2, 19, 44})}},          // ey ch d iy
        {"UV", {En({25, 47, 17, 44})}},         // y uw v iy
        {"LED", {En({36, 23, 44, 19, 44})}},    // eh l iy d iy
        // ...unless they are words in capitals too; lower case stays a word.
        {"US", {En({29, 1})}},                  // AH1 S
        {"IT", {En({42, 7})}},                  // IH1 T
        {"turn ON", {En({7, 41, 22}), En({32, 22})}},
        {"OFF", {En({34, 5})}},                 // AO1 F
        {"UP", {En({29, 6})}},                  // AH1 P
        {"GO", {En({20, 40})}},                 // G OW1
        {"Id", {En({42, 19})}},                 // IH1 D
        {"led", {En({23, 36, 19})}},            // L EH1 D
        // CMU's contractions as CMU has them: 's after he, where ... is z.
        {"he's", {En({9, 44, 15})}},            // HH IY1 Z
        {"she's", {En({3, 44, 15})}},           // SH IY1 Z
        {"where's", {En({26, 36, 10, 15})}},    // W EH1 R Z
        {"how's", {En({9, 30, 15})}},           // HH AW1 Z
        {"there's", {En({14, 36, 10, 15})}},    // DH EH1 R Z
        {"who's", {En({9, 47, 15})}},           // HH UW1 Z
        {"seven o'clock", {En({1, 36, 17, 39, 22}), En({39, 8, 23, 32, 8})}},  // o'clock AH0 K L AA1 K
        // Letters: a capital A after a word is the letter; R is AA1 R.
        {"press the A button", {En({6, 10, 36, 1}), En({14, 39}), En({37}), En({18, 29, 7, 39, 22})}},
        {"A new message", {En({39}), En({22, 47}), En({21, 36, 1, 39, 16})}},
        {"R", {En({32, 10})}},
        {"HDR", {En({37, 2, 19, 44, 32, 10})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto all = Read(c.text);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front(), c.first);
    }
}

TEST(EnglishCommands, EachAlternativeOnce)
{
    struct Case {
        const char* text;
        std::vector<Words> all;  // every combination, in order
    };
    const Case cases[] = {
        // CMU: on AA1 N, AO1 N; the dictionary's reading is the first of them.
        {"on", {{En({32, 22})}, {En({34, 22})}}},
        {"turn on", {{En({7, 41, 22}), En({32, 22})}, {En({7, 41, 22}), En({34, 22})}}},
        // don't: D OW1 N T, D OW1 N.
        {"don't", {{En({19, 40, 22, 7})}, {En({19, 40, 22})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(c.text), c.all);
    }
}

// Code page 936 reads GB18030's euro sign A2E3 as the euro sign: the same
// words as U+20AC in UTF-16.
TEST(EnglishCommands, CodePage936ReadsTheEuroSign)
{
    const auto gbk = Read("\xA2\xE3");
    const auto utf16 = Read(std::string("\xAC\x20", 2), 1200);
    ASSERT_FALSE(utf16.empty());
    EXPECT_FALSE(utf16.front().empty());
    EXPECT_EQ(gbk, utf16);
}

// Every entry that runs a text starts from an empty result: the words of
// an earlier run are gone.
TEST(EnglishCommands, EveryRunStartsFromAnEmptyResult)
{
    static std::string s_text;
    struct Entry {
        const char* name;
        u32 (*run)(TtsInstance*);
    };
    const Entry entries[] = {
        {"TtsRunText", [](TtsInstance* p) { return TtsRunText(p, s_text.data(), static_cast<i32>(s_text.size())); }},
        {"TtsRunInputCallback", [](TtsInstance* p) { return TtsRunInputCallback(p); }},
    };
    // The host's input: the text, then the end.
    const TtsInputCallback input = [](uintptr_t, void* pDst, u32* pnRoom) -> u16 {
        if (s_text.empty()) {
            *pnRoom = 0;
            return 1;
        }
        const u32 n = *pnRoom < s_text.size() ? *pnRoom : static_cast<u32>(s_text.size());
        std::memcpy(pDst, s_text.data(), n);
        s_text.erase(0, n);
        *pnRoom = n;
        return 0;
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        RealInstance r;
        ASSERT_NE(r.fe.p, nullptr);
        ASSERT_EQ(TtsSetParam(r.fe.p, TtsParam_InputCallback, reinterpret_cast<uintptr_t>(input)), 0u);
        ASSERT_EQ(TtsInputCommand(r.fe.p, "hello", -1, 0), 0u);
        s_text = "door";
        ASSERT_EQ(e.run(r.fe.p), 0u);
        u32 rc = 0;
        EXPECT_EQ(Combination(r.fe.p, &rc), (Words{En({19, 34, 10})}));  // D AO1 R
        EXPECT_EQ(rc, static_cast<u32>(TtsResult_Last));
    }
}
