#pragma once
// The control-mark engine of the mixed synthesizer: turns in-text control
// marks (the whole ［x…］ text, GBK brackets A3DB and A3DD included) into
// parameter broadcasts, voice changes and pauses. It scores 2 for control
// marks and nothing else; its session accepts every control mark.

#include "common/vqparam.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

struct ControlEngine {
    TtsEngine tBase;                 // its operations
    TtsOutputSlot* pOutputSlot;      // the instance's output-table slot
    OutputDirect* pOutputDirect;     // pauses and some broadcasts go through it
    vqParamObserver** ppObservers;   // the instance's observer list
};

struct ControlSession {
    TtsSession tBase;         // its operations
    ControlEngine* pEngine;   // the engine that made it
};

// Takes the engine from the heap. Null when the heap has no room.
[[nodiscard]] ControlEngine* ControlEngine_Create(TtsHeapHolder* pHolder, TtsOutputSlot* pOutputSlot,
                                                  OutputDirect* pOutputDirect, vqParamObserver** ppObservers);

// 2 for query 1 (control marks), else 0.
[[nodiscard]] u8 ControlEngine_Score(TtsHeapHolder* pHolder, TtsEngine* pEngine, u8 nQuery, u32 nValue);

// Acts on one mark: -1 for type 1 (always accepted), 0 for any other type.
// pText is the whole mark, nLength its bytes.
[[nodiscard]] i32 ControlSession_Feed(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText,
                                      u32 nLength);

// The value "语速", "语调" and "音量" take for the mark argument N: (N - 5)
// x 6,553, held in 16 bits (clamped to -32,768 .. 32,767).
[[nodiscard]] i16 ControlEngine_ScaleValue(i32 n);
