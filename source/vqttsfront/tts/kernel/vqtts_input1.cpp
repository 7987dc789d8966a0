/*
 * Feeds host-supplied text to the reader through a buffer held in the instance, which each
 * function finds from the address of the input slot. Data refills the buffer when it runs low, and
 * consume then moves the unread window (nInputOffset, nInputAvailable) forward without touching
 * the bytes. nInputPos counts bytes as they arrive from the host, so it runs ahead of the reader.
 */
#include "vqttsfront/tts/kernel/vqtts_input1.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

static u32 callbackTell(TtsHeapHolder*, TtsInputSlot* pSlot)
{
    const TtsInstance* p = TtsInstance_FromInputSlot(pSlot);
    // With 10 bytes supplied and 4 still unread, the reader stands at 6.
    return p->nInputPos - p->nInputAvailable;
}

static void callbackSeek(TtsHeapHolder*, TtsInputSlot* pSlot, u32 nPosition)
{
    TtsInstance* p = TtsInstance_FromInputSlot(pSlot);
    // The host is not told of the move: whatever it supplies next counts as the text at nPosition.
    p->nInputPos = nPosition;
    p->nInputOffset = 0;
    p->nInputAvailable = 0;
    p->bInputEnded = 0;
}

static u32 callbackData(TtsHeapHolder* pHolder, TtsInputSlot* pSlot, const u8** ppData)
{
    TtsInstance* p = TtsInstance_FromInputSlot(pSlot);
    if (p->nInputAvailable < 2) {
        // At most one byte is left here; moved from offset 255 to 0, it leaves room for 255 more.
        if (p->nInputAvailable > 0) vqMemMove(p->aInputBuffer, p->aInputBuffer + p->nInputOffset, p->nInputAvailable);
        p->nInputOffset = 0;
        u32 nEmptyReplies = 0;
        while (p->bInputEnded == 0 && p->nInputAvailable < 2) {
            if (p->lpfnInput == nullptr) {
                p->bInputEnded = 1;
                break;
            }
            const u32 nRoom = kTtsInputBufferBytes - p->nInputAvailable;
            u32 nSupplied = nRoom;
            const u16 rc = p->lpfnInput(p->nUser, p->aInputBuffer + p->nInputAvailable, &nSupplied);
            if (rc == 1) {
                // Bytes reported along with the end are not counted, but a single byte left over
                // is still served.
                p->bInputEnded = 1;
                p->nRunError = 0;
                break;
            }
            // A host that claims more than the room it was given, or keeps
            // answering with nothing, fails the run instead of overrunning
            // the buffer or hanging it.
            u16 nError = rc;
            if (rc == 0 && nSupplied > nRoom) nError = TtsErr_Failed;
            if (rc == 0 && nSupplied == 0 && ++nEmptyReplies >= kTtsMaxEmptyInputReplies) nError = TtsErr_Failed;
            if (nError != 0) {
                TtsInstance_SetRunError(pHolder, p, nError);
                *ppData = p->aInputBuffer;
                return 0;
            }
            if (nSupplied > 0) nEmptyReplies = 0;
            p->nInputPos += nSupplied;
            p->nInputAvailable += nSupplied;
        }
    }
    *ppData = p->aInputBuffer + p->nInputOffset;
    return p->nInputAvailable;
}

static void callbackConsume(TtsHeapHolder*, TtsInputSlot* pSlot, u32 n)
{
    TtsInstance* p = TtsInstance_FromInputSlot(pSlot);
    // Without this limit the unsigned unread count would wrap below zero.
    if (n > p->nInputAvailable) n = p->nInputAvailable;
    p->nInputOffset += n;
    p->nInputAvailable -= n;
}

static const TtsInputTable kCallbackInput = {
    .nReserved = 0,
    .lpfnTell = callbackTell,
    .lpfnSeek = callbackSeek,
    .lpfnData = callbackData,
    .lpfnConsume = callbackConsume,
};

const TtsInputTable* TtsInput_CallbackTable()
{
    return &kCallbackInput;
}
