#pragma once
// Layout of the firmware image that fwmerge writes: the firmware at offset
// 0, a table of the resources at a configured offset, the resource files
// behind the table. The packer (fwpacker) places the bytes; this module
// holds the layout and encodes the table.
//
// Image, every value little-endian:
//   offset                      size       content
//   0                           len(fw)    the firmware, byte for byte
//   nTableAt                    4          FwResTable: u32 entry count n
//   nTableAt + 4 + 12 (i - 1)   12         FwResEntry of resource i, i = 1 .. n
//   nTableAt + 4 + 12 n         sum len    the resource files back to back in key
//                                          order; no padding, alignment or checksum
// Table and data overwrite the firmware where it is longer than nTableAt;
// where it is shorter, the gap reads as zero bytes.
//
// FwResEntry, 12 bytes:
//   offset size field    meaning
//        0    4 nIndex   key number i, from 1
//        4    4 nOffset  absolute image offset of the resource's data (0 for an empty key)
//        8    4 nLength  length of the data in bytes (0 for an empty key)

#include <cstdint>

inline constexpr uint32_t kFwResTableCountAt = 0;   // from the table's start
inline constexpr uint32_t kFwResTableEntriesAt = 4;
inline constexpr uint32_t kFwResEntryIndexAt = 0;   // from the entry's start
inline constexpr uint32_t kFwResEntryOffsetAt = 4;
inline constexpr uint32_t kFwResEntryLengthAt = 8;
inline constexpr uint32_t kFwResEntryBytes = 12;
static_assert(kFwResTableCountAt + 4 == kFwResTableEntriesAt);
static_assert(kFwResEntryLengthAt + 4 == kFwResEntryBytes);

// Offsets in the table are u32, so every byte of the table and of the
// resources must lie below 4 GiB (the firmware copy itself may be longer).
inline constexpr uint64_t kFwImageLimit = uint64_t{1} << 32;

struct FwResEntry {
    uint32_t nIndex;  // key number, from 1
    uint32_t nOffset; // image offset of the data, 0 for an empty key
    uint32_t nLength; // data bytes, 0 for an empty key
};

// Size of the table for nCount entries: 4 + 12 nCount bytes.
constexpr uint64_t FwResTableBytes(uint64_t nCount) { return kFwResTableEntriesAt + kFwResEntryBytes * nCount; }

// Writes the table's count, 4 bytes, to pOut (Out).
void FwEncodeResCount(uint32_t nCount, uint8_t* pOut);
// Writes one entry, kFwResEntryBytes bytes, to pOut (Out).
void FwEncodeResEntry(const FwResEntry& entry, uint8_t* pOut);
