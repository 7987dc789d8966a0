#include "vqttsfront/tts/kernel/vqtts_input0.h"

#include "vqttsfront/tts/kernel/vqtts_inst.h"

static u32 memoryTell(TtsHeapHolder*, TtsInputSlot* pSlot)
{
    return TtsInstance_FromInputSlot(pSlot)->nInputPos;
}

static void memorySeek(TtsHeapHolder*, TtsInputSlot* pSlot, u32 nPosition)
{
    TtsInstance_FromInputSlot(pSlot)->nInputPos = nPosition;
}

static u32 memoryData(TtsHeapHolder*, TtsInputSlot* pSlot, const u8** ppData)
{
    const TtsInstance* p = TtsInstance_FromInputSlot(pSlot);
    // A position at or past the end gives nothing rather than a wrapped
    // count: a seek (or a decoder's tell) may point beyond the text.
    if (p->pInputText == nullptr || p->nInputPos >= p->nInputTextLength) {
        *ppData = p->pInputText;
        return 0;
    }
    *ppData = p->pInputText + p->nInputPos;
    return p->nInputTextLength - p->nInputPos;
}

static void memoryConsume(TtsHeapHolder*, TtsInputSlot* pSlot, u32 n)
{
    TtsInstance* p = TtsInstance_FromInputSlot(pSlot);
    const u32 nLeft = p->nInputPos < p->nInputTextLength ? p->nInputTextLength - p->nInputPos : 0;
    p->nInputPos += n < nLeft ? n : nLeft;
}

static const TtsInputTable kMemoryInput = {
    .nReserved = 0,
    .lpfnTell = memoryTell,
    .lpfnSeek = memorySeek,
    .lpfnData = memoryData,
    .lpfnConsume = memoryConsume,
};

const TtsInputTable* TtsInput_MemoryTable()
{
    return &kMemoryInput;
}
