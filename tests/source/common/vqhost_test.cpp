// The host-slot wrappers: what each does when an optional slot is missing,
// and the byte-order helpers.
#include "common/vqhost.h"

#include <gtest/gtest.h>

namespace {

TEST(VqIsLittleEndian, ThisHost)
{
    EXPECT_EQ(vqIsLittleEndian(), 0xFFFFFFFFu);
    EXPECT_EQ(vqByteSwap32(0x12345678u), 0x78563412u);
}

TEST(VqHost, MissingOptionalSlots)
{
    UserSystemState sys{}; // every slot null
    u32 nSize = 77;
    const u16 szName[] = {'x', 0};
    EXPECT_EQ(vqHost_MapFile(&sys, szName, &nSize), nullptr);
    EXPECT_EQ(nSize, 0u); // no image: no size either
    vqHost_UnmapFile(&sys, &nSize);
    EXPECT_EQ(vqHost_Realloc(&sys, nullptr, 16), nullptr);
    vqHost_Free(&sys, &nSize);
    const u8 data[2] = {1, 2};
    EXPECT_EQ(vqHost_WriteFile(&sys, nullptr, data, 0, 2), 0u); // a host without a writer writes nothing
    EXPECT_EQ(vqHost_Message(&sys, nullptr, 0x200, 0, 0), 1u);  // without a message callback the reply is 1
}

TEST(VqHost, HostByteOrder)
{
    UserSystemState sys{};
    const u8 bytes[4] = {1, 2, 3, 4};
    sys.bLittleEndian = 0xFFFFFFFFu;
    EXPECT_EQ(vqRdU32Host(&sys, bytes), 0x04030201u);
    sys.bLittleEndian = 0;
    EXPECT_EQ(vqRdU32Host(&sys, bytes), 0x01020304u);
    u8 out[4] = {};
    vqWrU32Host(&sys, out, 0x0A0B0C0Du);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[3], 0x0D);
}

} // namespace
