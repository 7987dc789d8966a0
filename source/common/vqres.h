#pragma once
// The engine's resource groups and readers: named resources in KoResV4
// containers (the engine layout of common/vqkoreslayout.h, in the file's
// byte order) inside engine data files (common/vqfile.h).
//
// A group opens up to 16 container files and finds a resource by its
// vqResID, the first match in container order. A ResReader is a cursor
// over one byte range of a file: it decodes 8-, 16- and 32-bit values and
// arrays in the file's byte order, and when the file is in memory (mapped or
// read whole) it works on that memory directly and lends out ranges without
// copying when the byte order and alignment allow. A container entry may
// itself be a container: a sub-group collects every such entry with an
// identifier (up to 16) and reads through the parent's open files.
//
// Every directory entry is checked against its container: an entry whose
// range leaves the container is skipped, and a directory that does not fit
// makes the container yield nothing. A read past the end of a reader's
// range is refused: values read 0, arrays are zero-filled, maps give null,
// and the position stays.
//
// Lent memory (the maps) stays valid until the next map on the reader,
// ResReader_FreeScratch or ResReader_Destroy. A reader over a page-cached
// or directly read file always lends a private copy, because the cache
// slots change with the next read of the file.
//
// Failures of vqResGroup_Create, through vqPrintError:
//   11                                         more than 16 names
//    3                                         null arguments or no name
//    7 "Error: Resource access is out of memory"
//    OpenFile's error "Error: %s...........not found!!"
//    8 "Resource file %s is invalid or damaged!"  (no KoResV4 magic)

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <type_traits>

struct UserSystemState;
struct UserFile;

inline constexpr u32 kResGroupMaxFiles = 16;

struct ResReader {
    UserFile* pFile;
    u32 nStart;             // range start: 0 for a reader on memory, else a payload offset
    u32 nEnd;               // range end, in the same terms
    u32 nPos;               // current position, in the same terms
    u8* pScratch;           // memory lent out by the last map, or null
    const u8* pBase;        // the range's first byte in memory, or null
    u32 bDataLittleEndian;  // 0xFFFFFFFF when values are stored least significant byte first
    u32 nFileOrder;         // 0xFF the host's own, 0 the other
    u32 bDirect;            // 0xFFFFFFFF when pBase is the file's own memory
    u32 nOrigin;            // payload offset of the range's first byte
};
static_assert(std::is_trivially_copyable_v<ResReader>);

struct vqResGroup {
    ResReader* pReaders;    // the array right after the record
    u32 nCount;
    u32 bOwnsFiles;         // 0xFFFFFFFF when the group opened the files itself
    UserSystemState* pSys;
};
static_assert(std::is_trivially_copyable_v<vqResGroup>);
static_assert(sizeof(vqResGroup) % 8 == 0);  // its readers follow it

// Opens the nCount container files szNames (In, 1 to 16) and hands the
// group out in *ppGroup (Out; null on failure). Returns a vqErr (above).
[[nodiscard]] u32 vqResGroup_Create(UserSystemState* pSys, const u16* const* szNames, u32 nCount, vqResGroup** ppGroup);

// A group over every entry with the identifier *pId that is itself a
// container, in container and directory order (at most 16). Null when there
// is none, when one of them is not a container, or without memory. Destroy
// it before its parent.
[[nodiscard]] vqResGroup* vqResGroup_SubGroup(vqResGroup* pGroup, const vqResID* pId);

// A reader over the first entry with the identifier *pId, or null.
[[nodiscard]] ResReader* vqResGroup_OpenResource(vqResGroup* pGroup, const vqResID* pId);

// True when the group holds an entry with the identifier *pId. Allocates
// nothing, so a caller can tell a missing resource from a failed open.
[[nodiscard]] bool vqResGroup_HasResource(vqResGroup* pGroup, const vqResID* pId);

// Closes the group's files (when it opened them), newest first, and frees it.
void vqResGroup_Destroy(vqResGroup* pGroup);

// A new reader over nSize bytes at payload offset nStart (0: to the end of
// the file), or null without memory.
[[nodiscard]] ResReader* ResReader_Create(UserFile* pFile, u32 nStart, u32 nSize);

// Sets a reader up over nSize bytes at payload offset nStart (0: to the
// end of the file). A range outside the file becomes an empty range.
void ResReader_Init(ResReader* pReader, UserFile* pFile, u32 nStart, u32 nSize);

// Values at the position in the file's byte order; the position advances.
[[nodiscard]] u8 ResReader_ReadU8(ResReader* pReader);
[[nodiscard]] u16 ResReader_ReadU16(ResReader* pReader);
[[nodiscard]] u32 ResReader_ReadU32(ResReader* pReader);

// n values into pDst (Out), converted to the host's order.
void ResReader_ReadU16Array(ResReader* pReader, u16* pDst, u32 n);
void ResReader_ReadU32Array(ResReader* pReader, u32* pDst, u32 n);
// n raw bytes into pDst (Out), never converted.
void ResReader_ReadBytes(ResReader* pReader, void* pDst, u32 n);

// n bytes or values at the position, in the host's order: a pointer into
// the file's memory when possible, else a scratch copy the reader owns.
// Null past the range's end, without memory, or when the file does not
// hold the bytes (a scratch copy is allocated only after the last of them
// was read). The position advances.
[[nodiscard]] const u8* ResReader_MapBytes(ResReader* pReader, u32 n);
[[nodiscard]] const u16* ResReader_MapU16(ResReader* pReader, u32 n);
[[nodiscard]] const u32* ResReader_MapU32(ResReader* pReader, u32 n);

// Gives back the memory of the last map.
void ResReader_FreeScratch(ResReader* pReader);

// Copies the range of a reader that is not on memory into memory it owns;
// nothing changes when memory is short, when the file does not hold the
// whole range (its header claimed more than it has; the failed read is
// logged and nothing is allocated) or when the reader is on memory already.
void ResReader_LoadResident(ResReader* pReader);

// Frees the reader (with its scratch and resident memory).
void ResReader_Destroy(ResReader* pReader);

// n values assembled from the bytes at pSrc (In) into pDst (Out), least
// significant byte first when bLittleEndian is nonzero, else most
// significant first. pDst may be the same memory as pSrc.
void vqDecodeU16Array(u16* pDst, const u8* pSrc, u32 n, u32 bLittleEndian);
void vqDecodeU32Array(u32* pDst, const u8* pSrc, u32 n, u32 bLittleEndian);
