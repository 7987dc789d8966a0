#pragma once
// Status codes of the engine library and their names. Every engine call that
// can fail returns one of these as a u32; 0 is success.

#include "common/vqtypes.h"

enum vqErr : u32 {
    vqErr_Success = 0,
    vqErr_InvArg = 3,          // a null or out-of-range argument
    vqErr_BufferFull = 4,      // the caller's buffer is too small
    vqErr_Failed = 5,          // a general failure
    vqErr_NotSupport = 6,      // the operation is not supported
    vqErr_OutOfMemory = 7,     // no memory for the request
    vqErr_InvResource = 8,     // a resource or data file is damaged
    vqErr_NotFound = 9,        // a file or resource is missing
    vqErr_InvGrmr = 10,        // a grammar is invalid
    vqErr_InvCall = 11,        // a call in the wrong state or on a wrong object
    vqErr_SyntaxError = 12,    // a grammar text does not parse
    vqErr_Reset = 13,          // the recogniser was reset
    vqErr_Ended = 14,          // the input has ended
    vqErr_Idle = 15,           // the recogniser is idle
    vqErr_CanNotSaveFile = 16, // data could not be saved
    vqErr_InvName = 17,        // a grammar or lexicon name is invalid
};

// Name of a status code: "No Error" for 0 and 1, the code's own name for
// 3 to 17 ("vqErr_InvArg" ...), "Unknown Error" for 2 and anything above 17.
// The text is static; the caller never frees it.
[[nodiscard]] const char* vqErrorString(u32 nCode);
