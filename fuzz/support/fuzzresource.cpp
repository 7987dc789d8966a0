/*
 * Builds one container image around the input and opens it twice, each time on a fresh host, so
 * that each read path starts from its own engine platform state.
 */
#include "support/fuzzresource.h"

#include "common/vqres.h"
#include "support/fuzzhost.h"
#include "tools/kores/koreswriter.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

void FuzzServeResource(const vqResID& id, const u8* pData, size_t nSize, const std::function<void(vqResGroup*)>& read)
{
    std::vector<u8> image;
    try {
        image = kores::WrapDataFile(
            kores::WriteContainer({{id, std::vector<u8>(pData, pData + nSize), "fuzz"}}, kores::Layout::Engine), false,
            false);
    } catch (const std::runtime_error&) {
        return;  // an empty resource: no container to serve
    }
    for (bool bMap : {true, false}) {
        FuzzHost host(bMap);
        // PutFile takes its bytes by value, so image stays whole for the second pass.
        host.PutFile("grm.vrf", image);
        UserSystemState* pSys = host.Start();
        if (pSys == nullptr) std::abort();  // the host alone always starts
        static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
        const u16* names[] = {kName};
        vqResGroup* pGroup = nullptr;
        if (vqResGroup_Create(pSys, names, 1, &pGroup) == 0) {
            read(pGroup);
            // The group was made on pSys, so it goes before Stop ends that state.
            vqResGroup_Destroy(pGroup);
        }
        host.Stop(pSys);
    }
}
