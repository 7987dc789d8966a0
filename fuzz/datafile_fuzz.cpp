// An engine data file exactly as the input gives it, header included, so
// that its size and checksum fields are fuzzed too: loaded whole as a
// resource and as built data (vqLoadData), and opened in every cache mode
// (OpenFile), mapped and through the open and read callbacks, with reads at
// the payload's start, its end and an offset the payload names. No block may
// be larger than the input justifies: a header's size is only a claim.

#include "common/vqfile.h"
#include "common/vqhost.h"
#include "common/vqloadsave.h"
#include "common/vqmem.h"
#include "support/fuzzhost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Cache modes: the image or direct reads, the whole payload, by size, and
// a page count.
constexpr u32 kModes[] = {vqCache_Direct, vqCache_Whole, vqCache_Auto, 64};

void readFile(UserFile* pFile)
{
    u8 aBuffer[64];
    const u32 nSize = pFile->nSize;
    (void)ReadUserFile(pFile, aBuffer, 0, nSize < 16 ? nSize : 16);
    if (nSize >= 8) (void)ReadUserFile(pFile, aBuffer, nSize - 8, 8);
    // An offset the payload's first word names, as readers of a directory do.
    u8 aWord[4] = {};
    const u8* p = nSize >= 4 ? ReadUserFile(pFile, aWord, 0, 4) : nullptr;
    if (p != nullptr) {
        const u32 nAt = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
        (void)ReadUserFile(pFile, aBuffer, nAt, sizeof(aBuffer));
        (void)ReadUserFile(pFile, aBuffer, nAt % (nSize + 1u), 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > (1u << 20)) return 0;
    const std::vector<u8> file(pData, pData + nSize);
    const std::u16string szName = u"d.vrf";
    const u16* pName = reinterpret_cast<const u16*>(szName.c_str());
    // Two platform states, one over each read path, started once: every
    // input's files are closed and its blocks freed before the next.
    struct Platform {
        FuzzHost host;
        UserSystemState* pSys;
        explicit Platform(bool bMap) : host(bMap), pSys(host.Start())
        {
            if (pSys == nullptr) __builtin_trap();  // the host is sound
        }
    };
    static Platform* const aPlatforms[2] = {new Platform(false), new Platform(true)};
    for (Platform* pPlatform : aPlatforms) {
        FuzzHost& host = pPlatform->host;
        UserSystemState* pSys = pPlatform->pSys;
        host.TrapBlocksAbove(static_cast<u32>(nSize) + kFuzzPlatformBytes);
        host.PutFile("d.vrf", file);
        const u32 nBlocks = pSys->nAllocCount;
        for (u32 nType : {u32(vqDataType_Resource), u32(vqDataType_Built)}) {
            u32 nLoaded = 0;
            void* pLoaded = nullptr;
            const u32 rc = vqLoadData(pSys, pName, nType, &nLoaded, &pLoaded);
            if ((rc == 0) != (pLoaded != nullptr) || (rc == 0 && nLoaded + 28u > nSize)) __builtin_trap();
            vqFree(pSys, pLoaded);
        }
        for (u32 nMode : kModes) {
            UserFile* pFile = nullptr;
            if (OpenFile(pSys, pName, vqFileAccess_Read, vqDataType_Resource, nMode, &pFile) != 0) continue;
            if (pFile->nMapped != 0 && pFile->nSize > nSize - 28) __builtin_trap();  // an image holds its payload
            readFile(pFile);
            CloseFile(pFile);
        }
        if (pSys->nAllocCount != nBlocks || pSys->nOpenFiles != 0) __builtin_trap();  // nothing left behind
    }
    return 0;
}
