// The Mandarin dictionary's reader, beside the built-in word lexicon and
// name model; the Chinese front end reads sentences over it (segmentation,
// readings, name labels), mapped and read. An input as long as the index at
// least is the whole dictionary. A shorter one, which the reader would
// refuse at once, patches the built-in dictionary instead, so that its
// real records are fuzzed: a u32 offset (modulo the size), then the bytes
// written there. The character whose index entry a patch changes is read too.

#include "support/fuzzcefront.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::span<const u8> input(pData, nSize);
    std::vector<u8> picked = FuzzPickedText(input);
    if (nSize >= kChsDictIndexAt + 4 * kChsDictIndexEntries) {
        FuzzReadChinese(MandarinDictionaryId, input, picked);
        return 0;
    }
    if (nSize < 5) return 0;
    const size_t nDict = FuzzBuiltinResource(MandarinDictionaryId).size();
    if (nDict == 0) std::abort();  // the built-in image holds the dictionary
    const u32 nAt = static_cast<u32>((pData[0] | pData[1] << 8 | pData[2] << 16 | u32(pData[3]) << 24) % nDict);
    if (nAt >= kChsDictIndexAt && nAt < kChsDictIndexAt + 4 * kChsDictIndexEntries) {
        // Slot s of the trail-major index: trail A1 + s / 72, lead B0 + s % 72.
        const u32 s = (nAt - kChsDictIndexAt) / 4;
        picked.insert(picked.begin(), {static_cast<u8>(0xB0 + s % 72), static_cast<u8>(0xA1 + s / 72)});
    }
    // The dictionary runs to megabytes: it is patched in place, not copied.
    FuzzReadChinesePatched(MandarinDictionaryId, nAt, input.subspan(4, std::min<size_t>(nSize - 4, nDict - nAt)), picked);
    return 0;
}
