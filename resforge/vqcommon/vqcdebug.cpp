/*
 * Funnels failed runtime checks into one replaceable hook shared by the whole process. vqcCheck
 * reports and hands the condition back, so callers test it and return early in the same statement.
 */
#include "resforge/vqcommon/vqcdebug.h"

#include <cstdio>

static void defaultHook(const char* szFile, u32 nLine, const char* szWhat)
{
#ifndef NDEBUG
    fprintf(stderr, "%s(%u): %s\n", szFile, nLine, szWhat);
#else
    (void)szFile;
    (void)nLine;
    (void)szWhat;
#endif
}

static vqcDebugHook g_lpfnDebugHook = defaultHook;

vqcDebugHook vqcSetDebugHook(vqcDebugHook lpfnHook)
{
    // The returned hook is never null, so passing it back later restores the earlier state.
    const vqcDebugHook lpfnOld = g_lpfnDebugHook;
    g_lpfnDebugHook = lpfnHook != nullptr ? lpfnHook : defaultHook;
    return lpfnOld;
}

bool vqcCheck(bool bOk, const char* szWhat, std::source_location where)
{
    if (!bOk) g_lpfnDebugHook(where.file_name(), static_cast<u32>(where.line()), szWhat);
    return bOk;
}
