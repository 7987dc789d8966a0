#pragma once
// Phone classes of the Chinese-English front end, over phone ids 0-242:
// syllable nuclei (the Mandarin finals and the English vowels) and
// sonorants (the nuclei and m, n, l, ng, r, y, w). The English reading of
// words inside Chinese text divides phones into syllables with them.

#include "common/vqtypes.h"

inline constexpr u8 kPhoneClassNucleus = 0x80;
inline constexpr u8 kPhoneClassSonorant = 0x40;
inline constexpr u32 kPhoneClassEntries = 243;

// English phone ids in the engine's order (81-127).
inline constexpr u8 kEnS = 81, kEnT = 87, kEnK = 88, kEnR = 90, kEnD = 99, kEnM = 101, kEnN = 102, kEnL = 103,
                    kEnNg = 104, kEnY = 105, kEnW = 106, kEnEl = 107, kEnAa = 108, kEnUw = 127;

// The class bits of id nPhone: 0 for id 0, ids above 242 and consonants.
[[nodiscard]] u8 PhoneClass_Of(u8 nPhone);
// Nonzero when the class bit is set.
[[nodiscard]] inline u8 PhoneClass_Nucleus(u8 nPhone) { return PhoneClass_Of(nPhone) & kPhoneClassNucleus; }
[[nodiscard]] inline u8 PhoneClass_Sonorant(u8 nPhone) { return PhoneClass_Of(nPhone) & kPhoneClassSonorant; }
[[nodiscard]] inline u8 PhoneClass_NotNucleus(u8 nPhone) { return PhoneClass_Nucleus(nPhone) == 0; }
[[nodiscard]] inline u8 PhoneClass_NotSonorant(u8 nPhone) { return PhoneClass_Sonorant(nPhone) == 0; }
