#pragma once
// Logging, locking and host messages: the platform layer's side of the
// message callback lpfnMessage.
//
// Four switches in UserSystemState (log, sleep, yield, lock) start on when
// the host gives lpfnMessage and off otherwise. A nonzero reply to a lock,
// unlock, sleep, yield or log-data message means that the host does not
// handle that kind: the switch goes off and that kind is never sent again
// for this engine object. Error reports (vqMsg_Error) and the engine's
// event messages are sent regardless.
//
// Binary log records: a 36-byte header of nine u32 values in the host's
// byte order, sent as one vqMsg_LogData (wParam 36, lParam the header),
// then the data as a second vqMsg_LogData (wParam its size, lParam the
// bytes). Only the reply to the data part counts.
//   word meaning
//      0 0xFFFF0000
//      1 0xAAAA5555
//      2 0x12345678
//      3 0x1234ABCD
//      4 CalcCheckSum of the data, from zero
//      5 kind (vqLogKind)
//      6 content code (vqLogCode)
//      7 data size in bytes
//      8 2
//
// Formatted lines (vqLog, vqPrintError): the engine's own small printf into
// a fixed line of at most 512 characters, with no allocation, so it can run
// in the memory manager's failure path. "%%" gives "%". A conversion takes
// an optional "0" (padding is always with zeros) and an optional width
// digit 1 to 9 that counts digits only, then one of
//   d  int, signed decimal ("-" first)   u  unsigned decimal
//   x  unsigned, lower-case hex          X  upper-case hex
//   p  pointer, "0x" and at least 8 lower-case hex digits; P: "0X", upper
//   s  narrow string up to its zero byte ("(null)" for a null pointer); S the same
// Any other conversion drops the whole line. Copying stops when the line is
// full; a newline is appended unless the line ends with one. UTF-16 names
// are narrowed with vqNarrowName before they are formatted.
//
// Engine invariants are checked with VQ_CHECK: a failed check is reported as
// a log line with the source file and line, and the caller takes its safe
// path. Nothing aborts.

#include "common/vqtypes.h"

#include <cstdint>

struct UserSystemState;

// Content codes and kinds of the platform layer's log records.
enum vqLogCode : u32 {
    vqLogCode_Text = 936,   // narrow text, code page 936
    vqLogCode_Utf16 = 2009, // UTF-16 text (file names)
};
enum vqLogKind : u32 {
    vqLogKind_SaveFailure = 0,
    vqLogKind_Error = 1,
    vqLogKind_Platform = 8,
};

inline constexpr u32 kLogHeaderWords = 9;
inline constexpr u32 kLogHeaderBytes = kLogHeaderWords * 4;
inline constexpr u32 kLogHeaderMagic[4] = {0xFFFF0000u, 0xAAAA5555u, 0x12345678u, 0x1234ABCDu};
inline constexpr u32 kLogHeaderVersion = 2;
inline constexpr u32 kLogLineMax = 512;  // characters, before the appended newline
// A narrowed file name: 16 units and the zero byte.
inline constexpr u32 kNarrowNameBytes = 17;

// Sends a message to the host: its reply, or 1 without lpfnMessage. The
// object handed to the host is pSys (the engine object it heads).
u32 vqSendMessage(UserSystemState* pSys, u32 nMessage, uintptr_t wParam, uintptr_t lParam);

// Takes and releases the host lock while locking is on. The engine may take
// it again while it holds it, so the host's lock must be re-entrant.
void vqLock(UserSystemState* pSys);
void vqUnlock(UserSystemState* pSys);

// Asks the host to sleep nMilliseconds while sleeping is on.
void vqSleep(UserSystemState* pSys, u32 nMilliseconds);

// Gives the host a chance to run others: vqMsg_Yield while yielding is on
// (a reply of 0 ends here); once yielding is off, vqMsg_Sleep with 1 ms
// while sleeping is on.
void vqServiceYield(UserSystemState* pSys);

// Sends one binary log record (header, then data) while logging is on.
void vqLogData(UserSystemState* pSys, const void* pData, u32 nSize, u32 nCode, u32 nKind);

// Formats one line and sends it as a record of code 936, kind 8, while
// logging is on. The line's length travels without a terminating zero.
void vqLog(UserSystemState* pSys, const char* szFormat, ...);

// Formats one error line; with lpfnMessage it is sent as a record of code
// 936, kind 1 (while logging is on) and as vqMsg_Error (always). The
// terminating zero travels with the text (length + 1).
void vqPrintError(UserSystemState* pSys, const char* szFormat, ...);

// Writes the UTF-16 name szName (In) as narrow text to pOut (Out, nOut
// bytes, zero-ended): ASCII units as they are, others as "?"; cut to fit.
void vqNarrowName(const u16* szName, char* pOut, u32 nOut);

// Returns bOk. When it is false, reports szWhat with the source file and
// line as a log line (while logging is on). Called through VQ_CHECK, which
// supplies the caller's file and line.
bool vqCheckAt(UserSystemState* pSys, bool bOk, const char* szWhat, const char* szFile, u32 nLine);

// Checks an engine invariant: evaluates to the condition, and reports a
// false one through the host log with this file and line. A condition that
// holds costs only its test: the call is made for a failure alone (readers
// check every value they read).
#define VQ_CHECK(pSys, bOk, szWhat) \
    (static_cast<bool>(bOk) || vqCheckAt((pSys), false, (szWhat), __FILE__, __LINE__))
