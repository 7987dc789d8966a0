#pragma once
// WAV images for tests, built field by field (RIFF header, fmt chunk, data
// chunk), so that the tool's reader is checked against bytes laid out by
// hand and not by another copy of its own code.

#include "common/vqtypes.h"

#include <optional>
#include <vector>

struct WavSpec {
    u16 nFormat = 1;      // 1 PCM, 3 float, 0xFFFE extensible
    u16 nChannels = 1;
    u32 nRate = 8000;
    u16 nBits = 16;
    bool bExtraChunk = false;  // a "LIST" chunk of 3 bytes (padded) before "fmt "
    // With nFormat 0xFFFE and a sub-format code: the 40-byte extensible fmt
    // chunk (cbSize 22, valid bits = nBits, channel mask 4, the sub-format
    // GUID: the code, then 00 00 10 00 80 00 00 AA 00 38 9B 71); 0 gives
    // the 16-byte chunk alone.
    u16 nSubFormat = 0;
    bool bOddGuid = false;  // the GUID's last byte changed: no format code
    // The data chunk's size field; unset, the samples' size.
    std::optional<u32> nDataSize = std::nullopt;
};

// A WAVE image of the samples as little-endian i16 values.
std::vector<u8> BuildWav(const std::vector<i16>& samples, const WavSpec& spec = {});
