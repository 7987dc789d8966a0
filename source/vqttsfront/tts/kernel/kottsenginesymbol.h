#pragma once
// The symbol engine of the mixed synthesizer: turns a run of punctuation
// into one pause, the longest that any symbol of the run asks for, sent as
// silence through the output-direct object when the run ends. It scores 2
// for symbols and nothing else; its session accepts every symbol.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

struct SymbolEngine {
    TtsEngine tBase;              // its operations
    TtsOutputSlot* pOutputSlot;   // the instance's output-table slot
    OutputDirect* pOutputDirect;  // the pause goes through it
};

struct SymbolSession {
    TtsSession tBase;         // its operations
    SymbolEngine* pEngine;    // the engine that made it
    u8 aSymbol[2];            // the strongest symbol of the current run
    u32 nPauseMs;             // the pending pause in milliseconds
};

// Takes the engine from the heap. Null when the heap has no room.
[[nodiscard]] SymbolEngine* SymbolEngine_Create(TtsHeapHolder* pHolder, TtsOutputSlot* pOutputSlot,
                                                OutputDirect* pOutputDirect);

// 2 for query 3 (symbols), else 0.
[[nodiscard]] u8 SymbolEngine_Score(TtsHeapHolder* pHolder, TtsEngine* pEngine, u8 nQuery, u32 nValue);

// The pause in milliseconds that the GBK symbol (nLead, nTrail) asks for:
// 20, 240, 300, or 0.
[[nodiscard]] u32 SymbolEngine_PauseMs(u8 nLead, u8 nTrail);
