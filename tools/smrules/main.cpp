// smrules: compiles the special-mark rule source into the rule program.
//   smrules <source> <program out> [<map out>]
// Exits 1 with "<file>:<line>: <message>" on a bad source, 2 with the usage
// on a command line it cannot use.
#include "tools/kores/koresfile.h"
#include "tools/smrules/smrulescompiler.h"
#include "tools/toolhelp.h"

#include <iostream>

static const char kUsage[] = "usage: smrules <source> <program out> [<map out>]\n";

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (toolhelp::AnswerHelp(args, std::cout, kUsage)) return 0;
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return toolhelp::RefuseCommandLine(std::cerr, "smrules", "unknown option " + a, kUsage);
    if (argc != 3 && argc != 4)
        return toolhelp::RefuseCommandLine(std::cerr, "smrules",
                                           argc < 3 ? "a source and a program file are needed" : "too many arguments",
                                           kUsage);
    try {
        const std::string src = smrules::ReadSource(argv[1]);
        smrules::Program program = smrules::Compile(src, argv[1]);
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
