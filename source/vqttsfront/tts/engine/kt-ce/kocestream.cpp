#include "vqttsfront/tts/engine/kt-ce/kocestream.h"

static bool seek(ResReader* pReader, u32 nAt, u32 nBytes)
{
    const u32 nSize = CeStream_Size(pReader);
    if (nAt > nSize || nBytes > nSize - nAt) return false;
    pReader->nPos = pReader->nStart + nAt;
    return true;
}

bool CeStream_U8(ResReader* pReader, u32 nAt, u8* pnValue)
{
    *pnValue = 0;
    if (!seek(pReader, nAt, 1)) return false;
    *pnValue = ResReader_ReadU8(pReader);
    return true;
}

bool CeStream_U16(ResReader* pReader, u32 nAt, u16* pnValue)
{
    *pnValue = 0;
    if (!seek(pReader, nAt, 2)) return false;
    *pnValue = ResReader_ReadU16(pReader);
    return true;
}

bool CeStream_U32(ResReader* pReader, u32 nAt, u32* pnValue)
{
    *pnValue = 0;
    if (!seek(pReader, nAt, 4)) return false;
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
