/*
 * Finds and converts the samples of a RIFF WAVE image. LocateWav walks the chunks and accepts a
 * single format, and both readers rely on the bounds it has checked: ParseWav copies the samples
 * out of a caller's bytes, while ReadWav loads a whole file and converts it inside the same
 * buffer. Refusals are exceptions whose text describes what was found.
 */
#include "tools/esrfeat/wavreader.h"

#include "common/vqbyteorder.h"

#include <fstream>
#include <stdexcept>

namespace esrfeat {

namespace {

constexpr u32 kFmtPcm = 1;
constexpr u32 kFmtExtensible = 0xFFFE;

std::string describe(u32 nFormat, u32 nChannels, u32 nRate, u32 nBits)
{
    std::string s = std::to_string(nRate) + " Hz, " + std::to_string(nChannels) + " channel" +
                    (nChannels == 1 ? "" : "s") + ", " + std::to_string(nBits) + "-bit, format " +
                    std::to_string(nFormat);
    if (nFormat == kFmtPcm) s += " (PCM)";
    if (nFormat == 3) s += " (float)";
    if (nFormat == kFmtExtensible) s += " (extensible)";
    return s;
}

} // namespace

WavData LocateWav(std::span<const u8> bytes)
{
    // The length is tested first, since the comparisons read up to byte 11. The size field in
    // bytes 4 to 7 is not looked at.
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        throw std::runtime_error("not a RIFF WAVE file");
    bool bFmt = false;
    u32 nFormat = 0, nChannels = 0, nRate = 0, nBits = 0;
    size_t at = 12;
    // A chunk header takes 8 bytes; a shorter remainder ends the walk.
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const u32 nSize = vqRdU32Le(bytes.data() + at + 4);
        const size_t nBody = at + 8;
        // Compared by subtraction, so that a huge nSize cannot overflow a sum. The loop condition
        // ensures that nBody is not beyond the end.
        if (nSize > bytes.size() - nBody) throw std::runtime_error("chunk \"" + id + "\" runs past the end of the file");
        if (id == "fmt ") {
            // The last field read is the bit depth at offset 14, which ends at byte 16.
            if (nSize < 16) throw std::runtime_error("fmt chunk of " + std::to_string(nSize) + " bytes is too short");
            nFormat = vqRdU16Le(bytes.data() + nBody);
            nChannels = vqRdU16Le(bytes.data() + nBody + 2);
            nRate = vqRdU32Le(bytes.data() + nBody + 4);
            nBits = vqRdU16Le(bytes.data() + nBody + 14);
            bFmt = true;
        } else if (id == "data") {
            if (!bFmt) throw std::runtime_error("data chunk before the fmt chunk");
            // The format is judged only here, once the samples are reached. An extensible header
            // is refused too, whatever it wraps.
            if (nFormat != kFmtPcm || nChannels != 1 || nRate != 8000 || nBits != 16)
                throw std::runtime_error(describe(nFormat, nChannels, nRate, nBits) +
                                         "; expected 8000 Hz, 1 channel, 16-bit PCM");
            // The first data chunk ends the search. An odd last byte is dropped: 5 bytes give 2
            // samples.
            return {nBody, nSize / 2};
        }
        // A 5-byte chunk whose body starts at 20 is followed by one pad byte, so the next header
        // is at 26.
        at = nBody + nSize + (nSize & 1);  // chunks are padded to even sizes
    }
    throw std::runtime_error(bFmt ? "no data chunk" : "no fmt chunk");
}

std::vector<i16> ParseWav(std::span<const u8> bytes)
{
    const WavData d = LocateWav(bytes);
    std::vector<i16> samples(d.nSamples);
    // Read byte by byte, so neither the host's byte order nor an odd nOffset matters.
    for (size_t i = 0; i < d.nSamples; ++i) samples[i] = static_cast<i16>(vqRdU16Le(bytes.data() + d.nOffset + 2 * i));
    return samples;
}

WavSamples ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error(path + ": cannot open");
    // The file was opened at its end, so the position is its size.
    const size_t nBytes = static_cast<size_t>(in.tellg());
    // One buffer: the file's bytes, then its samples moved to the front
    // and converted in place.
    // Not value-initialised: every byte is read over at once.
    WavSamples w{std::make_unique_for_overwrite<i16[]>(nBytes / 2 + 1), 0};
    i16* buffer = w.pData.get();
    u8* pBytes = reinterpret_cast<u8*>(buffer);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(pBytes), static_cast<std::streamsize>(nBytes)))
        throw std::runtime_error(path + ": read failed");
    WavData d{};
    try {
        d = LocateWav(std::span<const u8>(pBytes, nBytes));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    // Sample i moves from byte nOffset + 2i to byte 2i, never ahead of
    // where it is read, so a forward pass is safe.
    for (size_t i = 0; i < d.nSamples; ++i) {
        const u8* p = pBytes + d.nOffset + 2 * i;
        // Both bytes are read before the store, which matters because source and target share the
        // buffer.
        buffer[i] = static_cast<i16>(p[0] | (p[1] << 8));
    }
    w.nSamples = d.nSamples;
    return w;
}

} // namespace esrfeat
