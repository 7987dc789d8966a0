#pragma once
// The build tool's checksum over 16-bit words: a position-weighted running
// sum that heads the fixed-point model images and the resource file. Sum and
// count carry over between calls, so one checksum can cover several blocks.

#include "resforge/globals.h"

// Runs the checksum over the nBytes / 2 little-endian 16-bit words at pData
// (In; an odd last byte is not summed). Each word w is read as signed and
// widened to 32 bits: sum += (w * (count + 1)) << (count & 15), then
// sum += w, then count += 1, all modulo 2^32. *pnSum and *pnCount (In/Out)
// hold the running values; start both at 0.
void CalcCheckSum16(const void* pData, u32 nBytes, u32* pnSum, u32* pnCount);
