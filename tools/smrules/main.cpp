// smrules: compiles the special-mark rule source into the rule program.
//   smrules <source> <program out> [<map out>]
// Exits 1 with "<file>:<line>: <message>" on a bad source.
#include "tools/kores/koresfile.h"
#include "tools/smrules/smrulescompiler.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: smrules <source> <program out> [<map out>]\n";
        return 1;
    }
    try {
        std::vector<u8> src = kores::ReadFileBytes(argv[1]);
        smrules::Program program =
            smrules::Compile(std::string_view(reinterpret_cast<const char*>(src.data()), src.size()), argv[1]);
        kores::WriteFileAtomic(argv[2], program.bytes);
        if (argc == 4) {
            std::string map = smrules::FormatMap(program);
            kores::WriteFileAtomic(argv[3], std::span<const u8>(reinterpret_cast<const u8*>(map.data()), map.size()));
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
