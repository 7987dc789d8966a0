#pragma once
// Syllable tables of the Chinese front end, the Mandarin half: the 696
// syllables in pinyin, each with its initial and final phone ids (the
// Cantonese half, in jyutping, is kocefront_ctnsymbol.h). A syllable with
// its tone travels as a SyllableCode,
// (row index + 1) x 16 + tone 1 to 9; the tables turn a code into its phone
// pair and tone id and find a row by its spelling or by its pair.

#include "common/vqtypes.h"

inline constexpr u16 kMandarinSyllableCount = 696;
inline constexpr u16 kSyllableNotFound = 65535;
inline constexpr u8 kSyllableSpellingBytes = 8;  // longest spelling (6 letters) and a zero, rounded

// Mandarin tones 1..9 give the tone ids 5..13, Cantonese tones 14..22.
inline constexpr u8 kMandarinToneBase = 4;

struct SyllableRow {
    u8 nInitial;                             // initial phone id: 0 none, else 1..21 (Mandarin), 145..230 (Cantonese)
    u8 nFinal;                               // final phone id: 22..80 (Mandarin), 128..229 (Cantonese)
    u16 nSpare;                              // always 0
    char szSpelling[kSyllableSpellingBytes]; // lower-case letters (and "I" in three Mandarin rows)
};

extern const SyllableRow MandarinSyllableTable[kMandarinSyllableCount];

// Code of a syllable inside Chinese text: a two-byte character whose lead
// byte is 0x81 or above and whose trail byte is below 0x80.
[[nodiscard]] constexpr bool SyllableCode_IsInline(u8 nLead, u8 nTrail) { return nLead >= 0x81 && nTrail < 0x80; }
[[nodiscard]] constexpr u16 SyllableCode_FromInline(u8 nLead, u8 nTrail)
{
    return static_cast<u16>((nLead - 0x81) * 128 + nTrail);
}

// Decodes nCode into *pnInitial, *pnFinal and *pnTone (Out). A code whose
// row is beyond the table or whose tone is not 1..9 decodes to 0, 0, 0, so
// a bad code from data or text never reads outside the table.
void MandarinSyllable_Decode(u16 nCode, u8* pnInitial, u8* pnFinal, u8* pnTone);

// Index of the first row whose spelling is exactly the nLength letters at
// szLetters (In; no terminator needed), kSyllableNotFound when none.
[[nodiscard]] u16 MandarinSyllable_FindSpelling(const char* szLetters, u8 nLength);

// Index of the first row with the pair (nInitial, nFinal), kSyllableNotFound
// when none. The Mandarin pair l + ve answers lue (185) at once.
[[nodiscard]] u16 MandarinSyllable_IndexOf(u8 nInitial, u8 nFinal);

// Copies the spelling of row nIndex, zero-terminated, into szOut (Out, at
// least kSyllableSpellingBytes). Returns its length, 0 (and an empty
// string) for an index beyond the table.
u8 MandarinSyllable_Spelling(u16 nIndex, char* szOut);

// The spelling of the first row with the pair, or "<unknown>".
[[nodiscard]] const char* MandarinSyllable_SpellingOf(u8 nInitial, u8 nFinal);

// The table walks behind both halves, over any table of nRows rows (In).
void SyllableTable_Decode(const SyllableRow* pTable, u16 nRows, u8 nToneBase, u16 nCode, u8* pnInitial, u8* pnFinal,
                          u8* pnTone);
[[nodiscard]] u16 SyllableTable_FindSpelling(const SyllableRow* pTable, u16 nRows, const char* szLetters, u8 nLength);
[[nodiscard]] u16 SyllableTable_IndexOf(const SyllableRow* pTable, u16 nRows, u8 nInitial, u8 nFinal);
u8 SyllableTable_Spelling(const SyllableRow* pTable, u16 nRows, u16 nIndex, char* szOut);
