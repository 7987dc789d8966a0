#pragma once
// Debug reports of the tool-side runtime. The runtime's argument and state
// checks (a null heap, a release out of stack order, a read past a stream's
// end) report the source file and line through one hook, then take their
// safe path. By default a debug build prints the report on standard error
// and a release build stays silent; tests install a hook to see them.

#include "common/vqtypes.h"

#include <source_location>

// Receives one report: the source file and line of the check and what
// failed.
using vqcDebugHook = void (*)(const char* szFile, u32 nLine, const char* szWhat);

// Installs lpfnHook for every later report; null restores the default.
// Returns the hook that was installed before.
vqcDebugHook vqcSetDebugHook(vqcDebugHook lpfnHook);

// Returns bOk. When bOk is false, reports szWhat with the caller's file and
// line first.
bool vqcCheck(bool bOk, const char* szWhat, std::source_location where = std::source_location::current());
