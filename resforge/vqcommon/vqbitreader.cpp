/*
 * Hands out bit fields from a byte array through a cursor made of a byte pointer, a count of
 * unread bits and a load flag. Moving the cursor only clears the flag, and vqBitReader_Read
 * fetches the byte when it needs a bit of it. The reader has no array length, so staying inside
 * the array is up to the caller.
 */
#include "resforge/vqcommon/vqbitreader.h"

#include "resforge/vqcommon/vqcdebug.h"

void vqBitReader_Init(vqBitReader* pReader, const u8* pBase)
{
    pReader->pBase = pBase;
    vqBitReader_Seek(pReader, 0);
}

void vqBitReader_Seek(vqBitReader* pReader, i32 nPos)
{
    if (!vqcCheck(nPos >= 0, "vqBitReader_Seek: negative position")) return;
    pReader->pCur = pReader->pBase + (nPos >> 3);
    pReader->nBits = 0;
    // Position 10 gives byte 1 with 8 - 2 = 6 bits left; the load in vqBitReader_Read then shifts
    // out the 2 skipped low bits.
    pReader->nBitsLeft = 8 - static_cast<u32>(nPos & 7);
    pReader->bLoaded = 0;
}

void vqBitReader_NextByte(vqBitReader* pReader)
{
    pReader->pCur++;
    pReader->nBits = 0;
    pReader->nBitsLeft = 8;
    pReader->bLoaded = 0;
}

u32 vqBitReader_Read(vqBitReader* pReader, i32 n)
{
    if (!vqcCheck(n >= 0 && n <= 32, "vqBitReader_Read: bit count outside 0 to 32")) return 0;
    u64 nValue = 0;
    u32 nShift = 0;
    u32 nWanted = static_cast<u32>(n);
    while (nWanted != 0) {
        if (pReader->bLoaded == 0) {
            pReader->nBits = static_cast<u8>(*pReader->pCur >> (8 - pReader->nBitsLeft));
            pReader->bLoaded = 1;
        }
        // Each round takes what the current byte can give. With 6 bits left, a read of 8 takes 6
        // into result bits 0 to 5, then 2 from the next byte into bits 6 and 7.
        const u32 nTake = nWanted < pReader->nBitsLeft ? nWanted : pReader->nBitsLeft;
        const u32 nMask = (1u << nTake) - 1;
        nValue |= static_cast<u64>(pReader->nBits & nMask) << nShift;
        nShift += nTake;
        nWanted -= nTake;
        if (nTake == pReader->nBitsLeft) {
            // The byte is used up: move on, but read the next byte only when
            // one of its bits is wanted.
            vqBitReader_NextByte(pReader);
        } else {
            pReader->nBits = static_cast<u8>(pReader->nBits >> nTake);
            pReader->nBitsLeft -= nTake;
        }
    }
    return static_cast<u32>(nValue);
}
