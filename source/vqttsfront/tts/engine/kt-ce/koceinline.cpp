/*
 * Turns a spelling with a tone digit into a syllable code and writes its phones and tone over the
 * place of the last character in the open Chinese run. It works on a run that is still
 * unprocessed, so it has to be called after the character is appended and before the run is
 * flushed.
 */
#include "vqttsfront/tts/engine/kt-ce/koceinline.h"

#include "vqttsfront/tts/engine/kt-ce/koceengine.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_ctnsymbol.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"

static u16 codeOf(const SyllableRow* pTable, u16 nRows, const u8* pLetters, u32 nLength)
{
    if (pLetters == nullptr || nLength < 2 || nLength > kSyllableSpellingBytes) return 0;
    const u8 nTone = pLetters[nLength - 1];
    if (nTone < '1' || nTone > '9') return 0;
    const u16 nRow =
        SyllableTable_FindSpelling(pTable, nRows, reinterpret_cast<const char*>(pLetters), static_cast<u8>(nLength - 1));
    if (nRow == kSyllableNotFound) return 0;
    // Adding 1 to the row keeps 0 free for "no code": row 4 with tone 2 gives 5 x 16 + 2 = 82.
    return static_cast<u16>((nRow + 1) * 16 + (nTone - '0'));
}

u16 CeSession_MandarinCode(const u8* pLetters, u32 nLength)
{
    return codeOf(MandarinSyllableTable, kMandarinSyllableCount, pLetters, nLength);
}

u16 CeSession_CantoneseCode(const u8* pLetters, u32 nLength)
{
    return codeOf(CantoneseSyllableTable, kCantoneseSyllableCount, pLetters, nLength);
}

void CeInline_Apply(u8 nMode, CeSegment* pSeg, const u8* pLetters, u32 nLength)
{
    const bool bCantonese = nMode == kCeModeCantonese;
    const u16 nCode = bCantonese ? CeSession_CantoneseCode(pLetters, nLength) : CeSession_MandarinCode(pLetters, nLength);
    // The open run must hold at least one whole two-byte character.
    if (nCode == 0 || pSeg->nKind != kCeKindChinese || pSeg->nBufferEnd < pSeg->nRunStart + 2) return;
    // Index of the last character within the run: a run from byte 10 to 16 has 3 characters, so j
    // is 2. With 4 syllables already pending, s is 6 and the phone pair lies 4 bytes behind
    // nPhoneEnd.
    const u32 j = (pSeg->nBufferEnd - pSeg->nRunStart) / 2u - 1;
    const u32 s = pSeg->nSyllableCount + j;
    if (s >= kCeSyllableCapacity) return;
    u8* pPair = pSeg->pPhones + pSeg->nPhoneEnd + 2 * j;
    u8 nTone = 0;
    if (bCantonese)
        CantoneseSyllable_Decode(nCode, &pPair[0], &pPair[1], &nTone);
    else
        MandarinSyllable_Decode(nCode, &pPair[0], &pPair[1], &nTone);
    pSeg->pRecords[s].nTone = nTone;
    pSeg->aFlags[s] |= kCeFlagFixed;
}

void CeSession_InlineReading(CeSession* pSession, CeSegment* pSegment, const u8* pLetters, u32 nLength)
{
    if (pSession == nullptr || pSession->pFront == nullptr) return;
    CeInline_Apply(CeFrontEnd_Head(pSession->pFront)->nMode, pSegment, pLetters, nLength);
}
