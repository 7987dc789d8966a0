#pragma once
// Result codes of the command-word lexicon builder and of the modules it
// runs (command text reader, phones to tied states, lexicon tree). The
// numbers are part of the builder's contract with the grammar stage, which
// reports them; gaps in the numbering are codes no module uses.

#include "resforge/globals.h"

using GrmM0Result = u32;

inline constexpr GrmM0Result kGrmM0Ok = 0;            // built
inline constexpr GrmM0Result kGrmM0BadTreeData = 1;   // bad phone id or decision-tree data
inline constexpr GrmM0Result kGrmM0InvArg = 2;        // a required argument is null or unusable
inline constexpr GrmM0Result kGrmM0SizeComputed = 3;  // size pass done (no output buffer given)
inline constexpr GrmM0Result kGrmM0OutOfMemory = 4;   // a buffer is too small or memory ran out
inline constexpr GrmM0Result kGrmM0DictMissing = 5;   // size pass of dictionary mode: words missing
inline constexpr GrmM0Result kGrmM0EndOfText = 7;     // the command text reader has no command left
inline constexpr GrmM0Result kGrmM0BadPack = 9;       // resource pack configuration refused
inline constexpr GrmM0Result kGrmM0CmdFailed = 10;    // a command could not be turned into states
inline constexpr GrmM0Result kGrmM0LexFull = 13;      // the lexicon (or one of its stacks) is full
inline constexpr GrmM0Result kGrmM0CmdTooLong = 14;   // a command of 255 characters or more
