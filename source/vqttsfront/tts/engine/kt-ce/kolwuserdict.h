#pragma once
// Word lexicon: Chinese words with explicit pinyin readings that take
// precedence over the dictionary's in Mandarin mode. The segmentation asks
// it for the longest word starting at a character and for the readings of
// each of that word's characters. Read in place.
//
// Layout (byte offsets from the resource's start, values in its order):
//   header: five u32, the offsets of the spelling table, the group table,
//     the first-character array, the node-offset array and the trie area
//   spelling table: u16 count, then {u16 id, letters, 0}
//   group table: u32 count, then {u16 group code, u32 entry count}; the
//     groups cut the first-character array into consecutive ranges
//   first-character array: u16 characters (lead byte low), sorted within
//     each group; node-offset array: one u32 per first character
//   trie node (at trie + offset): u8 c (bits 0-6 n, bit 7 several
//     readings), n u16 characters, u32 first child, u32 next sibling
//     (0xFFFFFFFF none), for bit 7 a u8 readings - 1, then the readings
//   reading: mask bytes (byte 0: bit 0 a word ends here (first reading
//     only), bits 1-6 characters 0-5, bit 7 another byte follows, which
//     covers the next 7 characters in bits 0-6), then for every set
//     character bit a u16 spelling id and a u16 tone (an ASCII digit)
//
// Broken data reads as "no word": every offset is checked, a walk is
// bounded, and the next reading is found by its full size.

#include "common/vqres.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"

struct TtsHeapHolder;

// {4A55619A-C9DF-499A-8260-274128630C73}
inline constexpr vqResID WordLexiconId = {
    0x4A55619A, 0xC9DF, 0x499A, {0x82, 0x60, 0x27, 0x41, 0x28, 0x63, 0x0C, 0x73}};

inline constexpr u32 kLexMaxReadings = 128;      // slots the caller provides
inline constexpr u32 kLexSpellingSlotBytes = 7;  // letters and the tone digit, no terminator when full
inline constexpr i32 kLexNoMatch = -2;
inline constexpr i32 kLexBeyondWord = -3;

struct WordLexicon {
    ResReader* pReader;   // null when the resource is missing or unusable
    u32 nTrieAt;          // offset of the trie area
    // The match.
    u32 nNodeChars;       // characters in the matched node
    u32 nMatched;         // characters of the matched word
    i32 nMatchNode;       // trie offset of the matched node, -1 for none
    u8 nGroupCode;        // group code of the last index hit, 254 without
    u8 bSeveral;          // the matched node has several readings
    // The index.
    u32 nGroupAt;         // offset of the group table
    u32 nFirstAt;         // offset of the first-character array
    u32 nNodesAt;         // offset of the node-offset array
    u32 nGroups;          // groups in the group table
    u32 nNextGroup;       // group the next root search starts at
    // The spelling table.
    u32 nSpellingAt;      // offset of its first entry
    u16 nSpellings;       // its entry count
};

// Opens the lexicon from pGroup (In). A missing resource, or one whose
// header points outside it, leaves the reader null (every match answers 0).
void WordLexicon_Create(TtsHeapHolder* pHolder, WordLexicon* pLex, vqResGroup* pGroup);

// Releases the reader.
void WordLexicon_Destroy(TtsHeapHolder* pHolder, WordLexicon* pLex);

// Looks for the longest word that starts at pText (In, nBytes bytes of
// two-byte characters). -1 when one was found (it becomes the match), 0
// otherwise: also without reader or with fewer than 2 bytes.
[[nodiscard]] i32 WordLexicon_Match(WordLexicon* pLex, const u8* pText, u32 nBytes);

// Characters of the matched word, kLexNoMatch without a match.
[[nodiscard]] i32 WordLexicon_MatchedLength(const WordLexicon* pLex);

// Writes the spelling and tone of character k of the matched word in every
// reading into the 7-byte slots aSlots (Out; a reading that gives the
// character no spelling leaves its slot as it was) and the reading count
// (at most 128) into *pnCount (Out). Returns 1, kLexNoMatch or
// kLexBeyondWord for k not below the matched length.
[[nodiscard]] i32 WordLexicon_GetReadings(WordLexicon* pLex, u8 k, u8* aSlots, u8* pnCount);

// Trie offset of the root node for pText's first character (In, 2 bytes)
// and its group code in *pnGroup (Out), searching the groups from the one
// after the previous hit; kLexNoMatch when no further group holds it.
[[nodiscard]] i32 WordLexicon_FindFirst(WordLexicon* pLex, const u8* pText, u8* pnGroup);

// Copies the letters of spelling nId (at most 6) into szOut (Out) and
// returns their count, 0 for an id not in the table.
u8 WordLexicon_GetSpelling(WordLexicon* pLex, u16 nId, char* szOut);

// The group code of the last index hit, 254 without a match.
[[nodiscard]] u8 WordLexicon_GroupCode(const WordLexicon* pLex);
