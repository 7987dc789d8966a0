// gmlc: compiles a GML grammar through the engine (tools/gmlc/gmlc.h).

#include "tools/gmlc/gmlc.h"

#include "data/builtindata.h"

#include <iostream>

int main(int argc, char** argv)
{
    RegisterBuiltinData();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunGmlc(args, std::cout, std::cerr);
}
