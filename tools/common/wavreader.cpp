/*
 * Finds the samples in a RIFF WAVE image and hands them out as 16-bit values. LocateWav walks the
 * chunks, remembers the last fmt chunk and decides at the first data chunk whether the format is
 * accepted. ParseWav and ReadWav both build on its offset and count: the first converts into a
 * vector, the second points into the mapped file where it can. Refusals are exceptions, while a
 * data chunk cut short only sets a warning.
 */
#include "tools/common/wavreader.h"

#include "common/vqbyteorder.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace esrfeat {

namespace {

constexpr u32 kFmtPcm = 1;
constexpr u32 kFmtExtensible = 0xFFFE;
constexpr u32 kExtensibleFmtBytes = 40;  // the 16 common bytes, cbSize and its 22 bytes
constexpr u32 kUnknownSize = 0xFFFFFFFF;  // a data size a streaming writer left unset
// The sub-format GUID of an extensible fmt chunk is the format code in its
// first four bytes, then these twelve.
constexpr u8 kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The names carry their own leading space, so a code without a name adds nothing to the message.
std::string formatName(u32 nFormat)
{
    switch (nFormat) {
    case kFmtPcm: return " (PCM)";
    case 3: return " (float)";
    case 6: return " (A-law)";
    case 7: return " (\xC2\xB5-law)";
    default: return "";
    }
}

// nSub: the sub-format code of an extensible file, -1 for none, -2 for a
// sub-format that is no format code.
std::string describe(u32 nFormat, i64 nSub, u32 nChannels, u32 nRate, u32 nBits)
{
    // Stereo CD audio, for example, reads "44100 Hz, 2 channels, 16-bit, format 1 (PCM)".
    std::string s = std::to_string(nRate) + " Hz, " + std::to_string(nChannels) + " channel" +
                    (nChannels == 1 ? "" : "s") + ", " + std::to_string(nBits) + "-bit, format " +
                    std::to_string(nFormat) + formatName(nFormat);
    if (nFormat == kFmtExtensible) {
        s += " (extensible)";
        s += nSub >= 0 ? ", sub-format " + std::to_string(nSub) + formatName(static_cast<u32>(nSub))
                       : std::string(", sub-format not a format code");
    }
    return s;
}

} // namespace

WavData LocateWav(std::span<const u8> bytes)
{
    // The length test comes first so that both slices lie inside the image. The RIFF size in bytes
    // 4 to 7 is not checked.
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        throw std::runtime_error("not a RIFF WAVE file");
    bool bFmt = false;
    u32 nFormat = 0, nChannels = 0, nRate = 0, nBits = 0;
    i64 nSub = -1;
    size_t at = 12;
    // A chunk header takes 8 bytes; fewer left over at the end are ignored.
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const u32 nSize = vqRdU32Le(bytes.data() + at + 4);
        const size_t nBody = at + 8;
        const size_t nLeft = bytes.size() - nBody;
        // Keeps the fmt reads below inside the image. Only a data chunk may claim more than is
        // there, and its branch cuts it down.
        if (nSize > nLeft && id != "data")
            throw std::runtime_error("chunk \"" + id + "\" runs past the end of the file");
        if (id == "fmt ") {
            if (nSize < 16) throw std::runtime_error("fmt chunk of " + std::to_string(nSize) + " bytes is too short");
            nFormat = vqRdU16Le(bytes.data() + nBody);
            nChannels = vqRdU16Le(bytes.data() + nBody + 2);
            nRate = vqRdU32Le(bytes.data() + nBody + 4);
            nBits = vqRdU16Le(bytes.data() + nBody + 14);
            // Reset for each fmt chunk, so a sub-format from an earlier one does not linger.
            nSub = -1;
            if (nFormat == kFmtExtensible) {
                if (nSize < kExtensibleFmtBytes)
                    throw std::runtime_error("extensible fmt chunk of " + std::to_string(nSize) +
                                             " bytes has no sub-format");
                // The GUID follows the 16 common bytes, cbSize (2), the valid bits (2) and the
                // channel mask (4), hence offset 24. An i64 holds every 32-bit code apart from the
                // markers -1 and -2.
                const u8* pGuid = bytes.data() + nBody + 24;
                nSub = std::equal(pGuid + 4, pGuid + 16, kGuidTail) ? i64{vqRdU32Le(pGuid)} : -2;
            }
            bFmt = true;
        } else if (id == "data") {
            if (!bFmt) throw std::runtime_error("data chunk before the fmt chunk");
            const bool bPcm = nFormat == kFmtPcm || (nFormat == kFmtExtensible && nSub == kFmtPcm);
            if (!bPcm || nChannels != 1 || nRate != 8000 || nBits != 16)
                throw std::runtime_error(describe(nFormat, nSub, nChannels, nRate, nBits) +
                                         "; expected 8000 Hz, 1 channel, 16-bit PCM");
            // An odd last byte is dropped: 5 bytes give 2 samples.
            WavData d{nBody, nSize / 2, {}};
            // With 1000 bytes claimed and 301 left, 150 samples are read and the warning names the
            // 301 bytes.
            if (nSize > nLeft) {
                // A writer that stopped early, or one that streams and never
                // came back to fill the size in: the samples there are read.
                d.nSamples = nLeft / 2;
                d.warning = (nSize == kUnknownSize ? std::string("data chunk size 0xFFFFFFFF is unset")
                                                   : "data chunk of " + std::to_string(nSize) +
                                                         " bytes runs past the end of the file") +
                            "; reading the " + std::to_string(nLeft) + " bytes to the end";
            }
            return d;
        }
        // A 16-byte fmt chunk at 12 has its body at 20 and the next chunk at 36; a 5-byte chunk
        // there is followed by one at 36 + 8 + 5 + 1 = 50.
        at = nBody + nSize + (nSize & 1);  // chunks are padded to even sizes
    }
    throw std::runtime_error(bFmt ? "no data chunk" : "no fmt chunk");
}

std::vector<i16> ParseWav(std::span<const u8> bytes)
{
    const WavData d = LocateWav(bytes);
    std::vector<i16> samples(d.nSamples);
    // Read as unsigned, then reinterpreted: 0xFFFF becomes -1.
    for (size_t i = 0; i < d.nSamples; ++i) samples[i] = static_cast<i16>(vqRdU16Le(bytes.data() + d.nOffset + 2 * i));
    return samples;
}

WavSamples ReadWav(const std::string& path)
{
    WavSamples w;
    w.pMap = std::make_unique<platform::MappedFile>(path);
    const std::span<const u8> bytes(w.pMap->Data(), w.pMap->Size());
    WavData d{};
    try {
        d = LocateWav(bytes);
    } catch (const std::runtime_error& e) {
        // LocateWav knows no file name, so the path is put in front here.
        throw std::runtime_error(path + ": " + e.what());
    }
    if (!d.warning.empty()) w.warning = path + ": " + d.warning;
    const u8* p = bytes.data() + d.nOffset;
    // On a little-endian host the low byte of 1 comes first in memory.
    const u16 probe = 1;
    const bool bLittleHost = *reinterpret_cast<const u8*>(&probe) == 1;
    if (bLittleHost && reinterpret_cast<uintptr_t>(p) % alignof(i16) == 0) {
        w.pData = reinterpret_cast<const i16*>(p);
    } else {
        w.copy.resize(d.nSamples);
        for (size_t i = 0; i < d.nSamples; ++i) w.copy[i] = static_cast<i16>(vqRdU16Le(p + 2 * i));
        // pData points into the mapping or into copy, both owned by w. Moving w keeps the pointer
        // valid; resizing copy afterwards would not.
        w.pData = w.copy.data();
    }
    w.nSamples = d.nSamples;
    return w;
}

} // namespace esrfeat
