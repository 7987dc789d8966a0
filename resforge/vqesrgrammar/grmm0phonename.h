#pragma once
// Names of the text front end's phone ids, for the lexicon builder's logs:
// "ESR_Phone_Null" for id 0 (no initial), the Mandarin initials and finals
// as "ESR_CnPhone_..." (1-80), the English phones as "ESR_EnPhone_..."
// (81-127), and the tool's own "garbage" as 128. Entries 0-127 match the
// engine's phone-name table.

#include "resforge/globals.h"

#include <array>

inline constexpr u32 kEsrPhoneNameNum = 129;    // ids 0..128
inline constexpr u32 kEsrPhoneNameBytes = 50;   // slot size: names of at most 49 characters

using EsrPhoneNameTable = std::array<std::array<char, kEsrPhoneNameBytes>, kEsrPhoneNameNum>;

// Indexed by phone id; each name zero-terminated in its slot.
extern const EsrPhoneNameTable g_szEsrPhoneName;
