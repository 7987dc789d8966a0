#pragma once
// TestHost: a real host for the engine library in tests. It fills a
// vqPCUserOS record (common/vquseros.h) with callbacks over memory and over
// real files in a scratch directory, records every host message, and maps
// the lock messages onto a std::recursive_mutex. Every engine test creates
// its engine through it, the way an application would.
//
// Memory: every block comes from malloc with 16 guard bytes on each side;
// the guards are checked when the block is resized or freed (a damaged
// guard fails the test). Blocks can be handed out at a chosen distance from
// an 8-byte boundary (SetMisalign), resized in place or always moved, and
// the Nth call of lpfnRealloc can be made to fail (FailAllocCalls).
// BlocksOutstanding() counts the live blocks.
//
// Files: a name (ASCII UTF-16) is a file of that name in the scratch
// directory. lpfnOpenFile opens it ("rb" to read, "wb+" to write),
// lpfnReadFile reads at the absolute offset and succeeds only when every
// byte was read (unless bShortReadsOk), lpfnWriteFile writes at the offset.
// With bMap, lpfnMapFile reads the whole file into memory and hands out
// that image (at nMapMisalign bytes past an 8-byte boundary); the image
// must be given back with lpfnUnmapFile. File calls (open, read, write,
// close) can be made to fail (FailFileCalls); every read is recorded.
//
// Messages: every call of lpfnMessage is recorded. Binary log records
// (header, then data) are reassembled into LogRecords(); LogLines() gives
// the texts of the code-936 records, Errors() the vqMsg_Error texts and
// Asserts() the engine's reports of broken invariants. Replies are 0 unless
// set per message (SetReply) or queued (QueueReplies). vqMsg_Lock takes the
// lock only when its reply is 0; vqMsg_Unlock releases a held lock whatever
// its reply.
//
// The destructor fails the test when blocks, handles, images or the lock
// are still held (after giving them back), so every test proves that its
// engine returned everything.
//
// It stays apart from the tools' host base (tools/common/toolhost.h): the
// tests need every callback to be optional, every block and handle counted
// and every call able to fail on request, which a tool's host never does.

#include "common/vqtypes.h"
#include "common/vquseros.h"
#include "support/scratchdir.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct UserSystemState;

// A UTF-16 name for engine calls, from ASCII text.
class U16Name {
public:
    explicit U16Name(std::string_view ascii);
    operator const u16*() const { return m_units.data(); }
    const u16* Get() const { return m_units.data(); }

private:
    std::vector<u16> m_units;
};

// One call of the message callback.
struct HostMessage {
    void* pObject;
    u32 nMessage;
    uintptr_t wParam;
    uintptr_t lParam;
};

// A binary log record as the host received it.
struct HostLogRecord {
    u32 nCode = 0;
    u32 nKind = 0;
    u32 nCheckSum = 0;  // as the header gave it
    u32 nSize = 0;      // as the header gave it
    std::vector<u8> data;
    std::string Text() const { return std::string(data.begin(), data.end()); }
};

// One host read: the file's name, the absolute offset and the byte count.
struct HostRead {
    std::string name;
    u32 nOffset;
    u32 nCount;
};

// One host open: name, access and data type as the engine passed them.
struct HostOpen {
    std::string name;
    u32 nAccess;
    u32 nDataType;
};

// The minimum main and fast RAM the engine's create calls pass.
inline constexpr u32 kHostMinRAM = 409600;
inline constexpr u32 kHostMinFastRAM = 1536;
// The largest block the test host hands out: more than any test needs, and
// far less than a damaged size field can ask for.
inline constexpr u32 kHostMaxBlockBytes = 256u << 20;

class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // ---- What the record offers (read when Record() or Start() runs).
    bool bRealloc = true;   // lpfnRealloc and lpfnFree
    bool bMap = false;      // lpfnMapFile and lpfnUnmapFile
    bool bWrite = true;     // lpfnWriteFile
    bool bMessage = true;   // lpfnMessage
    u32 bCheckCRC = 0;
    // Buffers the host owns; the misalignment is the distance of the pointer
    // handed out from an 8-byte boundary.
    void SetRam(u32 nBytes, u32 nMisalign = 0);
    void SetFastRam(u32 nBytes, u32 nMisalign = 0);
    void SetRamDisk(u32 nBytes, u32 nMisalign = 0);
    u8* RamDiskBuffer() { return m_ramDisk.p; }
    // The host record as the options say.
    vqPCUserOS Record();

    // Starts an engine object (UserSystem) of nObjectSize bytes over
    // Record(); *ppSys receives it. Returns UserSystem's result.
    u32 Start(UserSystemState** ppSys, u32 nObjectSize = 0, u32 nMinRAM = kHostMinRAM,
              u32 nMinFastRAM = kHostMinFastRAM);
    // Ends it (UserSystemUninit) and returns the reply it gave.
    u32 Stop(UserSystemState* pSys);

    // ---- Memory.
    size_t BlocksOutstanding() const;
    size_t AllocCalls() const { return m_nAllocCalls; }
    // The largest size lpfnRealloc was asked for since the host was made or
    // since the last ResetLargestRequest. Requests above kHostMaxBlockBytes
    // are recorded and refused, as a device would refuse them.
    u32 LargestRequest() const { return m_nLargestRequest; }
    void ResetLargestRequest() { m_nLargestRequest = 0; }
    // Bytes of the live blocks, and the most they came to since the host
    // was made or since the last ResetPeakBytes (which sets it to the bytes
    // live now).
    size_t BytesOutstanding() const;
    size_t PeakBytes() const;
    void ResetPeakBytes();
    // lpfnRealloc calls number nFirst .. nFirst + nCount - 1 (counted from 0
    // since the host was made) return null.
    void FailAllocCalls(size_t nFirst, size_t nCount = 1);
    // Blocks are handed out at these distances from an 8-byte boundary, in
    // turn (default: 0).
    void SetMisalign(std::vector<u32> distances);
    bool bResizeInPlace = false;  // shrinking keeps the block where it is
    bool bRefuseResize = false;   // a resize of an existing block returns null
    // Whether p is a live block handed out by lpfnRealloc.
    bool OwnsBlock(const void* p) const;

    // ---- Files.
    const ScratchDir& Dir() const { return m_dir; }
    void PutFile(const std::string& name, const std::vector<u8>& bytes);
    std::vector<u8> GetFile(const std::string& name) const;
    bool HasFile(const std::string& name) const;
    // File calls (open, read, write, close) number nFirst .. nFirst +
    // nCount - 1 fail.
    void FailFileCalls(size_t nFirst, size_t nCount = 1);
    size_t FileCalls() const { return m_nFileCalls; }
    bool bShortReadsOk = false;  // a read past the end gives zeros and succeeds
    u32 nMapMisalign = 0;
    u32 nMapSizeCut = 0;          // the image size reported is this much smaller
    const std::vector<HostRead>& Reads() const { return m_reads; }
    const std::vector<HostOpen>& Opens() const { return m_opens; }
    void ClearReads() { m_reads.clear(); }
    size_t OpenHandles() const { return m_handles.size(); }
    size_t ImagesOutstanding() const { return m_images.size(); }
    size_t MapCalls() const { return m_nMapCalls; }

    // ---- Messages.
    std::vector<HostMessage> Messages() const;
    std::vector<u32> MessageIds() const;  // every message number, in order
    size_t CountMessages(u32 nMessage) const;
    std::vector<HostLogRecord> LogRecords() const;
    std::vector<std::string> LogLines() const;  // code-936 texts, kind 8 and 1
    std::vector<std::string> Errors() const;    // vqMsg_Error texts
    std::vector<std::string> Asserts() const;   // reports of broken invariants
    void ClearMessages();
    void SetReply(u32 nMessage, u32 nReply);
    void QueueReplies(u32 nMessage, std::vector<u32> replies);
    int LockDepth() const { return m_nLockDepth.load(); }

    // Give nothing back check at destruction (for a test that leaks on purpose).
    bool bCheckOnExit = true;

    // The callbacks, public so that tests can call them for a record of
    // their own.
    static void* Realloc(void* pUser, void* pBlock, u32 nSize);
    static void Free(void* pUser, void* pBlock);
    static const void* MapFile(void* pUser, const u16* szName, u32* pnImageSize);
    static void UnmapFile(void* pUser, const void* pImage);
    static void* OpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType);
    static u32 CloseFile(void* pUser, void* hFile);
    static u32 ReadFile(void* pUser, void* hFile, void* pBuffer, u32 nOffset, u32 nCount);
    static u32 WriteFile(void* pUser, void* hFile, const void* pData, u32 nOffset, u32 nCount);
    static u32 Message(void* pUser, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam);

private:
    struct Buffer {
        std::vector<u8> storage;
        u8* p = nullptr;
        u32 n = 0;
    };
    struct Block {
        u8* pRaw;
        size_t nSize;
        u32 nMisalign;
    };
    struct Handle {
        FILE* f;
        std::string name;
        u32 nAccess;
    };

    static void place(Buffer& b, u32 nBytes, u32 nMisalign);
    void* allocBlock(size_t nSize);
    void freeBlock(void* p);
    bool checkGuards(const void* p, const Block& b) const;
    bool failFileCall();
    u32 replyFor(u32 nMessage);
    void record(void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam);

    ScratchDir m_dir;
    Buffer m_ram, m_fastRam, m_ramDisk;
    vqPCUserOS m_record{};

    mutable std::mutex m_memMutex;
    std::map<const void*, Block> m_blocks;
    size_t m_nAllocCalls = 0;
    u32 m_nLargestRequest = 0;
    size_t m_nBytes = 0, m_nPeakBytes = 0;
    size_t m_nAllocFailFirst = SIZE_MAX, m_nAllocFailCount = 0;
    std::vector<u32> m_misalign;
    size_t m_nMisalignNext = 0;

    std::map<void*, Handle> m_handles;
    std::map<const void*, std::vector<u8>> m_images;
    std::vector<HostRead> m_reads;
    std::vector<HostOpen> m_opens;
    size_t m_nFileCalls = 0, m_nMapCalls = 0;
    size_t m_nFileFailFirst = SIZE_MAX, m_nFileFailCount = 0;

    mutable std::mutex m_msgMutex;
    std::vector<HostMessage> m_messages;
    std::vector<HostLogRecord> m_records;
    std::vector<std::string> m_errors;
    std::map<std::thread::id, HostLogRecord> m_pending;  // a header seen, per sending thread
    std::map<u32, u32> m_replies;
    std::map<u32, std::deque<u32>> m_queued;

    std::recursive_mutex m_engineLock;
    std::atomic<int> m_nLockDepth{0};
};
