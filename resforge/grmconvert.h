#pragma once
// Grammar structure conversion. The device walks a grammar from the ends of
// its words back towards their first states and wants small nodes, so after
// pruning has renumbered the states, every grammar block is rewritten from
// the builder's form (a GrmM0Lexicon with 8-byte nodes, followed by the
// CmdDesc records) into the device form GrmM0Network: 6-byte nodes that
// keep a link towards the first level, the state and, on word ends, the
// length of the path. The resource file writer stores the blocks as they are.

#include "resforge/builddriver.h"

// GrmM0Network, little-endian:
//   offset       size      field
//        0         20      the grammar's GrmM0LexHdr (resforge/vqesrgrammar/grmm0lexicon.h)
//                          unchanged, except its CmdDesc offset: 20 + 6 x node count
//       20  6 x nodes      GrmM0NetNode per node
//  20 + 6N  8 x words      CmdDesc per word, in word-index order
// GrmM0NetNode:
//   offset size field
//        0    2 link: 0 for a node of the first level, else L, naming the node stored at index N - L
//        2    2 HMM state id
//        4    2 path length: on a word end the word's state count, else 0
// The first word-count nodes are the word ends, the last word first: node
// i < W ends word W - 1 - i.
inline constexpr u32 kNetNodeLinkAt = 0, kNetNodeStateAt = 2, kNetNodePathLenAt = 4;
inline constexpr u32 kNetNodeBytes = 6;
static_assert(kNetNodePathLenAt + 2 == kNetNodeBytes);
inline constexpr u32 kNetCmdDescBytes = 8;

// Replaces the lexicon block of each of the nFileNum grammars of
// pLexiconDesc (In/Out) by its GrmM0Network: sets nNodeNum, pData,
// nDataSize and points pCmdDesc at the records in the new block. Returns -1;
// returns 0 after a message for a block that is no well-formed lexicon (a word index at
// or beyond the word count, a word without an end or with two, a parent that
// does not come before its child, CmdDesc records outside the block) or
// when memory runs out. The grammars before the failing one are converted.
i32 ConvertGrammarStructure(LexiconDesc* pLexiconDesc, u32 nFileNum);
