#pragma once
// The build tool's side of the engine contract: a host record filled with
// the tool's callbacks and a RAM-disk buffer, over which an engine object
// for building is created. The callbacks serve the engine's one data file of
// a build, "grm.vrf", from the image built into the program, so nothing is
// read from disk for the engine or its text front end.
//
// It stays apart from the other tools' host base (tools/common/toolhost.h)
// because its record is fixed field by field: a RAM disk that keeps what
// the engine saves (no write callback), no message callback, checksums
// off, this record as the user data, and names opened in the console's
// code page, resources from the input directory.

#include "resforge/globals.h"
#include "resforge/vqesrgrammar/grmm0build.h"

#include <mutex>
#include <string>

struct EsrObj;

inline constexpr u32 kBuildRamDiskBytes = 10485760; // the engine's RAM disk: 10 MiB, zero-filled

// One engine object for building, the RAM disk it was given and what its
// host callbacks need; the host record's user data points here.
struct BuildEngine {
    EsrObj* pObj = nullptr;     // the engine object
    void* pRamDisk = nullptr;   // its RAM-disk block (malloc'd)
    std::string szInputDir;     // where data files of type 1 are read; empty: the current directory
    std::recursive_mutex lock;  // the lock of the engine's lock messages
};

// Creates an engine object for building whose data files of type 1 come
// from szInputDir (In; null or empty: the current directory). Returns null
// when the RAM disk cannot be allocated or the engine refuses to start.
BuildEngine* CreateBuildEngine(const char* szInputDir = nullptr);
// Ends the object and frees its RAM disk; accepts null. Returns 0.
int DestroyBuildEngine(BuildEngine* pEngine);

// The lexicon builder's engine operations over CreateBuildEngine and the
// engine's state-list session; the grammar stage hands them to the builder.
extern const GrmM0EngineOps g_tBuildEngineOps;

// --- Host callbacks (exposed for tests) ---
void* HostRealloc(void* pUser, void* pBlock, u32 nSize);
void HostFree(void* pUser, void* pBlock);
// The built-in image when szName is "grm.vrf" exactly, else null.
const void* HostMapFile(void* pUser, const u16* szName, u32* pnImageSize);
void HostUnmapFile(void* pUser, const void* pImage);
// Opens "./<name>" (data files of type 1 from the input directory of the
// BuildEngine that pUser names, when there is one); access
// vqFileAccess_Write opens for writing, anything else for reading.
void* HostOpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType);
u32 HostCloseFile(void* pUser, void* hFile);
// Reads nCount bytes at nOffset (0xFFFFFFFF: at the current position);
// 1 only when all of them were read.
u32 HostReadFile(void* pUser, void* hFile, void* pBuffer, u32 nOffset, u32 nCount);
// The message callback a build does not install: prints the engine's events
// by name and keeps the lock of the BuildEngine that the user data names.
u32 HostOnMessage(void* pUser, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam);
