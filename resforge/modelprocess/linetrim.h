#pragma once
// Line trimming used by every text reader of the build tool: blanks, tabs,
// CR and LF go from both ends of a line, in place.

#include "resforge/globals.h"

// Trims a zero-terminated narrow string in place; white space only becomes empty.
void TrimLine(char* s);
// The same on UTF-16; a leading byte-order mark (U+FEFF) is first turned
// into a blank, so it is trimmed away with the rest.
void TrimLineW(u16* s);
