/*
 * Pins the byte order of the encoders for a resource table entry and for the count, with inputs
 * whose bytes all differ so that a swap shows.
 */
#include "fwmerge/fwimage.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(FwImageTest, EntryIsThreeLittleEndianWords)
{
    std::array<uint8_t, kFwResEntryBytes> out{};
    // Each word's lowest byte is its smallest, so correct output counts up from 1 to 12.
    FwEncodeResEntry({0x04030201, 0x08070605, 0x0C0B0A09}, out.data());
    const std::array<uint8_t, 12> expect = {
        0x01, 0x02, 0x03, 0x04, // index
        0x05, 0x06, 0x07, 0x08, // offset
        0x09, 0x0A, 0x0B, 0x0C, // length
    };
    EXPECT_EQ(out, expect);
}

TEST(FwImageTest, CountIsOneLittleEndianWord)
{
    std::array<uint8_t, 4> out{};
    FwEncodeResCount(0x11223344, out.data());
    EXPECT_EQ(out, (std::array<uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
}

} // namespace
