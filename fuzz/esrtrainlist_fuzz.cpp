// esrtrain's reader of its two list files ("name<TAB>unit unit ..." lines).

#include "tools/esrtrain/esrtrain.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<esrtrain::ListLine> lines;
    std::string why;
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    if (esrtrain::ParseListText(text, &lines, &why)) {
        for (const esrtrain::ListLine& l : lines)
            if (l.first.empty() || l.units.empty()) __builtin_trap();  // a line always has both
    } else if (why.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
