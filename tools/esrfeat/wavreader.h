#pragma once
// Reads the audio esrfeat works on: a RIFF WAVE file of 8 kHz mono 16-bit
// PCM. Anything else is refused with a message that names what the file
// holds.

#include "common/vqtypes.h"
#include "platform/mappedfile.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace esrfeat {

// Where the samples of a WAVE image (In) lie: the byte offset of the data
// chunk's body and the number of 16-bit samples in it. Throws std::runtime_error with the
// reason (without the file name) for a file that is not 8 kHz mono 16-bit
// PCM or is damaged.
struct WavData {
    size_t nOffset;
    size_t nSamples;
};
WavData LocateWav(std::span<const u8> bytes);

// The samples of a WAVE image (In); refusals as LocateWav.
std::vector<i16> ParseWav(std::span<const u8> bytes);

// The samples of the file at path, mapped rather than copied (an hour of
// audio is 57 MB); the message of a refusal starts with the path.
// The samples of a file: in place in its mapping when they are stored as
// this host stores i16 values (little-endian, at an even offset), else a
// converted copy.
struct WavSamples {
    std::unique_ptr<platform::MappedFile> pMap;
    std::vector<i16> copy;
    const i16* pData = nullptr;
    size_t nSamples = 0;
};
WavSamples ReadWav(const std::string& path);

} // namespace esrfeat
