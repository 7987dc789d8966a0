// The Mandarin dictionary's reader: the input is the dictionary of a
// "grm.vrf" whose word lexicon and name model are the built-in ones; the
// Chinese front end reads sentences over it (segmentation, readings, name
// labels), mapped and read.

#include "support/fuzzcefront.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::span<const u8> input(pData, nSize);
    FuzzReadChinese(MandarinDictionaryId, input);
    return 0;
}
