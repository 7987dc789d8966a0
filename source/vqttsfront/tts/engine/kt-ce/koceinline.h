#pragma once
// Inline readings: a reading given in the text (［＝hang2］ behind a
// character) fixes the reading of the last pending Chinese character. The
// letters before the last byte are a spelling of the mode's syllable table,
// the last byte the tone digit.

#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"

struct CeSession;

// The SyllableCode of nLength bytes of letters with a final tone digit at
// pLetters (In): (row + 1) x 16 + tone; 0 when the spelling is not in the
// table or the last byte is not a tone digit 1 to 9.
[[nodiscard]] u16 CeSession_MandarinCode(const u8* pLetters, u32 nLength);
[[nodiscard]] u16 CeSession_CantoneseCode(const u8* pLetters, u32 nLength);

// Gives the last pending Chinese character of pSegment (In/Out) the
// reading pLetters (In) in the mode's table and marks it fixed. Nothing
// happens for a code of 0 or when no Chinese character is pending.
void CeInline_Apply(u8 nMode, CeSegment* pSegment, const u8* pLetters, u32 nLength);

// The session's ［＝pinyin tone］ mark: CeInline_Apply in the mode of the
// session's front end, on the segment state pSegment (In/Out).
void CeSession_InlineReading(CeSession* pSession, CeSegment* pSegment, const u8* pLetters, u32 nLength);
