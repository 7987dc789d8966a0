#pragma once
// Looks a word up in a pronunciation dictionary file: one word a line, then
// a blank and the rest of the line (its pronunciation).

#include "resforge/globals.h"
#include "resforge/textio.h"

inline constexpr int kDicLineChars = 1024; // longest dictionary line read at once

// Reads the lines of reader (In/Out: from its current line to the end of its
// file, in any encoding it supports) and, where the text before the line's first blank
// equals szWord, copies the rest of the line from that blank on into pOut
// (Out, zero-terminated, nOutChars characters at most). The last matching
// line wins; pOut is left untouched when no line matches. A line without a
// blank is no entry.
void LookupDictionary(const u16* szWord, u16* pOut, i32 nOutChars, TextLineReader& reader);

// The dictionary's per-entry hook: it takes an entry and an output and does
// nothing with them (the dictionary is read whole by LookupDictionary).
// Returns false when pOut is null.
bool LookupDicEntry(const void* pEntry, void* pOut);
