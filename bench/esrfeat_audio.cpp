// Writes the inputs of bench/esrfeat_vs_sphinx.sh into a directory: an
// 8 kHz mono 16-bit WAV file of the given length from the tests' signal
// generator (background noise with tones, chirps and short bursts, a
// different mix every 10 s) and a "vqModel.vrf" with the front end's
// feature scales. Usage: esrfeat_audio DIR SECONDS
#include "support/frontrig.h"
#include "support/signalgen.h"
#include "support/wavfile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace signalgen;

static void writeFile(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "esrfeat_audio: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: esrfeat_audio DIR SECONDS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long seconds = std::atol(argv[2]);
    std::vector<i16> audio;
    audio.reserve(static_cast<size_t>(seconds) * 8000);
    for (long t = 0; t < seconds; t += 10) {
        const u64 k = static_cast<u64>(t / 10);
        std::vector<i16> block = Silence(Ms(2000));
        block = Concat(block, Tone(300 + 97.0 * (k % 29), 3000 + 500.0 * (k % 7), Ms(900)));
        block = Concat(block, Silence(Ms(1500)));
        block = Concat(block, Chirp(200, 3600, 6000, Ms(1400)));
        block = Concat(block, Silence(Ms(1800)));
        block = Concat(block, Tone(1200, 8000, Ms(60)));
        block = Concat(block, Silence(Ms(10000) - block.size()));
        block = Mix(block, Noise(60 + 20.0 * (k % 5), block.size(), k));
        audio.insert(audio.end(), block.begin(), block.end());
    }
    audio.resize(static_cast<size_t>(seconds) * 8000);
    writeFile(dir + "/audio.wav", BuildWav(audio));
    writeFile(dir + "/vqModel.vrf", ModelHeaderFile({}));
    return 0;
}
