#pragma once
// The glibc iconv maps that the built-in "grm.vrf" code-page tables are
// compiled from (data/codepages/), read as the tests' expected values, and
// the built-in image itself.

#include "common/vqtypes.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct MapRow {
    u32 a, b, c;  // code and Unicode value; or first index, count and first value of a range
};

// The rows of a map under data/codepages/: "code value" in hex, or with
// bRanges "first-index count first-value", the first two in decimal.
inline std::vector<MapRow> ReadMap(const std::string& name, bool bRanges)
{
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/data/codepages/" + name);
    std::vector<MapRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        MapRow r{};
        if (bRanges) s >> std::dec >> r.a >> r.b >> std::hex >> r.c;
        else s >> std::hex >> r.a >> r.b;
        rows.push_back(r);
    }
    return rows;
}

// The four bytes of the GB18030 sequence of linear index idx
// (81 30 81 30 is index 0; the bytes count in bases 126, 10, 126, 10).
inline std::vector<u8> Gb18030Bytes(u32 idx)
{
    return {static_cast<u8>(0x81 + idx / 12600), static_cast<u8>(0x30 + idx % 12600 / 1260),
            static_cast<u8>(0x81 + idx % 1260 / 10), static_cast<u8>(0x30 + idx % 10)};
}

// A code point as the engine's decoders give it: full-width letters and
// digits and U+3007 (ideographic zero) folded to ASCII.
inline u32 FoldedCode(u32 u)
{
    if (u >= 0xFF21 && u <= 0xFF3A) return u - 0xFF21 + 'A';
    if (u >= 0xFF41 && u <= 0xFF5A) return u - 0xFF41 + 'a';
    if (u >= 0xFF10 && u <= 0xFF19) return u - 0xFF10 + '0';
    if (u == 0x3007) return '0';
    return u;
}

// The built-in "grm.vrf" image, registered on first use; empty when absent.
inline std::vector<u8> BuiltinGrmVrf()
{
    if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
    const platform::BuiltinResource* p = platform::FindBuiltinFile("grm.vrf");
    if (p == nullptr) return {};
    const u8* b = static_cast<const u8*>(p->pData);
    return std::vector<u8>(b, b + p->nSize);
}
