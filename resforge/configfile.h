#pragma once
// The configuration file named by -Configuration: one command-word file a
// line, with the settings of the grammar built from it. ReadConfiguration
// turns it into FileDesc records for the grammar stage and the writer.

#include "resforge/globals.h"

inline constexpr int kFileDescPathBytes = 1024;

// The largest configuration file read: 65,535 lines (as many grammars as a
// command-word file holds commands, far more than a device loads) of 1,023
// characters, each at most 3 bytes in UTF-8, with CR LF, and a byte-order
// mark. A larger file, or a device such as /dev/zero, is refused unread.
inline constexpr u64 kConfigFileMaxBytes = 3 + u64{65535} * (1023 * 3 + 2);

struct FileDesc {
    i32 nID;              // -ID, grammar identifier, default 0; unique per build
    i32 fThresh;          // -fThresh, rejection threshold of every command, in [-32768, 32767]
    i32 nMinSpeechLenMS;  // -MinSpeechLenMS, default 200
    i32 nMaxSpeechLenMS;  // -MaxSpeechLenMS, default 4000
    i32 bWordModel;       // copied from -bWordModel by the grammar stage
    i32 nMscMini;         // -MscMini: 1 puts the first file's text in front of the resource file
    i32 nCCode;           // -CCode: 1 also writes g_pGrmResBuf.c
    char szFile[kFileDescPathBytes]; // command-word file, system code page, quotes kept
};

// Reads the configuration file at szPath (In) into *ppFileDesc (Out, malloc'd,
// owned by the caller) and *pnFileNum (Out). Returns -1 on success; on
// failure prints the message, leaves the outputs 0 and null and returns 0.
i32 ReadConfiguration(const char* szPath, u32* pnFileNum, FileDesc** ppFileDesc);
