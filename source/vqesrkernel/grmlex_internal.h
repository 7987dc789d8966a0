#pragma once
// Shared by the two halves of the lexicon builder: collecting words and
// voice tags (grmlex.cpp) and sorting and writing the lexicon
// (grmlexbuild.cpp). Engine data are in the writer's byte order, which is
// the host's: these helpers read and write 16-bit values in that order at
// any alignment.

#include "common/vqbyteorder.h"
#include "common/vqtypes.h"
#include "common/vquseroswrapper.h"

[[nodiscard]] inline u16 GrmLexRdU16(const UserSystemState* pSys, const u8* p)
{
    return pSys->bLittleEndian != 0 ? vqRdU16Le(p) : vqRdU16Be(p);
}

inline void GrmLexWrU16(const UserSystemState* pSys, u8* p, u16 v)
{
    if (pSys->bLittleEndian != 0) vqWrU16Le(p, v);
    else vqWrU16Be(p, v);
}
