#pragma once
// Output direct: the object through which the front end's engines reach the
// audio output and broadcast parameters. Sample-rate, event and silence
// requests pass to the instance's output table only while audio output is
// enabled ("TTS 输出语音"); broadcasts always pass.
//
// The object is a record whose first field points to its table of
// operations; slot 0 destroys it.

#include "common/vqparam.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

#include <cstdint>

struct OutputDirectOps;

struct OutputDirect {
    const OutputDirectOps* pOps;     // its operations
    vqParamObserver** ppObservers;   // the instance's observer list
    u32 nEnabled;                    // 0xFFFFFFFF at creation, then 1 or 0 from "TTS 输出语音"
};

struct OutputDirectOps {
    // Removes the newest observer (its own) and gives the record back.
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, OutputDirect* pObject);
    // Does nothing.
    void (*lpfnNone)(TtsHeapHolder* pHolder, OutputDirect* pObject);
    // End of output: does nothing and reports -1.
    i32 (*lpfnEndOfOutput)(TtsHeapHolder* pHolder, OutputDirect* pObject, u32 nValue);
    // When enabled: the output table's set-rate operation.
    void (*lpfnSampleRate)(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nFormat);
    // When enabled: the output table's event operation.
    void (*lpfnEvent)(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nA, u32 nB,
                      u32 nC);
    // When enabled: the output table's silence operation.
    void (*lpfnSilence)(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nMs);
    // Broadcasts szName with nValue on *ppList, enabled or not.
    void (*lpfnBroadcast)(TtsHeapHolder* pHolder, OutputDirect* pObject, vqParamObserver* const* ppList,
                          const char* szName, uintptr_t nValue);
};

// Takes the record from the heap, registers OutputDirect_OnParam for it on
// *ppObservers (In/Out; kept for later) and enables output. Returns the
// object, or null (with nothing left taken from the heap or the list) when
// the heap has no room.
[[nodiscard]] OutputDirect* OutputDirect_Create(TtsHeapHolder* pHolder, vqParamObserver** ppObservers);

// The object's observer: "TTS 输出语音" sets the enabled flag to 1 when the
// value is non-zero, else 0; other names are ignored.
void OutputDirect_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

// --- Dispatch: one function per slot ---

inline void OutputDirect_Destroy(TtsHeapHolder* pHolder, OutputDirect* pObject)
{
    pObject->pOps->lpfnDestroy(pHolder, pObject);
}

inline i32 OutputDirect_EndOfOutput(TtsHeapHolder* pHolder, OutputDirect* pObject, u32 nValue)
{
    return pObject->pOps->lpfnEndOfOutput(pHolder, pObject, nValue);
}

inline void OutputDirect_SampleRate(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot,
                                    u32 nFormat)
{
    pObject->pOps->lpfnSampleRate(pHolder, pObject, pSlot, nFormat);
}

inline void OutputDirect_Event(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nA,
                               u32 nB, u32 nC)
{
    pObject->pOps->lpfnEvent(pHolder, pObject, pSlot, nA, nB, nC);
}

inline void OutputDirect_Silence(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nMs)
{
    pObject->pOps->lpfnSilence(pHolder, pObject, pSlot, nMs);
}

inline void OutputDirect_Broadcast(TtsHeapHolder* pHolder, OutputDirect* pObject, vqParamObserver* const* ppList,
                                   const char* szName, uintptr_t nValue)
{
    pObject->pOps->lpfnBroadcast(pHolder, pObject, ppList, szName, nValue);
}
