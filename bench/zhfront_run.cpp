// Reads plain Chinese command words (UTF-8, one a line) through the public
// front end over the built-in image "grm.vrf", as a grammar build does:
// each word in UTF-16LE through TtsInputCommand, then every combination of
// its readings through TtsGetHmmIdResult. Prints the words read, the
// combinations and phone-id bytes they gave, and the seconds taken (the
// conversion of the word list to UTF-16 happens before the clock starts),
// for bench/zhfront_vs_espeak.sh.
//
//   zhfront_run WORDS.txt [ROUNDS]

#include "data/builtindata.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmhmmidgen.h"
#include "vqttsfront/tts/sdk/vqtts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr u16 kCodePageUtf16 = 1200;

// The UTF-16LE bytes of a UTF-8 line (characters of the BMP, as command
// words are).
std::vector<u8> utf16le(const std::string& s)
{
    std::vector<u8> out;
    for (size_t i = 0; i < s.size();) {
        const u8 b = static_cast<u8>(s[i]);
        u32 nCode = b;
        size_t n = 1;
        if (b >= 0xE0 && i + 2 < s.size()) {
            nCode = (b & 0x0Fu) << 12 | (static_cast<u8>(s[i + 1]) & 0x3Fu) << 6 | (static_cast<u8>(s[i + 2]) & 0x3Fu);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < s.size()) {
            nCode = (b & 0x1Fu) << 6 | (static_cast<u8>(s[i + 1]) & 0x3Fu);
            n = 2;
        }
        out.push_back(static_cast<u8>(nCode & 0xFF));
        out.push_back(static_cast<u8>(nCode >> 8));
        i += n;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zhfront_run WORDS.txt [ROUNDS]\n");
        return 2;
    }
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    std::vector<std::vector<u8>> words;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) words.push_back(utf16le(line));
    if (words.empty()) {
        std::fprintf(stderr, "zhfront_run: no words in %s\n", argv[1]);
        return 1;
    }

    RegisterBuiltinData();
    BuildEngine* pEngine = CreateBuildEngine();
    if (pEngine == nullptr) return 1;
    UserSystemState* pSys = reinterpret_cast<UserSystemState*>(pEngine->pObj);
    std::vector<u8> work(kHmmIdGenWorkBytes);
    static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* names[] = {kName};
    TtsInstance* p = nullptr;
    if (TtsCreate(&p, pSys, work.data(), static_cast<u32>(work.size()), names, 1) != 0 ||
        TtsSetParam(p, TtsParam_CodePage, kCodePageUtf16) != 0) {
        std::fprintf(stderr, "zhfront_run: the front end cannot be made over grm.vrf\n");
        return 1;
    }

    u8 ids[1024];
    u64 nCombinations = 0, nIdBytes = 0, nFailed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < nRounds; k++) {
        for (const std::vector<u8>& w : words) {
            if (TtsInputCommand(p, w.data(), static_cast<i32>(w.size()), 0) != 0) {
                nFailed++;
                continue;
            }
            for (;;) {
                u32 n = sizeof ids;
                const u32 rc = TtsGetHmmIdResult(p, ids, &n);
                if (rc != TtsResult_More && rc != TtsResult_Last) {
                    nFailed++;
                    break;
                }
                nCombinations++;
                nIdBytes += n;
                if (rc == TtsResult_Last) break;
            }
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("words %zu combinations %llu id-bytes %llu failed %llu seconds %.6f\n",
                words.size() * static_cast<size_t>(nRounds), static_cast<unsigned long long>(nCombinations),
                static_cast<unsigned long long>(nIdBytes), static_cast<unsigned long long>(nFailed), s);
    (void)TtsDestroy(p);
    (void)DestroyBuildEngine(pEngine);
    return nFailed == 0 ? 0 : 1;
}
