// A real front-end instance over the built-in image, in its 337,920-byte
// work buffer, reading English and mixed text: every word gets its phones
// (a heap that ran short would leave the dictionary empty or a session
// out), and the peak use leaves room both in the heap and in the session
// block. The peak is measured on the buffer itself: it is filled with a
// pattern before the instance is made, and what the instance never wrote
// is still the pattern afterwards. The resource readers the sessions open
// come from the host's allocator: its peak must not grow with the text.

#include "../../frontendhost.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr u8 kPattern = 0xA5;
// Room the peak must leave, in the heap and in the session block.
constexpr size_t kMarginBytes = 4096;

std::vector<u8> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The longest run of pattern bytes in [pBegin, pEnd).
size_t LongestUntouched(const u8* pBegin, const u8* pEnd)
{
    size_t nBest = 0, n = 0;
    for (const u8* q = pBegin; q < pEnd; q++) {
        n = *q == kPattern ? n + 1 : 0;
        nBest = std::max(nBest, n);
    }
    return nBest;
}

// The first combination of the latest run: each word's ids, without the
// end-of-word byte.
std::vector<std::vector<u8>> FirstCombination(TtsInstance* p, u32* pRc)
{
    u8 buf[1024];
    u32 n = sizeof buf;
    *pRc = TtsGetHmmIdResult(p, buf, &n);
    std::vector<std::vector<u8>> words(1);
    for (u32 i = 0; i < n; i++) {
        if (buf[i] == kTtsPhoneEndOfWord) words.emplace_back();
        else words.back().push_back(buf[i]);
    }
    words.pop_back();
    return words;
}

// English phone ids as the instance hands them out: the front end's id + 80.
std::vector<u8> En(std::initializer_list<u8> ids)
{
    std::vector<u8> v;
    for (u8 id : ids) v.push_back(static_cast<u8>(id + 80));
    return v;
}

}  // namespace

TEST(EnglishBudget, ARealInstanceReadsEnglishWithinItsBuffer)
{
    FrontEndHost fe;
    fe.host.PutFile("real.vrf", ReadFile(std::string(VQ_DATA_BUILD_DIR) + "/grm.vrf"));
    std::fill(fe.work.begin(), fe.work.end(), kPattern);
    ASSERT_EQ(fe.Create(kTtsEngineWorkBufferBytes, "real.vrf"), 0u);
    ASSERT_NE(fe.p->apEngines[3], nullptr);
    const size_t nHostBase = fe.host.BytesOutstanding();
    fe.host.ResetPeakBytes();

    // Phones from CMU's first pronunciation through the phone table.
    struct Case {
        std::string text;
        std::vector<std::vector<u8>> words;
    };
    const std::vector<u8> hello = En({9, 39, 23, 40});  // HH AH0 L OW1: hh ax l ow
    const std::vector<u8> door = En({19, 34, 10});      // D AO1 R: d ao r
    const std::vector<Case> cases = {
        {"hello", {hello}},
        {"hello door", {hello, door}},
        // Letters after Chinese text are read by the English front end too.
        {"\xC4\xE3\xBA\xC3 hello", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(TtsInputCommand(fe.p, c.text.data(), static_cast<i32>(c.text.size()), 0), 0u);
        u32 rc = 0;
        const auto words = FirstCombination(fe.p, &rc);
        EXPECT_TRUE(rc == TtsResult_Last || rc == TtsResult_More) << rc;
        if (!c.words.empty()) {
            EXPECT_EQ(words, c.words);
        } else {
            ASSERT_FALSE(words.empty());
            EXPECT_EQ(words.back(), hello);
        }
    }

    // What the sessions hold of the host's memory once both languages ran.
    const size_t nHostPeak = fe.host.PeakBytes();
    const size_t nHostHeld = fe.host.BytesOutstanding();

    // Long inputs fill the front end's tables: 120 words with punctuation
    // runs, unknown words and compounds; a word of 250 letters.
    std::string longText;
    for (int i = 0; i < 20; i++) longText += "open the garage door, zorblax audiobook!?. ";
    std::string longWord(250, 'q');
    for (size_t i = 0; i < longWord.size(); i += 3) longWord[i] = 'a';
    for (const std::string& text : {longText, longWord, std::string("turn on the kitchen light please")}) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_EQ(TtsInputCommand(fe.p, text.data(), static_cast<i32>(text.size()), 0), 0u);
        u32 rc = 0;
        const auto words = FirstCombination(fe.p, &rc);
        ASSERT_FALSE(words.empty());
        for (const auto& w : words) EXPECT_FALSE(w.empty());
    }
    // The first words of the long text as read alone.
    ASSERT_EQ(TtsInputCommand(fe.p, longText.data(), static_cast<i32>(longText.size()), 0), 0u);
    u32 rc = 0;
    const auto words = FirstCombination(fe.p, &rc);
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words[3], door);

    // 180 words pass the 128 word records: refused as a whole.
    std::string tooMany;
    for (int i = 0; i < 30; i++) tooMany += "open the garage door, zorblax audiobook. ";
    ASSERT_EQ(TtsInputCommand(fe.p, tooMany.data(), static_cast<i32>(tooMany.size()), 0), 0u);
    EXPECT_TRUE(FirstCombination(fe.p, &rc).empty());
    EXPECT_EQ(rc, static_cast<u32>(TtsErr_WordOverflow));

    // Long texts took no more of the host's memory than short ones, and
    // nothing piled up from run to run.
    EXPECT_EQ(fe.host.PeakBytes(), nHostPeak);
    EXPECT_EQ(fe.host.BytesOutstanding(), nHostHeld);
    std::printf("host memory while reading: %zu bytes at the peak\n", nHostPeak - nHostBase);

    // Peak use: the session block's bytes never written, and the heap's
    // outside the block.
    const TtsHeapBlock* pBlock = fe.p->pSynth->pBlock;
    ASSERT_NE(pBlock, nullptr);
    const u8* pBuffer = fe.work.data();
    const u8* pBlockStart = reinterpret_cast<const u8*>(pBlock);
    const u8* pBlockEnd = pBlock->pEnd;
    ASSERT_TRUE(pBuffer <= pBlockStart && pBlockEnd <= pBuffer + kTtsEngineWorkBufferBytes);
    const size_t nBlockRoom = LongestUntouched(pBlockStart, pBlockEnd);
    const size_t nHeapRoom =
        std::max(LongestUntouched(pBuffer, pBlockStart), LongestUntouched(pBlockEnd, pBuffer + kTtsEngineWorkBufferBytes));
    RecordProperty("session_block_untouched_bytes", static_cast<int>(nBlockRoom));
    RecordProperty("heap_untouched_bytes", static_cast<int>(nHeapRoom));
    std::printf("untouched at the peak: %zu bytes of the %u-byte session block, %zu of the rest of the heap\n",
                nBlockRoom, kMixedSynthBlockBytes, nHeapRoom);
    EXPECT_GE(nBlockRoom, kMarginBytes);
    EXPECT_GE(nHeapRoom, kMarginBytes);

    ASSERT_EQ(TtsDestroy(fe.p), 0u);
    fe.p = nullptr;
    EXPECT_TRUE(fe.NothingHeld());
}
