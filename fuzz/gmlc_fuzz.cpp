// The grammar compiler as gmlc runs it, over every file it reads. The first
// byte says which file the rest of the input is: the GML text (compiled
// into an empty output directory, or into the one the earlier inputs left,
// so that their stored lexicons are read back), a stored lexicon, a ".rsl"
// record or a stored grammar found in the output directory beside a fixed
// GML file that uses them, or the state tree of the resource directory.

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/fuzzscratch.h"
#include "tools/gmlc/gmlc.h"
#include "tools/kores/koreswriter.h"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A list of rooms and a scene that refers to it, in GBK.
const char* const kGml =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<list name=\"rooms\">\n<word ID=\"1\">kitchen</word>\n"
    "</list>\n<scene name=\"home\">\n<sentence ID=\"10\">\nopen\n<listref ref=\"rooms\"/>\n</sentence>\n</scene>\n"
    "</ESRGrammar>\n";

// A state tree header of model type 1 with no nodes, as a data file.
std::string StateTree()
{
    std::vector<u8> tree(8 + 720, 0);
    tree[0] = 0x40; // 8000 Hz
    tree[1] = 0x1F;
    tree[4] = 1;
    const std::vector<u8> file = kores::WrapDataFile(tree, false, true);
    return std::string(file.begin(), file.end());
}

enum Mode : u8 { GmlFresh, GmlKept, Lexicon, Rsl, Grammar, Tree, ModeCount };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1 || nSize > 65536) return 0;
    static const bool bRegistered = [] {
        if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
        return true;
    }();
    (void)bRegistered;
    namespace fs = std::filesystem;
    const fs::path dir = FuzzScratchDir();
    const Mode mode = static_cast<Mode>(pData[0] % ModeCount);
    const std::string input(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    if (mode != GmlKept) FuzzClearScratch();
    fs::create_directories(dir / "res");
    fs::create_directories(dir / "out");
    FuzzWriteFile("res/vqStateTree.vrf", mode == Tree ? input : StateTree());
    switch (mode) {
    case Lexicon: FuzzWriteFile("out/rooms", input); break;
    case Rsl: FuzzWriteFile("out/rooms.rsl", input); break;
    case Grammar: FuzzWriteFile("out/home", input); break;
    default: break;
    }
    const bool bGml = mode == GmlFresh || mode == GmlKept;
    FuzzWriteFile("g.gml", bGml ? input : std::string(kGml));

    std::ostringstream out, err;
    const int nStatus = RunGmlc({"-ResDir", "res", "-OutputDir", "out", "g.gml"}, out, err);
    if (nStatus != 0 && nStatus != 1) __builtin_trap(); // only success or a reported failure
    return 0;
}
