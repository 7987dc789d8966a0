#pragma once
// The base of the hosts the tools and benches give the engine. It fills the
// host record (vqPCUserOS) over its callbacks, with the host itself as the
// user data: memory comes from the C heap, "grm.vrf" is mapped from the image
// built into the program (unless a tool maps its own images), and the file
// and message callbacks go to the hooks below. It keeps the handles the
// engine has open and closes them one way: a file read from disk is closed, a
// file written goes to a temporary file first and is renamed into place when
// the engine closes it complete (and is discarded after a failed write), so
// an output is never seen half written and a failed build leaves the previous
// file as it was. Handles still open when the host goes are discarded the
// same way.
//
// Each tool keeps its own file and message policy: which directory a name
// opens from, whether a file is read from disk or served from memory,
// whether writes go to disk or into memory, and what it keeps of the
// engine's messages.
//
// Three hosts stay apart from this base, each for what it must do
// differently: resforge's build engine (its record is laid down field by
// field: a RAM disk, no write or message callback, checksums off, names in
// the console's code page), the fuzz targets' host (files only from
// memory, blocks recycled and poisoned under the sanitizer) and the tests'
// host (failures injected into every callback, every block and handle
// counted).

#include "common/vquseros.h"
#include "platform/atomicfile.h"
#include "platform/file.h"

#include <cstdint>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ToolHost {
public:
    virtual ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    // The host record over this host's callbacks (bCheckCRC set, no RAM
    // buffers: the engine takes its memory from lpfnRealloc).
    vqPCUserOS Record();

    // A name as the engine passed it (In, UTF-16, zero-ended, may be null)
    // in ASCII; units outside ASCII become '?'. Null gives "".
    static std::string NarrowName(const u16* szName);

    // The callbacks. pUser is the host.
    static void* Realloc(void* pUser, void* pBlock, u32 nSize);
    static void Free(void* pUser, void* pBlock);
    static const void* MapFile(void* pUser, const u16* szName, u32* pnImageSize);
    static void UnmapFile(void* pUser, const void* pImage);
    static void* OpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType);
    static u32 CloseFile(void* pUser, void* hFile);
    static u32 ReadFile(void* pUser, void* hFile, void* pBuffer, u32 nOffset, u32 nCount);
    static u32 WriteFile(void* pUser, void* hFile, const void* pData, u32 nOffset, u32 nCount);
    static u32 Message(void* pUser, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam);

protected:
    ToolHost();

    // A file the engine has open. A tool that serves files in other ways
    // derives its own handle from it.
    struct Handle {
        virtual ~Handle() = default;
        std::string name;                              // as the engine passed it, in ASCII
        platform::File read;                           // a file read from disk
        std::unique_ptr<platform::AtomicFile> pWrite;  // a file being written
        bool bFailed = false;                          // a write failed: the file is not committed
    };
    // Opens szPath on h (In/Out) for reading (h.read) or for writing
    // (h.pWrite, a temporary file beside it); false when it cannot be
    // opened, and h is left as it was.
    static bool OpenRead(Handle& h, const std::string& szPath);
    static bool OpenWrite(Handle& h, const std::string& szPath);

    // ---- The hooks.
    // Maps a name (In, ASCII, may be empty): the image and its size in
    // *pnImageSize (Out), or null, and the engine then opens the name
    // through open(). By default "grm.vrf" is the image built into the
    // program and every other name is null. The image must stay valid
    // while the engine runs; unmapping does nothing. Runs without m_mutex.
    virtual const void* map(const std::string& name, u32* pnImageSize);
    // Opens a name (In, never empty, no '/'): a handle, or null when the
    // file cannot or may not be opened. The base sets the handle's name.
    // Runs under m_mutex.
    virtual std::unique_ptr<Handle> open(const std::string& name, u32 nAccess, u32 nDataType) = 0;
    // Ends a handle the engine closes; true when all went well. By default
    // a read file is closed and a written one committed unless a write
    // failed; a committed path is added to m_written. Runs under m_mutex.
    virtual bool close(Handle& h);
    // Reads nCount bytes at nOffset (0xFFFFFFFF: the current position); 1
    // only when all of them were read. By default from read.
    virtual u32 read(Handle& h, void* pBuffer, u32 nOffset, u32 nCount);
    // Writes nCount bytes at nOffset (0xFFFFFFFF: the current position);
    // 1 on success. By default into pWrite; a failure marks the handle
    // failed, so that its file is not committed.
    virtual u32 write(Handle& h, const void* pData, u32 nOffset, u32 nCount);
    // The engine's messages: the reply.
    virtual u32 message(u32 nMessage, uintptr_t wParam, uintptr_t lParam) = 0;

    mutable std::mutex m_mutex;         // guards the open handles and m_written, and what a tool guards with it
    std::vector<std::string> m_written; // paths committed, in the order completed

private:
    std::vector<Handle*> m_open;
};
