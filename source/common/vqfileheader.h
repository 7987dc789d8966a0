#pragma once
// Layout of the 28-byte header that begins every engine data file
// ("Corvane File"). All values are in the writer's byte order; the mark
// tells a reader which order that is.
//   offset size field     meaning
//        0   12 magic     "Corvane File", no terminator
//       12    1 order     0xFF in files the engine writes; 0 marks a file
//                         that a reader of the other byte order may convert
//       13    3 -         0
//       16    4 mark      0xFFFE55AA
//       20    4 size      payload size in bytes
//       24    4 checksum  CalcCheckSum of the payload, or 0 = not checked
//       28    . payload

#include "common/vqtypes.h"

inline constexpr u8 kFileMagic[12] = {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e'};
inline constexpr u32 kFileMagicAt = 0, kFileMagicBytes = 12;
inline constexpr u32 kFileOrderAt = 12;
inline constexpr u8 kFileOrderNative = 0xFF, kFileOrderConvertible = 0;
inline constexpr u32 kFileMarkAt = 16;
inline constexpr u32 kFileMark = 0xFFFE55AA;
inline constexpr u32 kFileSizeAt = 20, kFileCheckSumAt = 24;
inline constexpr u32 kFileHeaderBytes = 28;
static_assert(kFileMagicAt + kFileMagicBytes == kFileOrderAt);
static_assert(kFileCheckSumAt + 4 == kFileHeaderBytes);
