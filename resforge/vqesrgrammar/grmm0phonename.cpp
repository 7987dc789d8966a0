/*
 * Builds the phone name table at compile time, copying the engine's names in id order and
 * appending "garbage" as the last entry.
 */
#include "resforge/vqesrgrammar/grmm0phonename.h"

static constexpr GrmM0PhoneNameTable buildTable()
{
    GrmM0PhoneNameTable t{};
    for (u32 id = 0; id < kEsrPhoneNameNum; id++) t[id] = EsrPhoneNameTable[id];
    t[kEsrPhoneNameNum] = EsrMakePhoneName("garbage", "");
    return t;
}

constexpr GrmM0PhoneNameTable g_szEsrPhoneName = buildTable();
static_assert(g_szEsrPhoneName[128][0] == 'g' && g_szEsrPhoneName[127][12] == 'u');
