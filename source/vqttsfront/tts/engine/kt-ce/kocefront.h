#pragma once
// The seam between the Chinese-English engine's session (koceengine) and
// the Chinese front end (CeFrontEnd): the two records the front end works
// on inside the session's work area, the pending sentence (CeSentence) and
// the segment state (CeSegment), and the table of the front end's calls.
// The session collects runs of text in the segment buffer and calls the
// front end through this table; the front end splits the Chinese runs into
// words and appends their TtsWordRecords.
//
// One table per instance, chosen when the instance is created
// (CeFrontEnd_Builtin in production). Without one the instance has no
// Chinese-English engine.

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

#include <cstddef>

struct vqResGroup;
struct TtsWordRecord;

inline constexpr u32 kCeSegmentBufferBytes = 126;  // the segment buffer: Chinese text or letters of one sentence part
inline constexpr u32 kCeSentenceTextBytes = 256;   // text area of the pending sentence
inline constexpr u32 kCePhoneAreaBytes = 760;      // each of the sentence's two phone areas
inline constexpr u32 kCeMaxSyllables = 256;        // syllables of the segment state
inline constexpr u32 kCeSentenceRecords = 256;     // syllable records of the sentence, the two boundary records included
inline constexpr u32 kCeBoundaryRecords = 2;

// Modes of the front end, fixed when it is created.
inline constexpr u8 kCeModeMandarin = 1;
inline constexpr u8 kCeModeCantonese = 4;

// Kinds of text a run holds (CeFrontEnd_Append).
inline constexpr u8 kCeKindBreak = 0;    // a break: ends the open run, adds no text
inline constexpr u8 kCeKindChinese = 1;  // two-byte GB2312 hanzi or inline syllable codes
inline constexpr u8 kCeKindLetters = 2;  // letters, bytes 0xC0 and above, the apostrophe

// Flags of a syllable (CeSegment::aFlags).
inline constexpr u8 kCeFlagFixed = 0x02;      // reading fixed: the segmentation keeps its phone pair and tone
inline constexpr u8 kCeFlagProsodyStar = 0x10;   // a prosody asterisk follows
inline constexpr u8 kCeFlagProsodyHash = 0x40;   // a prosody number sign follows

// Prosody code of a syllable without a dictionary word.
inline constexpr u8 kCeProsodyNoWord = 110;

// One syllable of the pending sentence.
struct CeSyllableRecord {
    u16 nPhonePos;   // its first phone position in the sentence's phone areas
    u8 nTextOffset;  // its character's offset in the sentence's text
    u8 nOne;         // set to 1
    u8 nTone;        // written by the readings (1 to 9)
    u8 nProsody;     // prosody code; kCeProsodyNoWord without a dictionary word
    u8 nSpare;
};
static_assert(sizeof(CeSyllableRecord) == 8);

// The pending text of a sentence.
struct CeSentence {
    u8 nTextLength;                          // bytes of aText in use
    u8 aText[kCeSentenceTextBytes];          // the segment buffer lies inside it
    u16 nPhoneCount;                         // phone-position counter, 2 after a reset
    u8 aPhones[kCePhoneAreaBytes];           // phone ids by phone position: {initial, final} per syllable
    u8 aPhoneSyllable[kCePhoneAreaBytes];    // the syllable of each phone position
    u8 nRecordCount;                         // records in use, 2 after a reset (the boundary records)
    CeSyllableRecord aRecords[kCeSentenceRecords];
};

// The segment state: what the segmentation and the name rules work on.
// Pending character j (0-based) of the open run becomes syllable
// nSyllableCount + j when the run is processed, with its phone pair at
// pPhones[nPhoneEnd + 2j], its tone in pRecords[nSyllableCount + j] and its
// flags in aFlags[nSyllableCount + j]: a fixed reading is set there before
// the run is processed.
struct CeSegment {
    u8 nBufferEnd;            // bytes of text in the buffer
    u8* pBuffer;              // the segment buffer, inside the sentence's text
    u8 nKind;                 // kind of the open run: 0 none, 1 Chinese, 2 letters
    u8 nRunStart;             // buffer offset where the open run starts
    u16 nPhoneEnd;            // end of the pending syllables' phone pairs
    u8* pPhones;              // phone pairs {initial id, final id} of the pending syllables
    u8* pPhoneSyllable;       // the syllable index of each phone byte
    u8 nSyllableCount;        // pending syllables
    u8 aFlags[kCeMaxSyllables];        // kCeFlag* per syllable
    i8 aWordLength[kCeMaxSyllables];   // n at a word's first syllable, -1, -2 ... at its others
    u8 aWordShape[kCeMaxSyllables];    // low 4 bits the word's length; high 4 bits its structure (3 and 4 syllables)
    u8 aWordCost[kCeMaxSyllables];     // the word's cost byte
    u32 aWordId[kCeMaxSyllables];      // the word's dictionary id, 0 for none
    CeSyllableRecord* pRecords;        // the syllable records of the sentence
    TtsWordRecord* pWords;             // result records, set by the session before every call
    u8* pnWordCount;                   // records written so far
    u32* pnWordStatus;                 // TtsWordStatus
};

// How every CeFrontEnd record begins: the first two fields of its
// dictionary reader.
struct CeFrontEndHead {
    u8 nMode;          // kCeModeMandarin or kCeModeCantonese
    u32 bAltReading;   // the alternative-reading switch (the Taiwan rules), copied in at every session begin
};

struct CeFrontEnd;  // defined by the Chinese front end; begins with a CeFrontEndHead

// The Chinese front end's calls.
struct CeFrontEndOps {
    u32 nFrontEndBytes;  // size of its CeFrontEnd record, which the session holds
    // Opens the readers over pGroup and chooses the mode from the speaker's
    // sub-pack (pSpeaker: 16-byte identifier).
    void (*lpfnCreate)(TtsHeapHolder* pHolder, CeFrontEnd* pFront, vqResGroup* pGroup, const vqResID* pSpeaker);
    // Closes what Create opened.
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, CeFrontEnd* pFront);
    // Empties the segment state and the pending sentence.
    void (*lpfnReset)(CeSegment* pSegment, CeSentence* pSentence);
    // Offers a run of nKind; returns the bytes taken (0 when nothing fits).
    u32 (*lpfnAppend)(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment, u8 nKind, const u8* pText,
                      u32 nLength);
    // Processes the open run when it is Chinese text.
    void (*lpfnFlush)(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment);
    // Flushes, then starts a new run at the buffer end with kind 0.
    void (*lpfnFlushRun)(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment);
    // Flushes, then empties the buffer, carrying one flag byte over. The two
    // words are not used.
    void (*lpfnEndSentence)(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment, CeSentence* pSentence,
                            u32 nUnused1, u32 nUnused2);
};

// The Chinese front end an instance made by TtsCreate uses, or null while
// there is none.
extern const CeFrontEndOps* const CeFrontEnd_Builtin;

[[nodiscard]] inline CeFrontEndHead* CeFrontEnd_Head(CeFrontEnd* pFront)
{
    return reinterpret_cast<CeFrontEndHead*>(pFront);
}
