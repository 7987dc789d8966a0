#pragma once
// The five stages of a build, in the order the driver runs them. Each
// returns -1 on success and 0 on failure, after printing its own messages;
// the driver adds the stage's failure line. A stage whose code is not in
// this program yet fails honestly instead of pretending to succeed.

#include "resforge/builddriver.h"
#include "resforge/configfile.h"

// Model processing: reads MODELS.final and TREE.final, converts the model to
// its fixed-point image (g_pFixModel), builds the decision tree (g_pDTree),
// writes the model logs and sets g_nSilStateId. The model records it reads
// stay alive until the process ends.
i32 RunModelStage(i32 bVoiceTagEnable);

// Builds one prefix tree of tied states per command-word file into the
// LexiconDesc array.
i32 BuildGrammars(LexiconDesc* pLexiconDesc, FileDesc* pFileDesc, u32 nFileNum);

// Copies the states the grammars use into a new model image (*ppNewModel,
// owned by the caller) and renumbers the grammars' states; frees g_pFixModel.
i32 PruneModelByGrammar(u8** ppNewModel, u32* pNewModelSize, u8* pFixModel, u32 nFixModelSize,
                        LexiconDesc* pLexiconDesc, u32 nFileNum);

// Rewrites each grammar's lexicon tree into the device's node network.
i32 ConvertGrammarStructure(LexiconDesc* pLexiconDesc, u32 nFileNum);

// Writes vqResource.vrf (and g_pGrmResBuf.c when the first FileDesc asks).
i32 WriteResourceFileToBin(LexiconDesc* pLexiconDesc, u32 nFileNum, u8* pNewModel, u32 nNewModelSize,
                           FileDesc* pFileDesc);
