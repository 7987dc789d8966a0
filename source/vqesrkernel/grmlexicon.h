#pragma once
// Layout of the engine's binary lexicon GrmLexicon and of its text record
// GrmLexTextRecord. A lexicon is a prefix tree of HMM state-id chains whose
// word ends carry word lists (ids and UTF-16 texts). The lexicon builder
// (vqesrkernel/grmlex.h) writes them; the grammar network builder embeds
// unnamed lexicons in grammars, and the grammar loader and the search read
// them. All values are in the writer's byte order.
//
// GrmLexicon header, 68 bytes:
//   offset size field     meaning
//        0    4 kind      0 (a bare lexicon; a grammar has 1 here)
//        4   40 name      UTF-16, zero-ended, zero-filled (20 units);
//                         all zero for an unnamed lexicon. A name has at
//                         most 8 units: a named lexicon's last two units
//                         (bytes 40..43) hold, as one u32, the stamp of
//                         the model it was built for (EsrModelStamp), 0
//                         for none
//       44    4 nodes     node count (0 for a lexicon without words)
//       48    4 states    offset of the state-id array from the lexicon's start
//       52    4 nodeat    offset of the node array from the lexicon's start
//       56    4 crc       the lexicon's checksum, as its builder was given it
//       60    4 rate      8000 (EsrSampleRateTag)
//       64    4 type      model type
// Unnamed lexicon: header, word lists (their total rounded up to 4), nodes,
// state ids (u16), zero bytes up to a multiple of 4.
// Named lexicon: header, nodes, state ids, padding; its word lists are in
// the text record.
//
// GrmLexNode, 16 bytes; node 0 is the root (no states, first child set):
//   offset size field     meaning
//        0    1 chain     state ids in this node's chain (1 to 6; 0 for the root)
//        1    1 words     words ending here; 0 for an inner node
//        2    2 -         0
//        4    4 link      inner node: index of its first child (0 none);
//                         word end: byte offset of its word list (from the
//                         lexicon's start when unnamed, from the text
//                         record's payload start when named)
//        8    4 sibling   index of the next sibling (0 none)
//       12    4 first     index in the state-id array of the chain's first
//                         state; the others follow it
// A node is either inner or a word end, never both.
//
// Word list, at a word end with n words: n u32 ids, then the n texts in the
// same order, each its UTF-16 bytes and a u16 zero; the next list starts at
// the next multiple of 4 (the gap is zero).
//
// GrmLexTextRecord (payload of the file "<name>.rsl", data type 3):
//   offset size field     meaning
//        0    4 rate      8000
//        4    4 type      model type
//        8    4 crc       the lexicon's checksum
//       12    . lists     the word lists, as above; total rounded up to 4

#include "common/vqtypes.h"

inline constexpr u32 kLexKindAt = 0, kLexNameAt = 4, kLexNameUnits = 20;
inline constexpr u32 kLexModelStampAt = 40;  // named lexicons
inline constexpr u32 kLexNameTextUnits = (kLexModelStampAt - kLexNameAt) / 2;  // units before the stamp
inline constexpr u32 kLexNodeCountAt = 44, kLexStatesAt = 48, kLexNodesAt = 52;
inline constexpr u32 kLexCrcAt = 56, kLexRateAt = 60, kLexModelTypeAt = 64;
inline constexpr u32 kLexHeaderBytes = 68;
inline constexpr u32 kLexKindLexicon = 0;
static_assert(kLexNameAt + kLexNameUnits * 2 == kLexNodeCountAt);
static_assert(kLexModelTypeAt + 4 == kLexHeaderBytes);

inline constexpr u32 kLexNodeChainAt = 0, kLexNodeWordsAt = 1, kLexNodeZeroAt = 2;
inline constexpr u32 kLexNodeLinkAt = 4, kLexNodeSiblingAt = 8, kLexNodeFirstAt = 12;
inline constexpr u32 kLexNodeBytes = 16;
inline constexpr u32 kLexNodeMaxChain = 6;
inline constexpr u32 kLexNodeMaxWords = 255;  // the word count is one byte
static_assert(kLexNodeFirstAt + 4 == kLexNodeBytes);

inline constexpr u32 kLexRecRateAt = 0, kLexRecModelTypeAt = 4, kLexRecCrcAt = 8;
inline constexpr u32 kLexRecListsAt = 12;
static_assert(kLexRecCrcAt + 4 == kLexRecListsAt);

// n rounded up to a multiple of 4.
[[nodiscard]] constexpr u32 GrmLexRound4(u32 n) { return (n + 3) & ~3u; }
