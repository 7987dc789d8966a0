// The Chinese-English front end's English dictionary reader: the input is
// the dictionary of a "grm.vrf", mapped and read; words are looked up
// directly and read into a segment (stems, contractions, spelled words),
// among them one whose letters the input's last bytes pick.

#include "support/fuzzresource.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_engdict.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_engsplitword.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Work {
    CeSentence sentence;
    CeSegment seg;
};

void readWords(vqResGroup* pGroup, const std::vector<std::string>& words)
{
    CeEnglishDictionary d;
    CeEnglishDictionary_Open(nullptr, &d, pGroup);
    auto work = std::make_unique<Work>();
    for (const std::string& w : words) {
        const auto* pLetters = reinterpret_cast<const u8*>(w.data());
        CeEnglishEntry e;
        if (CeEnglishDictionary_Find(nullptr, &d, pLetters, static_cast<u32>(w.size()), &e)) {
            if (e.nPhones < 1 || e.nPhones > kCeEnglishMaxPhones || e.nPartOfSpeech >= 143) __builtin_trap();
            for (u32 i = 0; i < e.nPhones; i++)
                if (e.aPhones[i] < 81 || e.aPhones[i] > 127) __builtin_trap();
        }
        CeFrontEnd_Reset(&work->seg, &work->sentence);
        CeEnglish_ReadWord(nullptr, &d, nullptr, &work->seg, pLetters, static_cast<u32>(w.size()));
    }
    CeEnglishDictionary_Close(nullptr, &d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<std::string> words = {"cat",   "CATS",    "cow",      "dog",    "TV",  "IT",       "o'clock",
                                      "brr",   "knives",  "readings", "ladies", "a",   "zzzzzzzzz", "isn't",
                                      std::string(70, 'e') + "s"};
    std::string picked;
    for (size_t i = nSize > 12 ? nSize - 12 : 0; i < nSize; i++) picked += static_cast<char>('a' + pData[i] % 26);
    words.push_back(picked);
    FuzzServeResource(CeEnglishDictionaryId, pData, nSize, [&](vqResGroup* pGroup) { readWords(pGroup, words); });
    return 0;
}
