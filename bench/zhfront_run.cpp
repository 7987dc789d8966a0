// Reads plain Chinese command words (UTF-8, one a line) through the public
// front end over the built-in image "grm.vrf", as a grammar build does:
// each word in UTF-16LE through TtsInputCommand, then every combination of
// its readings through TtsGetHmmIdResult. Prints the words read, the
// combinations and phone-id bytes they gave, and the seconds the words took
// (each converted to UTF-16 as it is read), for bench/zhfront_vs_espeak.sh
// (which times the whole process).
//
//   zhfront_run WORDS.txt [ROUNDS]

#include "data/builtindata.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/grmhmmidgen.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "bench/wordlist.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr u16 kCodePageUtf16 = 1200;

// Appends the UTF-16LE bytes of the UTF-8 text [p, pEnd) to out
// (characters of the BMP, as command words are).
void appendUtf16le(const char* p, const char* pEnd, std::vector<u8>* pOut)
{
    while (p < pEnd) {
        const u8 b = static_cast<u8>(*p);
        u32 nCode = b;
        size_t n = 1;
        if (b >= 0xE0 && pEnd - p > 2) {
            nCode = (b & 0x0Fu) << 12 | (static_cast<u8>(p[1]) & 0x3Fu) << 6 | (static_cast<u8>(p[2]) & 0x3Fu);
            n = 3;
        } else if (b >= 0xC0 && pEnd - p > 1) {
            nCode = (b & 0x1Fu) << 6 | (static_cast<u8>(p[1]) & 0x3Fu);
            n = 2;
        }
        pOut->push_back(static_cast<u8>(nCode & 0xFF));
        pOut->push_back(static_cast<u8>(nCode >> 8));
        p += n;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zhfront_run WORDS.txt [ROUNDS]\n");
        return 2;
    }
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    const WordList list(argv[1]);
    if (!list.Ok()) {
        std::fprintf(stderr, "zhfront_run: cannot read %s\n", argv[1]);
        return 1;
    }

    RegisterBuiltinData();
    BuildEngine* pEngine = CreateBuildEngine();
    if (pEngine == nullptr) return 1;
    UserSystemState* pSys = reinterpret_cast<UserSystemState*>(pEngine->pObj);
    // Left uninitialised, as the grammar build's own buffer is (vqMalloc).
    const std::unique_ptr<u8[]> work(new u8[kHmmIdGenWorkBytes]);
    static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
    const u16* names[] = {kName};
    TtsInstance* p = nullptr;
    if (TtsCreate(&p, pSys, work.get(), kHmmIdGenWorkBytes, names, 1) != 0 ||
        TtsSetParam(p, TtsParam_CodePage, kCodePageUtf16) != 0) {
        std::fprintf(stderr, "zhfront_run: the front end cannot be made over grm.vrf\n");
        return 1;
    }

    u8 ids[1024];
    // Each word is converted to UTF-16 as it is read, into one buffer.
    std::vector<u8> utf16;
    size_t nWords = 0;
    u64 nCombinations = 0, nIdBytes = 0, nFailed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < nRounds; k++) {
        nWords += list.ForEach([&](const char* pWord, size_t nWord) {
            utf16.clear();
            appendUtf16le(pWord, pWord + nWord, &utf16);
            if (TtsInputCommand(p, utf16.data(), static_cast<i32>(utf16.size()), 0) != 0) {
                nFailed++;
                return;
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
        });
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("words %zu combinations %llu id-bytes %llu failed %llu seconds %.6f\n",
                nWords, static_cast<unsigned long long>(nCombinations),
                static_cast<unsigned long long>(nIdBytes), static_cast<unsigned long long>(nFailed), s);
    (void)TtsDestroy(p);
    (void)DestroyBuildEngine(pEngine);
    if (nWords == 0) {
        std::fprintf(stderr, "zhfront_run: no words in %s\n", argv[1]);
        return 1;
    }
    return nFailed == 0 ? 0 : 1;
}
