#pragma once
// The Chinese front end's character and word dictionary, read in place:
// per GB2312 character its readings (SyllableCode), a cost and the lists of
// the 2-, 3- and 4-character words that begin with it, each word with a
// cost and its choice of reading per character; and the labels and tags
// the personal-name rules score with. The segmentation asks it for the
// candidates at a text position and for a character's reading.
//
// Layout (byte offsets from the resource's start, values in its order):
//   0  u32 offset of tag table A       4  u32 offset of label table B
//   8  u32 x 6,768 character index, trail-major: the entry of lead L
//      (B0..F7) and trail T (A1..FE) at 8 + 4 x ((T - 0xA1) x 72 + (L - 0xB0))
// An index entry is 0 (none), bit 31 set (one reading, no words: the 16-bit
// word at the entry's own position is the reading) or a record's offset.
//
// A record, in 16-bit words: header (bits 0-7 cost, 8-11 type, 12-14 the
// reading count, 15 the default reading index), for type 15 an extension
// word and (count - 1) / 2 more, where count is the tag count of table A's
// entry extension + 16; the list word (bits 0-7 label index, 8-13 count c,
// 14-15 format F), for a label index the label values (two a word); by F
// the list lengths in words (0: N2 = c; 1: one word x, N2 = x & 0xFF,
// N4 = x >> 8, N3 = c; 2: two words a, b, N2 = a & 0xFFF, N4 = b & 0xFFF,
// N3 = c | (a & 0xF000) >> 8 | (b & 0xF000) >> 4); the readings; the lists.
// A list entry: header word (bit 15 clear), the 2nd to last characters
// (lead byte low, trail byte high), for bit 13 the reading selections.
//
// Data that breaks the layout never reads outside the resource: a bad
// entry reads as a character without candidate.

#include "common/vqres.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"

struct TtsHeapHolder;

// {1DAE236A-73C2-45D3-BB04-A780116BCDAD}
inline constexpr vqResID MandarinDictionaryId = {
    0x1DAE236A, 0x73C2, 0x45D3, {0xBB, 0x04, 0xA7, 0x80, 0x11, 0x6B, 0xCD, 0xAD}};
// {DEBED807-B753-401D-8742-A2A8D3C63B0C}
inline constexpr vqResID CantoneseDictionaryId = {
    0xDEBED807, 0xB753, 0x401D, {0x87, 0x42, 0xA2, 0xA8, 0xD3, 0xC6, 0x3B, 0x0C}};
// {A728D074-3612-406F-8277-134CEB5E4089}: in a speaker's data, selects Cantonese.
inline constexpr vqResID CantoneseMarkerId = {
    0xA728D074, 0x3612, 0x406F, {0x82, 0x77, 0x13, 0x4C, 0xEB, 0x5E, 0x40, 0x89}};

inline constexpr u32 kChsDictIndexAt = 8;
inline constexpr u32 kChsDictIndexEntries = 94 * 72;
inline constexpr u32 kChsDictMaxHeaderWords = 11;
inline constexpr u8 kChsDictMaxLabels = 9;

struct ChineseDictionary {
    u8 nMode;             // kCeModeMandarin or kCeModeCantonese
    u32 bAltReading;      // 1: the Taiwan reading rules are on (kept for the segmentation)
    ResReader* pReader;   // null when no dictionary was found
    u32 nTableA;          // offset of tag table A
    u32 nTableB;          // offset of label table B
    u8 aTagCount[256];    // tag bytes of each table A string (0 for entries 0-15)
    u8 aLabelCount[256];  // labels of each table B string (byte 0 always counts), at most 9
};

// The candidates at one text position.
struct ChsCandidates {
    u32 aWordId[4];    // word id of the 1- to 4-character word, 0 when none
    u8 aCost[4];       // its cost byte
    u8 aLength[4];     // length-and-structure byte: characters in the low nibble
    u32 nReadingAt;    // offset of the first character's reading list
    u8 nReadings;      // its reading count
    u8 nDefault;       // its default reading index
    u8 aSel2[2];       // reading index per character of the 2-character word
    u8 aSel3[3];       // ... of the 3-character word
    u8 aSel4[4];       // ... of the 4-character word
};

struct ChsLabels {
    u8 nCount;                       // labels, 0 for none
    u8 aLabel[kChsDictMaxLabels];    // label letters
    u8 aValue[kChsDictMaxLabels];    // their values
};

struct ChsTags {
    u8 nCount;       // tag values
    u8 aValue[12];
};

// Chooses the mode from the speaker's data (pSpeaker, In, may be null:
// Mandarin), opens that dictionary from pGroup (In) and reads its two count
// tables. Without the resource, or with one too short for its index, the
// reader stays null. Never fails otherwise.
void ChineseDictionary_Create(TtsHeapHolder* pHolder, ChineseDictionary* pDict, vqResGroup* pGroup,
                              const vqResID* pSpeaker);

// Releases the reader; the record stays usable as "no dictionary".
void ChineseDictionary_Destroy(TtsHeapHolder* pHolder, ChineseDictionary* pDict);

// Fills *pOut (Out) with the candidates of up to nLongest (1..4) characters
// at pText (In; nLongest x 2 bytes readable). A character outside B0..F7 /
// A1..FE, without index entry or with a broken record, or no dictionary,
// gives no candidate (all word ids 0).
void ChineseDictionary_GetWords(TtsHeapHolder* pHolder, ChineseDictionary* pDict, const u8* pText, u8 nLongest,
                                ChsCandidates* pOut);

// Decodes reading nIndex of the list at nReadingAt into *pnInitial,
// *pnFinal, *pnTone (Out) with the mode's syllable table; 0, 0, 0 when it
// lies outside the resource or is no syllable.
void ChineseDictionary_GetReading(ChineseDictionary* pDict, u32 nReadingAt, u8 nIndex, u8* pnInitial, u8* pnFinal,
                                  u8* pnTone);

// The entry of the n-character word pText (In) in the list pList (In, nWords
// 16-bit words), or null. Lists shorter than 8n words are scanned, longer
// ones halved; either way nothing outside the list is read.
[[nodiscard]] const u16* ChineseDictionary_FindInList(const u8* pText, u8 n, const u16* pList, u16 nWords);

// Copies up to 9 bytes of label string nIndex into aOut (Out, 9 bytes,
// zero-filled past the resource) and returns its label count.
u8 ChineseDictionary_ReadLabels(ChineseDictionary* pDict, u8 nIndex, u8* aOut);

// The labels of word nWordId (Out: count 0 when it has none).
void ChineseDictionary_GetLabels(TtsHeapHolder* pHolder, ChineseDictionary* pDict, u32 nWordId, ChsLabels* pOut);

// The tags of word nWordId (Out). A word of type below 15 has one tag, of
// value 1 in Mandarin and 0x80 in Cantonese mode; type 15 takes the tag
// count of its extended type from table A (none when that count is 0).
void ChineseDictionary_GetTags(TtsHeapHolder* pHolder, ChineseDictionary* pDict, u32 nWordId, ChsTags* pOut);

// Bit 14 of a 2- to 4-character entry's header, 0 for anything else.
[[nodiscard]] u32 ChineseDictionary_WordFlag(ChineseDictionary* pDict, u32 nWordId);
