/*
 * Tests the way out to the host: events, samples and silence all pass through lpfnOutput, which a
 * recorder replaces here. Each call is logged with its code and bytes, and one chosen call can be
 * refused to see the run stop. The format code selects sample width and rate, while timbre and
 * speed change how many samples leave. Timbre must be broadcast before SetRate, because SetRate is
 * what programs the resampler.
 */
#include "vqttsfront/tts/kernel/vqtts_output.h"

#include "instancerecord.h"
#include "vqttsfront/tts/kernel/koparamnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Call {
    u32 nCode;
    std::vector<u8> bytes;
};

// The output callback gets the user word 0; the recorder is reached through
// this pointer while a test runs.
struct Recorder {
    std::vector<Call> calls;
    // The default matches no call index, so every call is accepted unless a test sets it.
    size_t nFailAt = static_cast<size_t>(-1);  // the call that answers 9
};
Recorder* g_pRecorder = nullptr;

u16 recordOutput(uintptr_t nUser, u32 nCode, const void* pData, u32 nBytes)
{
    EXPECT_EQ(nUser, 0u);
    const u8* p = static_cast<const u8*>(pData);
    // Copied during the call, so the checks do not depend on the sender keeping its buffer.
    g_pRecorder->calls.push_back({nCode, std::vector<u8>(p, p + nBytes)});
    // The call just logged has index size - 1, so nFailAt = 0 refuses the first one. A refused
    // call is still counted.
    return g_pRecorder->calls.size() - 1 == g_pRecorder->nFailAt ? 9 : 0;
}

class OutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_pRecorder = &m_recorder;
        m_rec.p->lpfnOutput = recordOutput;
    }
    void TearDown() override { g_pRecorder = nullptr; }

    TtsOutputSlot* Slot() { return &m_rec.p->pOutputTable; }
    std::vector<u32> PieceSizes() const
    {
        std::vector<u32> sizes;
        for (const Call& c : m_recorder.calls) sizes.push_back(static_cast<u32>(c.bytes.size()));
        return sizes;
    }
    void BroadcastTimbre(i16 v)
    {
        // Widening through the signed type keeps the sign: -32,768 arrives with its upper bits set
        // and its low 16 bits as 0x8000.
        TtsParam_Broadcast(m_rec.pHolder, &m_rec.p->pObservers, kTtsNameTimbre,
                           static_cast<uintptr_t>(static_cast<intptr_t>(v)));
    }

    Recorder m_recorder;
    InstanceRecord m_rec;
};

TEST(TtsOutputRate, FollowsTheRateCode)
{
    struct Case {
        u32 nFormat;
        u32 nRate;
    };
    // The low byte gives the rate in whole kHz: 0x16 is 22 and stands for 22,050 Hz, 0x0B is 11
    // and stands for 11,025 Hz. The byte above it does not affect the rate, and a zero rate code
    // gives 0.
    static const Case kCases[] = {
        {0x0208, 8000}, {0x0210, 16000}, {0x0216, 22050}, {0x022C, 44100}, {0x010B, 11025}, {0x0200, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nFormat);
        EXPECT_EQ(TtsOutput_SampleRate(c.nFormat), c.nRate);
    }
}

TEST_F(OutputTest, EventAndPcmReachTheHost)
{
    TtsOutput_SetRate(m_rec.pHolder, Slot(), 0x30208);
    TtsOutput_Event(m_rec.pHolder, Slot(), 1, 2, 3);
    const u8 samples[4] = {1, 2, 3, 4};
    TtsOutput_PcmOut(m_rec.pHolder, Slot(), samples, 4);
    ASSERT_EQ(m_recorder.calls.size(), 2u);
    EXPECT_EQ(m_recorder.calls[0].nCode, 0u);
    // The first event argument travels as four little-endian bytes under code 0; the 2 and the 3
    // are not among the bytes sent.
    EXPECT_EQ(m_recorder.calls[0].bytes, (std::vector<u8>{1, 0, 0, 0}));
    EXPECT_EQ(m_recorder.calls[1].nCode, 0x0208u);  // the format code's low 16 bits
    EXPECT_EQ(m_recorder.calls[1].bytes, (std::vector<u8>{1, 2, 3, 4}));
}

TEST_F(OutputTest, NothingGoesOutWithoutCallbackOrAfterAFailure)
{
    m_rec.p->lpfnOutput = nullptr;
    TtsOutput_Event(m_rec.pHolder, Slot(), 0, 0, 0);
    m_rec.p->lpfnOutput = recordOutput;
    // The event sent without a callback was never logged, so the next one is call 0 and gets the
    // refusal.
    m_recorder.nFailAt = 0;
    TtsOutput_Event(m_rec.pHolder, Slot(), 0, 0, 0);
    EXPECT_EQ(m_rec.p->nRunError, 9u);
    EXPECT_EQ(m_rec.p->nRunState, 0u);
    const u8 samples[2] = {};
    TtsOutput_PcmOut(m_rec.pHolder, Slot(), samples, 2);
    TtsOutput_Event(m_rec.pHolder, Slot(), 0, 0, 0);
    // The single entry is the refused event itself; the samples and the event after it never
    // reached the callback.
    EXPECT_EQ(m_recorder.calls.size(), 1u);
}

TEST_F(OutputTest, SilenceLastsTheTimeAtTheRateScaledBySpeed)
{
    struct Case {
        const char* name;
        u32 nFormat;
        i16 nSpeed;
        u32 nMs;
        std::vector<u32> pieces;
        u8 nFill;
    };
    const Case kCases[] = {
        // 22,050 Hz x 100 ms = 2,205 samples of 2 bytes: 4,410 = 8 x 512 + 314.
        {"16-bit at 22,050 Hz", 0x0216, 0, 100, {512, 512, 512, 512, 512, 512, 512, 512, 314}, 0},
        // 2,205 one-byte samples: 4 x 512 + 157, at the 8-bit silence level.
        {"8-bit at 22,050 Hz", 0x0116, 0, 100, {512, 512, 512, 512, 157}, 0x80},
        // The slowest speed doubles the length: 8,000 x 10 ms x 2 = 160 samples.
        {"slowest speed", 0x0208, -32768, 10, {320}, 0},
        {"no time", 0x0208, 0, 0, {}, 0},
        {"no format", 0, 0, 100, {}, 0},
        {"unknown sample format", 0x0308, 0, 100, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_recorder.calls.clear();
        // Format and speed are written directly, without SetRate, so each case sees just the
        // silence arithmetic.
        m_rec.p->nFormatCode = c.nFormat;
        m_rec.p->nSpeed = c.nSpeed;
        TtsOutput_Silence(m_rec.pHolder, Slot(), c.nMs);
        EXPECT_EQ(PieceSizes(), c.pieces);
        for (const Call& call : m_recorder.calls) {
            for (u8 b : call.bytes) ASSERT_EQ(b, c.nFill);
        }
        // The temporary heap must be back at its starting level in every case, including those
        // that send nothing.
        EXPECT_EQ(TtsHeap_TempFree(m_rec.pHolder->pHeap), m_rec.nStartTempFree);
    }
}

TEST_F(OutputTest, SilenceStopsAtTheFirstRefusedPiece)
{
    m_rec.p->nFormatCode = 0x0216;
    // Index 1 is the second of the nine pieces this length would need, so two calls are logged and
    // seven are never made.
    m_recorder.nFailAt = 1;
    TtsOutput_Silence(m_rec.pHolder, Slot(), 100);
    EXPECT_EQ(m_recorder.calls.size(), 2u);
    EXPECT_EQ(m_rec.p->nRunError, 9u);
    EXPECT_EQ(TtsHeap_TempFree(m_rec.pHolder->pHeap), m_rec.nStartTempFree);
}

TEST_F(OutputTest, ChangedTimbreResamplesSixteenBitSamples)
{
    // Timbre -32,768 doubles the rate: 8,000 Hz samples leave at 16,000 Hz
    // (to be played at 8,000 Hz, an octave lower).
    BroadcastTimbre(-32768);
    // A ratio of 128 leaves the rate alone, so 256 / 128 = 2 and 8,000 Hz becomes 16,000 Hz.
    EXPECT_EQ(m_rec.p->nTimbreRatio, 256u);
    TtsOutput_SetRate(m_rec.pHolder, Slot(), 0x0208);
    ASSERT_NE(m_rec.p->bResampling, 0u);

    std::vector<i16> samples(150, 1000);
    // The count is in bytes: 300 bytes are the 150 samples, so about 300 samples should come out.
    TtsOutput_PcmOut(m_rec.pHolder, Slot(), samples.data(), 300);
    u32 nOut = 0;
    for (const Call& c : m_recorder.calls) {
        EXPECT_EQ(c.nCode, 0x0208u);
        EXPECT_LE(c.bytes.size(), 2 * kTtsResampleOutPiece);
        nOut += static_cast<u32>(c.bytes.size()) / 2;
    }
    // Twice as many samples, give or take the one in flight.
    EXPECT_GE(nOut, 299u);
    EXPECT_LE(nOut, 301u);
}

TEST_F(OutputTest, TimbreChangeClearsTheFormatSoTheNextRateReprograms)
{
    TtsOutput_SetRate(m_rec.pHolder, Slot(), 0x0208);
    EXPECT_EQ(m_rec.p->bResampling, 0u);  // unchanged timbre: samples pass as they are
    BroadcastTimbre(32767);
    EXPECT_EQ(m_rec.p->nTimbreRatio, 64u);
    EXPECT_EQ(m_rec.p->nFormatCode, 0u);
    // The same format code as before has to program the resampler again, which is why the
    // broadcast cleared the stored one.
    TtsOutput_SetRate(m_rec.pHolder, Slot(), 0x0208);
    EXPECT_NE(m_rec.p->bResampling, 0u);
    // Ratio 64 / 128 halves the rate to 4,000 Hz, so the step is 2^28 / 4,000 = 67,108, rounded
    // down.
    EXPECT_EQ(m_rec.p->tResampler.nOutStep, (1u << 28) / 4000);  // half of 8,000 Hz

    // Eight-bit samples are never resampled.
    TtsOutput_SetRate(m_rec.pHolder, Slot(), 0x0108);
    const u8 samples[30] = {};
    // The timbre ratio is still 64 here, yet the 30 bytes leave as one untouched piece.
    TtsOutput_PcmOut(m_rec.pHolder, Slot(), samples, 30);
    ASSERT_EQ(m_recorder.calls.size(), 1u);
    EXPECT_EQ(m_recorder.calls[0].bytes.size(), 30u);
}

} // namespace
