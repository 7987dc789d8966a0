// The grammar compiler as gmlc runs it, over every file it reads. The first
// byte says which file the rest of the input is: the GML text (compiled
// into an empty output directory, or into the one the earlier inputs left,
// so that their stored lexicons are read back), a stored lexicon, a ".rsl"
// record or a stored grammar found in the output directory beside a fixed
// GML file that uses them, or the state tree of the resource directory.
//
// gmlc's host and one engine for building are made once per process: every
// build starts the text front end afresh and reloads the state tree, so
// nothing of one input reaches the next but the files left in the output
// directory. The host checks no payload checksum when it opens a file: the
// built-in image is trusted, and checking it at every build would cost far
// more than the build; the files the input gives (lexicons, grammars, the
// tree) are loaded whole, which checks them always.

#include "common/vqerrorcode.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/fuzzscratch.h"
#include "tools/common/gmlchost.h"
#include "tools/kores/koreswriter.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/vqesrapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

struct Compiler {
    GmlcHost host;
    EsrObj* pObj = nullptr;
    Compiler() : host(FuzzScratchDir() + "/res", FuzzScratchDir() + "/out")
    {
        if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
        vqPCUserOS record = host.Record();
        record.bCheckCRC = 0;
        if (EsrCreateForBuild(&pObj, &record) != vqErr_Success) {
            std::fprintf(stderr, "fuzz: no engine for building\n");
            std::abort();
        }
    }
};

// The model type a state tree file's header gives (as gmlc reads it: 8000,
// then 1 to 3 behind the data-file header), or 0.
u32 modelTypeOf(const std::string& file)
{
    constexpr size_t kPayloadAt = 28;
    if (file.size() < kPayloadAt + 8) return 0;
    auto u32At = [&](size_t at) {
        return u32(u8(file[at])) | u32(u8(file[at + 1])) << 8 | u32(u8(file[at + 2])) << 16 |
               u32(u8(file[at + 3])) << 24;
    };
    const u32 nType = u32At(kPayloadAt + 4);
    return u32At(kPayloadAt) == 8000 && nType >= 1 && nType <= 3 ? nType : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1 || nSize > 65536) return 0;
    static Compiler* const pCompiler = new Compiler;
    namespace fs = std::filesystem;
    const fs::path dir = FuzzScratchDir();
    const Mode mode = static_cast<Mode>(pData[0] % ModeCount);
    const std::string input(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    if (mode != GmlKept) FuzzClearScratch();
    fs::create_directories(dir / "res");
    fs::create_directories(dir / "out");
    const std::string tree = mode == Tree ? input : StateTree();
    FuzzWriteFile("res/vqStateTree.vrf", tree);
    switch (mode) {
    case Lexicon: FuzzWriteFile("out/rooms", input); break;
    case Rsl: FuzzWriteFile("out/rooms.rsl", input); break;
    case Grammar: FuzzWriteFile("out/home", input); break;
    default: break;
    }
    // gmlc refuses a tree whose header gives no model type before it builds.
    const u32 nModelType = modelTypeOf(tree);
    if (nModelType == 0) return 0;
    // Zero bytes end the text in every encoding, as gmlc ends it.
    std::string text = mode == GmlFresh || mode == GmlKept ? input : std::string(kGml);
    text.append(4, '\0');
    pCompiler->pObj->nModelType = nModelType;
    (void)EsrBuildGrammar(pCompiler->pObj, reinterpret_cast<const u8*>(text.data()));
    pCompiler->host.Clear();
    return 0;
}
