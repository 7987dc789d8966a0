#pragma once
// The pure-English front end's sentence processor: cuts the sentence
// string into sentences and words, reads each word (exception list,
// dictionary with prefixes and suffixes, compounds of stored words,
// spelling, letter-to-sound), appends the phone ids of every word to the
// instance's result records and fills the work record's tables.

#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-pe/dictionary.h"
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"
#include "vqttsfront/tts/engine/kt-pe/lts.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <type_traits>

inline constexpr u32 kEnglishMaxParses = 16;
inline constexpr u32 kEnglishLatticeSlots = 192;
inline constexpr u32 kEnglishChunkLetters = 31;   // letters of one letter-to-sound chunk
inline constexpr u32 kEnglishStemCopy = 17;       // letters of a stem copy
inline constexpr u32 kEnglishSentenceWords = 95;  // word entries in use per sentence
inline constexpr u32 kEnglishSentenceSyllables = 288;
inline constexpr u32 kEnglishSentencePhones = 767;
inline constexpr u32 kEnglishMinCompoundPart = 4;  // letters of each stored word of a compound

// One candidate reading of the start of a word.
struct EnglishParse {
    u8 nPrefix;      // row of EnglishPrefixTable, 0 none
    u8 nSuffix;      // row of EnglishSuffixTable, 0 none
    u16 nWeight;     // 0: an empty slot
    u32 nStemRef;    // pronunciation reference of the stem; 0 for a letter-to-sound chunk
    u8 nPrefixLen;   // including a hyphen after the prefix
    u8 nStemLen;
    u8 nSuffixLen;
    u8 nTotal;       // prefix + stem + suffix
};
static_assert(sizeof(EnglishParse) == 12 && kEnglishLatticeSlots * sizeof(EnglishParse) == kEnglishScratchBytes);

// How a word's result record was read (the first way that wrote to it,
// except that a compound's split replaces the dictionary readings of its
// parts). Kept for developers' tools; the front end itself never reads it.
enum EnglishReadingPath : u8 {
    EnglishPath_None = 0,        // the record was not written by this front end
    EnglishPath_Exception = 1,   // exception list: every pronunciation, then the dictionary's
    EnglishPath_Dictionary = 2,  // a stored word whole
    EnglishPath_Affixes = 3,     // prefix and/or suffix around a stored stem
    EnglishPath_Split = 4,       // a compound of stored words
    EnglishPath_Spelling = 5,    // letter by letter, by the letters' names
    EnglishPath_LetterToSound = 6,
};

// The front end's own state inside the pure-English session.
struct EnglishFront {
    EnglishDictContext dict;   // dictionary and exception list
    LtsModel lts;              // letter-to-sound trees
    u8 aWordRecord[kEnglishMaxWords];  // result record of each word entry of the sentence, 255 none
    u8 aRecordPath[kTtsMaxWords];      // EnglishReadingPath of each result record the front end wrote
};
static_assert(std::is_trivially_copyable_v<EnglishFront>);

extern const EnglishFrontOps EnglishFront_Ops;

// Opens the dictionary and the exception list, then the letter-to-sound
// trees. Missing resources leave them empty: lookups find nothing.
void EnglishFront_Open(TtsHeapHolder* pHolder, EnglishFront* pFront, vqResGroup* pGroup);

// Closes the trees, then the exception list and the dictionary.
void EnglishFront_Close(TtsHeapHolder* pHolder, EnglishFront* pFront);

// Processes every sentence of szSentence (In; words followed by a space or
// a hyphen), appending a result record per word at aWords[*pnWordCount].
// The 129th word sets *pnWordStatus to 1 and is not written; a word whose
// phones would pass its record sets 2.
void EnglishFront_Run(TtsHeapHolder* pHolder, EnglishFront* pFront, EnglishWorkRecord* pWork, const char* szSentence,
                      u32 nUnused, TtsWordRecord* aWords, u8* pnWordCount, u32* pnWordStatus, void* pSession);

// One sentence from the work record's text cursor. -1 when a sentence was
// processed, 0 when the text is exhausted and nothing is pending.
[[nodiscard]] i32 EnglishFront_SplitSentence(TtsHeapHolder* pHolder, EnglishFront* pFront, EnglishWorkRecord* pWork,
                                             TtsWordRecord* aWords, u8* pnWordCount, u32* pnWordStatus);

// The candidate readings of the start of szText (In) by the dictionary
// (ParseWord) or by the exception list (ParseException) into aParses
// (Out, 16). Returns their count.
[[nodiscard]] u32 EnglishFront_ParseWord(TtsHeapHolder* pHolder, const EnglishFront* pFront, const char* szText,
                                         EnglishParse* aParses);
[[nodiscard]] u32 EnglishFront_ParseException(TtsHeapHolder* pHolder, const EnglishFront* pFront, const char* szText,
                                              EnglishParse* aParses);
