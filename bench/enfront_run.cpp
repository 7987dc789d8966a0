// Reads English command words (ASCII, one a line) through a real front-end
// instance over the built-in image "grm.vrf", served from memory as a
// grammar build serves it (resforge's build engine), in the engine's
// 337,920-byte work buffer, each word as one command: TtsInputCommand,
// then TtsGetHmmIdResult for every combination of alternatives. Prints the
// words read, the phone-id bytes returned and the seconds the words took,
// for bench/enfront_vs_espeak.sh (which times the whole process).
//
//   enfront_run WORDS.txt [ROUNDS]

#include "data/builtindata.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "bench/wholefile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: enfront_run WORDS.txt [ROUNDS]\n");
        return 2;
    }
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    // The file in one read; each word a range of it.
    std::string text;
    if (!ReadWholeFile(argv[1], &text)) {
        std::fprintf(stderr, "enfront_run: cannot read %s\n", argv[1]);
        return 1;
    }
    struct Word {
        const char* p;
        i32 n;
    };
    std::vector<Word> words;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) words.push_back({text.data() + at, static_cast<i32>(end - at)});
        at = end + 1;
    }
    if (words.empty()) {
        std::fprintf(stderr, "enfront_run: no words in %s\n", argv[1]);
        return 1;
    }
    RegisterBuiltinData();
    BuildEngine* pEngine = CreateBuildEngine();
    if (pEngine == nullptr) return 1;
    UserSystemState* pSys = reinterpret_cast<UserSystemState*>(pEngine->pObj);
    // Left uninitialised, as the grammar build's own buffer is (vqMalloc).
    const std::unique_ptr<u8[]> work(new u8[kTtsEngineWorkBufferBytes]);
    static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* names[] = {kName};
    TtsInstance* p = nullptr;
    if (TtsCreate(&p, pSys, work.get(), kTtsEngineWorkBufferBytes, names, 1) != 0) {
        std::fprintf(stderr, "enfront_run: the front end did not start\n");
        return 1;
    }
    u64 nBytes = 0, nFailed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < nRounds; k++) {
        for (const Word& w : words) {
            if (TtsInputCommand(p, w.p, w.n, 0) != 0) {
                nFailed++;
                continue;
            }
            // Every combination up to the last; the bound stops a runaway.
            for (int i = 0; i < 256; i++) {
                u8 buf[1024];
                u32 n = sizeof buf;
                const u32 rc = TtsGetHmmIdResult(p, buf, &n);
                nBytes += n;
                if (rc != TtsResult_More) {
                    if (rc != TtsResult_Last) nFailed++;
                    break;
                }
            }
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("words %zu bytes %llu failed %llu seconds %.6f\n", words.size() * static_cast<size_t>(nRounds),
                static_cast<unsigned long long>(nBytes), static_cast<unsigned long long>(nFailed), s);
    (void)TtsDestroy(p);
    (void)DestroyBuildEngine(pEngine);
    return nFailed != 0 ? 1 : 0;
}
