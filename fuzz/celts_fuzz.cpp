// The Chinese front end's English letter-to-sound model: the input is the
// model of a "grm.vrf", opened and read; words go through the letter trees
// and the stress tree alone and through the word reader (spelled words,
// endings, contractions), among them one whose letters the input's last
// bytes pick.

#include "support/fuzzresource.h"
#include "vqttsfront/tts/engine/kt-ce/kocecommon.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_englts.h"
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
    CeEnglishLts lts;
    CeEnglishLts_Open(nullptr, &lts, pGroup);
    CeEnglishDictionary d;
    CeEnglishDictionary_Open(nullptr, &d, pGroup);
    auto work = std::make_unique<Work>();
    for (const std::string& w : words) {
        const auto* pLetters = reinterpret_cast<const u8*>(w.data());
        u8 aPhones[2 * kCeLtsMaxLetters];
        const u32 n = CeEnglishLts_Read(nullptr, &lts, pLetters, static_cast<u32>(w.size()), aPhones);
        if (n > 2 * kCeLtsMaxLetters) __builtin_trap();
        u32 nSyllables = 0;
        for (u32 i = 0; i < n; i++) {
            if (aPhones[i] < 81 || aPhones[i] > 127) __builtin_trap();
            nSyllables += PhoneClass_Nucleus(aPhones[i]) != 0;
        }
        u8 aMarks[kCeLtsMaxSyllables];
        CeEnglishLts_Stress(nullptr, &lts, aPhones, n, aMarks, nSyllables);
        CeFrontEnd_Reset(&work->seg, &work->sentence);
        CeEnglish_ReadWord(nullptr, &d, &lts, &work->seg, pLetters, static_cast<u32>(w.size()));
    }
    CeEnglishDictionary_Close(nullptr, &d);
    CeEnglishLts_Close(nullptr, &lts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<std::string> words = {"hello", "CATS", "cat's", "can't", "isn't", "we'll", "TV", "brr",
                                      "o'clock", "strengths", std::string(70, 'e') + "s",
                                      "abcdefghijklmnopqrstuvwxyzaeiouyaeiouyaeiouyaeiouyaeiouyaeiouyaeiouy"};
    std::string picked;
    for (size_t i = nSize > 12 ? nSize - 12 : 0; i < nSize; i++) picked += static_cast<char>('a' + pData[i] % 26);
    words.push_back(picked);
    FuzzServeResource(CeEnglishLtsModelId, pData, nSize, [&](vqResGroup* pGroup) { readWords(pGroup, words); });
    return 0;
}
