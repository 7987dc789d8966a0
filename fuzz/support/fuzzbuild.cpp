#include "support/fuzzbuild.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "resforge/buildengine.h"
#include "resforge/builddriver.h"
#include "resforge/globals.h"
#include "support/fuzzscratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

void FuzzCopySample(const std::string& szRelative, const std::string& szName)
{
    const std::string szPath = std::string(VQ_SOURCE_DIR) + "/" + szRelative;
    std::ifstream in(szPath, std::ios::binary);
    if (!in) {
        std::perror(szPath.c_str());
        std::abort();
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FuzzWriteFile(szName, bytes);
}

namespace {

// The build engine of the first build, kept for every later one: its
// creation (the text front end over the built-in image) costs far more than
// a small build, so it is made once per process. Each pass still opens and
// closes its own state-list session on it, which resets what a session
// holds; the pass's destroy leaves the engine for the next build.
void* sharedCreate(const char* szInputDir)
{
    static void* const pEngine = g_tBuildEngineOps.lpfnCreate(szInputDir);
    return pEngine;
}

void sharedKeep(void*) {}

const GrmM0EngineOps kSharedEngineOps = {
    .lpfnCreate = sharedCreate,
    .lpfnBeginStateLst = g_tBuildEngineOps.lpfnBeginStateLst,
    .lpfnGetStateLstFromText = g_tBuildEngineOps.lpfnGetStateLstFromText,
    .lpfnEndStateLst = g_tBuildEngineOps.lpfnEndStateLst,
    .lpfnDestroy = sharedKeep,
};

} // namespace

int FuzzRunResforge(const std::vector<std::string>& args)
{
    (void)FuzzScratchDir();
    // resforge's main registers the program's built-in data (the RES_TEXT
    // resource and the front end's image) before it builds; without them
    // every build stops at the grammar stage.
    if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
    std::vector<std::string> words{"resforge"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    BuildRecord build;
    build.pEngineOps = &kSharedEngineOps;
    return ResforgeBuild(static_cast<int>(words.size()), argv.data(), &build);
}
