#pragma once
// Engine data files. Every engine data file begins with the 28-byte
// "Corvane File" header (common/vqfileheader.h). OpenFile opens such a file
// through the host (lpfnMapFile first, then lpfnOpenFile), checks the
// header, its byte order and optionally the payload checksum, and chooses
// where later reads come from:
//   - the host's mapped image (used in place),
//   - a copy of the whole payload read at open time,
//   - a page cache of 1 KiB pages (a direct-mapped ring with two spare
//     slots, so a read that starts in the last slots stays contiguous),
//   - or direct host reads into the caller's buffer.
// Offsets given to ReadUserFile are payload offsets; the header is invisible
// above this layer. Open files form a stack on the platform state, newest
// first; UserSystemUninit closes what is left.
//
// Cache modes of OpenFile: 0 the mapped image, or direct reads; 1 the whole
// payload; 2 chosen by size (payloads up to 64 KiB whole, larger ones about
// a tenth of their size in pages, at least 64); 3 and above the wanted page
// count. A page count is raised to one page per 128 KiB of payload (so that
// every page tag stays below 128); a file that would need more than 2048
// pages is read directly; when the pages would hold the whole payload it is
// read whole; otherwise the count becomes a power of two from 32 to 2048.
//
// Failures are logged (vqLog) with the file's name:
//   9 "Error! Can NOT find file: %s"           no image and no handle (read)
//   8 "Error! Read file failed: %s"            header or payload unreadable, a
//                                              mapped image shorter than its header
//                                              says, or a file to be read whole that
//                                              is (checked before allocating)
//   8 "Error! File is NOT Correct Corvane File: %s"   wrong magic, or a payload
//                                              size no 32-bit file offset can reach
//   8 "Error! File Endian NOT Correct: %s"     mark wrong in both byte orders
//   8 "Error! File CRC check NOT correct, It may be Damaged: %s"
//   7 "Error! Out of memory!"                  (from the memory manager)
//   9 "Error! Can NOT open file: %s"           write open fails
//   3                                          name empty or longer than 16 units,
//                                              data type outside 1-3, or a write
//                                              open of a resource
//   6                                          access other than read or write

#include "common/vqtypes.h"

#include <type_traits>

struct UserSystemState;

inline constexpr u32 kUserFileNameUnits = 16;
inline constexpr u32 kFilePageBytes = 1024;
inline constexpr u32 kFilePageShift = 10;
inline constexpr u32 kFileSpareSlots = 2;
inline constexpr u32 kFileMinPages = 32, kFileMaxPages = 2048;
inline constexpr u32 kFileAutoWholeLimit = 65536;    // mode 2: payloads up to this are read whole
inline constexpr u32 kFileAutoMinPages = 64;         // mode 2: at least this many pages
inline constexpr u32 kFileBytesPerMinPage = 131072;  // one page per 128 KiB at least
inline constexpr u32 kFileCheckChunk = 4096;         // checksum reads of host files
inline constexpr u8 kFilePageEmpty = 0xFF;
inline constexpr u32 kFileCurrentPos = 0xFFFFFFFFu;  // ReadUserFile/WriteUserFile: at the current position

enum vqCacheMode : u32 {
    vqCache_Direct = 0,
    vqCache_Whole = 1,
    vqCache_Auto = 2,
};

// The open-file record. A buffered file's memory (the payload or the page
// slots and their tags) follows the record in the same allocation.
struct UserFile {
    UserSystemState* pOwner;
    UserFile* pNext;          // the next older open file
    void* hFile;              // host handle; null when mapped or read whole
    u32 nSize;                // payload bytes
    u32 nPos;                 // current payload offset
    u16 szName[kUserFileNameUnits + 1];
    u8 nByteOrder;            // 0xFF the host's own, 0 the other one
    u8 nAccess;               // vqFileAccess
    u8 bBuffered;             // 0xFF when the payload or its pages are held in memory
    u8 nMapped;               // 1 when the data is the host's mapped image
    u8 nWindowShift;          // log2(page count) + 10
    u16 nSlots;               // page count + 2
    u32 nPageMask;            // page count - 1
    u8* pTags;                // one tag per slot, or null without a page cache
    u8* pSlots;               // the page slots, or null
    const u8* pData;          // the payload in memory (image or copy), or null
    const u8* pImage;         // the mapped image, header included, or null
};
static_assert(std::is_trivially_copyable_v<UserFile>);
static_assert(sizeof(UserFile) % 8 == 0);  // a buffer that follows the record stays 8-aligned

// Opens szName (In, 1 to 16 units) for nAccess (vqFileAccess) as data of
// nDataType, with the cache mode for reading. *ppFile (Out) receives the
// record, or null on failure. Returns a vqErr (see above).
[[nodiscard]] u32 OpenFile(UserSystemState* pSys, const u16* szName, u32 nAccess, u32 nDataType, u32 nCacheMode,
                           UserFile** ppFile);

// Opens szName for reading and checks its header. pFile (In/Out) is a
// scratch record: with nMapped 0xFF on entry the host's image is asked for
// first. On success it holds the handle (null for an image), the payload
// size, the image and payload pointers, the mapped flag (1 with an image)
// and the byte order. On failure everything acquired is given back.
[[nodiscard]] u32 OpenFileHeader(UserSystemState* pSys, const u16* szName, u32 nDataType, UserFile* pFile);

// nCount payload bytes at nOffset (or the current position for
// kFileCurrentPos): a pointer into the file's memory when it has the bytes
// (pBuffer unused), else pBuffer filled by the host. Null when the range
// passes the payload's end (logged as "Error! Read file out of range: %s
// ..."), when a host read fails ("Error! Read file failed: %s"), when the
// file is not open for reading, or when a direct read has no buffer. The
// current position becomes nOffset + nCount on success.
[[nodiscard]] const u8* ReadUserFile(UserFile* pFile, void* pBuffer, u32 nOffset, u32 nCount);

// Writes nCount bytes of pData (In) at the payload offset nOffset (or the
// current position) of a file opened for writing. Returns the payload size
// so far ("Error! Write file failed: %s" on a host failure).
u32 WriteUserFile(UserFile* pFile, const void* pData, u32 nOffset, u32 nCount);

// Closes a file: gives a mapped image back, writes the header of a file
// opened for writing, closes the host handle, takes the record off the
// open-file stack (files are closed newest first; another order is
// reported and handled) and frees it.
void CloseFile(UserFile* pFile);

// Whether the host's file hFile holds nSize payload bytes behind its
// header, asked by reading the last of them (one byte; true for 0). Loaders
// ask it before allocating the payload size a header claims, so that a
// short file claiming gigabytes is refused as unreadable instead of taking
// the device's memory.
[[nodiscard]] bool vqFileHasPayload(UserSystemState* pSys, void* hFile, u32 nSize);

// Writes the 28-byte header for a payload of nSize bytes with checksum
// nCheckSum in the host's byte order: magic, 0xFF, three zero bytes, the
// mark 0xFFFE55AA, the size and the checksum.
void vqWriteFileHeader(const UserSystemState* pSys, u8* pHeader, u32 nSize, u32 nCheckSum);
