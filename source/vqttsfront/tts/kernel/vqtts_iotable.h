#pragma once
// The two small function tables through which the text front end reads its
// text and writes its audio. The instance holds one slot for each: the
// code-page decoders pull raw bytes through the input-table slot (memory
// text, or a host input callback), the engines send pauses and samples
// through the output-table slot. Each operation receives the holder and the
// address of the instance's slot, from which it finds the instance.
//
// Both tables begin with a zero word before their four operations.

#include "common/vqtypes.h"

#include <cstdint>

struct TtsHeapHolder;
struct TtsInputTable;
struct TtsOutputTable;

// The instance's slots: the address of one is what the operations receive.
using TtsInputSlot = const TtsInputTable*;
using TtsOutputSlot = const TtsOutputTable*;

struct TtsInputTable {
    uintptr_t nReserved;  // always 0
    // Bytes consumed so far.
    u32 (*lpfnTell)(TtsHeapHolder* pHolder, TtsInputSlot* pSlot);
    // Makes nPosition the next byte to be read.
    void (*lpfnSeek)(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, u32 nPosition);
    // Points *ppData (Out) at the bytes available now and returns how many
    // there are; 0 at the end of the input (or after a host error).
    u32 (*lpfnData)(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, const u8** ppData);
    // Marks n of the available bytes as read.
    void (*lpfnConsume)(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, u32 n);
};

struct TtsOutputTable {
    uintptr_t nReserved;  // always 0
    // Takes a new format code (low byte the rate code, next byte the sample
    // format).
    void (*lpfnSetRate)(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nFormat);
    // Sends an event to the host; the three words are not used.
    void (*lpfnEvent)(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nA, u32 nB, u32 nC);
    // Sends nBytes of samples in the current sample format.
    void (*lpfnPcmOut)(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, const void* pSamples, u32 nBytes);
    // Sends nMs milliseconds of silence.
    void (*lpfnSilence)(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nMs);
};

// --- Dispatch: one function per slot ---

inline u32 TtsInput_Tell(TtsHeapHolder* pHolder, TtsInputSlot* pSlot)
{
    return (*pSlot)->lpfnTell(pHolder, pSlot);
}

inline void TtsInput_Seek(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, u32 nPosition)
{
    (*pSlot)->lpfnSeek(pHolder, pSlot, nPosition);
}

inline u32 TtsInput_Data(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, const u8** ppData)
{
    return (*pSlot)->lpfnData(pHolder, pSlot, ppData);
}

inline void TtsInput_Consume(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, u32 n)
{
    (*pSlot)->lpfnConsume(pHolder, pSlot, n);
}

inline void TtsOutput_SetRate(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nFormat)
{
    (*pSlot)->lpfnSetRate(pHolder, pSlot, nFormat);
}

inline void TtsOutput_Event(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nA, u32 nB, u32 nC)
{
    (*pSlot)->lpfnEvent(pHolder, pSlot, nA, nB, nC);
}

inline void TtsOutput_PcmOut(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, const void* pSamples, u32 nBytes)
{
    (*pSlot)->lpfnPcmOut(pHolder, pSlot, pSamples, nBytes);
}

inline void TtsOutput_Silence(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nMs)
{
    (*pSlot)->lpfnSilence(pHolder, pSlot, nMs);
}
