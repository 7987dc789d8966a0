#include "resforge/vqcommon/vqbitreader.h"

#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Read {
    i32 nSeek;   // -1: no seek before this read
    i32 nBits;
    u32 nValue;
};

struct Case {
    const char* name;
    std::vector<u8> bytes;
    std::vector<Read> reads;
};

static const Case kCases[] = {
    // 0xC0 = 1100 0000: bits 6 and 7 are 1; 0x01: bit 0 is 1.
    // From bit 6: bits 0-1 of the result are the two top bits of byte 0,
    // bit 2 is bit 0 of byte 1: 0b111 = 7.
    {"three bits across a byte boundary", {0xC0, 0x01}, {{6, 3, 7}}},
    {"least significant bits first", {0xB5}, {{-1, 1, 1}, {-1, 2, 2}, {-1, 5, 0x16}}},
    {"a whole u32", {0x78, 0x56, 0x34, 0x12}, {{-1, 32, 0x12345678}}},
    // From bit 4: 0x5 (top of 0x5A), then 0x34, 0x12, 0x0F, and 0 (low nibble of 0xF0).
    {"32 bits from the middle of a byte", {0x5A, 0x34, 0x12, 0x0F, 0xF0}, {{4, 32, 0x00F12345}}},
    {"zero bits read nothing", {0xFF}, {{-1, 0, 0}, {-1, 8, 0xFF}}},
    {"seek back", {0x0F, 0xF0}, {{0, 4, 0xF}, {12, 4, 0xF}, {4, 8, 0x00}}},
};

TEST(VqBitReader, ReadsLeastSignificantBitFirst)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        vqBitReader reader;
        vqBitReader_Init(&reader, c.bytes.data());
        for (const Read& r : c.reads) {
            if (r.nSeek >= 0) vqBitReader_Seek(&reader, r.nSeek);
            EXPECT_EQ(vqBitReader_Read(&reader, r.nBits), r.nValue);
        }
    }
}

// Reading the last bit of a byte moves on to the next byte; NextByte then
// skips that whole byte, as it skips the rest of any current byte.
TEST(VqBitReader, NextByteSkipsTheRestOfTheCurrentByte)
{
    const u8 bytes[] = {0x01, 0x02, 0x03, 0x04};
    vqBitReader reader;
    vqBitReader_Init(&reader, bytes);
    EXPECT_EQ(vqBitReader_Read(&reader, 3), 1u);
    vqBitReader_NextByte(&reader);
    EXPECT_EQ(vqBitReader_Read(&reader, 8), 0x02u);
    vqBitReader_NextByte(&reader);
    EXPECT_EQ(vqBitReader_Read(&reader, 8), 0x04u);
}

// Reading every bit of an array touches no byte after it (the address
// sanitizer build checks this on an exactly sized heap block).
TEST(VqBitReader, ReadingTheLastBitStaysInsideTheArray)
{
    const size_t n = 5;
    std::unique_ptr<u8[]> bytes(new u8[n]{0xFF, 0x00, 0xFF, 0x00, 0x81});
    vqBitReader reader;
    vqBitReader_Init(&reader, bytes.get());
    EXPECT_EQ(vqBitReader_Read(&reader, 32), 0x00FF00FFu);
    EXPECT_EQ(vqBitReader_Read(&reader, 7), 0x01u);
    EXPECT_EQ(vqBitReader_Read(&reader, 1), 1u);
    vqBitReader_Seek(&reader, 39);
    EXPECT_EQ(vqBitReader_Read(&reader, 1), 1u);
}

TEST(VqBitReader, RefusesBadCountsAndPositions)
{
    ReportCapture reports;
    const u8 bytes[] = {0xAB, 0xCD};
    vqBitReader reader;
    vqBitReader_Init(&reader, bytes);
    EXPECT_EQ(vqBitReader_Read(&reader, 33), 0u);
    EXPECT_EQ(vqBitReader_Read(&reader, -1), 0u);
    vqBitReader_Seek(&reader, -8);
    EXPECT_EQ(vqBitReader_Read(&reader, 8), 0xABu);  // nothing moved
    EXPECT_EQ(reports.Take().size(), 3u);
}

} // namespace
