#include "common/vqerrorcode.h"

// Names by code. Code 2 has never had a name of its own, so it reads as
// unknown like every code above the table.
static const char* const kErrorNames[] = {
    "No Error",             // 0
    "No Error",             // 1
    "Unknown Error",        // 2
    "vqErr_InvArg",         // 3
    "vqErr_BufferFull",     // 4
    "vqErr_Failed",         // 5
    "vqErr_NotSupport",     // 6
    "vqErr_OutOfMemory",    // 7
    "vqErr_InvResource",    // 8
    "vqErr_NotFound",       // 9
    "vqErr_InvGrmr",        // 10
    "vqErr_InvCall",        // 11
    "vqErr_SyntaxError",    // 12
    "vqErr_Reset",          // 13
    "vqErr_Ended",          // 14
    "vqErr_Idle",           // 15
    "vqErr_CanNotSaveFile", // 16
    "vqErr_InvName",        // 17
};
static constexpr u32 kErrorNameCount = sizeof(kErrorNames) / sizeof(kErrorNames[0]);
static_assert(kErrorNameCount == vqErr_InvName + 1);

const char* vqErrorString(u32 nCode)
{
    if (nCode >= kErrorNameCount) return "Unknown Error";
    return kErrorNames[nCode];
}
