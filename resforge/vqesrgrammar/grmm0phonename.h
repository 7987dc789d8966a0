#pragma once
// Names of the text front end's phone ids, for the lexicon builder's logs:
// the engine's table (ids 0-127: "ESR_Phone_Null", the Mandarin initials
// and finals as "ESR_CnPhone_...", the English phones as "ESR_EnPhone_...")
// and the tool's own "garbage" as 128.

#include "resforge/globals.h"
#include "vqesrkernel/esrphonename.h"

#include <array>

inline constexpr u32 kGrmM0PhoneNameNum = kEsrPhoneNameNum + 1; // ids 0..128
using GrmM0PhoneNameTable = std::array<EsrPhoneName, kGrmM0PhoneNameNum>;

// Indexed by phone id; each name zero-terminated in its slot.
extern const GrmM0PhoneNameTable g_szEsrPhoneName;
