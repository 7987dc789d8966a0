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

#include "common/vqbyteorder.h"
#include "common/vqresid.h"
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

// One directory entry, decoded.
struct vqResEntry {
    vqResID id;
    u32 nOffset;  // from the container's first byte
    u32 nSize;    // in bytes; 0 = to the container's end
};

// Decodes the directory entry at p (In, kResEntryBytes bytes), its numbers
// stored least significant byte first when bLittleEndian is nonzero, else
// most significant first. The tool's and the engine's readers both decode
// their directories through it.
[[nodiscard]] constexpr vqResEntry vqDecodeResEntry(const u8* p, u32 bLittleEndian)
{
    const bool bLe = bLittleEndian != 0;
    vqResEntry e{};
    e.id.nData1 = bLe ? vqRdU32Le(p + kResEntryData1At) : vqRdU32Be(p + kResEntryData1At);
    e.id.nData2 = bLe ? vqRdU16Le(p + kResEntryData2At) : vqRdU16Be(p + kResEntryData2At);
    e.id.nData3 = bLe ? vqRdU16Le(p + kResEntryData3At) : vqRdU16Be(p + kResEntryData3At);
    for (u32 i = 0; i < kResEntryData4Bytes; i++) e.id.aData4[i] = p[kResEntryData4At + i];
    e.nOffset = bLe ? vqRdU32Le(p + kResEntryOffsetAt) : vqRdU32Be(p + kResEntryOffsetAt);
    e.nSize = bLe ? vqRdU32Le(p + kResEntrySizeAt) : vqRdU32Be(p + kResEntrySizeAt);
    return e;
}
