#pragma once
// MemoryPack: a container held in memory and served to the tool's resource
// pack through its read and map callbacks. Every read is recorded, and a
// read that reaches past the container fails the test (only the bytes
// inside are copied), so a test sees both cache hits and any over-read.

#include "common/vqtypes.h"
#include "resforge/vqcommon/vqrespack.h"

#include <utility>
#include <vector>

struct MemoryPack {
    std::vector<u8> bytes;                   // the container
    std::vector<std::pair<u32, u32>> reads;  // every read callback call: (offset, size)
    u32 nMapCalls = 0;                       // map callback calls
    bool bCanMap = false;                    // whether the map callback answers

    // A description without a cache; nSize is what the pack is told (0 = unknown).
    vqResPackConfig Config(u32 nSize) const;
    // The same with a cache over caller-owned tags and blocks.
    vqResPackConfig CachedConfig(u32 nSize, std::vector<u8>& tags, std::vector<u8>& cache, u32 nBlockSize,
                                 u32 nBlockCount, u32 nSpareBlocks) const;

    static void* Read(void* pUser, void* pDst, u32 nOffset, u32 nSize);
    static const void* Map(void* pUser, u32 nOffset, u32 nSize);
};
