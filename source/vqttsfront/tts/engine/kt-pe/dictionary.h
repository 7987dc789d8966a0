#pragma once
// The pure-English front end's pronunciation resources: the dictionary, a
// letter trie over bit-packed word lists read in place through its
// resource stream, and the exception list of homographs, loaded whole.
// Lookups give every stored word that starts a text (with the spelling
// variants of inflected forms); a match's pronunciation decodes into an
// EnglishPronRecord.
//
// EnglishDictionary stream (the stream's byte order):
//   u32 N; N u32 trie slots (nodes of 27 slots from index 1: word end, a..z;
//   a child slot has bit 31 clear and low 5 bits 27, the node index in bits
//   5 and up; a leaf has bit 31 set, list offset in u16s in bits 11-30,
//   length in bits 0-10); then the list area of u16s at 4 + 4N.
//   Word list: u16 S, first section (S u16s), optional path-word entry
//   (header with L = 0), second section sorted by letters, one last u16.
//   Entry: header (bit 15 clear, L in bits 10-13, two letters in 5-9, 0-4),
//   L/3 u16s of three letters (10-14, 5-9, 0-4), the pronunciation.
//   Pronunciation u16s have bit 15 set: first u16 bit 14 letter-to-sound,
//   bits 10-13 phones - 1, 6-9 part-of-speech set P (15 = extended), 0-5
//   stress row; second u16 bits 7-14 class byte, 0-6 the extension of P
//   (P = those + 14) or the first 7 phone bits; then 15 phone bits per u16,
//   6 bits per phone (id - 1), most significant first.
// EnglishExceptionList stream: u16 count; per word a header (bit 15 clear,
// high byte text length 1-20, low byte pronunciation u16s), the text two
// characters per u16 (first in the high byte), the pronunciation (first
// u16: bits 11-14 phones - 1, 6-10 P with 31 = extended as bits 0-6 of the
// second u16 + 30, 0-5 stress row).

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <type_traits>

struct ResReader;
struct TtsHeapHolder;
struct vqResGroup;
struct LtsModel;
struct TtsWordRecord;

extern const vqResID EnglishDictionary;     // {4B8B5553-FB88-41AF-ABFB-20A87409471F}
extern const vqResID EnglishExceptionList;  // {6DDD7E81-6F3F-47AA-91DA-22B580486CBB}

inline constexpr u32 kEnglishPronPhones = 16;         // phones of one pronunciation
inline constexpr u32 kEnglishMaxStubs = 16;          // stubs of one lookup
inline constexpr u32 kEnglishExceptionMaxText = 20;  // letters of an exception word
inline constexpr u32 kEnglishTrieNodeSlots = 27;     // word end, then a..z
inline constexpr u32 kEnglishRangeStack = 17;        // ranges of the second-section search
inline constexpr u8 kEnglishNoSyllable = 255;

// A bit of a pronunciation's class byte: a word of two or three letters
// that is read as a word when written in capitals too (US, IT, OFF). Any
// other word of two or three capitals is read as its letters' names.
inline constexpr u8 kEnglishClassCapitalWord = 2;

// Spelling variants of a stub: how the stored word's end is written in the text.
inline constexpr u8 kEnglishVariantExact = 1;
inline constexpr u8 kEnglishVariantDropE = 2;   // mak-ing
inline constexpr u8 kEnglishVariantYtoI = 4;    // happi-ness
inline constexpr u8 kEnglishVariantFtoV = 8;    // wolv-es
inline constexpr u8 kEnglishVariantFeToV = 16;  // kniv-es

// A decoded pronunciation (tLexInfo).
struct EnglishPronRecord {
    u8 aPhones[kEnglishPronPhones];  // English phone ids 1-47
    u8 nPhones;                     // 0-16
    u8 nPrimary;                    // syllable of the primary stress, or 255
    u8 nPrimary2;                   // syllable of a second primary stress, or 255
    u8 nSecondary;                  // syllable of the secondary stress, or 255
    u8 nPosSet;                     // part-of-speech set id: stored P + 1
    u8 nClass;                      // class byte, carried into the word entry
};
static_assert(std::is_trivially_copyable_v<EnglishPronRecord>);

// One stored word that starts a text.
struct EnglishStub {
    u32 nRef;      // bit 31: exception record index in bits 0-30; else the
                   // stream position of a dictionary pronunciation
    u8 nLetters;   // letters of the text the match covers
    u8 nVariant;   // kEnglishVariant*
};

// An exception word with its decoded pronunciation.
struct EnglishExceptionRecord {
    u8 nText;                              // 1-20
    char aText[kEnglishExceptionMaxText];  // lower case, not terminated
    EnglishPronRecord pron;
    u8 nSyllables;                         // syllables of its stress pattern
};

// The two resources of an open dictionary (the dictionary context). Empty (all zero) when the
// dictionary is missing or damaged.
struct EnglishDictContext {
    ResReader* pDict;                   // the dictionary stream, resident in memory
    u32 nSlots;                         // N, the trie slot count
    u32 nTrieAt;                        // stream offset of the trie: 4
    u32 nListAt;                        // stream offset of the list area: 4 + 4N
    u32 nStreamBytes;                   // bytes of the dictionary stream
    u32* pSlots;                        // the N slots, from the heap's low end
    ResReader* pExceptions;             // the exception stream, or null
    u32 nExceptions;                    // exception records
    EnglishExceptionRecord* pRecords;   // from the heap's high end
    u16 aLetterRange[26][2];            // per first letter a-z: where the record search
                                        // stands after its probes of other first letters
    u8 aMayStart[(27 * 27 * 27 + 7) / 8];  // a bit per first three characters (a-z, 26: any
                                        // other): set when a record may start such a text
};
static_assert(std::is_trivially_copyable_v<EnglishDictContext>);

// One row of the stress pattern table: y primary, z secondary, a unstressed.
struct EnglishStressPattern {
    const char* szPattern;  // one letter per syllable
    u8 nPrimary;            // first y, or 255
    u8 nPrimary2;           // second y, or 255
    u8 nSecondary;          // the z, or 255
};
extern const EnglishStressPattern StressPatternTable[64];

// --- Open and close ---

// Opens the dictionary of pGroup into *pCtx (Out), loads its trie slots
// into the heap's low end, then opens the exception list. A missing or
// damaged dictionary leaves *pCtx empty; a missing or damaged exception
// list leaves it without records. Returns 0, or vqErr_OutOfMemory when the
// slots or records do not fit (the context is then empty).
[[nodiscard]] u32 EnglishDictionary_Open(TtsHeapHolder* pHolder, EnglishDictContext* pCtx, vqResGroup* pGroup);

// Loads the exception list of pGroup into pCtx (In/Out). A missing or
// damaged list leaves no records. Returns 0 or vqErr_OutOfMemory.
[[nodiscard]] u32 EnglishExceptionList_Open(TtsHeapHolder* pHolder, EnglishDictContext* pCtx, vqResGroup* pGroup);

// Frees the exception records, then the trie slots, and closes both
// streams. Accepts an empty or half-opened context; leaves it empty.
void EnglishDictionary_Close(TtsHeapHolder* pHolder, EnglishDictContext* pCtx);

// -1 when EnglishDictionary can be opened in pGroup (the reader is closed
// again at once), else 0. Decides whether the pure-English engine serves
// English text.
[[nodiscard]] i32 EnglishDictionary_Probe(TtsHeapHolder* pHolder, vqResGroup* pGroup);

// --- Lookups ---

// The stored words that start szText (In, NUL-terminated, at a word
// start): mode 0 the dictionary, any other mode the exception list.
// Writes at most kEnglishMaxStubs stubs to aStubs (Out) and returns how
// many. A whole-word match in a word list replaces the stubs before it.
[[nodiscard]] u32 EnglishDictionary_Lookup(TtsHeapHolder* pHolder, const EnglishDictContext* pCtx, const char* szText,
                                           EnglishStub* aStubs, u32 nMode);

// Decodes the pronunciation nRef into *pPron (Out). A pronunciation made by
// letter-to-sound converts the nWord letters at pWord (In) with pLts, at
// most kEnglishPronPhones phones kept. Returns the syllable count of the
// stress pattern; 0 with an empty record for a reference the stream does
// not hold.
u32 EnglishDictionary_GetPron(const EnglishDictContext* pCtx, const LtsModel* pLts, u32 nRef, EnglishPronRecord* pPron,
                              const char* pWord, u32 nWord);

// The part-of-speech set id (stored P + 1) of the pronunciation nRef, 0
// for a reference the stream does not hold.
[[nodiscard]] u32 EnglishDictionary_GetPosSet(const EnglishDictContext* pCtx, u32 nRef);

// 2 when the pair (a, b) is listed in the pair list referenced by nRef
// (bit 30 set), 1 when a is listed alone, else 0. Only the low 19 bits of
// a and b count; b = 0 searches the single values only.
[[nodiscard]] u32 EnglishDictionary_FindPair(const EnglishDictContext* pCtx, u32 nRef, u32 a, u32 b);

// Writes the homograph group of the exception reference nRef into the
// current result record aRecords[*pnWordCount] (In/Out): alternatives count
// 1 and prefix phones, the record's phones, suffix phones; then for each
// further record of the group a 0 byte and the same, raising the count. A
// record that would pass 128 bytes sets *pStatus to 2 and ends the group;
// with no record left (*pnWordCount at 128) *pStatus becomes 1 and nothing
// is written.
void EnglishExceptionList_EmitHomographs(const EnglishDictContext* pCtx, u32 nRef, TtsWordRecord* aRecords,
                                         u8* pnWordCount, u32* pStatus, const u8* pPrefix, u32 nPrefix,
                                         const u8* pSuffix, u32 nSuffix);
