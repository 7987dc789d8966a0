// The personal-name model's reader: the input is the name model of a
// "grm.vrf" whose dictionary and word lexicon are the built-in ones; the
// Chinese front end reads sentences with surnames over it, mapped and read.

#include "support/fuzzcefront.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::span<const u8> input(pData, nSize);
    FuzzReadChinese(NameModelId, input, FuzzPickedText(input));
    return 0;
}
