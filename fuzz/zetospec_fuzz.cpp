// engineres's reader of the built-in resources' description (UTF-8 lines of
// readings, number lexicons, grammar nodes and bands). A description it
// takes has every reading and links only to later nodes of the grammar, so
// every band word and number reading can be made from it, and each
// lexicon's checksum.

#include "tools/engineres/zetores.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 65536) return 0;
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    ZetoSpec spec;
    std::string err;
    if (!ParseZetoSpec(text, &spec, &err)) {
        if (err.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const u32 nNodes = static_cast<u32>(spec.numbNodes.size());
    for (const ZetoNode& n : spec.numbNodes) {
        if (n.nLexicon >= spec.numbLexicons.size()) __builtin_trap();
        for (u32 nLink : {n.nNext, n.nAlt})
            if (nLink != 0 && (nLink < 2 || nLink > nNodes + 1)) __builtin_trap();  // node 2 to final, or none
    }
    for (const std::vector<ZetoWord>& words : spec.numbLexicons) (void)WordsChecksum(words);
    for (u32 n : {0u, 7u, 10u, 15u, 100u, 1080u, 1602u, 9999u}) (void)ReadNumber(spec, n);
    for (const ZetoBand& band : spec.bands) (void)BandWords(spec, band);
    return 0;
}
