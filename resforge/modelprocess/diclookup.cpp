/*
 * Scans a dictionary text line by line and copies the tail of a line whose first word equals the
 * searched one, so later matches overwrite earlier ones.
 */
#include "resforge/modelprocess/diclookup.h"

#include "resforge/textio.h"

void LookupDictionary(const u16* szWord, u16* pOut, i32 nOutChars, TextLineReader& reader)
{
    if (!szWord || !pOut || nOutChars < 1) return;
    u16 line[kDicLineChars];
    while (reader.ReadLine(line, kDicLineChars) == 0) {
        i32 nBlank = 0;
        while (line[nBlank] != 0 && line[nBlank] != ' ') nBlank++;
        if (line[nBlank] != ' ') continue;
        i32 i = 0;
        while (i < nBlank && szWord[i] == line[i]) i++;
        // Reaching nBlank proves only a common start: "ab" against "abc" gets here with szWord[2]
        // still 'c'.
        if (i != nBlank || szWord[i] != 0) continue;
        i32 n = 0;
        for (const u16* p = line + nBlank; *p != 0 && n < nOutChars - 1; p++) pOut[n++] = *p;
        pOut[n] = 0;
    }
}

bool LookupDicEntry(const void*, void* pOut) { return pOut != nullptr; }
