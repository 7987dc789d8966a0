/*
 * Turns the model and tree files named in the build record into the fixed-point model image and
 * the decision tree. RunModelStage clears the old name pointers, makes a new ModelRecord and
 * passes it to ModelProcess, where later steps read what earlier ones left in the record. Results
 * are -1 for success and 0 for failure, so callers test them with a plain !. Names are handed over
 * as pointers into the record, not as copies.
 */
#include "resforge/modelprocess/modelprocess.h"

#include "resforge/console.h"
#include "resforge/modelprocess/tagmodel.h"
#include "resforge/modelprocess/vqdtree.h"
#include "resforge/stages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

i32 DetectModelLanguage(const FloatHMMSet* pFloat, const BuildRecord& build, i32* pnModelType)
{
    // The model type keeps its value from entry on this path, and ModelProcess still passes it on,
    // so the tree is built for whatever type the build record already held.
    if (build.szDictFile[0] || build.bWordModel) return -1;
    u32 nEnglish = 0, nChinese = 0;
    for (const FloatMonoHMM& mono : pFloat->monoHMMs) {
        if (strncasecmp(mono.szName, "En_", 3) == 0)
            nEnglish++;
        else if (strncasecmp(mono.szName, "Cn_", 3) == 0)
            nChinese++;
    }
    // One phone is enough for a language to count: 60 "Cn_" phones and a single "En_" phone give
    // the mixed type. Phones with neither prefix are ignored.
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

i32 WriteModelNameToGlobalArray(const FixedHMMSet* pFixed, NameStore* pStore, BuildRecord* pBuild)
{
    const size_t n = pFixed->states.size();
    // All lengths are checked before the store is reset, so a name that is too long leaves the
    // store and the build record as they were. The check also makes the strcpy below fit: 39
    // characters and the terminator fill 40 bytes.
    for (const FixedState& state : pFixed->states)
        if (strlen(state.szName) >= kModelStateNameBytes) {
            ConPrintf("Error:the state name \"%s\" has %zu characters; state names must be shorter than %u.\r\n",
                      state.szName, strlen(state.szName), kModelStateNameBytes);
            return 0;
        }
    char** ppNames = NameStoreReset(pStore, n, kModelStateNameBytes);
    for (size_t i = 0; i < n; i++) strcpy(ppNames[i], pFixed->states[i].szName);
    pBuild->ppModelStateName = ppNames;
    pBuild->nModelStateNum = static_cast<u32>(n);
    return -1;
}

i32 ModelProcess(ModelRecord* pModel, i32 bVoiceTagEnable, BuildRecord* pBuild)
{
    ModelRecord& m = *pModel;
    if (!ReadFloatModel(pBuild->szModelFile, &m.floatModel, &m.fixedModel, &m.quant, &m.names, bVoiceTagEnable,
                        *pBuild))
        return 0;
    pBuild->ppMonoHMMName = m.names.ppMonoHMMName;
    pBuild->nMonoHMMNum = m.names.nMonoHMMNum;
    pBuild->nGarbagePhoneId = m.names.nGarbagePhoneId;
    if (!ReadDecisionTree(pBuild->szTreeFile, &m.info, pBuild->szLogDir, &m.names)) return 0;
    if (!BuildGaussPool(&m.fixedModel, &m.res)) return 0;
    WriteGaussInfoLog(pBuild->szLogDir, &m.res);
    WriteModelInfoLog(pBuild->szLogDir, &m.fixedModel);
    // Without voice tags there is no cluster result and no file; a file that
    // cannot be written does not stop the build.
    if (GetTagModelResource(&m.fixedModel, m.quant, *pBuild)) ConPrintf("Get Tag Model Resource Success! \r\n");
    if (!WriteModelNameToGlobalArray(&m.fixedModel, &m.modelStateNames, pBuild)) return 0;
    if (!WriteMeanVarTable(pBuild->szLogDir, "MeanVarTab.log", pBuild->fVarCoefb, m.quant.fVarCoefbOrigin, &m.meanVar))
        return 0;
    if (!TransformModel(&m.res, m.quant, &pBuild->pFixModel, &pBuild->nFixModelSize)) {
        ConPrintf("Transform Model fail!\n");
        return 0;
    }
    // This has to come before the tree is transformed, since TransformDecisionTree takes the model
    // type found here.
    if (!DetectModelLanguage(&m.floatModel, *pBuild, &pBuild->nModelType)) return 0;
    if (!TransformDecisionTree(static_cast<u32>(pBuild->nModelType), &m.info, &pBuild->pDTree, &pBuild->nDTreeSize)) {
        ConPrintf("Transform Decision Tree Fail!\n");
        return 0;
    }
    // BuildGaussPool filled m.res above; the index is handed over only once every step that can
    // fail has passed.
    pBuild->nSilStateId = static_cast<u16>(m.res.nSilIndex);
    return -1;
}

i32 RunModelStage(BuildRecord* pBuild, i32 bVoiceTagEnable)
{
    // The names point into the model record: none may outlive the record
    // that a second run (tests) replaces.
    pBuild->ppModelStateName = nullptr;
    pBuild->nModelStateNum = 0;
    pBuild->ppMonoHMMName = nullptr;
    pBuild->nMonoHMMNum = 0;
    pBuild->nGarbagePhoneId = 0;
    pBuild->pModel = std::make_unique<ModelRecord>();
    return ModelProcess(pBuild->pModel.get(), bVoiceTagEnable, pBuild);
}
