// esrfeat over every file it reads, and the speech front end over arbitrary
// samples. The first byte says what the rest of the input is:
//   0  the WAV file
//   1  the payload of vqModel.vrf (in a sound data-file header)
//   2  the whole vqModel.vrf
//   3  the payload of vqCMNParam.vrf (in a sound data-file header)
//   4  samples (a switch byte first) in a sound WAV header, run with the
//      options the switch byte picks
// Files the input is not are sound ones: a model header of unit scales, and
// half a second of a tone with a burst of noise.

#include "support/fuzzscratch.h"
#include "tools/esrfeat/esrfeatcli.h"
#include "tools/common/wavreader.h"
#include "tools/kores/koreswriter.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void PutU16(std::vector<u8>& v, u32 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}
void PutU32(std::vector<u8>& v, u32 x)
{
    PutU16(v, x & 0xFFFF);
    PutU16(v, x >> 16);
}

std::string AsString(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

std::string DataFile(const u8* p, size_t n)
{
    return AsString(kores::WrapDataFile(std::span<const u8>(p, n), false, true));
}

// The model header: tag 8000, model type 1, zeros, 16 scales of 1.0 (Q14)
// at 74, six shifts at 106.
std::string ModelFile()
{
    std::vector<u8> v;
    PutU32(v, 8000);
    PutU32(v, 1);
    v.resize(74, 0);
    for (int i = 0; i < 16; i++) PutU16(v, 16384);
    for (u8 s : {20, 21, 21, 22, 23, 23}) v.push_back(s);
    return DataFile(v.data(), v.size());
}

// A canonical 44-byte header of 8 kHz mono 16-bit PCM before the sample bytes.
std::string Wav(const u8* pSamples, size_t nBytes)
{
    std::vector<u8> v = {'R', 'I', 'F', 'F'};
    PutU32(v, static_cast<u32>(36 + nBytes));
    for (char c : std::string("WAVEfmt ")) v.push_back(static_cast<u8>(c));
    PutU32(v, 16);
    PutU16(v, 1);
    PutU16(v, 1);
    PutU32(v, 8000);
    PutU32(v, 16000);
    PutU16(v, 2);
    PutU16(v, 16);
    for (char c : std::string("data")) v.push_back(static_cast<u8>(c));
    PutU32(v, static_cast<u32>(nBytes));
    v.insert(v.end(), pSamples, pSamples + nBytes);
    return AsString(v);
}

// Half a second: silence, a square-ish tone, and pseudo-random noise.
std::string SoundWav()
{
    std::vector<u8> bytes;
    u32 nState = 1;
    for (int i = 0; i < 4000; i++) {
        nState = nState * 1103515245u + 12345u;
        i32 s = static_cast<i32>((nState >> 16) & 0xFF) - 128;
        if (i >= 1200 && i < 2800) s += (i / 4) % 2 ? 6000 : -6000;
        PutU16(bytes, static_cast<u16>(static_cast<i16>(s)));
    }
    return Wav(bytes.data(), bytes.size());
}

enum Mode : u8 { WavFile, ModelPayload, ModelWhole, CmnPayload, Samples, ModeCount };

volatile size_t g_nSink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1 || nSize > 65536) return 0;
    static const std::string kModel = ModelFile();
    static const std::string kWav = SoundWav();
    FuzzScratchDir();
    const Mode mode = static_cast<Mode>(pData[0] % ModeCount);
    const u8* p = pData + 1;
    const size_t n = nSize - 1;

    // The WAV reader by itself: it refuses or names samples inside the image.
    if (mode == WavFile) {
        try {
            const esrfeat::WavData d = esrfeat::LocateWav(std::span<const u8>(p, n));
            if (d.nOffset > n || d.nSamples > (n - d.nOffset) / 2) __builtin_trap();
            g_nSink = esrfeat::ParseWav(std::span<const u8>(p, n)).size();
        } catch (const std::runtime_error&) {
            // A refused file is the reader doing its job.
        }
    }

    FuzzWriteFile("m.vrf", mode == ModelPayload ? DataFile(p, n) : mode == ModelWhole ? std::string(p, p + n) : kModel);
    std::vector<std::string> args = {"-m", "m.vrf"};
    if (mode == CmnPayload) {
        FuzzWriteFile("c.vrf", DataFile(p, n));
        args.insert(args.end(), {"-c", "c.vrf"});
    }
    if (mode == Samples && n >= 1) {
        const u8 nSwitch = p[0];
        FuzzWriteFile("a.wav", Wav(p + 1, (n - 1) & ~size_t{1}));
        if (nSwitch & 1) args.push_back("--raw");
        if (nSwitch & 2) args.push_back("--disable-vad");
        args.insert(args.end(), {"--enhance-vad", nSwitch & 4 ? "1" : "0"});
        // Time-outs from the front end's least (1000 ms) on: shorter ones are bad usage.
        if (nSwitch & 8) args.insert(args.end(), {"--response-timeout", std::to_string(1000 + 40 * (nSwitch >> 4))});
        if (nSwitch & 16) args.insert(args.end(), {"--speech-timeout", std::to_string(1000 + 30 * (nSwitch >> 5))});
        if (nSwitch & 32) args.insert(args.end(), {"--skip", std::to_string(10 * (nSwitch >> 6))});
    } else {
        FuzzWriteFile("a.wav", mode == WavFile ? std::string(p, p + n) : kWav);
    }
    args.push_back("a.wav");

    std::ostringstream out, err;
    const int nStatus = esrfeat::RunEsrFeat(args, out, err);
    if (nStatus != 0 && nStatus != 1) __builtin_trap(); // every option here is well formed
    g_nSink = out.str().size();
    return 0;
}
