#pragma once
// Reads the audio esrfeat works on: a RIFF WAVE file of 8 kHz mono 16-bit
// PCM. Anything else is refused with a message that names what the file
// holds.

#include "common/vqtypes.h"

#include <span>
#include <string>
#include <vector>

namespace esrfeat {

// The samples of the WAVE image (In). Throws std::runtime_error with the
// reason (without the file name) for a file that is not 8 kHz mono 16-bit
// PCM or is damaged.
std::vector<i16> ParseWav(std::span<const u8> bytes);

// The samples of the file at path; the message of a refusal starts with
// the path.
std::vector<i16> ReadWav(const std::string& path);

} // namespace esrfeat
