#pragma once
// The 16-byte identifier by which the resource readers of the engine and of
// the build tool, and the text front end, find resources in a container.
// It has the layout of a GUID: a u32, two u16 and eight bytes.

#include "common/vqtypes.h"

struct vqResID {
    u32 nData1;    // first group of the identifier
    u16 nData2;    // second group
    u16 nData3;    // third group
    u8 aData4[8];  // last eight bytes, in text order
};
static_assert(sizeof(vqResID) == 16);

// All bits set (0xFFFFFFFF) when all 16 bytes of *pA and *pB (In) are equal,
// else 0.
[[nodiscard]] u32 vqGuidEqual(const vqResID* pA, const vqResID* pB);
