// The English work record's scratch arena and its queries over a
// hand-filled sentence.

#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"

#include <gtest/gtest.h>

#include <memory>

TEST(EnglishWorkRecord, ArenaGivesTemporaryAndPermanentBlocks)
{
    auto w = std::make_unique<EnglishWorkRecord>();
    w->nScratchUsed = w->nScratchMark = 0;
    u8* a = static_cast<u8*>(EnglishWorkRecord_AllocTemp(w.get(), 5));  // rounded to 8
    ASSERT_EQ(a, w->aScratch);
    EXPECT_EQ(w->nScratchUsed, 8u);
    EXPECT_EQ(EnglishWorkRecord_AllocTemp(w.get(), kEnglishScratchBytes - 7), nullptr);  // 8 + 2,300 > 2,304
    EXPECT_EQ(w->nScratchUsed, 8u);
    EnglishWorkRecord_ResetTemp(w.get());
    EXPECT_EQ(w->nScratchUsed, 0u);
    u8* p = static_cast<u8*>(EnglishWorkRecord_Alloc(w.get(), 100));
    EXPECT_EQ(p, w->aScratch);
    EXPECT_EQ(w->nScratchMark, 100u);
    EnglishWorkRecord_ResetTemp(w.get());
    EXPECT_EQ(EnglishWorkRecord_AllocTemp(w.get(), 4), w->aScratch + 100);
    EXPECT_NE(EnglishWorkRecord_AllocTemp(w.get(), kEnglishScratchBytes - 104), nullptr);  // exactly full
    EXPECT_EQ(EnglishWorkRecord_AllocTemp(w.get(), 1), nullptr);
}

TEST(EnglishWorkRecord, QueriesOverUnitsAndPhrases)
{
    // Syllables: 0-2 pauses, then two words of two syllables (3-4, 5-6)
    // with a comma between them (boundary 4 at 4), the sentence end at 6,
    // closing pauses 7-9. Syllable marks on 3 and 6; stresses 10, 0, 9, 0.
    auto w = std::make_unique<EnglishWorkRecord>();
    w->nSyllables = 10;
    const u8 boundary[10] = {0, 0, 5, 1, 4, 0, 5, 0, 0, 0};
    const u8 stress[10] = {255, 255, 255, 10, 0, 9, 0, 255, 255, 255};
    const u16 first[10] = {0, 0, 1, 2, 4, 6, 8, 10, 11, 11};
    for (u32 i = 0; i < 10; i++) w->aSyllables[i] = {0, static_cast<u8>(i == 3 || i == 6), stress[i], boundary[i], first[i], nullptr};
    // Phones: 0 252, t 36 | l 40, s 27 | k 36, 23 39 ... 253 0.
    const u8 phones[] = {0, 252, 7, 36, 23, 40, 1, 27, 8, 36, 253, 0};
    w->nPhones = sizeof(phones);
    for (u32 i = 0; i < w->nPhones; i++) w->aPhones[i] = phones[i];
    w->nWords = 2;
    w->aWords[0] = {nullptr, 4, 1, 0, 2, 3, 0};
    w->aWords[1] = {nullptr, 4, 1, 0, 2, 5, 0};
    w->nUnits = 2;
    w->aUnitStarts[0] = 3;
    w->aUnitStarts[1] = 5;

    EXPECT_EQ(EnglishWorkRecord_SyllablesAfter(w.get(), 3, 4), 1u);   // 4 ends the unit
    EXPECT_EQ(EnglishWorkRecord_SyllablesBefore(w.get(), 6, 4), 1u);  // 5 starts it
    EXPECT_EQ(EnglishWorkRecord_UnitLength(w.get(), 5, 4), 2u);
    EXPECT_EQ(EnglishWorkRecord_UnitLength(w.get(), 3, 1), 1u);
    EXPECT_EQ(EnglishWorkRecord_CountMarked(w.get(), 5, 5), 2u);      // 3 and 6, one level-5 unit 3-6
    EXPECT_EQ(EnglishWorkRecord_CountMarkedBefore(w.get(), 5), 0u);   // level-3 unit of 5 starts at 5
    EXPECT_EQ(EnglishWorkRecord_WordOfSyllable(w.get(), 6), 1u);
    EXPECT_EQ(EnglishWorkRecord_UnitWords(w.get(), 4, 5), 2u);
    EXPECT_EQ(EnglishWorkRecord_SyllableOfPhone(w.get(), 7), 5);
    EXPECT_EQ(EnglishWorkRecord_FirstVowel(w.get(), 5), 27u);
    EXPECT_EQ(EnglishWorkRecord_BoundaryBefore(w.get(), 5), 4u);
    EXPECT_EQ(EnglishWorkRecord_BoundaryBefore(w.get(), 0), 5u);      // edges
    EXPECT_EQ(EnglishWorkRecord_BoundaryAt(w.get(), 9), 5u);
    EXPECT_EQ(EnglishWorkRecord_UnitStartBoundary(w.get(), 1), 4u);
    EXPECT_EQ(EnglishWorkRecord_UnitStartBoundary(w.get(), 2), 5u);
    EXPECT_EQ(EnglishWorkRecord_UnitEndsPhrase(w.get(), 0), 1);
    EXPECT_EQ(EnglishWorkRecord_UnitEndsPhrase(w.get(), 2), -1);
    EXPECT_EQ(EnglishWorkRecord_WordEndsPhrase(w.get(), 0), 1);
    EXPECT_EQ(EnglishWorkRecord_WordEndsPhrase(w.get(), 1), -1);      // the last word
    EXPECT_EQ(EnglishWorkRecord_PhraseCount(w.get(), 4), 1u);         // level-4 unit 3-4: one boundary of 3 or more (4)
    EXPECT_EQ(EnglishWorkRecord_StressedAfter(w.get(), 5), 1u);
    EXPECT_EQ(EnglishWorkRecord_StressedBefore(w.get(), 4), 1u);
    EXPECT_STREQ(EnglishWorkRecord_StressName(10), "Stress");
    EXPECT_STREQ(EnglishWorkRecord_StressName(1), "OneSyl");
    EXPECT_STREQ(EnglishWorkRecord_StressName(255), "XX");
    EXPECT_STREQ(EnglishWorkRecord_StressName(7), "XX");
}
