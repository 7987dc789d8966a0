// Reads plain Chinese command words (UTF-8, one a line) through the Chinese
// front end over the built-in image "grm.vrf", each word as one input: its
// segmentation, readings and word records. Prints the words read, the
// records written and the seconds taken, for bench/zhfront_vs_espeak.sh.
//
//   zhfront_run WORDS.txt [ROUNDS]

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "support/testhost.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zhfront_run WORDS.txt [ROUNDS]\n");
        return 2;
    }
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    std::vector<std::string> words;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) words.push_back(platform::Utf8ToAnsi(line));
    RegisterBuiltinData();
    const platform::BuiltinResource* r = platform::FindBuiltinFile("grm.vrf");
    TestHost host;
    host.PutFile("grm.vrf", std::vector<u8>(r->pData, r->pData + r->nSize));
    UserSystemState* pSys = nullptr;
    if (host.Start(&pSys) != 0) return 1;
    const U16Name name("grm.vrf");
    const u16* names[] = {name.Get()};
    vqResGroup* pGroup = nullptr;
    if (vqResGroup_Create(pSys, names, 1, &pGroup) != 0) return 1;
    std::vector<u8> heap(64 * 1024);
    TtsHeapHolder* pHolder = nullptr;
    if (TtsHeapHolder_Create(&pHolder, heap.data(), static_cast<u32>(heap.size())) != 0) return 1;
    CeFrontEnd front;
    CeFrontEnd_Create(pHolder, &front, pGroup, nullptr);
    struct Work {
        CeSentence sentence;
        CeSegment seg;
    };
    auto work = std::make_unique<Work>();
    static TtsWordRecord records[128];
    u8 nWords = 0;
    u32 nStatus = 0;
    u64 nRecords = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < nRounds; k++) {
        for (const std::string& w : words) {
            CeFrontEnd_Reset(&work->seg, &work->sentence);
            work->seg.pWords = records;
            work->seg.pnWordCount = &nWords;
            work->seg.pnWordStatus = &nStatus;
            nWords = 0;
            for (size_t at = 0; at < w.size();) {
                const u32 n = CeFrontEnd_Append(pHolder, &front, &work->seg, kCeKindChinese,
                                                reinterpret_cast<const u8*>(w.data()) + at,
                                                static_cast<u32>(w.size() - at));
                CeFrontEnd_EndSentence(pHolder, &front, &work->seg, &work->sentence, 0, 0);
                if (n == 0) break;
                at += n;
            }
            nRecords += nWords;
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("words %zu records %llu seconds %.6f\n", words.size() * static_cast<size_t>(nRounds),
                static_cast<unsigned long long>(nRecords), s);
    CeFrontEnd_Destroy(pHolder, &front);
    (void)TtsHeapHolder_Destroy(pHolder);
    vqResGroup_Destroy(pGroup);
    (void)host.Stop(pSys);
    return 0;
}
