#include "tools/esrfeat/wavreader.h"

#include "common/vqbyteorder.h"

#include <fstream>
#include <iterator>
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

std::vector<i16> ParseWav(std::span<const u8> bytes)
{
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        throw std::runtime_error("not a RIFF WAVE file");
    bool bFmt = false;
    u32 nFormat = 0, nChannels = 0, nRate = 0, nBits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const u32 nSize = vqRdU32Le(bytes.data() + at + 4);
        const size_t nBody = at + 8;
        if (nSize > bytes.size() - nBody) throw std::runtime_error("chunk \"" + id + "\" runs past the end of the file");
        if (id == "fmt ") {
            if (nSize < 16) throw std::runtime_error("fmt chunk of " + std::to_string(nSize) + " bytes is too short");
            nFormat = vqRdU16Le(bytes.data() + nBody);
            nChannels = vqRdU16Le(bytes.data() + nBody + 2);
            nRate = vqRdU32Le(bytes.data() + nBody + 4);
            nBits = vqRdU16Le(bytes.data() + nBody + 14);
            bFmt = true;
        } else if (id == "data") {
            if (!bFmt) throw std::runtime_error("data chunk before the fmt chunk");
            if (nFormat != kFmtPcm || nChannels != 1 || nRate != 8000 || nBits != 16)
                throw std::runtime_error(describe(nFormat, nChannels, nRate, nBits) +
                                         "; expected 8000 Hz, 1 channel, 16-bit PCM");
            std::vector<i16> samples(nSize / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<i16>(vqRdU16Le(bytes.data() + nBody + 2 * i));
            return samples;
        }
        at = nBody + nSize + (nSize & 1);  // chunks are padded to even sizes
    }
    throw std::runtime_error(bFmt ? "no data chunk" : "no fmt chunk");
}

std::vector<i16> ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return ParseWav(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

} // namespace esrfeat
