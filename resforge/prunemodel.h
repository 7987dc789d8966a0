#pragma once
// Model pruning by the grammars. The device needs only the acoustic states
// its grammars use: after the grammar stage, the states of all lexicon
// nodes are numbered 0, 1, 2 ... in the order in which they first appear,
// the nodes are rewritten with these numbers, and a new FixModelImage
// (resforge/modelprocess/fixmodel.h) is built that holds just those states
// followed by the silence, "~~Newfiller" and tag-filler blocks of the full
// image. The new image goes to the resource file writer. Two logs in the
// LOG directory list the full and the pruned state names.

#include "resforge/builddriver.h"

inline constexpr const char* kEsrStateInfoLog = "~ESRStateInfo.log";
inline constexpr const char* kPruneStateInfoLog = "~PruneStateInfo.log";

// Builds the pruned image from pBuild->pFixModel (In, nFixModelSize bytes)
// and the lexicon blocks of the nFileNum grammars of pLexiconDesc (In/Out:
// their node states are renumbered in place); the logs name the states by
// pBuild->ppModelStateName. On success hands out the new image
// (*ppNewModel, malloc'd, owned by the caller) and its size, frees
// pBuild->pFixModel (setting it to null) and returns -1. Otherwise returns 0
// after a message, with the grammar blocks and the image untouched: a bad
// argument, a grammar without a valid lexicon block, a damaged image, a
// state that the image does not hold, or no memory; a log that cannot be
// written ("Can't build ~ESRStateInfo.log!" or "Can't build
// ~PruneStateInfo.log!").
i32 PruneModelByGrammar(u8** ppNewModel, u32* pNewModelSize, BuildRecord* pBuild, LexiconDesc* pLexiconDesc,
                        u32 nFileNum);
