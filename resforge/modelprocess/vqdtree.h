#pragma once
// The in-memory decision tree vqDTree: the parsed trees packed into one
// contiguous image that the lexicon builder walks to turn model phones in
// their left and right context into tied states. The image also carries two
// phone maps, chosen by the model's language type, that translate the text
// front end's phone ids into the model's phone indexes. Built in memory only;
// it lives in the build record (pDTree) until the grammar stage frees it.

#include "resforge/globals.h"

struct DTInfo;

// vqDTree, little-endian: a 1056-byte DTreeHdr, the nodes, the question bitmaps.
// DTreeHdr:
//   offset size field
//        0    8 not used by any reader (written as zeros)
//        8    4 offset of the node array from the image's start: 1056
//       12    4 offset of the question bitmaps: 1056 + 6 * node count
//       16    4 node count
//       20    4 question count
//       24  360 u16[180] root start per model phone: node of the phone's first tree
//      384  360 u16[180] state count per model phone: number of its trees
//      744  129 u8[129] phone map 1: model phone for each front-end phone id 0..128
//      873  180 u8[180] phone map 2: per model phone, the model phone that takes the
//                       place of a no-initial id (0) in front of it; 0 for none
//     1053    3 padding (zeros)
// Table entries beyond the phone count are zeros.
// Node (6 bytes): u16 question (0 leaf; else index + 1, bit 15 set = left
// neighbour), i16 "no" child, i16 "yes" child (>= 0 a state, -n node n).
// Question bitmap (23 bytes): bit p % 8 of byte p / 8 set when phone p belongs.
inline constexpr u32 kDTreeMaxPhones = 180;
inline constexpr u32 kDTreeFrontIds = 129;      // front-end phone ids 0..127 and the tool's garbage id 128
inline constexpr u32 kDTreeNodeOffsetAt = 8, kDTreeBitmapOffsetAt = 12, kDTreeNodeNumAt = 16, kDTreeQuesNumAt = 20;
inline constexpr u32 kDTreeRootStartAt = 24;
inline constexpr u32 kDTreeStateCountAt = kDTreeRootStartAt + 2 * kDTreeMaxPhones;
inline constexpr u32 kDTreeMap1At = kDTreeStateCountAt + 2 * kDTreeMaxPhones;
inline constexpr u32 kDTreeMap2At = kDTreeMap1At + kDTreeFrontIds;
inline constexpr u32 kDTreePadAt = kDTreeMap2At + kDTreeMaxPhones;
inline constexpr u32 kDTreeHdrBytes = 1056;
static_assert(kDTreeStateCountAt == 384 && kDTreeMap1At == 744 && kDTreeMap2At == 873 && kDTreePadAt == 1053);
static_assert(kDTreePadAt + 3 == kDTreeHdrBytes);
inline constexpr u32 kDTreeNodeBytes = 6;

// Model language types (DTreeModelType).
inline constexpr u32 kModelTypeMixed = 1;    // Chinese and English phones; also the default
inline constexpr u32 kModelTypeChinese = 2;
inline constexpr u32 kModelTypeEnglish = 3;

// Packs *pInfo (In) with the phone maps of nModelType (1, 2 or 3) into a new
// image (malloc'd; free with free()) in *ppDTree and its size in bytes in
// *pnDTreeSize (In/Out), freeing an image left there before. Returns
// non-zero; returns 0 after a message for an unknown model type, more than
// 180 phones or no memory, with both left as they were.
i32 TransformDecisionTree(u32 nModelType, const DTInfo* pInfo, u8** ppDTree, u32* pnDTreeSize);
