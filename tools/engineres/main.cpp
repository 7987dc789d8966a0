// engineres -InputDir <dir> -OutputDir <dir>: makes the grammar engine's
// "vqStateTree.vrf" from <dir>/MODELS.final and <dir>/TREE.final, and with
// it the built-in "vqNumb.vrf", "vqFM.vrf" and "vqAM.vrf" (model type 1).
#include "tools/engineres/engineres.h"

#include "data/builtindata.h"
#include "tools/toolhelp.h"

#include <iostream>
#include <string>
#include <vector>

static const char kUsage[] =
    "usage: engineres -InputDir <dir with MODELS.final and TREE.final> -OutputDir <dir>\n";

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (toolhelp::AnswerHelp(args, std::cout, kUsage)) return 0;
    std::string in, out;
    // Options come in pairs, so the step is two. The word after an option is taken as its value
    // whatever it looks like, and a repeated option replaces the earlier value.
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& a = args[i];
        // "-x" is reported as an unknown option, a bare word or a lone "-" as an unexpected
        // argument.
        if (a != "-InputDir" && a != "-OutputDir")
            return toolhelp::RefuseCommandLine(
                std::cerr, "engineres", a.size() > 1 && a[0] == '-' ? "unknown option " + a : "unexpected argument " + a,
                kUsage);
        if (i + 1 >= args.size()) return toolhelp::RefuseCommandLine(std::cerr, "engineres", a + " needs a value", kUsage);
        (a == "-InputDir" ? in : out) = args[i + 1];
    }
    // An option given with an empty value ends up here as well.
    if (in.empty()) return toolhelp::RefuseCommandLine(std::cerr, "engineres", "no model directory (-InputDir)", kUsage);
    if (out.empty()) return toolhelp::RefuseCommandLine(std::cerr, "engineres", "no output directory (-OutputDir)", kUsage);
    // Has to precede RunEngineRes, which looks up the description "zetores.txt" among the built-in
    // files.
    RegisterBuiltinData();
    BuildRecord build;
    return RunEngineRes(&build, in + "/MODELS.final", in + "/TREE.final", out);
}
