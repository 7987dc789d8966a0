#include "resforge/vqesrgrammar/grmm0reader.h"

#include "common/vqstring.h"

#include <cstring>

static i32 lengthW(const u16* s)
{
    i32 n = 0;
    while (s[n] != 0) n++;
    return n;
}

GrmM0Result GrmM0ReaderInit(GrmM0Reader* pReader)
{
    if (!pReader) return kGrmM0InvArg;
    *pReader = GrmM0Reader{};
    memcpy(pReader->szSepAnsi, "\r\n", 3);
    pReader->szSepBe[0] = 0x0D00;
    pReader->szSepBe[1] = 0x0A00;
    pReader->szSepLe[0] = 0x000D;
    pReader->szSepLe[1] = 0x000A;
    return kGrmM0Ok;
}

GrmM0Result GrmM0ReaderOpen(GrmM0Reader* pReader, const u16* pText, const u16* pSep, u16 nCodePage)
{
    if (!pReader || !pText || !pSep) return kGrmM0InvArg;
    const i32 nSepLen = lengthW(pSep);
    if (nSepLen == 0 || nSepLen > kKmpMaxPattern) return kGrmM0InvArg;
    pReader->pPos = pText;
    pReader->nRemain = lengthW(pText);
    pReader->pSep = pSep;
    pReader->nSepLen = nSepLen;
    pReader->nCodePage = nCodePage;
    return kGrmM0Ok;
}

GrmM0Result GrmM0ReaderNext(GrmM0Reader* pReader, u16* pBuffer, i32* pnLength)
{
    if (!pReader || !pBuffer || !pnLength) return kGrmM0InvArg;
    if (pReader->nRemain <= 0 || !pReader->pPos) return kGrmM0EndOfText;
    const u16* pFound = KmpFindW(pReader->pPos, pReader->nRemain, pReader->pSep, pReader->nSepLen);
    i32 nCmd, nSkip;
    if (pFound) {
        nCmd = static_cast<i32>(pFound - pReader->pPos);
        nSkip = nCmd + pReader->nSepLen;
    } else {
        nCmd = pReader->nRemain;
        nSkip = nCmd;
    }
    const u16* pCmd = pReader->pPos;
    // The reader moves past the command also when it is too long, so that its
    // state stays consistent with what is left of the text.
    pReader->pPos += nSkip;
    pReader->nRemain -= nSkip;
    if (nCmd > kGrmM0CmdMaxChars) return kGrmM0CmdTooLong;
    if (nCmd > 0) memcpy(pBuffer, pCmd, sizeof(u16) * static_cast<size_t>(nCmd));
    *pnLength = nCmd;
    return kGrmM0Ok;
}

const u16* KmpFindW(const u16* pText, i32 nTextLen, const u16* pPattern, i32 nPatLen)
{
    if (!pText || !pPattern || nPatLen < 1 || nPatLen > kKmpMaxPattern || nPatLen > nTextLen) return nullptr;
    // The common byte search finds the units' bytes; a hit that starts in
    // the middle of a unit is no match, and the search goes on one byte later.
    const u8* pBytes = reinterpret_cast<const u8*>(pText);
    const u32 nBytes = 2u * static_cast<u32>(nTextLen);
    const u32 nPatBytes = 2u * static_cast<u32>(nPatLen);
    for (u32 nAt = 0; nAt + nPatBytes <= nBytes;) {
        const u8* pHit = vqMemSearch(pBytes + nAt, nBytes - nAt, pPattern, nPatBytes);
        if (!pHit) return nullptr;
        const u32 nHit = static_cast<u32>(pHit - pBytes);
        if (nHit % 2 == 0) return pText + nHit / 2;
        nAt = nHit + 1;
    }
    return nullptr;
}
