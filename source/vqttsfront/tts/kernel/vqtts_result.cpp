#include "vqttsfront/tts/kernel/vqtts_result.h"

#include "common/vqmemory.h"

#include <cstring>

// The current alternative of a record: its first byte, its length, and
// whether a separator ends it (so that another alternative follows).
struct Alternative {
    u32 nStart;
    u32 nLength;
    bool bSeparated;
};

static Alternative currentAlternative(const TtsWordRecord& rec)
{
    const u32 nUsed = rec.nLength < kTtsWordIdBytes ? rec.nLength : kTtsWordIdBytes;
    Alternative alt{rec.nCursor, 0, false};
    if (alt.nStart >= nUsed) {
        alt.nStart = nUsed;
        return alt;
    }
    const void* pSeparator = std::memchr(rec.aIds + alt.nStart, kTtsPhoneSeparator, nUsed - alt.nStart);
    const u32 i = pSeparator != nullptr ? static_cast<u32>(static_cast<const u8*>(pSeparator) - rec.aIds) : nUsed;
    alt.nLength = i - alt.nStart;
    alt.bSeparated = i < nUsed;
    return alt;
}

u32 TtsResult_Next(TtsWordRecord* aWords, u32 nWords, u8* pBuffer, u32* pnLength)
{
    const u32 nCapacity = *pnLength;
    *pnLength = 0;
    if (nWords > kTtsMaxWords) nWords = kTtsMaxWords;
    if (nCapacity > kTtsMaxResultBytes || nWords == 0) return TtsErr_Failed;

    // Measure first, so that a combination that does not fit leaves the
    // cursors where they were and passes nothing on.
    Alternative aAlt[kTtsMaxWords];
    u32 nTotal = 0;
    for (u32 i = 0; i < nWords; i++) {
        aAlt[i] = currentAlternative(aWords[i]);
        nTotal += aAlt[i].nLength + 1;
    }
    if (nTotal > nCapacity) return TtsErr_Failed;

    u32 nAt = 0;
    for (u32 i = 0; i < nWords; i++) {
        const Alternative& alt = aAlt[i];
        vqMemCopy(pBuffer + nAt, aWords[i].aIds + alt.nStart, alt.nLength);
        nAt += alt.nLength;
        pBuffer[nAt++] = kTtsPhoneEndOfWord;
    }
    *pnLength = nTotal;

    // Advance the odometer from the last word: a word that has a further
    // alternative moves to it and stops the carry; one at its last
    // alternative wraps to the first and carries on.
    for (u32 i = nWords; i-- > 0;) {
        const Alternative& alt = aAlt[i];
        if (alt.bSeparated) {
            aWords[i].nCursor = static_cast<u8>(alt.nStart + alt.nLength + 1);
            return TtsResult_More;
        }
        aWords[i].nCursor = 0;
    }
    return TtsResult_Last;
}
