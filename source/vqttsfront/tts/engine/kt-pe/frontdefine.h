#pragma once
// The seam between the pure-English engine's session (pureenglish) and the
// pure-English front end (EnglishFront): the work record the front end
// fills for one sentence, placed in the session's work area, and the table
// of the front end's calls. The session joins the English words of a
// stretch of text into one sentence string and hands it to the front end,
// which appends one TtsWordRecord per word (its phones 1 to 47, 0 between
// alternatives).
//
// One table per instance, chosen when the instance is created
// (EnglishFront_Builtin in production). Without one the instance has no
// pure-English engine.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

struct vqResGroup;
struct TtsWordRecord;

inline constexpr u32 kEnglishScratchBytes = 2304;  // the 192-slot split lattice
inline constexpr u32 kEnglishMaxWords = 96;        // word entries (95 in use per sentence)
inline constexpr u32 kEnglishMaxUnits = 288;       // prosodic units: at most one per syllable
inline constexpr u32 kEnglishMaxSyllables = 288;
inline constexpr u32 kEnglishMaxPhones = 768;      // phone string (767 in use)

// Phone-string marks.
inline constexpr u8 kEnglishMarkSentenceStart = 252;  // after a leading 0
inline constexpr u8 kEnglishMarkSentenceEnd = 253;    // then 0
inline constexpr u8 kEnglishMarkComma = 254;

// Stress values of a syllable.
inline constexpr u8 kEnglishStressLight = 0;
inline constexpr u8 kEnglishStressOneSyl = 1;
inline constexpr u8 kEnglishStressSecond = 9;
inline constexpr u8 kEnglishStressStress = 10;
inline constexpr u8 kEnglishStressPause = 255;

struct EnglishWordEntry {
    const char* pText;     // the word's first character in the sentence string
    u8 nLength;            // its characters
    u8 nPosSet;            // part-of-speech set id
    u8 nClass;             // class byte of its pronunciation; 1 for letter-to-sound and spelled words
    u8 nSyllables;         // its syllables
    u16 nFirstSyllable;    // index of its first syllable
    u32 nPronRef;          // pronunciation reference of a dictionary word (bit 29 set)
};

struct EnglishSyllableEntry {
    u8 nUnitMark;          // read by the phone-to-unit query
    u8 nSyllableMark;      // the queries count entries of value 1
    u8 nStress;            // kEnglishStress*
    u8 nBoundary;          // after the syllable: 0 none, 1 word end, 3 and up phrase levels, 4 comma, 5 sentence end
    u16 nFirstPhone;       // index of its first phone in the phone string
    const char* pText;     // into the sentence string
};

// The front end's working memory for one sentence.
struct EnglishWorkRecord {
    u8 aScratch[kEnglishScratchBytes];            // scratch arena
    EnglishWordEntry aWords[kEnglishMaxWords];
    const char* pTextCursor;                      // where the next sentence starts
    u32 nWords;
    u32 nUnits;
    u16 aUnitStarts[kEnglishMaxUnits];            // first syllable of each prosodic unit
    u32 nSyllables;
    EnglishSyllableEntry aSyllables[kEnglishMaxSyllables];
    u32 nPhones;
    u8 aPhones[kEnglishMaxPhones];                // phone ids 1 to 47 and the marks
    u32 nScratchUsed;                             // bytes of aScratch in use
    u32 nScratchMark;                             // permanent mark of the arena
};
// The smallest work area an English session begins with: the work record
// (14,792 bytes in the 32-bit layout; its pointers make it differ here).
inline constexpr u32 kEnglishWorkAreaMinBytes =
    sizeof(EnglishWorkRecord) > 14792 ? static_cast<u32>(sizeof(EnglishWorkRecord)) : 14792;

struct EnglishFront;  // defined by the pure-English front end

// The pure-English front end's calls.
struct EnglishFrontOps {
    u32 nFrontBytes;  // size of its EnglishFront record, which the session holds
    // Opens the dictionary, the exception list and the letter-to-sound trees.
    void (*lpfnOpen)(TtsHeapHolder* pHolder, EnglishFront* pFront, vqResGroup* pGroup);
    // Closes them, in reverse order.
    void (*lpfnClose)(TtsHeapHolder* pHolder, EnglishFront* pFront);
    // Reads the zero-terminated sentence szSentence (every word followed by
    // a space or a hyphen) and appends one record per word at *pnWordCount,
    // raising it; sets *pnWordStatus 1 when a 129th record would be needed,
    // 2 when a word's phones would pass its record. nUnused is 0, pSession
    // the calling session; neither is used.
    void (*lpfnRun)(TtsHeapHolder* pHolder, EnglishFront* pFront, EnglishWorkRecord* pWork, const char* szSentence,
                    u32 nUnused, TtsWordRecord* pWords, u8* pnWordCount, u32* pnWordStatus, void* pSession);
};

// The pure-English front end an instance made by TtsCreate uses, or null
// while there is none.
extern const EnglishFrontOps* const EnglishFront_Builtin;

// --- Scratch arena ---

// n bytes (rounded up to 4) above the bytes in use, or null when they would
// pass the arena's 2,304 bytes.
[[nodiscard]] void* EnglishWorkRecord_AllocTemp(EnglishWorkRecord* pWork, u32 n);

// Frees every temporary block: in use = the permanent mark.
void EnglishWorkRecord_ResetTemp(EnglishWorkRecord* pWork);

// n bytes (rounded up to 4) that stay: raises the permanent mark. Null when
// they do not fit.
[[nodiscard]] void* EnglishWorkRecord_Alloc(EnglishWorkRecord* pWork, u32 n);

// --- Queries over the sentence tables ---
// The unit at level L around syllable i: from the syllable after the
// previous one whose boundary is at least L up to the next one whose
// boundary is at least L. Syllable and unit indexes outside the tables give
// the edge values stated.

u32 EnglishWorkRecord_SyllablesAfter(const EnglishWorkRecord* pWork, u32 i, u32 L);
u32 EnglishWorkRecord_SyllablesBefore(const EnglishWorkRecord* pWork, u32 i, u32 L);
u32 EnglishWorkRecord_CountMarked(const EnglishWorkRecord* pWork, u32 i, u32 L);
u32 EnglishWorkRecord_CountMarkedBefore(const EnglishWorkRecord* pWork, u32 i);
u32 EnglishWorkRecord_UnitLength(const EnglishWorkRecord* pWork, u32 i, u32 L);
u32 EnglishWorkRecord_UnitWords(const EnglishWorkRecord* pWork, u32 i, u32 L);
u32 EnglishWorkRecord_WordOfSyllable(const EnglishWorkRecord* pWork, u32 s);
i32 EnglishWorkRecord_SyllableOfPhone(const EnglishWorkRecord* pWork, u32 p);    // -1 when none
u32 EnglishWorkRecord_FirstVowel(const EnglishWorkRecord* pWork, u32 s);
u32 EnglishWorkRecord_BoundaryBefore(const EnglishWorkRecord* pWork, u32 s);     // 5 at the edges
u32 EnglishWorkRecord_BoundaryAt(const EnglishWorkRecord* pWork, u32 s);         // 5 at the edges
u32 EnglishWorkRecord_UnitStartBoundary(const EnglishWorkRecord* pWork, u32 k);  // 5 past the units
u32 EnglishWorkRecord_UnitEndBoundary(const EnglishWorkRecord* pWork, u32 k);    // 5 past the units
i32 EnglishWorkRecord_UnitEndsPhrase(const EnglishWorkRecord* pWork, u32 k);     // -1 past the units
i32 EnglishWorkRecord_WordEndsPhrase(const EnglishWorkRecord* pWork, u32 w);     // -1 for the last word
u32 EnglishWorkRecord_UnitSyllables(const EnglishWorkRecord* pWork, u32 k);
u32 EnglishWorkRecord_PhraseCount(const EnglishWorkRecord* pWork, u32 i);
u32 EnglishWorkRecord_PhraseIndex(const EnglishWorkRecord* pWork, u32 i);
u32 EnglishWorkRecord_StressedAfter(const EnglishWorkRecord* pWork, u32 i);
u32 EnglishWorkRecord_StressedBefore(const EnglishWorkRecord* pWork, u32 i);
// The first phone after the level-3 unit of the syllable holding phone p
// (clamped to 2 .. phone count - 3), with that syllable's unit mark in
// *pnMark (Out); p when no syllable holds it.
u32 EnglishWorkRecord_UnitEndPhone(const EnglishWorkRecord* pWork, u32 p, u8* pnMark);
// "Light", "OneSyl", "Second", "Stress"; "XX" for a pause and any other value.
const char* EnglishWorkRecord_StressName(u32 nStress);
