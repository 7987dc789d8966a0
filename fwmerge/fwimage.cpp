/*
 * Stores the table's fields by shifts, so their bytes come out little-endian on any host.
 */
#include "fwmerge/fwimage.h"

static void putU32Le(uint8_t* p, uint32_t nValue)
{
    // Each cast keeps the low eight bits: 0x12345678 becomes 78 56 34 12.
    p[0] = static_cast<uint8_t>(nValue);
    p[1] = static_cast<uint8_t>(nValue >> 8);
    p[2] = static_cast<uint8_t>(nValue >> 16);
    p[3] = static_cast<uint8_t>(nValue >> 24);
}

void FwEncodeResCount(uint32_t nCount, uint8_t* pOut) { putU32Le(pOut + kFwResTableCountAt, nCount); }

void FwEncodeResEntry(const FwResEntry& entry, uint8_t* pOut)
{
    putU32Le(pOut + kFwResEntryIndexAt, entry.nIndex);
    putU32Le(pOut + kFwResEntryOffsetAt, entry.nOffset);
    putU32Le(pOut + kFwResEntryLengthAt, entry.nLength);
}
