#pragma once
// The pure-English engine (PeEngine) and its session (PeSession): the mixed
// synthesizer's way to the pure-English front end. The engine serves
// English text when the English dictionary is present; its session joins
// the English words of a stretch into one sentence, hands it to the front
// end, and maps the front end's phones into the shared phone-id space:
// 1 to 47 become 81 to 127, the separator 0 becomes 255.

#include "common/vqparam.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-pe/frontdefine.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

#include <cstdint>

struct vqResGroup;
struct TtsWordRecord;

inline constexpr u32 kPeSentenceBytes = 256;   // the sentence buffer, closing space and NUL included
inline constexpr u8 kPePhoneOffset = 80;       // front-end phone n is TtsPhoneId n + 80
inline constexpr u8 kPeMaxPhone = 47;

// {F2F9558C-4C2C-4326-B483-723430B30CB1}
extern const vqResID PeSubPackMarker;

struct PeEngine {
    TtsEngine tBase;                  // its operations
    u32 bDictionary;                  // 0xFFFFFFFF when EnglishDictionary is in the resource files
    vqResGroup* pGroup;               // the resource files
    TtsOutputSlot* pOutputSlot;       // the instance's output-table slot
    vqParamObserver** ppObservers;    // the instance's observer list
    const EnglishFrontOps* pFrontOps; // the pure-English front end
    const LanguageDescriptor* pLanguage;  // the current language descriptor
    TtsWordRecord* pWords;            // the instance's word records
    u8* pnWordCount;                  // their count
    u32* pnWordStatus;                // TtsWordStatus
};

struct PeSession {
    TtsSession tBase;                 // its operations
    PeEngine* pEngine;                // the engine that made it
    EnglishFront* pFront;             // the front end's record, right after this one
    EnglishWorkRecord* pWork;         // the work area given by begin
    char aSentence[kPeSentenceBytes]; // the sentence being joined
    u32 nSentence;                    // its length, without the closing space and NUL
    TtsWordRecord* pWords;            // copied from the engine
    u8* pnWordCount;
    u32* pnWordStatus;
};

// Takes the engine from the heap, probes the dictionary and registers
// PeEngine_OnParam. Null, with nothing left taken, when pFrontOps is null
// or the heap has no room.
[[nodiscard]] PeEngine* PeEngine_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup, TtsOutputSlot* pOutputSlot,
                                        vqParamObserver** ppObservers, const EnglishFrontOps* pFrontOps,
                                        TtsWordRecord* pWords, u8* pnWordCount, u32* pnWordStatus);

// Query 13: 3 when the dictionary is present and byte 2 of the descriptor
// is 1; query 11: 3 when the value's high 16 bits are 17; else 0.
[[nodiscard]] u8 PeEngine_Score(TtsHeapHolder* pHolder, TtsEngine* pEngine, u8 nQuery, u32 nValue);

void PeEngine_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

// -1 when the speaker's sub-pack holds PeSubPackMarker, else 0.
[[nodiscard]] i32 PeEngine_SpeakerHasMarker(TtsHeapHolder* pHolder, vqResGroup* pGroup, const vqResID* pSpeaker);

[[nodiscard]] i32 PeSession_Feed(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText,
                                 u32 nLength);

// Writes the sentence's words (nothing for an empty sentence).
void PeSession_WriteWords(TtsHeapHolder* pHolder, PeSession* pSession);
