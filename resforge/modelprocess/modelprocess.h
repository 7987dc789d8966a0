#pragma once
// The model-processing stage of a build: reads MODELS.final and TREE.final,
// keeps the float model, converts it into the fixed-point image
// (pFixModel of the build record), writes the model logs and the
// mean/variance table, with -bVoiceTagEnable clusters the states and writes
// the voice-tag model, and builds the in-memory decision tree (pDTree).
// RunModelStage (stages.h) owns the stage's records for the life of the
// process and calls ModelProcess.

#include "resforge/buildrecord.h"

struct FloatHMMSet;
struct FixedHMMSet;
struct ProductRes;
struct DTInfo;

inline constexpr u32 kModelStateNameBytes = 40;   // ppModelStateName strings: 39 characters

// Runs the steps of the stage in order: read and convert the model (with the
// name logs, and with bVoiceTagEnable the state clustering), read the trees,
// pack the Gaussians, write GaussInfo.log and ModelInfo.Log, write
// vqTagModel.vrf when there are clusters, keep the state names, write the mean/variance table, build
// the image header, detect the model's language and build vqDTree. Stops at
// the first step that fails. Returns -1 on success, 0 on failure (the failing
// step has printed its reason). Reads the paths, the LOG and output
// directories, the kernel parameters and fVarCoefb of *pBuild (In/Out) and
// hands it the model image, the decision tree, the state names and the model
// type.
i32 ModelProcess(FloatHMMSet* pFloat, FixedHMMSet* pFixed, ProductRes* pRes, DTInfo* pInfo, i32 bVoiceTagEnable,
                 BuildRecord* pBuild);

// Sets *pnModelType (Out) from the phone names: 1 with "Cn_" and "En_" phones,
// 2 with "Cn_" only, 3 with "En_" only (first three characters, any case),
// and prints which. With a dictionary or a whole-word model (build) it returns
// -1 at once and leaves the type as it is. Returns 0 after a message when no
// phone is Chinese or English.
i32 DetectModelLanguage(const FloatHMMSet* pFloat, const BuildRecord& build, i32* pnModelType);

// Keeps every state name of *pFixed in pBuild->ppModelStateName (40 bytes
// each, kept by the stage until the process ends or the stage runs again)
// and counts them in pBuild->nModelStateNum. Returns -1; returns 0 after a
// message when a name has 40 characters or more.
i32 WriteModelNameToGlobalArray(const FixedHMMSet* pFixed, BuildRecord* pBuild);
