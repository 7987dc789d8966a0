#pragma once
// WAV images for tests, built field by field (RIFF header, fmt chunk, data
// chunk), so that the tool's reader is checked against bytes laid out by
// hand and not by another copy of its own code.

#include "common/vqtypes.h"

#include <vector>

struct WavSpec {
    u16 nFormat = 1;      // 1 PCM, 3 float, 0xFFFE extensible
    u16 nChannels = 1;
    u32 nRate = 8000;
    u16 nBits = 16;
    bool bExtraChunk = false;  // a "LIST" chunk of 3 bytes (padded) before "fmt "
};

// A WAVE image of the samples as little-endian i16 values.
std::vector<u8> BuildWav(const std::vector<i16>& samples, const WavSpec& spec = {});
