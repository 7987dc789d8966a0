// The word lexicon's reader: the input is the lexicon of a "grm.vrf" whose
// dictionary and name model are the built-in ones; the Chinese front end
// reads sentences over it, mapped and read.

#include "support/fuzzcefront.h"
#include "vqttsfront/tts/engine/kt-ce/kolwuserdict.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::span<const u8> input(pData, nSize);
    FuzzReadChinese(WordLexiconId, input, FuzzPickedText(input));
    return 0;
}
