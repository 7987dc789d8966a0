#include "support/fuzzbuild.h"

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "resforge/buildengine.h"
#include "resforge/builddriver.h"
#include "resforge/globals.h"
#include "resforge/modelprocess/modelprocess.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0build.h"
#include "support/fuzzscratch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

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

// What the model stage of the first build handed its record, kept for
// every later build. The names point into the kept model record.
struct KeptModel {
    std::unique_ptr<ModelRecord> pModel;
    std::vector<u8> fixModel;
    std::vector<u8> dTree;
    char** ppModelStateName = nullptr;
    u32 nModelStateNum = 0;
    u16 nSilStateId = 0;
    char** ppMonoHMMName = nullptr;
    u32 nMonoHMMNum = 0;
    u32 nGarbagePhoneId = 0;
    i32 nModelType = 0;
};

// Copies the model stage's results other than its images between a build
// record and the kept results, whose members have the same names.
template <typename From, typename To>
void copyResults(const From& from, To* pTo)
{
    pTo->ppModelStateName = from.ppModelStateName;
    pTo->nModelStateNum = from.nModelStateNum;
    pTo->nSilStateId = from.nSilStateId;
    pTo->ppMonoHMMName = from.ppMonoHMMName;
    pTo->nMonoHMMNum = from.nMonoHMMNum;
    pTo->nGarbagePhoneId = from.nGarbagePhoneId;
    pTo->nModelType = from.nModelType;
}

// malloc'd copy of bytes, as the record owns the stage's images.
u8* copyOf(const std::vector<u8>& bytes)
{
    auto* p = static_cast<u8*>(malloc(bytes.empty() ? 1 : bytes.size()));
    if (p == nullptr) std::abort();
    if (!bytes.empty()) memcpy(p, bytes.data(), bytes.size());
    return p;
}

// The model stage of the first build, run for real; later builds get its
// results. The grammar stage frees the decision tree and the pruning frees
// the image, so each build gets copies of its own.
i32 keptModelStage(BuildRecord* pBuild, i32 bVoiceTagEnable)
{
    static KeptModel* pKept = nullptr;
    if (pKept == nullptr) {
        if (!RunModelStage(pBuild, bVoiceTagEnable)) {
            std::fprintf(stderr, "fuzz: the sample model does not build\n");
            std::abort();
        }
        auto* k = new KeptModel;
        k->pModel = std::move(pBuild->pModel);
        k->fixModel.assign(pBuild->pFixModel, pBuild->pFixModel + pBuild->nFixModelSize);
        k->dTree.assign(pBuild->pDTree, pBuild->pDTree + pBuild->nDTreeSize);
        copyResults(*pBuild, k);
        free(pBuild->pFixModel);
        free(pBuild->pDTree);
        pKept = k;
    }
    pBuild->pFixModel = copyOf(pKept->fixModel);
    pBuild->nFixModelSize = static_cast<u32>(pKept->fixModel.size());
    pBuild->pDTree = copyOf(pKept->dTree);
    pBuild->nDTreeSize = static_cast<u32>(pKept->dTree.size());
    copyResults(*pKept, pBuild);
    return -1;
}

// The model stage's result of the build running, for a build stopped after
// it (onlyModelStage).
i32 g_nModelStageResult = 0;

// The real model stage, then a failure that stops the build before its
// grammar stage.
i32 onlyModelStage(BuildRecord* pBuild, i32 bVoiceTagEnable)
{
    g_nModelStageResult = RunModelStage(pBuild, bVoiceTagEnable);
    return 0;
}

enum class ModelStage { Run, Kept, Only };

int runResforge(const std::vector<std::string>& args, ModelStage stage)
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
    // One grammar work area for every build: a fresh one of this size per
    // lexicon costs the sanitizers far more than the build itself.
    static void* const pWork = malloc(kGrmM0WorkBytes);
    build.pGrammarWork = pWork;
    if (stage == ModelStage::Kept) build.lpfnModelStage = keptModelStage;
    if (stage == ModelStage::Only) build.lpfnModelStage = onlyModelStage;
    return ResforgeBuild(static_cast<int>(words.size()), argv.data(), &build);
}

} // namespace

int FuzzRunResforge(const std::vector<std::string>& args) { return runResforge(args, ModelStage::Run); }

int FuzzRunResforgeKeptModel(const std::vector<std::string>& args) { return runResforge(args, ModelStage::Kept); }

int FuzzRunModelStage(const std::vector<std::string>& args)
{
    g_nModelStageResult = 0;
    (void)runResforge(args, ModelStage::Only);
    return g_nModelStageResult;
}
