#include "resforge/vqesrgrammar/grmm0reader.h"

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
    // One-based fallback table: aNext[i] is where the match goes on after a
    // mismatch at pattern position i (position 1 falls back to 0).
    i32 aNext[kKmpMaxPattern + 1];
    aNext[1] = 0;
    for (i32 i = 1, j = 0; i < nPatLen;) {
        if (j == 0 || pPattern[i - 1] == pPattern[j - 1]) {
            i++;
            j++;
            aNext[i] = j;
        } else {
            j = aNext[j];
        }
    }
    for (i32 i = 1, j = 1; i <= nTextLen;) {
        if (j == 0 || pText[i - 1] == pPattern[j - 1]) {
            if (j == nPatLen) return pText + (i - nPatLen);
            i++;
            j++;
        } else {
            j = aNext[j];
        }
    }
    return nullptr;
}
