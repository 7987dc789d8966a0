#include "vqttsfront/tts/kernel/kooutputdirect.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"

static void outputDirectDestroy(TtsHeapHolder* pHolder, OutputDirect* pObject)
{
    if (pObject == nullptr) return;
    vqParam_RemoveObserver(pHolder, pObject->ppObservers);
    pObject->pOps = nullptr;
    TtsHeap_Free(pHolder->pHeap, pObject, sizeof(OutputDirect));
}

static void outputDirectNone(TtsHeapHolder*, OutputDirect*) {}

static i32 outputDirectEndOfOutput(TtsHeapHolder*, OutputDirect*, u32)
{
    return -1;
}

static void outputDirectSampleRate(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nFormat)
{
    if (pObject->nEnabled != 0) TtsOutput_SetRate(pHolder, pSlot, nFormat);
}

static void outputDirectEvent(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nA, u32 nB,
                              u32 nC)
{
    if (pObject->nEnabled != 0) TtsOutput_Event(pHolder, pSlot, nA, nB, nC);
}

static void outputDirectSilence(TtsHeapHolder* pHolder, OutputDirect* pObject, TtsOutputSlot* pSlot, u32 nMs)
{
    if (pObject->nEnabled != 0) TtsOutput_Silence(pHolder, pSlot, nMs);
}

static void outputDirectBroadcast(TtsHeapHolder* pHolder, OutputDirect*, vqParamObserver* const* ppList,
                                  const char* szName, uintptr_t nValue)
{
    TtsParam_Broadcast(pHolder, ppList, szName, nValue);
}

static const OutputDirectOps kOutputDirectOps = {
    .lpfnDestroy = outputDirectDestroy,
    .lpfnNone = outputDirectNone,
    .lpfnEndOfOutput = outputDirectEndOfOutput,
    .lpfnSampleRate = outputDirectSampleRate,
    .lpfnEvent = outputDirectEvent,
    .lpfnSilence = outputDirectSilence,
    .lpfnBroadcast = outputDirectBroadcast,
};

OutputDirect* OutputDirect_Create(TtsHeapHolder* pHolder, vqParamObserver** ppObservers)
{
    if (pHolder == nullptr || ppObservers == nullptr) return nullptr;
    OutputDirect* pObject = static_cast<OutputDirect*>(TtsHeap_Alloc(pHolder->pHeap, sizeof(OutputDirect)));
    if (pObject == nullptr) return nullptr;
    vqMemZero(pObject, sizeof(OutputDirect));
    if (vqParam_AddObserver(pHolder, ppObservers, OutputDirect_OnParam, pObject) != 0) {
        TtsHeap_Free(pHolder->pHeap, pObject, sizeof(OutputDirect));
        return nullptr;
    }
    pObject->pOps = &kOutputDirectOps;
    pObject->ppObservers = ppObservers;
    pObject->nEnabled = 0xFFFFFFFFu;
    return pObject;
}

void OutputDirect_OnParam(void*, void* pUser, uintptr_t nParamId, uintptr_t nValue)
{
    if (!TtsParam_IsName(nParamId, kTtsNameOutputVoice)) return;
    static_cast<OutputDirect*>(pUser)->nEnabled = nValue != 0 ? 1 : 0;
}
