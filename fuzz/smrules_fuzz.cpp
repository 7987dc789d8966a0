// smrules's compiler over a rule source (UTF-8 named rules as indented
// trees of token tests and actions). A source is compiled into a program
// and its map, or refused with a message naming the file and line; any
// other exception is a finding.

#include "tools/smrules/smrulescompiler.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 65536) return 0;
    const std::string_view source(reinterpret_cast<const char*>(pData), nSize);
    try {
        const smrules::Program program = smrules::Compile(source, "rules.txt");
        // header: u16 version 2, u16 0, u8 count of top-level nodes
        if (program.bytes.size() < 5 || program.bytes[0] != 2 || program.bytes[1] != 0) __builtin_trap();
        (void)smrules::FormatMap(program);
    } catch (const smrules::CompileError& e) {
        if (std::string_view(e.what()).rfind("rules.txt:", 0) != 0) __builtin_trap();
    }
    return 0;
}
