#pragma once
// The position-weighted running checksum that protects data files, log
// records, RAM disks and lexicons. For each byte b, with c the number of
// bytes summed before it:
//   sum += (b * (c + 1)) << (c & 15);  sum += b;  c += 1
// in wrapping 32-bit arithmetic. Sum and count carry over between calls, so
// a payload can be summed in chunks with the same result as in one call.
// Example: "abc" from zero gives (97 + 97) + ((98*2 << 1) + 98)
// + ((99*3 << 2) + 99) = 1971 with count 3.

#include "common/vqtypes.h"

// Adds the n bytes at pData (In) to the running checksum in *pSum and
// *pCount (In/Out). Start both at 0 for a new checksum; the value stored in
// files and records is the final *pSum.
void CalcCheckSum(const u8* pData, u32 n, u32* pSum, u32* pCount);
