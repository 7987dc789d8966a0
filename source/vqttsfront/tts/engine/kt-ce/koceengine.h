#pragma once
// The Chinese-English engine (CeEngine) and its session (CeSession): the
// mixed synthesizer's way to the Chinese front end. The engine scores the
// segment kinds it serves; its session collects Chinese text in the front
// end's segment buffer, reads digit strings and numbers as Chinese
// characters, handles the in-text marks that concern Chinese reading, gives
// kana fixed readings and, whenever the collected text is complete, lets
// the front end write its words and then post-processes the new word
// records: alternatives separated by 255, every phone id a Mandarin one.

#include "common/vqparam.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

#include <cstdint>

struct vqResGroup;
struct TtsWordRecord;

// What the session keeps in the synthesizer's shared work area.
struct CeWorkArea {
    CeSentence tSentence;   // the pending sentence
    CeSegment tSegment;     // the segment state
    u8 nProsodyLevel;       // 10 at begin; the last syllable's prosody code after a ［zN］
    u32 bNumber;            // 0xFFFFFFFF after a number was read, cleared by any other segment
    u8 nWPosition;          // segment-buffer length at the latest ［w］
};
// The smallest work area a session begins with. The records hold pointers,
// which on a 64-bit host take more than the 10,276 bytes of the 32-bit
// layout; the synthesizer's block leaves far more.
inline constexpr u32 kCeWorkAreaMinBytes = sizeof(CeWorkArea) > 10276 ? static_cast<u32>(sizeof(CeWorkArea)) : 10276;

inline constexpr u32 kCeMaxIdValue = 80;          // largest Mandarin phone id
inline constexpr u32 kCeDigitChunk = 63;          // digits converted at a time
inline constexpr u32 kCePhoneDigitsMin = 5;       // digit strings of 5 to 63 are read in telephone groups
inline constexpr u32 kCeNumberDigitsMax = 31;     // longer strings are read digit by digit
inline constexpr u32 kCeGroupPauseMs = 50;        // silence between telephone groups

struct CeEngine {
    TtsEngine tBase;                 // its operations
    vqResGroup* pGroup;              // the resource files
    TtsOutputSlot* pOutputSlot;      // the instance's output-table slot
    vqParamObserver** ppObservers;   // the instance's observer list
    const CeFrontEndOps* pFrontOps;  // the Chinese front end
    const vqResID* pSpeaker;         // the current speaker's identifier
    u32 nTextRange;                  // the "文本范围" word
    const LanguageDescriptor* pLanguage;  // the current language descriptor
    u32 bSpeakerSet;                 // 0xFFFFFFFF once a speaker was broadcast; Chinese is refused before
    u8 nNumberStrategy;              // 0 to 2
    u8 nChineseOneReading;           // 0: read 1 as 幺 in digit strings
    u32 bProsodyMark;                // 0 or 1
    u32 bTaiwanRules;                // 0 or 1
    TtsWordRecord* pWords;           // the instance's word records
    u8* pnWordCount;                 // their count
    u32* pnWordStatus;               // TtsWordStatus
};

struct CeSession {
    TtsSession tBase;            // its operations
    CeEngine* pEngine;           // the engine that made it
    CeFrontEnd* pFront;          // the Chinese front end's record, right after this one
    CeWorkArea* pWork;           // the work area given by begin
    TtsWordRecord* pWords;       // copied from the engine
    u8* pnWordCount;
    u32* pnWordStatus;
    u8 nPostProcessed;           // word records already post-processed
};

// Takes the engine from the heap and registers CeEngine_OnParam. Null,
// with nothing left taken, when pFrontOps is null or the heap has no room.
[[nodiscard]] CeEngine* CeEngine_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup, TtsOutputSlot* pOutputSlot,
                                        vqParamObserver** ppObservers, const CeFrontEndOps* pFrontOps,
                                        TtsWordRecord* pWords, u8* pnWordCount, u32* pnWordStatus);

// Query 12: 3 when byte 1 of the descriptor is 1; query 11: 3 when the
// value's high 16 bits are 1, 1 when 17; query 13: 1 when byte 2 of the
// descriptor is 1; else 0.
[[nodiscard]] u8 CeEngine_Score(TtsHeapHolder* pHolder, TtsEngine* pEngine, u8 nQuery, u32 nValue);

void CeEngine_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

[[nodiscard]] i32 CeSession_Feed(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText,
                                 u32 nLength);

// Writes the pending words and post-processes the new records.
void CeSession_FlushWords(TtsHeapHolder* pHolder, CeSession* pSession, u32 nUnused);

// Offers nLength bytes of nKind to the front end, writing the pending words
// whenever it cannot take more; stops when a retry takes nothing.
void CeSession_AddText(TtsHeapHolder* pHolder, CeSession* pSession, u8 nKind, const u8* pText, u32 nLength);

// Reads n ASCII digits one by one (telephone groups for 5 to 63).
void CeSession_ReadDigits(TtsHeapHolder* pHolder, CeSession* pSession, const u8* pDigits, u32 n, u32 bYao);

// Reads n characters (digits, optionally one ".") as a number.
void CeSession_ReadNumber(TtsHeapHolder* pHolder, CeSession* pSession, const u8* pDigits, u32 n);

// Inserts 255 between the equal-length alternatives of pRecord (In/Out)
// and checks its ids. Returns TtsWordStatus: 0, 2 when the separators
// would pass 128 bytes or the record has no alternatives, 3 for an id
// above 80.
[[nodiscard]] u32 CeSession_SeparateAlternatives(TtsWordRecord* pRecord);

// The Mandarin phone pair {initial, final} that reads the kana whose trail
// byte is nTrail (A1 to F6), or null.
[[nodiscard]] const u8* CeSession_KanaPhones(u8 nTrail);
