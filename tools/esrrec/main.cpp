// esrrec: recognises WAV files against a stored grammar.
#include "tools/esrrec/esrrec.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return esrrec::RunEsrRec(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
