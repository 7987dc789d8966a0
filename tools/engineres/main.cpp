// engineres -InputDir <dir> -OutputDir <dir>: makes the grammar engine's
// "vqStateTree.vrf" from <dir>/MODELS.final and <dir>/TREE.final, and with
// it the built-in "vqNumb.vrf", "vqFM.vrf" and "vqAM.vrf" (model type 1).
#include "tools/engineres/engineres.h"

#include "data/builtindata.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string in, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-InputDir") == 0) in = argv[i + 1];
        else if (strcmp(argv[i], "-OutputDir") == 0) out = argv[i + 1];
        else in.clear(), out.clear(), i = argc;
    }
    if (argc != 5 || in.empty() || out.empty()) {
        fprintf(stderr, "usage: engineres -InputDir <dir with MODELS.final and TREE.final> -OutputDir <dir>\n");
        return 1;
    }
    RegisterBuiltinData();
    BuildRecord build;
    return RunEngineRes(&build, in + "/MODELS.final", in + "/TREE.final", out);
}
