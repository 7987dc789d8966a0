// The Chinese front end's segment buffer: what an append takes, when runs
// are processed, what ending a sentence keeps, and that repeated sentence
// ends never push text or syllables past the sentence's areas.

#include "cefrontrig.h"

#include <gtest/gtest.h>

namespace {

kores::Entry dict() { return {MandarinDictionaryId, tiny(), "dict"}; }

std::vector<u8> chinese(u32 nChars)
{
    std::vector<u8> t;
    for (u32 i = 0; i < nChars; i++) t.insert(t.end(), {0xD2, 0xF8});  // 银
    return t;
}

// What the session does when it writes the pending words.
void writeWords(CeFrontRig& t)
{
    CeFrontEnd_EndSentence(t.pHolder, &t.front, &t.work->seg, &t.work->sentence, 0, 0);
    CeFrontEnd_Reset(&t.work->seg, &t.work->sentence);
}

} // namespace

TEST(CeFrontEnd, AppendTakesWhatFitsTheSegmentBuffer)
{
    CeFrontRig t({dict()});
    EXPECT_EQ(t.Append(kCeKindChinese, chinese(50)), 100u);
    EXPECT_EQ(t.Append(kCeKindChinese, chinese(20)), 0u);  // 140 > 126: write first
    writeWords(t);
    EXPECT_EQ(t.nWords, 50);
    EXPECT_EQ(t.Append(kCeKindChinese, chinese(20)), 40u);

    CeFrontRig big({dict()});
    EXPECT_EQ(big.Append(kCeKindChinese, chinese(100)), 126u);  // an empty buffer takes 126
    EXPECT_EQ(big.Append(kCeKindLetters, std::vector<u8>(200, 'a')), 0u);
}

TEST(CeFrontEnd, ARunIsProcessedWhenAnotherKindArrives)
{
    CeFrontRig t({dict()});
    EXPECT_EQ(t.Append(kCeKindChinese, Gbk({0xD2F8, 0xD0D0})), 4u);
    EXPECT_EQ(t.nWords, 0);
    EXPECT_EQ(t.Append(kCeKindLetters, {'a', 'b'}), 2u);  // 银行 is processed now
    EXPECT_EQ(t.Records(), "0 43 | 18 46");
    EXPECT_EQ(t.Append(kCeKindChinese, Gbk({0xD0D0})), 2u);
    EXPECT_EQ(t.nWords, 2);  // the letters give nothing, 行 waits
    CeFrontEnd_Flush(t.pHolder, &t.front, &t.work->seg);
    EXPECT_EQ(t.Records(), "0 43 | 18 46 | 6 50");
    CeFrontEnd_Flush(t.pHolder, &t.front, &t.work->seg);  // a processed run is not read again
    EXPECT_EQ(t.nWords, 3);
    EXPECT_EQ(t.Append(kCeKindBreak, Gbk({0xA1A1})), 2u);
    EXPECT_EQ(t.work->seg.nKind, kCeKindBreak);
}

TEST(CeFrontEnd, EndingASentenceKeepsAProsodyMarkForTheNextText)
{
    CeFrontRig t({dict()});
    t.Read(Gbk({0xD2F8, 0xD0D0}));
    CeSegment& g = t.work->seg;
    g.aFlags[2] = kCeFlagProsodyHash;  // set by the session behind the last syllable
    u8* pBefore = g.pBuffer;
    CeSyllableRecord* pRecords = g.pRecords;
    CeFrontEnd_EndSentence(t.pHolder, &t.front, &g, &t.work->sentence, 0, 0);
    EXPECT_EQ(g.aFlags[0], kCeFlagProsodyHash);
    EXPECT_EQ(g.aFlags[2], 0);
    EXPECT_EQ(g.nSyllableCount, 0);
    EXPECT_EQ(g.nBufferEnd, 0);
    EXPECT_EQ(g.pBuffer, pBefore + 4);
    EXPECT_EQ(g.pRecords, pRecords + 2);
    CeFrontEnd_Reset(&g, &t.work->sentence);
    EXPECT_EQ(g.aFlags[0], 0);
    EXPECT_EQ(g.pBuffer, t.work->sentence.aText);
    EXPECT_EQ(t.work->sentence.nPhoneCount, 2);
    EXPECT_EQ(t.work->sentence.nRecordCount, 2);
}

TEST(CeFrontEnd, RepeatedSentenceEndsStayInsideTheSentence)
{
    // Text and sentence ends without a word write in between, as repeated
    // ［zN］ marks do: the buffer and the records move on each time.
    CeFrontRig t({dict()});
    const CeSentence& s = t.work->sentence;
    for (int i = 0; i < 200; i++) {
        SCOPED_TRACE(i);
        const u32 nTaken = t.Append(kCeKindChinese, chinese(30));
        if (nTaken == 0) {
            writeWords(t);  // full: the session writes the words and offers the text again
            ASSERT_EQ(t.Append(kCeKindChinese, chinese(30)), 60u);
        } else {
            ASSERT_EQ(nTaken, 60u);
        }
        CeFrontEnd_EndSentence(t.pHolder, &t.front, &t.work->seg, &t.work->sentence, 0, 0);
        const CeSegment& g = t.work->seg;
        ASSERT_GE(g.pBuffer, s.aText);
        ASSERT_LE(g.pBuffer + g.nBufferEnd, s.aText + kCeSentenceTextBytes);
        ASSERT_LE(g.pRecords + g.nSyllableCount, s.aRecords + kCeSentenceRecords);
    }
    EXPECT_EQ(t.nWords, 128);
    EXPECT_EQ(t.nStatus, 1u);
}
