/*
 * Collects text of one kind at a time in the segment buffer and turns each completed Chinese run
 * into syllables with words and readings. Reset points the segment into the sentence's text,
 * record and phone areas, so it has to run before the first Append writes through those pointers.
 * Append extends the open run and flushes it when the kind changes; Flush passes the bytes from
 * nRunStart to nBufferEnd through segmentation and the name rules. EndSentence then moves the text
 * and record pointers past what was pending, so the next text lands behind it.
 */
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"

#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chssplitword.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_engsplitword.h"

#include <cstddef>
#include <cstring>

static void copyBytes(u8* pDst, const u8* pSrc, u32 n)
{
    for (u32 i = 0; i < n; i++) pDst[i] = pSrc[i];
}

void CeFrontEnd_Create(TtsHeapHolder* pHolder, CeFrontEnd* pFront, vqResGroup* pGroup, const vqResID* pSpeaker)
{
    *pFront = {};
    // Kept because ReadEnglish opens its resources later; the group therefore has to outlive the
    // front end.
    pFront->pGroup = pGroup;
    // The dictionary comes first because its nMode decides below whether the lexicon gets a group.
    // A null group leaves a lexicon that matches nothing.
    ChineseDictionary_Create(pHolder, &pFront->tDict, pGroup, pSpeaker);
    NameModel_Open(pHolder, pFront, pGroup);
    // The lexicon holds pinyin readings: Mandarin only.
    WordLexicon_Create(pHolder, &pFront->tLexicon, pFront->tDict.nMode == kCeModeMandarin ? pGroup : nullptr);
}

void CeFrontEnd_Destroy(TtsHeapHolder* pHolder, CeFrontEnd* pFront)
{
    if (pFront == nullptr) return;
    // Without a ReadEnglish call the two English members are only zeroed and were never opened, so
    // they are not closed either.
    if (pFront->bEnglishOpen != 0) {
        CeEnglishLts_Close(pHolder, &pFront->tEnglishLts);
        CeEnglishDictionary_Close(pHolder, &pFront->tEnglish);
        pFront->bEnglishOpen = 0;
    }
    WordLexicon_Destroy(pHolder, &pFront->tLexicon);
    NameModel_Close(pHolder, pFront);
    ChineseDictionary_Destroy(pHolder, &pFront->tDict);
}

void CeFrontEnd_Reset(CeSegment* pSeg, CeSentence* pSentence)
{
    pSentence->nTextLength = 0;
    // Two phones and kCeBoundaryRecords records are reserved in front of the first syllable. The
    // counts start behind them, and so do the segment's record and phone pointers below.
    pSentence->nPhoneCount = 2;
    pSentence->nRecordCount = kCeBoundaryRecords;
    pSentence->aRecords[kCeBoundaryRecords] = {};
    pSentence->aPhones[0] = pSentence->aPhones[1] = 0;
    pSentence->aPhoneSyllable[0] = pSentence->aPhoneSyllable[1] = 0;
    pSeg->pBuffer = pSentence->aText;
    pSeg->pRecords = pSentence->aRecords + kCeBoundaryRecords;
    pSeg->pPhones = pSentence->aPhones + 2;
    pSeg->pPhoneSyllable = pSentence->aPhoneSyllable + 2;
    // The per-syllable arrays lie back to back, from aFlags to the end of
    // aWordId: one block clear rather than a store per field.
    static_assert(offsetof(CeSegment, aWordLength) == offsetof(CeSegment, aFlags) + kCeMaxSyllables &&
                  offsetof(CeSegment, aWordShape) == offsetof(CeSegment, aWordLength) + kCeMaxSyllables &&
                  offsetof(CeSegment, aWordCost) == offsetof(CeSegment, aWordShape) + kCeMaxSyllables &&
                  offsetof(CeSegment, aWordId) >= offsetof(CeSegment, aWordCost) + kCeMaxSyllables);
    // aWordId may begin after alignment padding, which is why the last assertion uses >=. Taking
    // the end from its own offset and size covers the padding as well.
    constexpr size_t kArraysAt = offsetof(CeSegment, aFlags);
    constexpr size_t kArraysEnd = offsetof(CeSegment, aWordId) + sizeof(CeSegment::aWordId);
    std::memset(reinterpret_cast<u8*>(pSeg) + kArraysAt, 0, kArraysEnd - kArraysAt);
    pSeg->nBufferEnd = 0;
    pSeg->nPhoneEnd = 0;
    pSeg->nSyllableCount = 0;
    pSeg->nRunStart = 0;
    pSeg->nKind = kCeKindChinese;
}

// Room left in the sentence for the buffer's text and for syllables, as
// seen from the segment state. Without a known sentence (no EndSentence
// yet) the buffer and the records are where a reset put them.
static void sentenceRoom(const CeFrontEnd* pFront, const CeSegment* pSeg, u32* pnText, u32* pnSyllables)
{
    const CeSentence* s = pFront->pSentence;
    u32 nTextUsed = 0, nRecordsUsed = 0;
    // The distances count only when both pointers lie in this sentence's areas; otherwise the used
    // amounts stay 0, as after a reset.
    if (s != nullptr && pSeg->pBuffer >= s->aText && pSeg->pBuffer <= s->aText + kCeSentenceTextBytes &&
        pSeg->pRecords >= s->aRecords + kCeBoundaryRecords && pSeg->pRecords <= s->aRecords + kCeSentenceRecords) {
        nTextUsed = static_cast<u32>(pSeg->pBuffer - s->aText);
        nRecordsUsed = static_cast<u32>(pSeg->pRecords - (s->aRecords + kCeBoundaryRecords));
    }
    *pnText = kCeSentenceTextBytes - nTextUsed;
    // Syllables already produced plus one for each two bytes of a Chinese run not processed yet: 3
    // syllables and an open run of 8 bytes give 3 + 4 = 7.
    const u32 nPending = pSeg->nSyllableCount + (pSeg->nKind == kCeKindChinese && pSeg->nBufferEnd > pSeg->nRunStart
                                                     ? (pSeg->nBufferEnd - pSeg->nRunStart) / 2u
                                                     : 0u);
    const u32 nUsed = nRecordsUsed + nPending;
    *pnSyllables = nUsed < kCeSyllableCapacity ? kCeSyllableCapacity - nUsed : 0;
}

u32 CeFrontEnd_Append(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg, u8 nKind, const u8* pText,
                      u32 nLength)
{
    if (nKind == kCeKindBreak) {
        // A break stores no bytes. It closes the open run and reports the whole length as taken.
        if (pSeg->nKind != kCeKindBreak) CeFrontEnd_Flush(pHolder, pFront, pSeg);
        pSeg->nKind = kCeKindBreak;
        return nLength;
    }
    if (pText == nullptr || nLength == 0) return 0;
    u32 nText = 0, nSyllables = 0;
    sentenceRoom(pFront, pSeg, &nText, &nSyllables);
    const bool bPending = pSeg->nBufferEnd != 0 || pSeg->nSyllableCount != 0;
    // Text behind an earlier sentence part that no longer fits: with nothing
    // pending, start over at the sentence's beginning.
    if (!bPending && pFront->pSentence != nullptr && (nText < kCeSegmentBufferBytes || nSyllables < kCeSegmentBufferBytes / 2)) {
        pSeg->pBuffer = pFront->pSentence->aText;
        pSeg->pRecords = pFront->pSentence->aRecords + kCeBoundaryRecords;
        pSeg->nRunStart = 0;
        sentenceRoom(pFront, pSeg, &nText, &nSyllables);
    }
    u32 nCap = kCeSegmentBufferBytes < nText ? kCeSegmentBufferBytes : nText;
    // Chinese text becomes one syllable per two bytes: the records must hold them.
    if (nKind == kCeKindChinese && pSeg->nBufferEnd + 2 * nSyllables < nCap) nCap = pSeg->nBufferEnd + 2 * nSyllables;
    u32 nTake = nLength;
    if (pSeg->nBufferEnd + nLength > nCap) {
        // Refused before anything is flushed or copied, so the caller can offer the same run again
        // once the buffer is empty.
        if (pSeg->nBufferEnd != 0) return 0;
        nTake = nCap;
        // Keeps two-byte characters whole: a cap of 125 takes 124 bytes.
        if (nKind == kCeKindChinese) nTake &= ~1u;
        if (nTake == 0) return 0;
    }
    if (pSeg->nKind != nKind) {
        // Flush reads the old nKind and nRunStart, so both may change only after it.
        CeFrontEnd_Flush(pHolder, pFront, pSeg);
        pSeg->nRunStart = pSeg->nBufferEnd;
        pSeg->nKind = nKind;
    }
    copyBytes(pSeg->pBuffer + pSeg->nBufferEnd, pText, nTake);
    // The sum is at most nCap, which never exceeds the segment buffer size, so it fits the byte.
    pSeg->nBufferEnd = static_cast<u8>(pSeg->nBufferEnd + nTake);
    return nTake;
}

void CeFrontEnd_Flush(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg)
{
    // Runs of other kinds stay in the buffer unprocessed.
    if (pSeg->nKind != kCeKindChinese || pSeg->nBufferEnd <= pSeg->nRunStart) return;
    CeFrontEnd_Process(pHolder, pFront, pSeg);
    pSeg->nRunStart = pSeg->nBufferEnd;  // processed once only
}

void CeFrontEnd_FlushRun(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg)
{
    CeFrontEnd_Flush(pHolder, pFront, pSeg);
    // Flush moves nRunStart only for a Chinese run it processed; this covers the other kinds too.
    // With the break kind set, the next text of another kind opens a new run.
    pSeg->nRunStart = pSeg->nBufferEnd;
    pSeg->nKind = kCeKindBreak;
}

void CeFrontEnd_Process(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg)
{
    // Taken before segmentation adds syllables, so that the name rules start at this run and leave
    // earlier ones alone.
    const u8 nFirst = pSeg->nSyllableCount;
    ChineseSegmentation_Run(pHolder, pFront, pSeg);
    NameRules_Apply(pHolder, pFront, pSeg, nFirst);
}

void CeFrontEnd_EndSentence(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg, CeSentence* pSentence,
                            u32 /*nUnused1*/, u32 /*nUnused2*/)
{
    // Later appends measure their remaining room against this sentence.
    pFront->pSentence = pSentence;
    CeFrontEnd_Flush(pHolder, pFront, pSeg);
    const u32 n = pSeg->nSyllableCount;
    if (n == 0) return;
    pSeg->nPhoneEnd = 0;
    // Has to happen before nBufferEnd is cleared, or the next text would overwrite this one.
    pSeg->pBuffer += pSeg->nBufferEnd;
    pSeg->nBufferEnd = 0;
    pSeg->nRunStart = 0;
    // A prosody mark that followed the last syllable stays for the next text.
    const u8 nCarry = pSeg->aFlags[n];
    // Syllable numbers restart at 0 for the next text, so with 5 syllables pending the value of
    // flag 5 moves to flag 0.
    for (u32 i = 0; i < kCeMaxSyllables; i++) pSeg->aFlags[i] = 0;
    pSeg->aFlags[0] = nCarry;
    pSeg->nSyllableCount = 0;
    pSeg->pRecords += n;
    pSeg->pRecords[0].nPhonePos = 0;
}

u32 CeFrontEnd_ReadEnglish(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSeg, const u8* pText, u32 nLength)
{
    if (pText == nullptr || nLength == 0) return nLength;
    // Opened on first use, not at creation: nothing else reads them, and an
    // instance that never reads English this way pays nothing for them.
    if (pFront->bEnglishOpen == 0) {
        CeEnglishDictionary_Open(pHolder, &pFront->tEnglish, pFront->pGroup);
        CeEnglishLts_Open(pHolder, &pFront->tEnglishLts, pFront->pGroup);
        pFront->bEnglishOpen = 1;
    }
    bool bSymbols = false;
    // A single byte of 0xC0 or above sends the whole text to the symbol reader; ASCII letters and
    // the apostrophe lie below 0x80.
    for (u32 i = 0; i < nLength; i++) bSymbols = bSymbols || pText[i] >= 0xC0;
    if (bSymbols)
        CeEnglish_SymbolsToPhones(pSeg, pText, nLength);
    else
        CeEnglish_ReadWord(pHolder, &pFront->tEnglish, &pFront->tEnglishLts, pSeg, pText, nLength);
    return nLength;
}

// Process and ReadEnglish have no entry here; Process is reached through Flush. Designated
// initializers must keep the order in which the struct declares its members.
const CeFrontEndOps CeFrontEnd_Ops = {
    .nFrontEndBytes = sizeof(CeFrontEnd),
    .lpfnCreate = CeFrontEnd_Create,
    .lpfnDestroy = CeFrontEnd_Destroy,
    .lpfnReset = CeFrontEnd_Reset,
    .lpfnAppend = CeFrontEnd_Append,
    .lpfnFlush = CeFrontEnd_Flush,
    .lpfnFlushRun = CeFrontEnd_FlushRun,
    .lpfnEndSentence = CeFrontEnd_EndSentence,
};
