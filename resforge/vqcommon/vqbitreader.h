#pragma once
// A least-significant-bit-first reader over a byte array: bit 0 of the
// first byte is bit position 0. The reader loads a byte only when a bit of
// it is read, so reading the last bit of the array never touches the byte
// after it.

#include "common/vqtypes.h"

struct vqBitReader {
    const u8* pBase;  // first byte of the array
    const u8* pCur;   // the current byte
    u8 nBits;         // the current byte's unread bits, shifted down to bit 0 (valid when bLoaded)
    u32 nBitsLeft;    // unread bits of the current byte, 1 to 8
    u8 bLoaded;       // 1 once the current byte has been read into nBits
};

// Starts reading at bit 0 of pBase (In); the caller keeps the array alive.
void vqBitReader_Init(vqBitReader* pReader, const u8* pBase);

// Moves to bit position nPos (>= 0) of the array: byte nPos >> 3, bit
// nPos & 7. A negative position is reported and ignored.
void vqBitReader_Seek(vqBitReader* pReader, i32 nPos);

// Skips what is left of the current byte: the next read starts at bit 0 of
// the following byte.
void vqBitReader_NextByte(vqBitReader* pReader);

// The next n bits (0 to 32), least significant first: the first bit read is
// bit 0 of the result. An n outside 0 to 32 is reported and gives 0 without
// moving.
[[nodiscard]] u32 vqBitReader_Read(vqBitReader* pReader, i32 n);
