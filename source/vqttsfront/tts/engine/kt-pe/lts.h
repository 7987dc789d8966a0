#pragma once
// Letter-to-sound: English letters to English phone ids. Every letter has
// a fixed list of outputs (a phone, a phone pair or silent); for a letter
// with more than one, the letter's C4.5 tree picks the output from the
// letters around it and the outputs written so far.
//
// Feature vector of a letter, 12 bytes: the letters at -4, -3, -2, -1, +1,
// +2, +3, +4 (0 = a .. 25 = z, 26 outside the word); the last three output
// bytes written so far, oldest first (0 when fewer; silent markers count);
// the last output byte before them that is not silent (0 when none).

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-pe/c45.h"

#include <type_traits>

struct TtsHeapHolder;
struct vqResGroup;
struct EnglishSyllableEntry;

inline constexpr u32 kLtsFeatureBytes = 12;
inline constexpr u32 kStressFeatureBytes = 23;
inline constexpr u8 kLtsSilent = 48;     // the output marker of a silent letter
inline constexpr u8 kLtsOutside = 26;    // a letter position outside the word
inline constexpr u32 kLtsMaxOutputs = 13;  // outputs of the letter u

// The output table of each letter a-z: u16 outputs, the low byte a phone
// id 1-47 or 48 (silent), the high byte an optional second phone.
struct LtsOutputTable {
    u16 nCount;
    u16 aOutputs[kLtsMaxOutputs];
};
extern const LtsOutputTable LtsOutputTables[26];
extern const vqResID LtsTreeGuids[26];

// The letter-to-sound context.
struct LtsModel {
    C45Tree unused;                 // never opened; closed with the others
    struct {
        const LtsOutputTable* pTable;
        C45Tree tree;
    } aLetters[26];
};
static_assert(std::is_trivially_copyable_v<LtsModel>);

// Installs the output tables into *pModel (Out) and opens the tree of
// every letter with more than one output. A missing or damaged tree leaves
// its slot closed: that letter then takes its first non-silent output.
// Returns 0, or vqErr_OutOfMemory (the trees opened so far are closed).
[[nodiscard]] u32 Lts_Open(TtsHeapHolder* pHolder, LtsModel* pModel, vqResGroup* pGroup);

// Closes the unused slot, then the trees from z back to a.
void Lts_Close(TtsHeapHolder* pHolder, LtsModel* pModel);

// The 12-byte feature vector of letter i of the nLetters case-folded
// letter indexes at aLetters (In), with the nOut output bytes at pOut (In)
// written so far, into aFeatures (Out).
void Lts_Features(const u8* aLetters, u32 nLetters, u32 i, const u8* pOut, u32 nOut, u8* aFeatures);

// Converts the nLetters letters at pLetters (In; conversion stops at the
// first non-letter, at most 255 letters) into phone ids at pPhones (Out,
// room for 2 x nLetters bytes). Silent outputs are removed; a word that
// is all silent is converted again with runs of one letter collapsed, and
// when that is still silent each letter takes the first non-silent output
// of its table. Returns the phone count.
[[nodiscard]] u32 Lts_Convert(const LtsModel* pModel, u8* pPhones, const char* pLetters, u32 nLetters);

// Gives each of the nSyllables syllables (In/Out; their first phones index
// aPhones, In, nPhones phones) a stress from the stress tree: a single
// syllable 1 (OneSyl); otherwise, in order, the tree's class (0-2; 0 for
// anything else) from a 23-byte vector: the syllable's vowel, the word's
// first four and last four phones, the five phones before and after the
// vowel (0 outside the word), the classes of the two syllables before (3
// where none), the syllable count and the phone count. At the end class 1
// becomes 10 (Stress) and class 2 becomes 9 (Second).
void Lts_PredictStress(const C45Tree* pTree, const u8* aPhones, u32 nPhones, EnglishSyllableEntry* aSyllables,
                       u32 nSyllables);
