#include "vqttsfront/tts/engine/kt-ce/kocestream.h"

#include "common/vqbyteorder.h"

static bool seek(ResReader* pReader, u32 nAt, u32 nBytes)
{
    const u32 nSize = CeStream_Size(pReader);
    if (nAt > nSize || nBytes > nSize - nAt) return false;
    pReader->nPos = pReader->nStart + nAt;
    return true;
}

// The nBytes at the position of a resource held in memory, the position
// moved past them as a reader's read moves it; null for a resource read
// through the host, which goes through the reader. The lookups read a
// value or two at a time, so the memory case is served here directly.
static const u8* inMemory(ResReader* pReader, u32 nBytes)
{
    if (pReader->pBase == nullptr) return nullptr;
    const u8* p = pReader->pBase + pReader->nPos;
    pReader->nPos += nBytes;
    return p;
}

bool CeStream_U8(ResReader* pReader, u32 nAt, u8* pnValue)
{
    *pnValue = 0;
    if (!seek(pReader, nAt, 1)) return false;
    const u8* p = inMemory(pReader, 1);
    *pnValue = p != nullptr ? p[0] : ResReader_ReadU8(pReader);
    return true;
}

bool CeStream_U16(ResReader* pReader, u32 nAt, u16* pnValue)
{
    *pnValue = 0;
    if (!seek(pReader, nAt, 2)) return false;
    if (const u8* p = inMemory(pReader, 2))
        *pnValue = pReader->bDataLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
    else
        *pnValue = ResReader_ReadU16(pReader);
    return true;
}

bool CeStream_U32(ResReader* pReader, u32 nAt, u32* pnValue)
{
    *pnValue = 0;
    if (!seek(pReader, nAt, 4)) return false;
    if (const u8* p = inMemory(pReader, 4))
        *pnValue = pReader->bDataLittleEndian != 0 ? vqRdU32Le(p) : vqRdU32Be(p);
    else
        *pnValue = ResReader_ReadU32(pReader);
    return true;
}

const u16* CeStream_MapU16(ResReader* pReader, u32 nAt, u32 n)
{
    if (n == 0 || n > 0x7FFFFFFF / 2 || !seek(pReader, nAt, 2 * n)) return nullptr;
    return ResReader_MapU16(pReader, n);
}

const u8* CeStream_MapBytes(ResReader* pReader, u32 nAt, u32 n)
{
    if (n == 0 || !seek(pReader, nAt, n)) return nullptr;
    return ResReader_MapBytes(pReader, n);
}
