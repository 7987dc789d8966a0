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
#include "bench/wordlist.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: enfront_run WORDS.txt [ROUNDS]\n");
        return 2;
    }
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    const WordList list(argv[1]);
    if (!list.Ok()) {
        std::fprintf(stderr, "enfront_run: cannot read %s\n", argv[1]);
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
    size_t nWords = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < nRounds; k++) {
        nWords += list.ForEach([&](const char* pWord, size_t nWord) {
            if (TtsInputCommand(p, pWord, static_cast<i32>(nWord), 0) != 0) {
                nFailed++;
                return;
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
        });
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("words %zu bytes %llu failed %llu seconds %.6f\n", nWords,
                static_cast<unsigned long long>(nBytes), static_cast<unsigned long long>(nFailed), s);
    (void)TtsDestroy(p);
    (void)DestroyBuildEngine(pEngine);
    if (nWords == 0) {
        std::fprintf(stderr, "enfront_run: no words in %s\n", argv[1]);
        return 1;
    }
    return nFailed != 0 ? 1 : 0;
}
