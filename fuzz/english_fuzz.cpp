// The pure-English front end's resource readers: the first input byte
// picks the resource the rest of the input stands for (0 the dictionary,
// 1 the exception list, 2 the letter-to-sound tree of the letter e), served
// in a "grm.vrf" image through both of the engine's read paths; the front
// end then reads a few sentences over it.

#include "support/fuzzhost.h"
#include "common/vqres.h"
#include "tools/kores/koreswriter.h"
#include "vqttsfront/tts/engine/kt-pe/splitword.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2) return 0;
    const std::vector<u8> body(pData + 1, pData + nSize);
    const vqResID ids[] = {EnglishDictionary, EnglishExceptionList, LtsTreeGuids[4]};
    std::vector<u8> image;
    try {
        image = kores::WrapDataFile(kores::WriteContainer({{ids[pData[0] % 3], body, "fuzz"}}, kores::Layout::Engine),
                                    false, true);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (bool bMap : {true, false}) {
        FuzzHost host(bMap);
        host.PutFile("grm.vrf", image);
        UserSystemState* pSys = host.Start();
        if (pSys == nullptr) continue;
        const char16_t name[] = u"grm.vrf";
        const u16* names[] = {reinterpret_cast<const u16*>(name)};
        vqResGroup* pGroup = nullptr;
        if (vqResGroup_Create(pSys, names, 1, &pGroup) == 0) {
            std::vector<u8> heap(96 * 1024);
            TtsHeapHolder* pHolder = nullptr;
            if (TtsHeapHolder_Create(&pHolder, heap.data(), static_cast<u32>(heap.size())) == 0) {
                auto front = std::make_unique<EnglishFront>();
                EnglishFront_Open(pHolder, front.get(), pGroup);
                auto work = std::make_unique<EnglishWorkRecord>();
                auto words = std::make_unique<TtsWordRecord[]>(kTtsMaxWords);
                for (const char* text : {"read the knives ", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn ", "Hello, IBM. xy "}) {
                    u8 nWords = 0;
                    u32 nStatus = 0;
                    EnglishFront_Run(pHolder, front.get(), work.get(), text, 0, words.get(), &nWords, &nStatus, nullptr);
                }
                EnglishFront_Close(pHolder, front.get());
                (void)TtsHeapHolder_Destroy(pHolder);
            }
            vqResGroup_Destroy(pGroup);
        }
        host.Stop(pSys);
    }
    return 0;
}
