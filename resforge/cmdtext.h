#pragma once
// The command text that the resource file can carry in front of its header
// (-MscMini 1 on the first configuration line): the first command-word
// file's lines as bytes, each trimmed, cut at its "[fThresh" mark and
// terminated by a NUL. The device shows it as the list of its commands.
// The file is taken byte for byte, whatever its encoding: a UTF-16 file
// gives text the device cannot show.

#include "resforge/globals.h"

inline constexpr u32 kCmdTextLineBytes = 1023;   // a longer line is taken in pieces of this size

// Reads szPath (In) whole into *ppBuffer (Out, malloc'd, owned by the caller,
// one byte longer than the file and that byte zero) and its size into
// *pnSize (Out). Returns -1; when the file cannot be read prints
// "Error:can not open %s!\r\n", hands out null and 0 and returns 0.
i32 ReadWholeFile(const char* szPath, void** ppBuffer, u32* pnSize);

// Builds the command text of szPath (In): per line (a line longer than
// kCmdTextLineBytes is taken as several), trimmed of blanks, tabs, CR and
// LF, empty lines skipped, cut at the first "[fThresh" (other marks stay),
// followed by a NUL. Hands out the text (*ppBuffer, malloc'd, owned by the
// caller) and its length with the NULs (*pnLength), which is 0 for a file
// without commands, and returns -1. A file that cannot be read prints
// "Error:can not open %s!\r\n" and "Open File %s Fail!\n", hands out null
// and 0 and returns 0.
i32 ReadCmdText(const char* szPath, char** ppBuffer, u32* pnLength);
