#pragma once
// engineres: the grammar engine's state-tree resource "vqStateTree.vrf"
// (data type 1), made from a model pair through the model stage's
// in-memory tree vqDTree.
//
// The resource is the engine's decision-tree layout (see
// vqesrkernel/grmhmmidgen.h) with its two leading words filled in: 8000,
// the sample rate the engine's lexicons carry, and the model type. The
// engine's tables hold 110 mono phones, 128 front-end ids and 14-byte
// question masks, so the model stage's larger tables are cut to that size;
// phones from 110 on get no trees (the engine refuses a word that needs
// them). Leaf states are renumbered into engine states (EsrEngineStateId).

#include "common/vqtypes.h"
#include "resforge/buildrecord.h"

#include <string>
#include <vector>

inline constexpr u32 kStateTreeRateAt = 0, kStateTreeModelTypeAt = 4;

// Lays out the state tree of the vqDTree image pDTree (In, nSize bytes) for
// model type nModelType into *pOut (Out, replaced; no file header).
// Returns true; false with *pError set when the image is malformed or a
// state or node cannot be coded in the engine's 16-bit children.
bool MakeStateTree(const u8* pDTree, u32 nSize, u32 nModelType, std::vector<u8>* pOut, std::string* pError);

// The whole tool: runs the model stage over szModels and szTree, then
// writes "vqStateTree.vrf" into szOutputDir (complete or not at all; the
// model stage's logs go there too; it must exist and take new files, or a
// message names it and why). Messages go to the console. Returns 0,
// or 1 after a message. *pBuild (In/Out, fresh) receives the model stage's
// results, so a caller can walk the same tree.
int RunEngineRes(BuildRecord* pBuild, const std::string& szModels, const std::string& szTree,
                 const std::string& szOutputDir);
