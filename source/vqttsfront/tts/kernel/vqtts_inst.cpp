#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/kernel/kooutputdirect.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/kernel/vqtts_ctrl.h"
#include "vqttsfront/tts/kernel/vqtts_input0.h"
#include "vqttsfront/tts/kernel/vqtts_input1.h"
#include "vqttsfront/tts/kernel/vqtts_result.h"

bool TtsInstance_IsValid(const TtsInstance* p)
{
    return p != nullptr && vqGuidEqual(&p->tGuid, &TtsInstanceGuid) != 0;
}

void TtsInstance_SetRunError(TtsHeapHolder* pHolder, TtsInstance* pInstance, u16 nError)
{
    pInstance->nRunError = nError;
    TtsParam_Broadcast(pHolder, &pInstance->pObservers, kTtsNameState, 0);
}

// Length of a text given as a byte count, or -1 for "up to the first zero
// byte". False for any other negative count.
static bool textLength(const void* pText, i32 nLength, u32* pnBytes)
{
    if (nLength >= 0) {
        *pnBytes = static_cast<u32>(nLength);
        return true;
    }
    if (nLength != -1) return false;
    const u8* p = static_cast<const u8*>(pText);
    u32 n = 0;
    while (p[n] != 0) n++;
    *pnBytes = n;
    return true;
}

// Stores a memory text for the next run; checks as TtsInputCommand.
static u32 takeText(TtsInstance* p, const void* pText, i32 nLength)
{
    if (pText == nullptr) return TtsErr_NullPointer;
    u32 nBytes = 0;
    if (!textLength(pText, nLength, &nBytes)) return TtsErr_OutOfRange;
    u32 rc = TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(pText));
    if (rc != 0) return rc;
    return TtsSetParam(p, TtsParam_InputTextLength, nBytes);
}

u32 TtsIsBusy(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    return pInstance->bBusy != 0 ? 0u : static_cast<u32>(TtsErr_Busy);
}

u32 TtsInputCommand(TtsInstance* pInstance, const void* pText, i32 nLength, u32)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    TtsInstance* p = pInstance;
    // A run that is under way keeps its text and its records.
    if (p->bBusy != 0) return TtsErr_Busy;
    if (pText == nullptr) return TtsErr_NullPointer;
    if (nLength < -1) return TtsErr_OutOfRange;

    for (TtsWordRecord& rec : p->aWords) {
        rec.nAlternatives = 0;
        rec.nLength = 0;
        rec.nCursor = 0;
        rec.nSpare = 0;
    }
    p->nWordCount = 0;
    p->nWordStatus = TtsWordStatus_Good;
    const u32 rc = takeText(p, pText, nLength);
    if (rc != 0) return rc;
    return TtsRun(p) != 0 ? static_cast<u32>(TtsErr_Failed) : 0u;
}

u32 TtsRun(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    TtsInstance* p = pInstance;
    if (p->bBusy != 0) return TtsErr_Busy;
    p->bBusy = 0xFFFFFFFFu;
    // Every run reads its input from the start.
    TtsInput_Seek(p->pHolder, &p->pInputTable, 0);
    p->nRunError = 0;
    // The special-mark normaliser, once it joins the instance, runs here over
    // the whole input and drives the engines that fill the word records.
    if (p->nRunError == 0 && p->pOutputDirect != nullptr) {
        (void)OutputDirect_EndOfOutput(p->pHolder, p->pOutputDirect, 0);  // reports -1, nothing to check
    }
    p->bBusy = 0;
    return p->nRunError;
}

u32 TtsRunText(TtsInstance* pInstance, const void* pText, i32 nLength)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pInstance->bBusy != 0) return TtsErr_Busy;
    if (pText == nullptr) return TtsErr_NullPointer;
    if (nLength < -1) return TtsErr_OutOfRange;
    u32 rc = TtsSetParam(pInstance, TtsParam_InputMode, 0);
    if (rc != 0) return rc;
    rc = takeText(pInstance, pText, nLength);
    if (rc != 0) return rc;
    return TtsRun(pInstance);
}

u32 TtsRunInputCallback(TtsInstance* pInstance)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pInstance->bBusy != 0) return TtsErr_Busy;
    const u32 rc = TtsSetParam(pInstance, TtsParam_InputMode, 1);
    if (rc != 0) return rc;
    return TtsRun(pInstance);
}

u32 TtsGetHmmIdResult(TtsInstance* pInstance, u8* pBuffer, u32* pnLength)
{
    if (!TtsInstance_IsValid(pInstance)) return TtsErr_InvInstance;
    if (pnLength == nullptr) return TtsErr_NullPointer;
    if (pBuffer == nullptr) {
        *pnLength = 0;
        return TtsErr_NullPointer;
    }
    TtsInstance* p = pInstance;
    if (p->nWordStatus != TtsWordStatus_Good) {
        *pnLength = 0;
        return p->nWordStatus == TtsWordStatus_PhoneOutOfRange ? TtsErr_PhoneOutOfRange : TtsErr_WordOverflow;
    }
    return TtsResult_Next(p->aWords, p->nWordCount, pBuffer, pnLength);
}

i32 TtsBumpCodePair(u8* p)
{
    if (p == nullptr || p[1] != 23) return 0;
    if (p[0] != '7' && p[0] != 'w' && p[0] != 'm' && p[0] != 'F') return 0;
    p[0] = static_cast<u8>(p[0] + 2);
    return -1;
}
