#pragma once
// Random-access reads over one resource of the Chinese front end's data
// (the dictionary, the word lexicon, the name model). Every read is checked
// against the resource's size first: a value outside reads as absent (the
// call answers false) and nothing is ever read past the resource.

#include "common/vqres.h"
#include "common/vqtypes.h"

// Bytes in the resource.
[[nodiscard]] inline u32 CeStream_Size(const ResReader* pReader) { return pReader->nEnd - pReader->nStart; }

// The value at byte offset nAt of the resource, in its byte order, into
// *pnValue (Out; 0 when absent). False when it does not lie inside.
[[nodiscard]] bool CeStream_U8(ResReader* pReader, u32 nAt, u8* pnValue);
[[nodiscard]] bool CeStream_U16(ResReader* pReader, u32 nAt, u16* pnValue);
[[nodiscard]] bool CeStream_U32(ResReader* pReader, u32 nAt, u32* pnValue);

// n 16-bit values at nAt in the host's order, lent until the next map on
// the reader; null when they do not lie inside or without memory.
[[nodiscard]] const u16* CeStream_MapU16(ResReader* pReader, u32 nAt, u32 n);
// n bytes at nAt, lent the same way.
[[nodiscard]] const u8* CeStream_MapBytes(ResReader* pReader, u32 nAt, u32 n);
