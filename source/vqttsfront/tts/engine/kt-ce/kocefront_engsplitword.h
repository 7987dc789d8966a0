#pragma once
// English inside Chinese text: phonetic symbols or English words become
// English phone ids (81-127) and syllables in the segment state. Nothing
// in the system calls these readers (the front end's flush leaves letter
// runs unread and English words go to the pure-English front end).
//
// Phones go behind the pending ones (pPhones from nPhoneEnd), each
// syllable's stress mark (1 plain, 2 primary, 3 secondary) into its
// record's tone byte, and groups of at most 127 syllables become one word
// each. What does not fit the segment state is left out.

#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_engdict.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_englts.h"

inline constexpr u8 kCeStressPlain = 1, kCeStressPrimary = 2, kCeStressSecondary = 3;
inline constexpr u8 kCeSymbolPrimary = 0xCD;    // ˈ
inline constexpr u8 kCeSymbolSecondary = 0xCE;  // ˌ
inline constexpr u32 kCeMaxWordSyllables = 127;

// Phonetic symbols (letters and the bytes of the front end's phonetic code
// page: ŋ C0, ə C1, ɔ C3, ɛ C4, ʃ C5, ʌ C6, ʒ C7, ʣ C8, ʤ C9, ʦ CA, ʧ CB,
// θ CC, ˈ CD, ˌ CE, ː CF, æ E6, ð F0) into phones and syllables.
void CeEnglish_SymbolsToPhones(CeSegment* pSegment, const u8* pSymbols, u32 nLength);

// Divides nPhones phones at pPhones[nPhonePos] into syllables numbered
// from nFirst: a syllable ends after every nucleus, a sonorant between two
// nuclei closes the first, and m, n, l, ng closes a syllable when neither
// a nucleus nor y, w follows it. Writes each phone's syllable; returns the
// syllable count.
u8 CeEnglish_Syllabify(CeSegment* pSegment, u8 nFirst, u16 nPhonePos, u16 nPhones);

// Reads an English word (nLength letters at pLetters): o'clock; spelled
// words (no vowel letter; all capitals below 4 letters but for a few
// words); the dictionary pDict (In, may be empty), also for the stem of an
// inflection; then the letter-to-sound model pLts (In, may be null or
// empty: the word is spelled). The inflection and a contraction after an
// apostrophe ('s, 've, 'll, 're, 'd, 'm, n't) add their phones behind the
// stem's.
void CeEnglish_ReadWord(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict, const CeEnglishLts* pLts, CeSegment* pSegment,
                        const u8* pLetters, u32 nLength);
