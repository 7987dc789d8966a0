#pragma once
// The Chinese front end's letter-to-sound model: English words inside
// Chinese text that its English dictionary does not hold get their phones
// from one decision tree per letter, and their stress from a tree that
// scores each syllable's nucleus.
//
// CeEnglishLtsModel (u32 values in the resource's order): 26 offsets of
// the letter blocks (a to z), the offset of the stress block, then the
// blocks; an offset counts from the resource's start.
//   letter block: u32 tree bytes T, u8 output count K (1-56), K output
//                 numbers (0-55, kCeLtsOutputs), then T bytes of a
//                 byte-coded C4.5 tree (the engine's form, jumps counted
//                 from the tree's first byte) whose class c picks output c
//                 of the block; T = 0: the letter always takes its first
//                 output.
//   stress block: u32 tree bytes T, then the tree; its class (0-31) is a
//                 nucleus's score.
// Letter tree features (kCeLtsLetterFeatures): the letters 4, 3, 2 and 1
// before the letter and 1 to 4 after it (0-25, 26 beyond the word), then
// the output numbers of the last three letters, oldest first (56 before
// the word). Stress tree features (kCeLtsStressFeatures): the phone
// classes (CeLts_PhoneClass) of the 4 phones before the nucleus, the
// nucleus and the 4 after it (44 beyond the word).
//
// Every offset, length and count is checked: a damaged block reads as no
// tree, a tree that does not classify gives the letter its first output.

#include "common/vqres.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"

struct TtsHeapHolder;

// {783B19FF-F760-4400-A22E-B375CDD86DE1}
inline constexpr vqResID CeEnglishLtsModelId = {
    0x783B19FF, 0xF760, 0x4400, {0xA2, 0x2E, 0xB3, 0x75, 0xCD, 0xD8, 0x6D, 0xE1}};

inline constexpr u32 kCeLtsOutputCount = 56;
inline constexpr u8 kCeLtsSilent = 36;            // the output that gives no phone
inline constexpr u8 kCeLtsNoOutput = 56;          // history feature before the word
inline constexpr u8 kCeLtsEdgeLetter = 26;        // letter feature beyond the word
inline constexpr u32 kCeLtsPhoneClasses = 44;     // the stress tree's phone classes; 44 beyond the word
inline constexpr u32 kCeLtsLetterFeatures = 11;
inline constexpr u32 kCeLtsStressFeatures = 9;
inline constexpr u32 kCeLtsMaxLetters = 64;       // letters read by the trees
inline constexpr u32 kCeLtsMaxSyllables = 32;     // syllables scored by the stress tree
inline constexpr u32 kCeLtsHeaderBytes = 27 * 4;

// The phones of each output: up to two English phone ids (81-127), 0 for
// none.
extern const u8 kCeLtsOutputs[kCeLtsOutputCount][2];

struct CeEnglishLts {
    ResReader* pReader;  // the resource, resident; null for attached bytes
    const u8* pBytes;    // the model's bytes; null: no model
    u32 nBytes;
};

// The stress tree's class of an English phone id: 0-43 (d and dr, t and
// tr, l and el share one), 44 for anything else.
[[nodiscard]] u8 CeLts_PhoneClass(u8 nPhone);

// Opens the model of pGroup (may be null) into *pLts (Out). A missing or
// damaged model leaves it empty: nothing is read, words are spelled.
void CeEnglishLts_Open(TtsHeapHolder* pHolder, CeEnglishLts* pLts, vqResGroup* pGroup);

// Sets *pLts (Out) up over nBytes model bytes at pBytes (In; the caller
// keeps them alive), checking the header as Open does. False, and *pLts
// empty, when it is damaged.
[[nodiscard]] bool CeEnglishLts_Attach(CeEnglishLts* pLts, const u8* pBytes, u32 nBytes);

// Closes the model; accepts an empty one.
void CeEnglishLts_Close(TtsHeapHolder* pHolder, CeEnglishLts* pLts);

// The phones of nCount letters (In; letters a-z in either case, anything
// else is skipped; at most kCeLtsMaxLetters are read) into aPhones (Out,
// room for 2 x kCeLtsMaxLetters ids). Returns the ids written, 0 without
// a model.
u32 CeEnglishLts_Read(TtsHeapHolder* pHolder, const CeEnglishLts* pLts, const u8* pLetters, u32 nCount, u8* aPhones);

// Stress marks of the nSyllables syllables (at most kCeLtsMaxSyllables)
// of nPhones phones (In): aMarks[s] (Out) is 2 for the syllable whose
// nucleus scores best (the first on ties), 1 for the others. Syllable s is
// the one of the s-th nucleus. Without a stress tree the first syllable
// gets the 2.
void CeEnglishLts_Stress(TtsHeapHolder* pHolder, const CeEnglishLts* pLts, const u8* aPhones, u32 nPhones, u8* aMarks,
                         u32 nSyllables);
