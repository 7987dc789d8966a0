// esrfeat's WAVE reader: the image parsed in memory (ParseWav) and the file
// read through its mapping (ReadWav).

#include "support/fuzzscratch.h"
#include "tools/common/wavreader.h"

#include <cstdint>
#include <stdexcept>

namespace {
volatile i16 g_nSink; // keeps the reads of the samples from being optimised away
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    try {
        const std::vector<i16> samples = esrfeat::ParseWav(std::span<const u8>(pData, nSize));
        if (!samples.empty()) g_nSink = samples.back();
    } catch (const std::runtime_error&) {
        // A refused file is the reader doing its job.
    }
    FuzzWriteFile("in.wav", pData, nSize);
    try {
        const esrfeat::WavSamples wav = esrfeat::ReadWav("in.wav");
        if (wav.nSamples != 0) g_nSink = wav.pData[0] + wav.pData[wav.nSamples - 1];
    } catch (const std::runtime_error&) {
    }
    return 0;
}
