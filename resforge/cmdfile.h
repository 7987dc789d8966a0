#pragma once
// Command-word files: one command a line, synonyms separated by "/", and
// optional marks "[fThresh=", "[ID=", "[PriorScore=" and
// "[GarbagePunishFactor=". The lines come through the tool's text line
// reader (textio.h).

#include "resforge/globals.h"

#include <vector>


struct FileDesc;

inline constexpr int kCmdLineChars = 1024; // line capacity of every command-word pass
inline constexpr long long kCmdMaxNum = 0xFFFF; // commands a file may hold (the count is a u16)

// The largest command-word file read: 65,535 lines of commands of 1,023
// characters, each at most 3 bytes in UTF-8, with CR LF, and a byte-order
// mark. A larger file, or a device such as /dev/zero, is refused unread.
inline constexpr u64 kCmdFileMaxBytes = 3 + u64{kCmdMaxNum} * ((kCmdLineChars - 1) * 3 + 2);

// One per command, 8 bytes in the resource file.
struct CmdDesc {
    u16 nID;         // "[ID=" of the line, else the automatic ID
    i16 fThresh;     // "[fThresh=" of the line, else the grammar's -fThresh
    u16 nCmdType;    // 0 ordinary, 1 garbage, 2 silence, 3 tag
    i16 nPriorScore; // "[PriorScore=", clamped to i16, else 0
};
static_assert(sizeof(CmdDesc) == 8);

enum CmdType : u16 { CmdType_Normal = 0, CmdType_Garbage = 1, CmdType_Sil = 2, CmdType_Tag = 3 };

// Reads the command-word file szPath (In/Out: outer quotes are removed in
// place). On success hands out, all malloc'd and owned by the caller, the
// command text (*ppText, UTF-16LE, each command followed by CR LF, zero
// terminated), the CmdDesc records (*ppCmdDesc), their count (*pnCmdNum) and
// one zeroed u16 per command (*ppCmdWord), and returns -1. On failure prints
// the message, leaves the outputs null and 0 and returns 0. pCmdLines (Out,
// optional) receives the file's line number of each command, for messages.
i32 ReadCmdFile(char* szPath, u16** ppText, CmdDesc** ppCmdDesc, i32 fThresh, u16* pnCmdNum,
                u16** ppCmdWord, std::vector<i32>* pCmdLines = nullptr);

// Scans every command-word file for "[GarbagePunishFactor=x]": all values
// found must be equal and within [0.9, 1.2]; none gives 1.0. Returns -1 and
// sets *pdFactor (Out), or prints the message and returns 0.
i32 GetGarbagePunishFactor(u32 nFileNum, FileDesc* pFileDesc, double* pdFactor);
