#pragma once
// Command-word lexicon tree and its format GrmM0Lexicon. The lexicon builder
// adds one word per command: its sequence of tied HMM states and its word
// index. When all words are in, the words are sorted by state sequence and
// turned into a prefix tree of state nodes, in which words share the nodes
// of their common leading states, and the tree is written as a GrmM0Lexicon.
// Pruning renumbers the states of its nodes in place; the conversion turns
// it into the device's node network (resforge/grmconvert.h).
//
// Use: the builder carves the lexicon area (kGrmM0LexAreaBytes) out of its
// work area and calls GrmM0LexInit over it, GrmM0LexAddOne once per word,
// then GrmM0LexGetSize and, with an output buffer of that size,
// GrmM0LexWrite. Nothing is allocated: the word records, their state
// arrays and the sort stack live in the area, the tree walk's frames in the
// GrmM0Lex record itself (so the longest word the builder accepts, 1,274
// states, always has its frames, and the area fills up exactly where it
// would without them).
//
// Inside the area, word records (8 bytes) grow up from the base and state
// arrays (4 bytes per state, of which the first 2 hold the state, most
// significant byte first so that arrays compare bytewise) grow down from the
// area's end less the 8,000-byte work stack. A word record is
// { u32 offset of its states from the area's base, u16 state count, u16 word
// index }: an offset rather than a pointer, so that the records keep their
// 8 bytes on every platform and the area is full at the same point.

#include "resforge/globals.h"
#include "resforge/vqesrgrammar/grmm0result.h"

// GrmM0Lexicon, little-endian: a 20-byte GrmM0LexHdr, then node count x
// 8-byte GrmM0LexNode.
// GrmM0LexHdr:
//   offset size field
//        0    2 node count
//        2    2 count of level-flagged nodes (see GrmM0LexWrite)
//        4    4 magic 0x20080114
//        8    4 word count: 0 as written here; set by the lexicon builder
//       12    4 offset of the nodes from the header's start: 20
//       16    4 offset of the CmdDesc records: 0 as written here; set by the grammar stage
// GrmM0LexNode:
//   offset size field
//        0    2 bit 15: level flag; bits 0-14: word index + 1 when a word ends here, else 0
//        2    2 parent node index + 1; 0 for the nodes of the first level
//        4    2 level (0 for the first state of a word)
//        6    2 HMM state id
inline constexpr u32 kLexHdrNodeNumAt = 0, kLexHdrFlagNumAt = 2, kLexHdrMagicAt = 4, kLexHdrWordNumAt = 8;
inline constexpr u32 kLexHdrNodeOffsetAt = 12, kLexHdrCmdDescAt = 16;
inline constexpr u32 kLexHdrBytes = 20;
static_assert(kLexHdrCmdDescAt + 4 == kLexHdrBytes);
inline constexpr u32 kLexNodeWordAt = 0, kLexNodeParentAt = 2, kLexNodeLevelAt = 4, kLexNodeStateAt = 6;
inline constexpr u32 kLexNodeBytes = 8;
static_assert(kLexNodeStateAt + 2 == kLexNodeBytes);
inline constexpr u32 kGrmM0LexMagic = 0x20080114;
inline constexpr u16 kLexNodeLevelFlag = 0x8000;
inline constexpr u16 kLexNodeWordMask = 0x7FFF;

inline constexpr u32 kGrmM0LexMaxNodes = 65535;      // the node count is 16 bits wide; 65,536 gives 13
inline constexpr u32 kGrmM0LexAreaBytes = 2048000;   // the area the builder carves for the lexicon
inline constexpr u32 kGrmM0LexWorkStackBytes = 8000; // the area's last bytes: the sort stack
inline constexpr u32 kGrmM0LexRecordBytes = 8;       // one word record
inline constexpr u32 kGrmM0LexStateSlotBytes = 4;    // room per state (2 bytes hold it)
// The sort stack holds vqSortRange pairs (two u32): 1,000 in the work stack.
inline constexpr u32 kGrmM0LexMaxFrames = 1274;      // one per level of the longest word the builder accepts
// A word index + 1 must fit the node's 15-bit word field, so a grammar holds
// at most 32,767 words, with indexes 0..32,766.
inline constexpr u32 kGrmM0LexMaxWords = kLexNodeWordMask;
inline constexpr u32 kGrmM0LexMaxFlagDepth = 8;      // flag depths tried: 8 down to 1

// One level of the tree walk: a run of sorted words sharing their states
// before this level, divided into groups that become this level's nodes.
struct GrmM0LexFrame {
    u32 nNext;     // first word of the next group
    u32 nEnd;      // one past the frame's last word
    u32 nNodeBase; // node index of the next group (the frame's nodes are consecutive)
    u32 nParent;   // parent node index + 1; 0 at the first level
};

// The lexicon builder's state; it lives inside the builder's record.
struct GrmM0Lex {
    u8* pBase;          // the area's start (borrowed)
    u32 nTop;           // offset from pBase where the lowest state array begins
    u32 nUsed;          // bytes used by word records, from pBase up
    u8* pWorkStack;     // the area's last kGrmM0LexWorkStackBytes: the sort stack
    u16 nWordNum;       // words added
    const void* pIdBlock; // the builder's identifier block, kept, not read
    GrmM0LexFrame aFrame[kGrmM0LexMaxFrames]; // the tree walk's frame stack
};

// Starts an empty lexicon in pArea (In/Out, nAreaSize bytes, borrowed for the
// lexicon's life; the builder passes kGrmM0LexAreaBytes). pIdBlock is kept
// and never read; it may be null. Returns 0; 2 for a null lexicon or area or
// an area too small to hold the work stack and one word.
[[nodiscard]] GrmM0Result GrmM0LexInit(GrmM0Lex* pLex, u8* pArea, u32 nAreaSize, const void* pIdBlock);

// Adds one word: nCount states from pStates (In, copied) and its word index
// (the index of its CmdDesc record). Returns 0; 2 for a null lexicon or
// states or a word without states; 13 when the area is full (the used
// record bytes would reach the lowest state array), when the lexicon holds
// kGrmM0LexMaxWords words already or when nWordIndex does not fit the node's
// word field (kGrmM0LexMaxWords or more). A refused word leaves the lexicon
// as it was.
[[nodiscard]] GrmM0Result GrmM0LexAddOne(GrmM0Lex* pLex, const u16* pStates, u16 nCount, u16 nWordIndex);

// Sorts the words and counts the tree's nodes: *pnSize (Out) = 20 + 8 x node
// count. Returns 0; 2 for a null argument; 13 for 65,536 nodes or more or a
// word longer than kGrmM0LexMaxFrames states (its frames would not fit).
[[nodiscard]] GrmM0Result GrmM0LexGetSize(GrmM0Lex* pLex, u32* pnSize);

// Sorts the words and writes the GrmM0Lexicon into pOut (Out, nOutSize
// bytes): the header, with word count and CmdDesc offset 0, and the nodes.
// The level flag goes on every node of the first d levels that ends no word,
// for the largest d from 8 down to 1 for which the node count exceeds twice
// the flagged count (d = 1 when none does); the flagged count goes into the
// header. Returns 0; 2 for a null argument; 4 when pOut is smaller than
// GrmM0LexGetSize gives; 13 as GrmM0LexGetSize. After a failure pOut holds
// no usable lexicon.
[[nodiscard]] GrmM0Result GrmM0LexWrite(GrmM0Lex* pLex, u8* pOut, u32 nOutSize);

// Checks a lexicon block of nSize bytes (In) as the later stages read it:
// the magic, the node offset 20 and all nodes within the block. Returns true
// when it can be walked.
bool GrmM0LexBlockIsValid(const u8* pBlock, u32 nSize);
