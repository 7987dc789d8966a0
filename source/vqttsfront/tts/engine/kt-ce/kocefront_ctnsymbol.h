#pragma once
// Syllable tables of the Chinese front end, the Cantonese half: the 694
// syllables in jyutping with the ids of the Cantonese phone set (initials 0
// or 145..230, finals 128..229, all above the Mandarin range), decoded and
// searched like the Mandarin table.

#include "vqttsfront/tts/engine/kt-ce/kocefront_chssymbol.h"

inline constexpr u16 kCantoneseSyllableCount = 694;
inline constexpr u8 kCantoneseToneBase = 13;
extern const SyllableRow CantoneseSyllableTable[kCantoneseSyllableCount];

// The same operations as the Mandarin table's (kocefront_chssymbol.h), over
// the Cantonese rows; tones map to the tone ids 14..22.
void CantoneseSyllable_Decode(u16 nCode, u8* pnInitial, u8* pnFinal, u8* pnTone);
[[nodiscard]] u16 CantoneseSyllable_FindSpelling(const char* szLetters, u8 nLength);
[[nodiscard]] u16 CantoneseSyllable_IndexOf(u8 nInitial, u8 nFinal);
u8 CantoneseSyllable_Spelling(u16 nIndex, char* szOut);
[[nodiscard]] const char* CantoneseSyllable_SpellingOf(u8 nInitial, u8 nFinal);
