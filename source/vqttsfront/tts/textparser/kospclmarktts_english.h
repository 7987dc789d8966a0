#pragma once
// The normaliser's English module: reads the first token of the window when
// the text is read as English, and letter tokens inside Chinese text. It
// recognises ordinals (21st, "the 5"), clock times and ranges of them,
// company and title abbreviations; otherwise it sends the token with a
// segment type chosen from its class and the number strategy. Numbers it
// reads become English words (konumtrans.h), each sent as English words.
// It keeps no state: it works on the normaliser's window and sets its
// consumed count.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

struct SpecialMarkNormaliser;

inline constexpr u8 kEnglishNone = 255;  // an absent part of a time or date

// Reads the first token (and whatever a pattern takes with it) and sets the
// consumed count (at least 1).
void EnglishModule_Read(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);

// The recognisers: -1 when the pattern was read (segments sent, consumed
// count set), 0 when it does not apply. The date reader is kept for
// completeness; EnglishModule_Read never calls it.
[[nodiscard]] i32 EnglishModule_ReadOrdinal(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);
[[nodiscard]] i32 EnglishModule_ReadTime(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);
[[nodiscard]] i32 EnglishModule_ReadAbbreviation(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);
[[nodiscard]] i32 EnglishModule_ReadDate(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);

// True when token k is digits followed by a matching two-letter ordinal
// suffix (st, nd, rd, th; any case).
[[nodiscard]] bool EnglishModule_HasOrdinalSuffix(SpecialMarkNormaliser* pNorm, u32 k);

// The time at token k (h:mm or h:mm:ss with a colon or ratio sign, and an
// am/pm token after spaces and line feeds): the tokens it occupies, 0 for
// none. The parts' token indices go to the out parameters (kEnglishNone
// when absent).
[[nodiscard]] u32 EnglishModule_FindTime(SpecialMarkNormaliser* pNorm, u32 k, u8* pnHour, u8* pnMinute,
                                         u8* pnSecond, u8* pnAmPm);

// Sends a time found by EnglishModule_FindTime.
void EnglishModule_EmitTime(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nHour, u8 nMinute,
                            u8 nSecond, u8 nAmPm);

// Month number 1 to 12 of token k, 0 when it names none.
[[nodiscard]] u32 EnglishModule_FindMonth(SpecialMarkNormaliser* pNorm, u32 k);

// The date at token k: tokens occupied (0 none), the day and year token
// indices (year kEnglishNone when absent).
[[nodiscard]] u32 EnglishModule_FindDate(SpecialMarkNormaliser* pNorm, u32 k, u8* pnDay, u8* pnYear);

// Sends one segment: type 5 digit by digit, 7 as a cardinal, 8 as an
// ordinal, each word as English words (type 4); any other type unchanged.
void EnglishModule_Emit(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nType, const u8* pText,
                        u32 nLength);
