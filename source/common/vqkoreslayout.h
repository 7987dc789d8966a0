#pragma once
// Layout of the KoResV4 resource container, in the two forms the system
// uses: the build tool's form (its built-in data) and the engine's form (the
// payload of an engine data file). Both hold a magic, an entry count and a
// directory of 24-byte entries; they differ only in where the count sits
// and in byte order.
//
// Tool layout, all values little-endian:
//   offset size field    meaning
//        0    8 magic    "KoResV4" and a zero byte; the tool checks all 8
//        8    4 -        not read (written as 0)
//       12    4 count    number of directory entries
//       16  24n entries  the directory
// Engine layout, values in the writer's byte order:
//   offset size field    meaning
//        0    8 magic    "KoResV4" and a zero byte; the engine checks 4
//        8    8 -        not read (written as 0)
//       16    4 count    number of directory entries
//       20  24n entries  the directory
// Directory entry, 24 bytes:
//   offset size field    meaning
//        0    4 data1    identifier, first group (a number)
//        4    2 data2    identifier, second group (a number)
//        6    2 data3    identifier, third group (a number)
//        8    8 data4    identifier, last eight bytes as stored
//       16    4 offset   of the data from the container's first byte
//       20    4 size     of the data in bytes; 0 reads as "to the end of
//                        the container", so empty data cannot be stored

#include "common/vqtypes.h"

inline constexpr u8 kKoResMagic[8] = {'K', 'o', 'R', 'e', 's', 'V', '4', 0};
inline constexpr u32 kKoResMagicAt = 0, kKoResMagicBytes = 8;
inline constexpr u32 kKoResEngineMagicCheckBytes = 4;

inline constexpr u32 kToolResCountAt = 12, kToolResEntriesAt = 16;
static_assert(kToolResCountAt + 4 == kToolResEntriesAt);

inline constexpr u32 kEngineResCountAt = 16, kEngineResEntriesAt = 20;
static_assert(kEngineResCountAt + 4 == kEngineResEntriesAt);

inline constexpr u32 kResEntryIdAt = 0, kResEntryData1At = 0, kResEntryData2At = 4, kResEntryData3At = 6,
                     kResEntryData4At = 8, kResEntryData4Bytes = 8;
inline constexpr u32 kResEntryOffsetAt = 16, kResEntrySizeAt = 20;
inline constexpr u32 kResEntryBytes = 24;
static_assert(kResEntryData4At + kResEntryData4Bytes == kResEntryOffsetAt);
static_assert(kResEntrySizeAt + 4 == kResEntryBytes);
