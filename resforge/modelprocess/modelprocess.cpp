#include "resforge/modelprocess/modelprocess.h"

#include "resforge/console.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/meanvartab.h"
#include "resforge/modelprocess/modellog.h"
#include "resforge/modelprocess/tagmodel.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/stages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

static std::vector<char> s_modelStateNameStore;
static std::vector<char*> s_modelStateNamePtrs;

i32 DetectModelLanguage(const FloatHMMSet* pFloat, const BuildRecord& build, i32* pnModelType)
{
    if (build.szDictFile[0] || build.bWordModel) return -1;
    u32 nEnglish = 0, nChinese = 0;
    for (const FloatMonoHMM& mono : pFloat->monoHMMs) {
        if (strncasecmp(mono.szName, "En_", 3) == 0)
            nEnglish++;
        else if (strncasecmp(mono.szName, "Cn_", 3) == 0)
            nChinese++;
    }
    if (nEnglish > 0 && nChinese > 0) {
        *pnModelType = kModelTypeMixed;
        ConPrintf("\r\n----当前模型为中英文模型----!\r\n");
    } else if (nChinese > 0) {
        *pnModelType = kModelTypeChinese;
        ConPrintf("\r\n----当前模型为纯中文模型----!\r\n");
    } else if (nEnglish > 0) {
        *pnModelType = kModelTypeEnglish;
        ConPrintf("\r\n----当前模型为纯英文模型----!\r\n");
    } else {
        ConPrintf("Error:TTS目前只支持中文和英文，其他语种请输入大词典.\r\n");
        return 0;
    }
    return -1;
}

i32 WriteModelNameToGlobalArray(const FixedHMMSet* pFixed, BuildRecord* pBuild)
{
    const size_t n = pFixed->states.size();
    for (const FixedState& state : pFixed->states)
        if (strlen(state.szName) >= kModelStateNameBytes) {
            ConPrintf("Error:the state name \"%s\" has %zu characters; state names must be shorter than %u.\r\n",
                      state.szName, strlen(state.szName), kModelStateNameBytes);
            return 0;
        }
    s_modelStateNameStore.assign(n * kModelStateNameBytes, 0);
    s_modelStateNamePtrs.resize(n);
    for (size_t i = 0; i < n; i++) {
        s_modelStateNamePtrs[i] = s_modelStateNameStore.data() + i * kModelStateNameBytes;
        strcpy(s_modelStateNamePtrs[i], pFixed->states[i].szName);
    }
    pBuild->ppModelStateName = s_modelStateNamePtrs.data();
    pBuild->nModelStateNum = static_cast<u32>(n);
    return -1;
}

i32 ModelProcess(FloatHMMSet* pFloat, FixedHMMSet* pFixed, ProductRes* pRes, DTInfo* pInfo, i32 bVoiceTagEnable,
                 BuildRecord* pBuild)
{
    if (!ReadFloatModel(pBuild->szModelFile, pFloat, pFixed, bVoiceTagEnable, *pBuild)) return 0;
    if (!ReadDecisionTree(pBuild->szTreeFile, pInfo, pBuild->szLogDir)) return 0;
    if (!BuildGaussPool(pFixed, pRes)) return 0;
    WriteGaussInfoLog(pBuild->szLogDir, pRes);
    WriteModelInfoLog(pBuild->szLogDir, pFixed);
    // Without voice tags there is no cluster result and no file; a file that
    // cannot be written does not stop the build.
    if (GetTagModelResource(pFixed, *pBuild)) ConPrintf("Get Tag Model Resource Success! \r\n");
    if (!WriteModelNameToGlobalArray(pFixed, pBuild)) return 0;
    if (!WriteMeanVarTable(pBuild->szLogDir, "MeanVarTab.log", pBuild->fVarCoefb)) return 0;
    if (!TransformModel(pRes, &pBuild->pFixModel, &pBuild->nFixModelSize)) {
        ConPrintf("Transform Model fail!\n");
        return 0;
    }
    if (!DetectModelLanguage(pFloat, *pBuild, &pBuild->nModelType)) return 0;
    if (!TransformDecisionTree(static_cast<u32>(pBuild->nModelType), pInfo, &pBuild->pDTree, &pBuild->nDTreeSize)) {
        ConPrintf("Transform Decision Tree Fail!\n");
        return 0;
    }
    return -1;
}

// The stage's records live until the process ends: the grammar stage reads
// the name tables that point into them. A second run (tests) replaces them.
static std::unique_ptr<FloatHMMSet> s_pFloat;
static std::unique_ptr<FixedHMMSet> s_pFixed;
static std::unique_ptr<ProductRes> s_pRes;
static std::unique_ptr<DTInfo> s_pInfo;

i32 RunModelStage(BuildRecord* pBuild, i32 bVoiceTagEnable)
{
    s_pFloat = std::make_unique<FloatHMMSet>();
    s_pFixed = std::make_unique<FixedHMMSet>();
    s_pRes = std::make_unique<ProductRes>();
    s_pInfo = std::make_unique<DTInfo>();
    if (!ModelProcess(s_pFloat.get(), s_pFixed.get(), s_pRes.get(), s_pInfo.get(), bVoiceTagEnable, pBuild))
        return 0;
    pBuild->nSilStateId = static_cast<u16>(s_pRes->nSilIndex);
    return -1;
}
