#pragma once
// The checksum written the obvious way, one byte at a time straight from
// its definition: the reference that the engine's block-wise CalcCheckSum
// is checked against.

#include "common/vqtypes.h"

#include <span>

// Adds the bytes to *pSum and *pCount (In/Out) exactly as defined:
// sum += (b * (c + 1)) << (c & 15); sum += b; c += 1.
void CheckSumReference(std::span<const u8> bytes, u32* pSum, u32* pCount);
