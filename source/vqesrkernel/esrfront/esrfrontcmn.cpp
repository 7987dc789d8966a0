// Cepstral mean normalisation of the speech front end. The mean subtracted
// from the statics combines a history kept across utterances (and, through
// the session record, across engine lifetimes) with the mean of the current
// utterance, whose weight shrinks by 10/512 with each utterance heard. The
// sums hold differences to the history divided by 512, so an utterance of
// more than 50 frames moves the history 46/512 of the way to its mean.
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqbasicop.h"
#include "vqesrkernel/esrfront/esrfront_internal.h"

void esrClearCMNSums(EsrFront* pFront)
{
    for (u32 i = 0; i < kEsrStatic; ++i) pFront->m_ps32CMNMeanSum[i] = 0;
}

void EsrFrontLoadCMN(EsrFront* pFront, const u32* pState)
{
    for (u32 i = 0; i < kEsrStatic; ++i) {
        pFront->m_ps32CMNMean[i] = static_cast<i32>(pState[i]);
        pFront->m_ps32CMNHistory[i] = static_cast<i32>(pState[i]);
    }
    pFront->nUttCount = pState[9];
}

void EsrFrontSaveCMN(const EsrFront* pFront, u32* pState)
{
    for (u32 i = 0; i < kEsrStatic; ++i) pState[i] = static_cast<u32>(pFront->m_ps32CMNHistory[i]);
    pState[8] = static_cast<u32>(kEsrEnergyFloor);
    pState[9] = pFront->nUttCount;
}

void EsrFrontAccumulateCMN(EsrFront* pFront)
{
    i32 nLimit = pFront->nFramesAnalysed - 4;
    if (pFront->nEndMark + 40 < nLimit) nLimit = pFront->nEndMark + 40;
    const i32* h = pFront->m_ps32CMNHistory;
    i32* sum = pFront->m_ps32CMNMeanSum;
    while (pFront->nCMNFrameIndex < nLimit) {
        const i32* c = esrCepRow(pFront, pFront->nCMNFrameIndex);
        // The sums saturate: endless audio without detection must not wrap them.
        for (u32 i = 0; i < kEsrStatic; ++i) sum[i] = L_add(sum[i], esrSat32((static_cast<i64>(c[i]) - h[i]) >> 9));
        ++pFront->nCMNFrameIndex;
        ++pFront->nCMNFrameCount;
    }
}

void EsrFrontComputeCMNMean(EsrFront* pFront)
{
    const u32 n = pFront->nCMNFrameCount;
    if (n == 0) return;
    const i64 w = 512 - 10 * static_cast<i64>(pFront->nUttCount);
    for (u32 i = 0; i < kEsrStatic; ++i)
        pFront->m_ps32CMNMean[i] =
            esrSat32((pFront->m_ps32CMNMeanSum[i] / static_cast<i64>(n)) * w + pFront->m_ps32CMNHistory[i]);
}

void EsrFrontUpdateCMN(EsrFront* pFront)
{
    const u32 n = pFront->nCMNFrameCount;
    pFront->nCMNFrameCount = 0;
    if (n > kEsrCMNUpdateMinFrames) {
        ++pFront->nUttCount;
        for (u32 i = 0; i < kEsrStatic; ++i) {
            pFront->m_ps32CMNHistory[i] = esrSat32(pFront->m_ps32CMNHistory[i] +
                                                   (pFront->m_ps32CMNMeanSum[i] / static_cast<i64>(n)) * 46);
            pFront->m_ps32CMNMean[i] = pFront->m_ps32CMNHistory[i];
        }
    }
    esrClearCMNSums(pFront);
}
