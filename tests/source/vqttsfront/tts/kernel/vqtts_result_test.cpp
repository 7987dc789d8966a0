/*
 * Tests TtsResult_Next, which turns word records into phone id strings, one combination of
 * alternatives per call. Each record holds its alternatives split by separators, and its cursor
 * remembers which one is due. The state lives in the records, so repeated calls on the same vector
 * walk through the combinations and then start over. A refused call returns a length of 0 and
 * leaves the cursors where they were.
 */
#include "vqttsfront/tts/kernel/vqtts_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u8 S = kTtsPhoneSeparator;
constexpr u8 E = kTtsPhoneEndOfWord;

// Zero-initialising the record starts its cursor at the first alternative. The ids must fit in
// aIds, and nAlternatives must be one more than the number of separators, since nothing here
// derives it.
TtsWordRecord Word(const std::vector<u8>& ids, u8 nAlternatives)
{
    TtsWordRecord rec{};
    for (size_t i = 0; i < ids.size(); i++) rec.aIds[i] = ids[i];
    rec.nLength = static_cast<u32>(ids.size());
    rec.nAlternatives = nAlternatives;
    return rec;
}

struct Step {
    u32 rc;
    std::vector<u8> ids;
};

// Takes the words by reference so that the cursors carry over from step to step, and from one
// Steps call to the next.
std::vector<Step> Steps(std::vector<TtsWordRecord>& words, u32 nSteps, u32 nCapacity = 255)
{
    std::vector<Step> steps;
    for (u32 i = 0; i < nSteps; i++) {
        // A fresh buffer filled with 0xEE makes any position that was counted but not written show
        // up in the comparison.
        std::vector<u8> buffer(1024, 0xEE);
        u32 nLength = nCapacity;
        const u32 rc = TtsResult_Next(words.data(), static_cast<u32>(words.size()), buffer.data(), &nLength);
        // nLength went in as the capacity and comes back as the bytes written, so a refused call
        // yields an empty list.
        steps.push_back({rc, std::vector<u8>(buffer.begin(), buffer.begin() + nLength)});
    }
    return steps;
}

void ExpectSteps(const std::vector<Step>& got, const std::vector<Step>& expected)
{
    // Has to be an assertion that stops, as the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].rc, expected[i].rc);
        EXPECT_EQ(got[i].ids, expected[i].ids);
    }
}

TEST(TtsResult, LastWordTurnsFastest)
{
    // {a, b} then {c, d}: a c, a d, b c, b d, and round again.
    std::vector<TtsWordRecord> words = {Word({1, 22, S, 2, 23}, 2), Word({3, 24, S, 4, 25}, 2)};
    ExpectSteps(Steps(words, 5), {
                                     {TtsResult_More, {1, 22, E, 3, 24, E}},
                                     {TtsResult_More, {1, 22, E, 4, 25, E}},
                                     {TtsResult_More, {2, 23, E, 3, 24, E}},
                                     {TtsResult_Last, {2, 23, E, 4, 25, E}},
                                     {TtsResult_More, {1, 22, E, 3, 24, E}},
                                 });
}

TEST(TtsResult, OneWordWithThreeAlternatives)
{
    std::vector<TtsWordRecord> words = {Word({81, S, 82, 83, S, 84}, 3)};
    ExpectSteps(Steps(words, 4), {
                                     {TtsResult_More, {81, E}},
                                     {TtsResult_More, {82, 83, E}},
                                     {TtsResult_Last, {84, E}},
                                     {TtsResult_More, {81, E}},
                                 });
}

TEST(TtsResult, SingleAlternativesGiveOneCombination)
{
    // The second word consists of zero ids, which must come through as data: nLength ends a word,
    // not a zero byte.
    std::vector<TtsWordRecord> words = {Word({5, 30}, 1), Word({0, 0}, 1), Word({101}, 1)};
    ExpectSteps(Steps(words, 2), {
                                     {TtsResult_Last, {5, 30, E, 0, 0, E, 101, E}},
                                     {TtsResult_Last, {5, 30, E, 0, 0, E, 101, E}},
                                 });
}

TEST(TtsResult, BytesBeyondTheLengthAreNeverRead)
{
    TtsWordRecord rec = Word({7, 8}, 1);
    rec.aIds[2] = 99;  // stale bytes from an earlier input
    rec.aIds[3] = S;
    std::vector<TtsWordRecord> words = {rec};
    // Reading past nLength = 2 would pass on 99 or take the stale separator for the end of an
    // alternative.
    ExpectSteps(Steps(words, 1), {{TtsResult_Last, {7, 8, E}}});
}

TEST(TtsResult, ExactFitSucceedsAndOneByteLessFailsWithNothingPassedOn)
{
    // The first combination needs 3 + 1 + 2 + 1 = 7 bytes.
    std::vector<TtsWordRecord> words = {Word({1, 2, 3, S, 4}, 2), Word({5, 6}, 1)};
    ExpectSteps(Steps(words, 1, 6), {{TtsErr_Failed, {}}});
    // The refused call left the cursors alone: the first combination comes
    // next, and it fits exactly.
    ExpectSteps(Steps(words, 2, 7), {
                                        {TtsResult_More, {1, 2, 3, E, 5, 6, E}},
                                        {TtsResult_Last, {4, E, 5, 6, E}},
                                    });
}

TEST(TtsResult, RefusedCalls)
{
    struct Case {
        const char* name;
        u32 nWords;
        u32 nCapacity;
    };
    static const Case kCases[] = {
        {"no words", 0, 255},
        {"capacity above 1,024", 1, 1025},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // With two alternatives, an accepted call would move the cursor to 1, so a cursor still at
        // 0 proves the refusal changed nothing.
        std::vector<TtsWordRecord> words = {Word({1, S, 2}, 2)};
        // Far smaller than the claimed capacity, so the refusal has to come before anything is
        // written.
        u8 buffer[8] = {};
        u32 nLength = c.nCapacity;
        EXPECT_EQ(TtsResult_Next(words.data(), c.nWords, buffer, &nLength), static_cast<u32>(TtsErr_Failed));
        EXPECT_EQ(nLength, 0u);
        EXPECT_EQ(words[0].nCursor, 0u);
    }
}

TEST(TtsResult, FullRecordsAtTheLimits)
{
    // 128 words of one id each, 2 bytes a word: 256 bytes.
    std::vector<TtsWordRecord> words(kTtsMaxWords, Word({9}, 1));
    // One byte short of the 256 needed. The refusal leaves the cursors alone, so the same words
    // serve the next call.
    ExpectSteps(Steps(words, 1, 255), {{TtsErr_Failed, {}}});
    const std::vector<Step> steps = Steps(words, 1, 256);
    ASSERT_EQ(steps[0].rc, static_cast<u32>(TtsResult_Last));
    EXPECT_EQ(steps[0].ids.size(), 256u);

    // A record of 128 ids whose last alternative ends at the record's end.
    std::vector<u8> ids(kTtsWordIdBytes, 50);
    ids[63] = S;
    std::vector<TtsWordRecord> one = {Word(ids, 2)};
    const std::vector<Step> two = Steps(one, 2, 1024);
    // The separator at index 63 leaves 63 ids before it and 64 after it (indexes 64 to 127); the
    // end-of-word byte makes these 64 and 65.
    EXPECT_EQ(two[0].ids.size(), 64u);
    EXPECT_EQ(two[1].ids.size(), 65u);
    EXPECT_EQ(two[1].rc, static_cast<u32>(TtsResult_Last));
}

} // namespace
