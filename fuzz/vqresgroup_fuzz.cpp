// The engine's resource groups over one data file, header included as the
// input gives it: opened mapped and again through the open and read
// callbacks, the first directory entry's identifier looked up as a resource
// and as a sub-group, and every kind of read and map done on what is found.
// No block may be larger than the input justifies.

#include "common/vqres.h"
#include "support/fuzzbytes.h"
#include "support/fuzzhost.h"

#include <cstdint>
#include <vector>

namespace {

// Payload offset of the first directory entry (behind the 28-byte data-file
// header and the 20-byte container head).
constexpr size_t kFirstEntryIdAt = 28 + 20;

void readResource(vqResGroup* pGroup, const vqResID& id)
{
    ResReader* pReader = vqResGroup_OpenResource(pGroup, &id);
    if (pReader == nullptr) return;
    (void)ResReader_ReadU8(pReader);
    (void)ResReader_ReadU16(pReader);
    (void)ResReader_ReadU32(pReader);
    u32 aValues[4];
    ResReader_ReadU32Array(pReader, aValues, 4);
    u16 aHalves[3];
    ResReader_ReadU16Array(pReader, aHalves, 3);
    (void)ResReader_MapU16(pReader, 5);
    ResReader_FreeScratch(pReader);
    (void)ResReader_MapU32(pReader, 3);
    ResReader_FreeScratch(pReader);
    ResReader_LoadResident(pReader);
    (void)ResReader_MapBytes(pReader, 7);
    ResReader_FreeScratch(pReader);
    ResReader_Destroy(pReader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::vector<u8> file(pData, pData + nSize);
    const vqResID id = FuzzResIdAt(file, kFirstEntryIdAt);
    const std::u16string szName = FuzzU16("a.vrf");
    const u16* aNames[1] = {reinterpret_cast<const u16*>(szName.c_str())};
    for (bool bMap : {true, false}) {
        FuzzHost host(bMap);
        // Nothing a reader does with a file may ask for more than the file
        // holds: a header's size or an entry's range is only a claim.
        host.TrapBlocksAbove(static_cast<u32>(nSize) + kFuzzPlatformBytes);
        host.PutFile("a.vrf", file);
        UserSystemState* pSys = host.Start();
        if (pSys == nullptr) continue;
        vqResGroup* pGroup = nullptr;
        if (vqResGroup_Create(pSys, aNames, 1, &pGroup) == 0) {
            readResource(pGroup, id);
            if (vqResGroup* pSub = vqResGroup_SubGroup(pGroup, &id)) {
                // The nested container's own first entry.
                readResource(pSub, id);
                vqResGroup_Destroy(pSub);
            }
            vqResGroup_Destroy(pGroup);
        }
        host.Stop(pSys);
    }
    return 0;
}
