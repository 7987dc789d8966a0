/*
 * Describes a byte vector to the resource pack and answers its callbacks, which find their way
 * back to the object through pUser.
 */
#include "support/memorypack.h"

#include <gtest/gtest.h>

#include <cstring>

vqResPackConfig MemoryPack::Config(u32 nSize) const
{
    vqResPackConfig config{};
    // The callbacks write to the read list and map counter, hence the cast. The object must stay
    // at this address while the pack uses the configuration.
    config.pUser = const_cast<MemoryPack*>(this);
    config.lpfnRead = &MemoryPack::Read;
    config.lpfnMap = &MemoryPack::Map;
    config.nSize = nSize;
    return config;
}

vqResPackConfig MemoryPack::CachedConfig(u32 nSize, std::vector<u8>& tags, std::vector<u8>& cache, u32 nBlockSize,
                                         u32 nBlockCount, u32 nSpareBlocks) const
{
    vqResPackConfig config = Config(nSize);
    const size_t nSlots = static_cast<size_t>(nBlockCount) + nSpareBlocks;
    tags.assign(nSlots, 0);  // window 0, not "empty": the pack must clear every tag itself
    cache.assign(nSlots * nBlockSize, 0xCC);
    // These point into the caller's vectors, which must not be resized while the pack is in use.
    config.pTags = tags.data();
    config.pCache = cache.data();
    config.nBlockSize = nBlockSize;
    config.nBlockCount = nBlockCount;
    config.nSpareBlocks = nSpareBlocks;
    return config;
}

void* MemoryPack::Read(void* pUser, void* pDst, u32 nOffset, u32 nSize)
{
    MemoryPack* pPack = static_cast<MemoryPack*>(pUser);
    pPack->reads.emplace_back(nOffset, nSize);
    const size_t nHave = pPack->bytes.size();
    // Comparing the offset first keeps the subtraction from wrapping. A read of 20 bytes at 90
    // from a container of 100 fails the test and copies 10.
    const bool bInside = nOffset <= nHave && nSize <= nHave - nOffset;
    EXPECT_TRUE(bInside) << "read of " << nSize << " bytes at " << nOffset << " past a container of " << nHave;
    if (nOffset < nHave) memcpy(pDst, pPack->bytes.data() + nOffset, bInside ? nSize : nHave - nOffset);
    return pDst;
}

const void* MemoryPack::Map(void* pUser, u32 nOffset, u32 nSize)
{
    MemoryPack* pPack = static_cast<MemoryPack*>(pUser);
    // Refused requests count too.
    pPack->nMapCalls++;
    if (!pPack->bCanMap) return nullptr;
    const size_t nHave = pPack->bytes.size();
    EXPECT_TRUE(nOffset <= nHave && nSize <= nHave - nOffset) << "map past the container";
    return pPack->bytes.data() + nOffset;
}
