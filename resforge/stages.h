#pragma once
// The five stages of a build, in the order the driver runs them. Each takes
// the build's record, returns -1 on success and 0 on failure, after printing
// its own messages; the driver adds the stage's failure line and stops.

#include "resforge/builddriver.h"
#include "resforge/configfile.h"

// Model processing: reads pBuild->szModelFile and szTreeFile, converts the
// model to its fixed-point image (pBuild->pFixModel), builds the decision
// tree (pBuild->pDTree), writes the model logs and sets the state and phone
// names, the garbage phone, the model type and nSilStateId of *pBuild. Its
// result record, which the names point into, goes to pBuild->pModel
// (replacing one from an earlier run) and lives as long as *pBuild.
i32 RunModelStage(BuildRecord* pBuild, i32 bVoiceTagEnable);

// Builds one prefix tree of tied states per command-word file into the
// LexiconDesc array, then frees pBuild->pDTree.
i32 BuildGrammars(BuildRecord* pBuild, LexiconDesc* pLexiconDesc, FileDesc* pFileDesc, u32 nFileNum);

// Copies the states the grammars use into a new model image (*ppNewModel,
// owned by the caller) and renumbers the grammars' states; frees
// pBuild->pFixModel.
i32 PruneModelByGrammar(u8** ppNewModel, u32* pNewModelSize, BuildRecord* pBuild, LexiconDesc* pLexiconDesc,
                        u32 nFileNum);

// Rewrites each grammar's lexicon tree into the device's node network.
i32 ConvertGrammarStructure(LexiconDesc* pLexiconDesc, u32 nFileNum);

// Writes build.szResFileName (and g_pGrmResBuf.c when the first FileDesc
// asks) into build.szOutputDir.
i32 WriteResourceFileToBin(const BuildRecord& build, LexiconDesc* pLexiconDesc, u32 nFileNum, u8* pNewModel,
                           u32 nNewModelSize, FileDesc* pFileDesc);
