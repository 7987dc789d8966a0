#pragma once
// Whole-file load and save of the engine's built data (lexicons, grammars,
// sessions, voice tags): named files that begin with the 28-byte "Corvane
// File" header. With the host's lpfnWriteFile data is saved as a file;
// without it into the user RAM disk, or when that has no room into the
// internal one (common/ramdisk.h). Loads look in the RAM disks first and
// then ask the host for a file.
//
// Failures (logged through vqPrintError, so they reach a host with a
// message callback):
//   vqLoadData, vqLoadDataC:
//     9  not in any RAM disk and no file ("Load Data: ..............NOT
//        found!!" in the platform log, after the name)
//     7  "Error: Load data is Out of memory!"   a RAM-disk hit cannot be copied
//   vqLoadFile (8 for resources, 10 for other data types):
//     "Error! Read file failed: %s"             header or payload unreadable, or
//                                               the file shorter than its header
//                                               says (checked before allocating)
//     "Error! File is NOT Correct Corvane File: %s"
//     "Error! File Endian NOT Correct: %s"      (no byte-order conversion here)
//     (no message)                              payload size 0
//     "Error: File CRC check NOT correct, It may be Damaged: %s"
//                                               checked always; a stored 0
//                                               only matches a sum of 0
//     7  "Error: Load data is out of memory"
//   vqSaveData: 0 when the file cannot be opened ("Error! Can NOT open file:
//     %s"), written ("Error! Write file failed: %s") or closed, or when no
//     RAM disk takes the data.

#include "common/vqtypes.h"

struct UserSystemState;

// Saves nSize bytes of pData (In) under szName as data of nDataType (not a
// resource). Returns 0xFFFFFFFF when saved, 0 when not. Takes no lock.
[[nodiscard]] u32 vqSaveData(UserSystemState* pSys, const u16* szName, u32 nDataType, const void* pData, u32 nSize);

// Loads the data saved under szName into a fresh block that the caller
// frees with vqFree; *pnSize (may be null) receives its size. Runs under
// the host lock. Returns a vqErr; *ppData is null on failure.
[[nodiscard]] u32 vqLoadData(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData);

// As vqLoadData, but data found in a RAM disk is returned in place: it is
// borrowed and read-only, vqFree ignores it, and it stays where it is for
// the engine object's life (a save under the same name with the same size
// rewrites it in place).
[[nodiscard]] u32 vqLoadDataC(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData);

// The file path of vqLoadData alone; the caller holds the lock.
[[nodiscard]] u32 vqLoadFile(UserSystemState* pSys, const u16* szName, u32 nDataType, u32* pnSize, void** ppData);

// p itself, or for data borrowed from a RAM disk a private copy of it
// (null when memory is short).
[[nodiscard]] void* vqMakeOwnCopy(UserSystemState* pSys, void* p);
