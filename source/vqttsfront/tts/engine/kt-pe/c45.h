#pragma once
// Byte-coded C4.5 decision trees, evaluated in place in their resource
// stream. The letter-to-sound converter keeps one per letter.
//
// Tree resource (the stream's byte order for the u32s):
//   offset   size  field
//        0      4  flag: non-zero when leaves carry a second byte ("wide")
//        4      4  A: attribute count, at most 32
//        8     4A  value count per attribute (0: numeric, tested against a threshold)
//   8 + 4A      -  nodes
// A node starts with a byte b: attribute a = b & 31, kind = b & 0xE0.
//   0xE0 leaf: class a (+ second byte when wide)
//   0x20/0x40/0x60 value list: k = kind >> 5 values, then a reference
//   0x80 subset: a bitmap of the attribute's values, then a reference
//   0xC0 multi-way subset: count K >= 2, K rows {bitmap, reference}
//   0xA0 value switch: M - 1 references for the values 1 .. M - 1
// A reference is a leaf byte R >= 0xC0 (class R & 31, + second byte when
// wide) or a jump: H < 0xC0 and L, target H << 8 | L from the stream start.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <type_traits>

struct ResReader;
struct TtsHeapHolder;
struct vqResGroup;

inline constexpr u32 kC45MaxAttributes = 32;
inline constexpr u32 kC45MaxValues = 256;          // values of a discrete attribute (bitmaps of 32 bytes)
inline constexpr u32 kC45NoClass = 0xFFFFFFFFu;    // a damaged tree or an unopened slot
inline constexpr u8 kC45NoSecondByte = 255;

// One open tree.
struct C45Tree {
    ResReader* pStream;                       // the tree's stream, resident in memory; null for attached bytes
    const u8* pBytes;                         // the tree's bytes; null: not open
    u32 nBytes;                               // their count
    u32 bWide;                                // leaves carry a second byte
    u32 nFirstNode;                           // 8 + 4A
    u32 nAttributes;                          // A
    u32 aValueCounts[kC45MaxAttributes];      // per attribute; 0 numeric
};
static_assert(std::is_trivially_copyable_v<C45Tree>);

// Opens the tree *pId of pGroup into *pTree (Out). A missing tree, or one
// whose header is damaged (A above 32 or 0, a value count above 256, nodes
// past the stream), leaves the slot closed. Returns 0, or vqErr_OutOfMemory.
[[nodiscard]] u32 C45Tree_Open(TtsHeapHolder* pHolder, C45Tree* pTree, vqResGroup* pGroup, const vqResID* pId);

// Sets *pTree (Out) up over nBytes tree bytes already in memory at pBytes
// (In; the caller keeps them alive while the tree is used), checking the
// header as C45Tree_Open does. Returns 0, or vqErr_InvArg for a damaged
// header (the slot is then closed).
[[nodiscard]] u32 C45Tree_Attach(C45Tree* pTree, const u8* pBytes, u32 nBytes);

// Closes the slot's stream; accepts a closed slot.
void C45Tree_Close(TtsHeapHolder* pHolder, C45Tree* pTree);

// Classifies the nFeatures bytes at pFeatures (In). Returns the class
// (0-31) and its second byte in *pSecond (Out; 255 when the tree is not
// wide), or kC45NoClass for a closed slot or a damaged tree: an attribute
// outside the features or the tree's list, a feature outside its
// attribute's range, an invalid node or reference, a jump that is not
// forward inside the stream, a subset test of a numeric attribute.
[[nodiscard]] u32 C45Tree_Classify(const C45Tree* pTree, const u8* pFeatures, u32 nFeatures, u8* pSecond);
