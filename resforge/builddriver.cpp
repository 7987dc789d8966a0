/*
 * Runs a build from the command line to the written resource file, each step using what earlier
 * ones left in the BuildRecord and the BuildState. ResforgeBuild reads the arguments, the kernel
 * parameters and the command-word list, lets InitBuild allocate the descriptors, then runs the
 * model, grammar, pruning, conversion and writing stages. The data fixes this order: InitBuild,
 * for one, needs the file count that ReadConfiguration gives. A step that fails leaves the
 * clean-up to the BuildState destructor, while a finished build frees its blocks through
 * ReportAndFree.
 */
#include "resforge/builddriver.h"

#include "platform/atomicfile.h"
#include "resforge/cmdfile.h"
#include "resforge/cmdline.h"
#include "resforge/configfile.h"
#include "resforge/console.h"
#include "resforge/kernelparam.h"
#include "resforge/stages.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes of one node of the device's grammar network.
constexpr u32 kNetworkNodeBytes = 6;

// The arrays a build owns until it ends, freed on every path.
struct BuildState {
    u32 nFileNum = 0;
    FileDesc* pFileDesc = nullptr;
    LexiconDesc* pLexiconDesc = nullptr;
    u8* pNewModel = nullptr;
    u32 nNewModelSize = 0;
    // May run with any of the pointers still null, which FreeLexiconDesc and free both accept.
    // nFileNum must still be the count pLexiconDesc was allocated with.
    ~BuildState()
    {
        FreeLexiconDesc(nFileNum, pLexiconDesc);
        free(pFileDesc);
        free(pNewModel);
    }
};

} // namespace

i32 InitBuild(BuildRecord* pBuild, LexiconDesc** ppLexiconDesc, u32 nFileNum)
{
    *ppLexiconDesc = nullptr;
    if (nFileNum == 0) {
        ConPrintf("没有命令词文件！");
        return 0;
    }
    pBuild->szResFileName = "vqResource.vrf";
    const size_t nBytes = sizeof(LexiconDesc) * nFileNum;
    // Zeroed so that FreeLexiconDesc can walk the whole array even when the build stops before the
    // grammar stage has filled it: untouched entries hold null pointers.
    auto* p = static_cast<LexiconDesc*>(calloc(nFileNum, sizeof(LexiconDesc)));
    if (!p) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(nBytes));
        return 0;
    }
    *ppLexiconDesc = p;
    pBuild->fVarCoefb = kVarCoefb;
    return -1;
}

void FreeLexiconDesc(u32 nFileNum, LexiconDesc* pLexiconDesc)
{
    if (!pLexiconDesc) return;
    for (u32 i = 0; i < nFileNum; i++) {
        // pCmdDesc points into pData, so it is not freed by itself.
        free(pLexiconDesc[i].pData);
        free(pLexiconDesc[i].pCmdWord);
    }
    free(pLexiconDesc);
}

void ReportAndFree(u32 nFileNum, LexiconDesc* pLexiconDesc, FileDesc* pFileDesc, u8* pNewModel)
{
    u32 nMaxId = 0;
    u32 nMaxNode = 0;
    // The strict comparison keeps the first of equally large grammars. If the largest has 99
    // nodes, the RAM reported is (99 + 1) * 6 = 600 bytes.
    for (u32 i = 0; pLexiconDesc && i < nFileNum; i++)
        if (pLexiconDesc[i].nNodeNum > nMaxNode) {
            nMaxNode = pLexiconDesc[i].nNodeNum;
            nMaxId = pLexiconDesc[i].nID;
        }
    ConPrintf("最大语法网络ID=%d,nNode=%d,NeededRAMSize=%dBytes\r\n", static_cast<int>(nMaxId),
              static_cast<int>(nMaxNode), static_cast<int>((nMaxNode + 1) * kNetworkNodeBytes));
    FreeLexiconDesc(nFileNum, pLexiconDesc);
    free(pFileDesc);
    free(pNewModel);
}

int ResforgeMain(int argc, char** argv)
{
    BuildRecord build;
    return ResforgeBuild(argc, argv, &build);
}

int ResforgeBuild(int argc, char** argv, BuildRecord* pBuild)
{
    BuildRecord& build = *pBuild;
    // Ctrl-C, a kill or a closed terminal while outputs are written leaves
    // none of their temporary files behind.
    platform::RemoveTemporariesOnSignals();
    platform::SystemTime t1{};
    build.lpfnGetSystemTime(&t1);

    BuildState b;
    i32 bVoiceTagEnable = 0;
    bool bUsage = false;
    // bUsage tells the two reasons for stopping apart: a printed usage ends with status 0, a
    // failed parse with 1.
    if (!ParseInputParam(argc, argv, &build, &bVoiceTagEnable, &bUsage)) return bUsage ? 0 : 1;
    if (!ReadKernelParamConfig(build.szKernelParamFile, &build)) return 1;
    if (!ReadConfiguration(build.szConfigFile, &b.nFileNum, &b.pFileDesc)) return 1;
    if (!GetGarbagePunishFactor(b.nFileNum, b.pFileDesc, &build.dGarbagePunishFactor)) return 1;
    // A failed set-up stops here: the model stage needs the coefficient it sets.
    if (!InitBuild(&build, &b.pLexiconDesc, b.nFileNum)) return 1;

    // A model stage set in the record takes the place of RunModelStage.
    const auto lpfnModelStage = build.lpfnModelStage ? build.lpfnModelStage : RunModelStage;
    if (!lpfnModelStage(&build, bVoiceTagEnable)) {
        ConPrintf("Model Processed failed!");
        return 1;
    }
    if (!BuildGrammars(&build, b.pLexiconDesc, b.pFileDesc, b.nFileNum)) {
        ConPrintf("Build Grammars Failed!\r\n");
        return 1;
    }
    if (!PruneModelByGrammar(&b.pNewModel, &b.nNewModelSize, &build, b.pLexiconDesc, b.nFileNum)) {
        ConPrintf("Prune Model by Grammar Failed!\r\n");
        return 1;
    }
    if (!ConvertGrammarStructure(b.pLexiconDesc, b.nFileNum)) {
        ConPrintf("Convert Grammar Structure Failed \r\n");
        return 1;
    }
    if (!WriteResourceFileToBin(build, b.pLexiconDesc, b.nFileNum, b.pNewModel, b.nNewModelSize, b.pFileDesc)) {
        ConPrintf("Write Resource File To Bin Failed!\r\n");
        return 1;
    }
    ReportAndFree(b.nFileNum, b.pLexiconDesc, b.pFileDesc, b.pNewModel);
    // ReportAndFree has released these blocks, so the pointers are cleared before b goes out of
    // scope; otherwise its destructor would free them a second time.
    b.pLexiconDesc = nullptr;
    b.pFileDesc = nullptr;
    b.pNewModel = nullptr;

    platform::SystemTime t2{};
    build.lpfnGetSystemTime(&t2);
    // The third number of each triple is the milliseconds field.
    ConPrintf("打包时间%d:%d:%d---%d:%d:%d\r\n", t1.wHour, t1.wMinute, t1.wMilliseconds, t2.wHour, t2.wMinute,
              t2.wMilliseconds);
    return 0;
}
