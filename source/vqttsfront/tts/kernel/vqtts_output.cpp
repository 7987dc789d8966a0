/*
 * Turns the engines' output operations into calls of the host callback. Each operation finds its
 * instance from the slot address, and rate, resampler, speed and error state all live there, so
 * the table itself holds none. A format code has to be set before samples or pauses, since it
 * picks the resampling and the size of a pause. Silence goes through the PCM operation, so pauses
 * and samples share one resampler stream and one failure path.
 */
#include "vqttsfront/tts/kernel/vqtts_output.h"

#include "common/vqmemory.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/kernel/vqtts_voicecurve.h"

static constexpr u16 kUnchangedTimbre = 128;
static constexpr u32 kFormatU8 = 1;
static constexpr u32 kFormatI16 = 2;

static bool outputActive(const TtsInstance* p)
{
    return p->nRunState != 0 && p->lpfnOutput != nullptr;
}

// Sends one piece to the host; false (after recording the failure) when the
// host refused it.
static bool sendPiece(TtsHeapHolder* pHolder, TtsInstance* p, const void* pData, u32 nBytes)
{
    const u16 rc = p->lpfnOutput(p->nUser, p->nFormatCode & 0xFFFF, pData, nBytes);
    // Written on success too, so the field holds the result of the latest piece; the silence loop
    // reads it to decide whether to go on.
    p->nRunError = rc;
    if (rc != 0) {
        TtsInstance_SetRunError(pHolder, p, rc);
        return false;
    }
    return true;
}

u32 TtsOutput_SampleRate(u32 nFormat)
{
    const u32 r = nFormat & 0xFF;
    // Rate code 44 gives 44 / 11 x 11,025 = 44,100 Hz; 16 is no multiple of 11 and gives 16,000
    // Hz.
    return r % 11 == 0 ? r / 11 * 11025 : r * 1000;
}

static void outputSetRate(TtsHeapHolder*, TtsOutputSlot* pSlot, u32 nFormat)
{
    TtsInstance* p = TtsInstance_FromOutputSlot(pSlot);
    // Repeating the current code returns here, which keeps the resampler's history and phase, so
    // the stream continues without a break.
    if (!outputActive(p) || nFormat == p->nFormatCode) return;
    p->nFormatCode = nFormat;
    // Cleared first, so that a rate the resampler refuses leaves samples passing through
    // unchanged. A ratio of 64 at 22,050 Hz asks for 11,025 Hz.
    p->bResampling = 0;
    if (p->nTimbreRatio != kUnchangedTimbre) {
        const u32 nRate = TtsOutput_SampleRate(nFormat);
        const u32 nOutRate = static_cast<u32>(static_cast<u64>(p->nTimbreRatio) * nRate / 128);
        if (Resampler_Init(&p->tResampler, nRate, nOutRate) == 0) p->bResampling = 0xFFFFFFFFu;
    }
}

static void outputEvent(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32, u32, u32)
{
    TtsInstance* p = TtsInstance_FromOutputSlot(pSlot);
    if (!outputActive(p)) return;
    const u8 aRecord[4] = {1, 0, 0, 0};  // the value 1 as a little-endian u32
    const u16 rc = p->lpfnOutput(p->nUser, 0, aRecord, sizeof(aRecord));
    if (rc != 0) TtsInstance_SetRunError(pHolder, p, rc);
}

static void outputPcm(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, const void* pSamples, u32 nBytes)
{
    TtsInstance* p = TtsInstance_FromOutputSlot(pSlot);
    if (!outputActive(p) || nBytes == 0 || pSamples == nullptr) return;
    const bool bResample = p->nTimbreRatio != kUnchangedTimbre && p->bResampling != 0 &&
                           ((p->nFormatCode >> 8) & 0xFF) == kFormatI16;
    if (!bResample) {
        (void)sendPiece(pHolder, p, pSamples, nBytes);  // a failure is recorded in the instance
        return;
    }
    // Samples are read byte-wise, so the caller's buffer needs no alignment.
    const u8* pBytes = static_cast<const u8*>(pSamples);
    // An odd last byte is dropped.
    const u32 nSamples = nBytes / 2;
    for (u32 nDone = 0; nDone < nSamples;) {
        const u32 nPiece = nSamples - nDone < kTtsResampleInPiece ? nSamples - nDone : kTtsResampleInPiece;
        i16 aIn[kTtsResampleInPiece];
        for (u32 i = 0; i < nPiece; i++) {
            const u8* q = pBytes + 2 * (nDone + i);
            vqMemCopy(&aIn[i], q, 2);
        }
        // At the top ratio of 2, 15 inputs give at most 15 x 2 + 2 = 32 outputs, so the two piece
        // sizes must change together.
        i16 aOut[kTtsResampleOutPiece];
        const u32 nOut = Resampler_Run(&p->tResampler, aIn, aOut, nPiece);
        nDone += nPiece;
        if (nOut > 0 && !sendPiece(pHolder, p, aOut, nOut * 2)) return;
    }
}

static void outputSilence(TtsHeapHolder* pHolder, TtsOutputSlot* pSlot, u32 nMs)
{
    TtsInstance* p = TtsInstance_FromOutputSlot(pSlot);
    if (!outputActive(p) || nMs == 0 || p->nFormatCode == 0) return;
    const u32 nSampleFormat = (p->nFormatCode >> 8) & 0xFF;
    if (nSampleFormat != kFormatU8 && nSampleFormat != kFormatI16) return;
    const u32 nRate = TtsOutput_SampleRate(p->nFormatCode);
    // The pause lasts ms at the sample rate, scaled like speech by the
    // speaking speed; the curve never makes it negative.
    u64 nBytes = TtsCurve_ScaleCount(static_cast<u64>(nRate) * nMs, p->nSpeed) / 1000;
    if (nSampleFormat == kFormatI16) nBytes *= 2;
    if (nBytes == 0) return;

    TtsHeap* pHeap = pHolder->pHeap;
    u8* pBuffer = static_cast<u8*>(TtsHeap_AllocTemp(pHeap, kTtsSilenceBufferBytes));
    if (pBuffer == nullptr) return;
    for (u32 i = 0; i < kTtsSilenceBufferBytes; i++) pBuffer[i] = nSampleFormat == kFormatU8 ? 0x80 : 0;
    // The PCM operation returns nothing, so a host failure shows only in these fields; leaving
    // through the condition still reaches the release of the buffer.
    while (nBytes > 0 && p->nRunState != 0 && p->nRunError == 0) {
        const u32 nPiece = nBytes < kTtsSilenceBufferBytes ? static_cast<u32>(nBytes) : kTtsSilenceBufferBytes;
        TtsOutput_PcmOut(pHolder, pSlot, pBuffer, nPiece);
        nBytes -= nPiece;
    }
    TtsHeap_FreeTemp(pHeap, pBuffer, kTtsSilenceBufferBytes);
}

static const TtsOutputTable kOutput = {
    .nReserved = 0,
    .lpfnSetRate = outputSetRate,
    .lpfnEvent = outputEvent,
    .lpfnPcmOut = outputPcm,
    .lpfnSilence = outputSilence,
};

const TtsOutputTable* TtsOutput_Table()
{
    return &kOutput;
}
