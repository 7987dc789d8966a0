// Cepstral mean normalisation over a hand-filled cepstra ring.
#include "vqesrkernel/esrfront/esrfront.h"

#include "common/vqerrorcode.h"
#include "support/frontrig.h"

#include <gtest/gtest.h>

namespace {

// Fills frames 0 .. n + 3 of the ring with the value v in every slot and
// sets the indices so that accumulation takes frames 0 to n - 1.
void fill(EsrFront& f, i32 v, i32 n)
{
    for (i32 t = 0; t < 128; ++t)
        for (int i = 0; i < 8; ++i) f.m_ppMFCC[t * 8 + i] = v + i;
    f.nFramesAnalysed = n + 4;
    f.nEndMark = n;
    f.nCMNFrameIndex = 0;
}

u32 loadHistory(EsrFront& f, i32 h, u32 nUtt)
{
    u32 state[10] = {};
    for (int i = 0; i < 8; ++i) state[i] = static_cast<u32>(h);
    state[8] = 77;
    state[9] = nUtt;
    EsrFrontLoadCMN(&f, state);
    return nUtt;
}

} // namespace

TEST(EsrFrontCMN, ConstantCepstrumWithNoUtteranceHeard)
{
    FrontRig rig;
    EsrFront& f = rig.front;
    // h = 1000, v = 1000 + 100000 + i: (v - h) >> 9 = (100000 + i) >> 9 = 195,
    // so the mean is 1000 + 195 * 512 = 100840, v rounded down to 512 steps.
    loadHistory(f, 1000, 0);
    fill(f, 101000, 30);
    EsrFrontAccumulateCMN(&f);
    EXPECT_EQ(f.nCMNFrameCount, 30u);
    EXPECT_EQ(f.nCMNFrameIndex, 30);
    EsrFrontComputeCMNMean(&f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.m_ps32CMNMean[i], 1000 + ((100000 + i) >> 9) * 512) << i;
    // A negative difference shifts toward minus infinity: (-5000 >> 9) = -10.
    FrontRig rig2;
    loadHistory(rig2.front, 0, 0);
    fill(rig2.front, -5000, 3);
    EsrFrontAccumulateCMN(&rig2.front);
    EsrFrontComputeCMNMean(&rig2.front);
    EXPECT_EQ(rig2.front.m_ps32CMNMean[0], -10 * 512);
}

TEST(EsrFrontCMN, WeightShrinksWithUtterancesAndStopsAtForty)
{
    struct Case {
        u32 nUtt;
        i32 expected;  // mean of slot 0 for h = 0, v = 51200: (v >> 9) = 100
    };
    static const Case cases[] = {{0, 100 * 512}, {1, 100 * 502}, {20, 100 * 312}, {39, 100 * 122}};
    for (const Case& c : cases) {
        FrontRig rig;
        loadHistory(rig.front, 0, c.nUtt);
        fill(rig.front, 51200, 10);
        EsrFrontAccumulateCMN(&rig.front);
        EsrFrontComputeCMNMean(&rig.front);
        EXPECT_EQ(rig.front.m_ps32CMNMean[0], c.expected) << c.nUtt;
    }
}

TEST(EsrFrontCMN, UpdateNeedsMoreThanFiftyFrames)
{
    struct Case {
        i32 nFrames;
        bool bMoves;
    };
    static const Case cases[] = {{50, false}, {51, true}};
    for (const Case& c : cases) {
        FrontRig rig;
        EsrFront& f = rig.front;
        loadHistory(f, 512, 3);
        // (v - h) >> 9 = 100 per frame: the history moves by 100 * 46 = 4600.
        fill(f, 512 + 51200, c.nFrames);
        EsrFrontAccumulateCMN(&f);
        EsrFrontUpdateCMN(&f);
        EXPECT_EQ(f.m_ps32CMNHistory[0], c.bMoves ? 512 + 4600 : 512) << c.nFrames;
        EXPECT_EQ(f.nUttCount, c.bMoves ? 4u : 3u);
        EXPECT_EQ(f.nCMNFrameCount, 0u);
        EXPECT_EQ(f.m_ps32CMNMeanSum[0], 0);
        if (c.bMoves) {
            EXPECT_EQ(f.m_ps32CMNMean[0], f.m_ps32CMNHistory[0]);
        }
    }
}

TEST(EsrFrontCMN, SaveAfterLoad)
{
    FrontRig rig;
    u32 in[10] = {1, 0xFFFFFFFFu, 3, 4, 5, 6, 7, 0x80000000u, 12345, 17};
    EsrFrontLoadCMN(&rig.front, in);
    u32 out[10] = {};
    EsrFrontSaveCMN(&rig.front, out);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], in[i]) << i;
    EXPECT_EQ(out[8], 3000000u);
    EXPECT_EQ(out[9], 17u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.front.m_ps32CMNMean[i], static_cast<i32>(in[i]));
}

TEST(EsrFrontCMN, SetUpStartsFromZeroMeanAndHistory)
{
    FrontRig rig;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.front.m_ps32CMNMean[i], 0);
        EXPECT_EQ(rig.front.m_ps32CMNHistory[i], 0);
        EXPECT_EQ(rig.front.m_ps32CMNMeanSum[i], 0);
    }
}

TEST(EsrFrontCMN, SumsSaturateInsteadOfWrapping)
{
    FrontRig rig;
    EsrFront& f = rig.front;
    loadHistory(f, -0x7FFFFFFF, 0);
    fill(f, 0x7FFFFFF0, 120);  // each frame adds (2^32 - 16) >> 9, about 2^23
    for (int round = 0; round < 400; ++round) {
        f.nCMNFrameIndex = 0;
        EsrFrontAccumulateCMN(&f);
    }
    EXPECT_EQ(f.m_ps32CMNMeanSum[0], 0x7FFFFFFF);
}
