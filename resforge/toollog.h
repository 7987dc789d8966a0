#pragma once
// Log files that a step keeps open while it works (the lexicon builder's
// per-pass logs). A log is a holder of one open file, or null when it could
// not be created; every write through a null holder does nothing. Each
// write is flushed, so a log is complete up to its last write.

#include "resforge/globals.h"

#include <cstdio>

// Creates "~<szName>.log" in the current directory (binary, replacing an
// older file) and puts it into *ppLog (Out), or null when it cannot be created.
void LogOpen(FILE** ppLog, const char* szName);
// Writes nSize bytes unchanged.
void LogWrite(FILE** ppLog, const void* pData, u32 nSize);
// Writes formatted text in the system code page (the format is UTF-8 source
// text, converted before formatting like the console's).
void LogPrintf(FILE** ppLog, const char* szFormatUtf8, ...) __attribute__((format(printf, 2, 3)));
// Closes the log and sets the holder to null; a closed log is left alone.
void LogClose(FILE** ppLog);
