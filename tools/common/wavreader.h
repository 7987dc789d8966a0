#pragma once
// Reads the audio the speech tools work on (esrfeat, esrrec, esrtrain and
// speechnoise, in esrfeat's namespace where it began): a RIFF WAVE file of
// 8 kHz mono 16-bit PCM, plain or as the PCM sub-format of the extensible
// format. Anything else is refused with a message that names what the file
// holds. A data chunk that claims more bytes than the file has (a writer that
// stopped, or a streaming one that left the size at 0xFFFFFFFF) is read to
// the end of the file, with a warning.

#include "common/vqtypes.h"
#include "platform/mappedfile.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace esrfeat {

// Where the samples of a WAVE image (In) lie: the byte offset of the data
// chunk's body and the number of 16-bit samples in it, and a warning about
// a data chunk cut short (empty when it is whole). Throws std::runtime_error
// with the reason (without the file name) for a file that is not 8 kHz mono
// 16-bit PCM or is damaged.
struct WavData {
    size_t nOffset;
    size_t nSamples;
    std::string warning;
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
    std::string warning;  // starts with the path; empty for a whole file
};
WavSamples ReadWav(const std::string& path);

} // namespace esrfeat
