#pragma once
// The Chinese-English front end's own English dictionary and letter names.
// Nothing in the system reads English inside Chinese text this way (the
// pure-English front end reads English words); the reader is complete and
// tested on fixtures, and no such resource goes into the built-in image.
//
// CeEnglishDictionary (values in the resource's order): u32 node count N,
// then N nodes of 27 u32 slots, slot (letter AND 0xDF) - 0x40: 0 the end
// of a word, 1-26 the letters a-z. A slot holds 0xFFFFFFFF (no word), a
// word list (bit 31; bits 11-30 its offset in 16-bit words behind the
// nodes, bits 0-10 its length in words) or a child node (low 5 bits 27,
// the node's index above them). A word list holds entries sorted by their
// letters: a header word (bit 15 clear; bits 10-13 the letters left,
// bit 14 the secondary stress is primary), the letters five bits each
// (value + 'a'; up to two in the header's bits 5-9 and 0-4, three in each
// further word's bits 10-14, 5-9, 0-4), then with bit 15 set: the
// pronunciation word (bits 11-14 the phone count less 1, bits 0-10 the
// first phone bits), further 15-bit words of the phone bit string (six
// bits a phone, id - 81, most significant first), the stress word (bits
// 3-5 the primary syllable, 0-2 the secondary one plus 1, 0 for none) and
// the part-of-speech word (a row of 143).
//
// Letter slots, child nodes and list ranges are checked: anything outside
// reads as "not found".

#include "common/vqres.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"

struct TtsHeapHolder;

// {4C7F5471-07F7-4478-A006-725C3FD3DA29}
inline constexpr vqResID CeEnglishDictionaryId = {
    0x4C7F5471, 0x07F7, 0x4478, {0xA0, 0x06, 0x72, 0x5C, 0x3F, 0xD3, 0xDA, 0x29}};

inline constexpr u32 kCeEnglishMaxPhones = 16;

struct CeEnglishDictionary {
    ResReader* pReader;  // null when missing or unusable
    u32 nNodes;          // node count
    u32 nListAt;         // offset of the list area
};

// An entry found.
struct CeEnglishEntry {
    u8 aPhones[kCeEnglishMaxPhones];  // English phone ids 81-127
    u8 nPhones;
    u8 nPrimary;       // syllable with stress mark 2
    u8 nSecondary;     // syllable with stress mark 3 (or 2, see bPrimary2), 255 for none
    u8 bSecondaryIsPrimary;
    u8 nPartOfSpeech;  // row 0-142
};

void CeEnglishDictionary_Open(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict, vqResGroup* pGroup);
void CeEnglishDictionary_Close(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict);

// Looks the nLength letters at pLetters (In; case folded) up. True and
// *pEntry (Out) when the word is there.
[[nodiscard]] bool CeEnglishDictionary_Find(TtsHeapHolder* pHolder, CeEnglishDictionary* pDict, const u8* pLetters,
                                           u32 nLength, CeEnglishEntry* pEntry);

// The letter names of nCount letters (In; other bytes are skipped) into
// aPhones (Out, room for 6 x nCount ids); returns the ids written.
u32 CeEnglishDictionary_Spell(const u8* pLetters, u32 nCount, u8* aPhones);
