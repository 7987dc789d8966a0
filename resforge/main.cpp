// resforge: builds vqResource.vrf from a model set and command-word files.
#include "data/builtindata.h"
#include "resforge/builddriver.h"
#include "resforge/console.h"

#include <exception>

int main(int argc, char** argv)
{
    RegisterBuiltinData();
    try {
        return ResforgeMain(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
