// kores: writes, lists and extracts KoResV4 resource containers.
#include "tools/kores/korescli.h"

#include <iostream>

int main(int argc, char** argv)
{
    return kores::RunKores(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
