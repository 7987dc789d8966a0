#pragma once
// Basic types and path limits of the build tool. The integer types are the
// engine's own (common/vqtypes.h), so engine and tool headers mix freely.
// The state of a build lives in its BuildRecord (buildrecord.h).

#include "common/vqtypes.h"

#include <cstdlib>

inline constexpr int kModelPathBytes = 264;   // "<InputDir>/MODELS.final"
inline constexpr int kDirPathBytes = 260;     // output and LOG directories
inline constexpr int kOptionPathBytes = 1024; // -Configuration, -KernelParamConfig, -Dictionary

// Frees with free(): the deleter of a std::unique_ptr that holds one of the
// malloc'd blocks the build's steps hand each other.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
