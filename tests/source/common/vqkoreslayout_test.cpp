// Decoding a KoResV4 directory entry in either byte order.

#include "common/vqkoreslayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One entry written out by hand: data1 0x11223344, data2 0x5566,
// data3 0x7788, data4 "ABCDEFGH" (bytes, never swapped), offset 0x00000120,
// size 0x0000A0B0.
constexpr u8 kEntryLe[kResEntryBytes] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 'A', 'B', 'C', 'D',
                                         'E',  'F',  'G',  'H',  0x20, 0x01, 0x00, 0x00, 0xB0, 0xA0, 0x00, 0x00};
constexpr u8 kEntryBe[kResEntryBytes] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 'A', 'B', 'C', 'D',
                                         'E',  'F',  'G',  'H',  0x00, 0x00, 0x01, 0x20, 0x00, 0x00, 0xA0, 0xB0};

TEST(vqDecodeResEntry, BothByteOrders)
{
    struct Case {
        const u8* pBytes;
        u32 bLittleEndian;
    };
    for (const Case& c : {Case{kEntryLe, 1}, Case{kEntryBe, 0}}) {
        SCOPED_TRACE(c.bLittleEndian);
        const vqResEntry e = vqDecodeResEntry(c.pBytes, c.bLittleEndian);
        EXPECT_EQ(e.id.nData1, 0x11223344u);
        EXPECT_EQ(e.id.nData2, 0x5566u);
        EXPECT_EQ(e.id.nData3, 0x7788u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.id.aData4), 8), "ABCDEFGH");
        EXPECT_EQ(e.nOffset, 0x120u);
        EXPECT_EQ(e.nSize, 0xA0B0u);
    }
    // Any nonzero flag means least significant byte first.
    EXPECT_EQ(vqDecodeResEntry(kEntryLe, 0xFFFFFFFF).nOffset, 0x120u);
}

} // namespace
