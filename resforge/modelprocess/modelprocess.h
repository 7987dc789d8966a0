#pragma once
// The model-processing stage of a build: reads MODELS.final and TREE.final,
// keeps the float model, converts it into the fixed-point image
// (pFixModel of the build record), writes the model logs and the
// mean/variance table, with -bVoiceTagEnable clusters the states and writes
// the voice-tag model, and builds the in-memory decision tree (pDTree).
// RunModelStage (stages.h) runs ModelProcess on a new ModelRecord and hands
// the record over in the build record.

#include "resforge/buildrecord.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/fixmodel.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/meanvartab.h"
#include "resforge/modelprocess/modellog.h"

inline constexpr u32 kModelStateNameBytes = 40;   // ppModelStateName strings: 39 characters

// The records of the model stage. The name tables point into the record,
// and so do the state and phone names the build record receives, so the
// record lives as long as the build record that holds it.
struct ModelRecord {
    FloatHMMSet floatModel;     // MODELS.final as read and sorted
    FixedHMMSet fixedModel;     // its fixed-point conversion
    ProductRes res;             // the Gaussian pool and the image header
    DTInfo info;                // TREE.final as read
    QuantShift quant;           // the scales and shifts of the conversion
    MeanVarTables meanVar;      // the mean/variance tables of MeanVarTab.log
    ModelNames names;           // state, phone, root and question names
    NameStore modelStateNames;  // backing of the build record's ppModelStateName
};

// Runs the steps of the stage in order on *pModel (Out): read and convert
// the model (with the name logs, and with bVoiceTagEnable the state
// clustering), read the trees, pack the Gaussians, write GaussInfo.log and
// ModelInfo.Log, write vqTagModel.vrf when there are clusters, keep the state
// names, write the mean/variance table, build the image header, detect the
// model's language and build vqDTree. Stops at the first step that fails.
// Returns -1 on success, 0 on failure (the failing step has printed its
// reason). Reads the paths, the LOG and output directories, the kernel
// parameters and fVarCoefb of *pBuild (In/Out) and hands it the model image,
// the decision tree, the state and phone names and the model type.
i32 ModelProcess(ModelRecord* pModel, i32 bVoiceTagEnable, BuildRecord* pBuild);

// Sets *pnModelType (Out) from the phone names: 1 with "Cn_" and "En_" phones,
// 2 with "Cn_" only, 3 with "En_" only (first three characters, any case),
// and prints which. With a dictionary or a whole-word model (build) it returns
// -1 at once and leaves the type as it is. Returns 0 after a message when no
// phone is Chinese or English.
i32 DetectModelLanguage(const FloatHMMSet* pFloat, const BuildRecord& build, i32* pnModelType);

// Keeps every state name of *pFixed in pBuild->ppModelStateName (40 bytes
// each, backed by *pStore, Out) and counts them in pBuild->nModelStateNum.
// Returns -1; returns 0 after a message when a name has 40 characters or
// more.
i32 WriteModelNameToGlobalArray(const FixedHMMSet* pFixed, NameStore* pStore, BuildRecord* pBuild);
