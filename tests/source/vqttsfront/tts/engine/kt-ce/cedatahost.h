#pragma once
// CeDataHost: an engine context on a TestHost with "grm.vrf" holding the
// given resources, and a resource group open over it, for the readers of
// the Chinese front end's data. The fixtures' bytes are written by hand in
// the tests; only the container around them comes from the container tool.

#include "common/vqres.h"
#include "common/vquseroswrapper.h"
#include "support/bytebuilder.h"
#include "support/rescontainer.h"
#include "support/testhost.h"
#include "tools/kores/koreswriter.h"

#include <gtest/gtest.h>

#include <vector>

struct CeDataHost {
    explicit CeDataHost(const std::vector<kores::Entry>& entries)
    {
        host.PutFile("grm.vrf", kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, true));
        EXPECT_EQ(host.Start(&pSys), 0u);
        const U16Name name("grm.vrf");
        const u16* names[] = {name.Get()};
        EXPECT_EQ(vqResGroup_Create(pSys, names, 1, &pGroup), 0u);
    }
    ~CeDataHost()
    {
        if (pGroup != nullptr) vqResGroup_Destroy(pGroup);
        if (pSys != nullptr) (void)host.Stop(pSys);
    }
    CeDataHost(const CeDataHost&) = delete;
    CeDataHost& operator=(const CeDataHost&) = delete;

    TestHost host;
    UserSystemState* pSys = nullptr;
    vqResGroup* pGroup = nullptr;
};

// GBK bytes of a two-byte character given as its code (0xD2F8 for 银).
inline std::vector<u8> Gbk(std::initializer_list<u16> chars)
{
    std::vector<u8> out;
    for (u16 c : chars) {
        out.push_back(static_cast<u8>(c >> 8));
        out.push_back(static_cast<u8>(c & 0xFF));
    }
    return out;
}
