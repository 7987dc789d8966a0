/*
 * Plays the host side of the engine's callback table for tests. Record fills the table with static
 * callbacks and passes the TestHost as user data, which each callback casts back. Memory callbacks
 * keep a table of guarded blocks under one mutex; open, close, read and write work in the scratch
 * directory and share one failure counter; messages are stored and answered under a second mutex.
 * Switches that decide which callbacks are offered take effect when the record is made, so set
 * them before Start. The destructor releases whatever is left and reports it as a leak.
 */
#include "support/testhost.h"

#include "common/vqlog.h"
#include "common/vquseroswrapper.h"
#include "tools/common/toolhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kGuardBytes = 16;
constexpr u8 kGuardByte = 0xFD;
constexpr u8 kFreshByte = 0xCD;  // new blocks are filled with it, so unset bytes show

TestHost* hostOf(void* pUser) { return static_cast<TestHost*>(pUser); }

} // namespace

U16Name::U16Name(std::string_view ascii)
{
    // Going through u8 avoids sign extension where char is signed: byte 0xE9 becomes unit 0x00E9,
    // not 0xFFE9.
    for (char c : ascii) m_units.push_back(static_cast<u8>(c));
    m_units.push_back(0);
}

TestHost::TestHost() = default;

TestHost::~TestHost()
{
    // The counts are taken before the cleanup, which brings the lock depth down to zero; the
    // checks at the end compare these saved values.
    const size_t nBlocks = m_blocks.size();
    const size_t nHandles = m_handles.size();
    const size_t nImages = m_images.size();
    const int nDepth = m_nLockDepth.load();
    for (auto& [p, b] : m_blocks) std::free(b.pRaw);
    for (auto& [h, handle] : m_handles) std::fclose(handle.f);
    // Unlocks once per counted level, so a lock taken repeatedly is fully released before the
    // mutex is destroyed.
    while (m_nLockDepth.load() > 0) {
        m_engineLock.unlock();
        m_nLockDepth--;
    }
    if (bCheckOnExit) {
        EXPECT_EQ(nBlocks, 0u) << "host blocks still held at the end";
        EXPECT_EQ(nHandles, 0u) << "file handles still open at the end";
        EXPECT_EQ(nImages, 0u) << "mapped images not given back";
        EXPECT_EQ(nDepth, 0) << "host lock still held at the end";
    }
}

void TestHost::place(Buffer& b, u32 nBytes, u32 nMisalign)
{
    // The 16 spare bytes cover up to 7 for alignment, which leaves at most 9 for nMisalign.
    // Assigning may move the storage, so pointers from an earlier record must no longer be used.
    b.storage.assign(nBytes + 16, 0);
    u8* p = b.storage.data();
    // Steps up to the next multiple of 8: an address with remainder 3 moves by 5, and the outer
    // modulo turns 8 into 0 for one already aligned.
    p += (8 - reinterpret_cast<uintptr_t>(p) % 8) % 8;
    b.p = p + nMisalign;
    b.n = nBytes;
}

void TestHost::SetRam(u32 nBytes, u32 nMisalign) { place(m_ram, nBytes, nMisalign); }
void TestHost::SetFastRam(u32 nBytes, u32 nMisalign) { place(m_fastRam, nBytes, nMisalign); }
void TestHost::SetRamDisk(u32 nBytes, u32 nMisalign) { place(m_ramDisk, nBytes, nMisalign); }

vqPCUserOS TestHost::Record()
{
    vqPCUserOS r{};
    r.nSize = sizeof(vqPCUserOS);
    r.bCheckCRC = bCheckCRC;
    r.pRAM = m_ram.p;
    r.nRAMSize = m_ram.n;
    r.pFastRAM = m_fastRam.p;
    r.nFastRAMSize = m_fastRam.n;
    r.pRAMDisk = m_ramDisk.p;
    r.nRAMDiskSize = m_ramDisk.n;
    // A switch that is off leaves its callbacks null, which presents a host without that feature.
    // Open, close and read have no switch.
    r.lpfnRealloc = bRealloc ? &TestHost::Realloc : nullptr;
    r.lpfnFree = bRealloc ? &TestHost::Free : nullptr;
    r.lpfnMapFile = bMap ? &TestHost::MapFile : nullptr;
    r.lpfnUnmapFile = bMap ? &TestHost::UnmapFile : nullptr;
    r.lpfnOpenFile = &TestHost::OpenFile;
    r.lpfnCloseFile = &TestHost::CloseFile;
    r.lpfnReadFile = &TestHost::ReadFile;
    r.lpfnWriteFile = bWrite ? &TestHost::WriteFile : nullptr;
    r.lpfnMessage = bMessage ? &TestHost::Message : nullptr;
    r.pUserData = this;
    return r;
}

u32 TestHost::Start(UserSystemState** ppSys, u32 nObjectSize, u32 nMinRAM, u32 nMinFastRAM)
{
    // Kept in a member, so the address given to UserSystem stays valid after this function
    // returns.
    m_record = Record();
    // Starts as null, so the caller gets null rather than garbage if UserSystem fails without
    // setting it.
    void* pObject = nullptr;
    const u32 nErr = UserSystem(&pObject, &m_record, nObjectSize, nMinRAM, nMinFastRAM);
    *ppSys = static_cast<UserSystemState*>(pObject);
    return nErr;
}

u32 TestHost::Stop(UserSystemState* pSys) { return UserSystemUninit(pSys); }

// ---- Memory

size_t TestHost::BlocksOutstanding() const
{
    std::lock_guard<std::mutex> guard(m_memMutex);
    return m_blocks.size();
}

size_t TestHost::BytesOutstanding() const
{
    std::lock_guard<std::mutex> guard(m_memMutex);
    return m_nBytes;
}

size_t TestHost::PeakBytes() const
{
    std::lock_guard<std::mutex> guard(m_memMutex);
    return m_nPeakBytes;
}

void TestHost::ResetPeakBytes()
{
    std::lock_guard<std::mutex> guard(m_memMutex);
    // The new peak starts from the bytes held now, not from zero, since blocks still outstanding
    // count towards it.
    m_nPeakBytes = m_nBytes;
}

void TestHost::FailAllocCalls(size_t nFirst, size_t nCount)
{
    // nFirst is a zero-based index into the running call count, which is not reset here: nFirst 2
    // and nCount 1 make only the third call fail.
    m_nAllocFailFirst = nFirst;
    m_nAllocFailCount = nCount;
}

void TestHost::SetMisalign(std::vector<u32> distances)
{
    m_misalign = std::move(distances);
    m_nMisalignNext = 0;
}

bool TestHost::OwnsBlock(const void* p) const
{
    std::lock_guard<std::mutex> guard(m_memMutex);
    return m_blocks.count(p) != 0;
}

// Lays out front guard, misalignment, data and back guard in one malloc block. The 8 extra bytes
// limit nMisalign to 8. For 100 bytes misaligned by 4, 140 are allocated, the data lies at 20 to
// 119 and the back guard at 120 to 135. The caller must hold m_memMutex.
void* TestHost::allocBlock(size_t nSize)
{
    // The distances are used in rotation: {0, 4} gives 0, 4, 0, 4 over successive blocks.
    const u32 nMisalign = m_misalign.empty() ? 0 : m_misalign[m_nMisalignNext++ % m_misalign.size()];
    u8* pRaw = static_cast<u8*>(std::malloc(kGuardBytes + 8 + nSize + kGuardBytes));
    if (pRaw == nullptr) return nullptr;
    u8* p = pRaw + kGuardBytes + nMisalign;  // malloc's pointer is 16-aligned
    std::memset(pRaw, kGuardByte, kGuardBytes + nMisalign);
    std::memset(p, kFreshByte, nSize);
    std::memset(p + nSize, kGuardByte, kGuardBytes);
    m_blocks[p] = {pRaw, nSize, nMisalign};
    m_nBytes += nSize;
    m_nPeakBytes = std::max(m_nPeakBytes, m_nBytes);
    return p;
}

bool TestHost::checkGuards(const void* p, const Block& b) const
{
    const u8* pUser = static_cast<const u8*>(p);
    // The misalignment gap is filled with the guard byte too, so writes just before the data are
    // noticed whatever the distance.
    for (size_t i = 0; i < kGuardBytes + b.nMisalign; i++)
        if (b.pRaw[i] != kGuardByte) return false;
    for (size_t i = 0; i < kGuardBytes; i++)
        if (pUser[b.nSize + i] != kGuardByte) return false;
    return true;
}

// The caller must hold m_memMutex. An unknown pointer, null included, fails the test and changes
// nothing else.
void TestHost::freeBlock(void* p)
{
    auto it = m_blocks.find(p);
    if (it == m_blocks.end()) {
        ADD_FAILURE() << "lpfnFree of a pointer the host never handed out";
        return;
    }
    // Must come before the free, as the guards are part of the block.
    EXPECT_TRUE(checkGuards(p, it->second)) << "guard bytes of a host block were overwritten";
    m_nBytes -= it->second.nSize;
    std::free(it->second.pRaw);
    m_blocks.erase(it);
}

void* TestHost::Realloc(void* pUser, void* pBlock, u32 nSize)
{
    TestHost* h = hostOf(pUser);
    std::lock_guard<std::mutex> guard(h->m_memMutex);
    // Counted and measured before any refusal, so refused requests advance the failure window and
    // show in the largest request.
    const size_t nCall = h->m_nAllocCalls++;
    h->m_nLargestRequest = std::max(h->m_nLargestRequest, nSize);
    if (nSize > kHostMaxBlockBytes) return nullptr;
    // The subtraction avoids computing nFirst + nCount, which could overflow when a huge count is
    // used to fail every later call. With nFirst 2 and nCount 3, calls 2, 3 and 4 fail.
    if (nCall >= h->m_nAllocFailFirst && nCall - h->m_nAllocFailFirst < h->m_nAllocFailCount) return nullptr;
    if (pBlock == nullptr) return h->allocBlock(nSize);
    auto it = h->m_blocks.find(pBlock);
    if (it == h->m_blocks.end()) {
        ADD_FAILURE() << "lpfnRealloc of a pointer the host never handed out";
        return nullptr;
    }
    EXPECT_TRUE(h->checkGuards(pBlock, it->second)) << "guard bytes of a host block were overwritten";
    // Refusing leaves the old block valid and still owned by the caller, as a failed realloc does.
    if (h->bRefuseResize) return nullptr;
    Block& b = it->second;
    // Only shrinking, or keeping the size, can happen in place. The recorded size drops with it,
    // so growing back later moves the block even though the memory was once large enough.
    if (h->bResizeInPlace && nSize <= b.nSize) {
        h->m_nBytes -= b.nSize - nSize;
        b.nSize = nSize;
        // The back guard moves up to the new end, so writes into the part given up are caught.
        std::memset(static_cast<u8*>(pBlock) + nSize, kGuardByte, kGuardBytes);
        return pBlock;
    }
    const size_t nOld = b.nSize;
    // Both blocks exist until the copy is done, so the peak counts both: growing 100 bytes to 300
    // reaches 400. If this fails, the old block is left untouched.
    void* pNew = h->allocBlock(nSize);
    if (pNew == nullptr) return nullptr;
    std::memcpy(pNew, pBlock, std::min<size_t>(nOld, nSize));
    h->freeBlock(pBlock);
    return pNew;
}

void TestHost::Free(void* pUser, void* pBlock)
{
    TestHost* h = hostOf(pUser);
    std::lock_guard<std::mutex> guard(h->m_memMutex);
    h->freeBlock(pBlock);
}

// ---- Files

void TestHost::PutFile(const std::string& name, const std::vector<u8>& bytes)
{
    WriteBytes(m_dir.Join(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<u8> TestHost::GetFile(const std::string& name) const
{
    const std::string bytes = ReadBytes(m_dir.Join(name));
    return std::vector<u8>(bytes.begin(), bytes.end());
}

bool TestHost::HasFile(const std::string& name) const { return FileExists(m_dir.Join(name)); }

void TestHost::FailFileCalls(size_t nFirst, size_t nCount)
{
    m_nFileFailFirst = nFirst;
    m_nFileFailCount = nCount;
}

bool TestHost::failFileCall()
{
    const size_t nCall = m_nFileCalls++;
    // One window covers open, close, read and write calls together, in the order they arrive;
    // mapping does not count.
    return nCall >= m_nFileFailFirst && nCall - m_nFileFailFirst < m_nFileFailCount;
}

const void* TestHost::MapFile(void* pUser, const u16* szName, u32* pnImageSize)
{
    TestHost* h = hostOf(pUser);
    h->m_nMapCalls++;
    const std::string path = h->m_dir.Join(ToolHost::NarrowName(szName));
    // Checked first because ReadBytes would fail the test for a missing file, while here it is an
    // ordinary null reply.
    if (!FileExists(path)) return nullptr;
    const std::string bytes = ReadBytes(path);
    // The spare bytes hold the alignment step of up to 7 plus the requested misalignment.
    std::vector<u8> storage(bytes.size() + 16 + h->nMapMisalign);
    u8* p = storage.data();
    p += (8 - reinterpret_cast<uintptr_t>(p) % 8) % 8 + h->nMapMisalign;
    // The whole file is copied even when the reported size is cut by nMapSizeCut. The cut is
    // limited to the file's size, so it cannot wrap: 100 off a 60-byte file reports 0.
    std::memcpy(p, bytes.data(), bytes.size());
    *pnImageSize = static_cast<u32>(bytes.size() - std::min<size_t>(bytes.size(), h->nMapSizeCut));
    // Moving a vector keeps its heap buffer in place, so p stays valid and serves as the key that
    // UnmapFile looks up.
    h->m_images[p] = std::move(storage);
    return p;
}

void TestHost::UnmapFile(void* pUser, const void* pImage)
{
    TestHost* h = hostOf(pUser);
    if (h->m_images.erase(pImage) == 0) ADD_FAILURE() << "lpfnUnmapFile of an image the host never mapped";
}

void* TestHost::OpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType)
{
    TestHost* h = hostOf(pUser);
    const std::string name = ToolHost::NarrowName(szName);
    // Logged before anything can fail, so refused opens and missing files appear in the list too.
    h->m_opens.push_back({name, nAccess, nDataType});
    if (h->failFileCall()) return nullptr;
    FILE* f = nullptr;
    // Access 1 needs an existing file; access 2 creates or empties it and also allows reading
    // back. Other values leave f null and the open fails.
    if (nAccess == 1) f = std::fopen(h->m_dir.Join(name).c_str(), "rb");
    else if (nAccess == 2) f = std::fopen(h->m_dir.Join(name).c_str(), "wb+");
    if (f == nullptr) return nullptr;
    h->m_handles[f] = {f, name, nAccess};
    return f;
}

u32 TestHost::CloseFile(void* pUser, void* hFile)
{
    TestHost* h = hostOf(pUser);
    // An unknown handle is reported before failFileCall runs, so it does not use up a place in the
    // failure window.
    auto it = h->m_handles.find(hFile);
    if (it == h->m_handles.end()) {
        ADD_FAILURE() << "lpfnCloseFile of a handle the host never opened";
        return 0;
    }
    const bool bFail = h->failFileCall();  // the handle is closed all the same
    const bool bClosed = std::fclose(it->second.f) == 0;
    h->m_handles.erase(it);
    return bClosed && !bFail ? 1 : 0;
}

u32 TestHost::ReadFile(void* pUser, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    TestHost* h = hostOf(pUser);
    auto it = h->m_handles.find(hFile);
    if (it == h->m_handles.end()) {
        ADD_FAILURE() << "lpfnReadFile of a handle the host never opened";
        return 0;
    }
    h->m_reads.push_back({it->second.name, nOffset, nCount});
    if (h->failFileCall()) return 0;
    // Each read names its absolute offset, so nothing depends on where the previous call left the
    // stream.
    if (std::fseek(it->second.f, static_cast<long>(nOffset), SEEK_SET) != 0) return 0;
    const size_t nGot = std::fread(pBuffer, 1, nCount, it->second.f);
    if (nGot == nCount) return 1;
    // A read past the end fails unless bShortReadsOk is set; then the rest is zeroed and the call
    // succeeds: 100 bytes asked of 60 left gives 60 bytes and 40 zeros.
    if (!h->bShortReadsOk) return 0;
    std::memset(static_cast<u8*>(pBuffer) + nGot, 0, nCount - nGot);
    return 1;
}

u32 TestHost::WriteFile(void* pUser, void* hFile, const void* pData, u32 nOffset, u32 nCount)
{
    TestHost* h = hostOf(pUser);
    auto it = h->m_handles.find(hFile);
    if (it == h->m_handles.end()) {
        ADD_FAILURE() << "lpfnWriteFile of a handle the host never opened";
        return 0;
    }
    if (h->failFileCall()) return 0;
    // The seek also meets the C rule that a stream open for update must be repositioned between a
    // read and a following write.
    if (std::fseek(it->second.f, static_cast<long>(nOffset), SEEK_SET) != 0) return 0;
    if (std::fwrite(pData, 1, nCount, it->second.f) != nCount) return 0;
    // Flushed at once, so GetFile or a mapping sees the data while the handle is still open.
    return std::fflush(it->second.f) == 0 ? 1 : 0;
}

// ---- Messages

u32 TestHost::replyFor(u32 nMessage)
{
    // Queued replies are used up first, one per message, then the standing reply applies, then 0.
    // With 1 and 2 queued and a standing 5, the answers are 1, 2, 5, 5. The caller must hold
    // m_msgMutex.
    auto q = m_queued.find(nMessage);
    if (q != m_queued.end() && !q->second.empty()) {
        const u32 nReply = q->second.front();
        q->second.pop_front();
        return nReply;
    }
    auto r = m_replies.find(nMessage);
    return r != m_replies.end() ? r->second : 0;
}

void TestHost::record(void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    // The parameters are kept as plain numbers. Log data and error texts are copied below during
    // the call, so reading them later does not depend on the sender's buffers.
    m_messages.push_back({pObject, nMessage, wParam, lParam});
    if (nMessage == vqMsg_LogData) {
        const u8* p = reinterpret_cast<const u8*>(lParam);
        std::vector<u8> bytes(p, p + wParam);
        // A record's header and data come from one thread, one after the
        // other; records of two threads may interleave.
        const auto pending = m_pending.find(std::this_thread::get_id());
        // Looked up before the size test: once a header is pending, the thread's next block is its
        // data, even if it happens to be as long as a header.
        if (pending != m_pending.end()) {
            pending->second.data = std::move(bytes);
            m_records.push_back(std::move(pending->second));
            m_pending.erase(pending);
        } else if (wParam == kLogHeaderBytes) {
            u32 aWords[kLogHeaderWords];
            // Copied rather than cast, since the bytes need not be aligned for u32.
            std::memcpy(aWords, p, sizeof(aWords));
            EXPECT_TRUE(std::equal(aWords, aWords + 4, kLogHeaderMagic)) << "log record header without its magic";
            EXPECT_EQ(aWords[8], kLogHeaderVersion);
            // Held back until the data arrives, so LogRecords returns only complete records.
            HostLogRecord& rec = m_pending[std::this_thread::get_id()];
            rec.nCheckSum = aWords[4];
            rec.nKind = aWords[5];
            rec.nCode = aWords[6];
            rec.nSize = aWords[7];
        } else {
            ADD_FAILURE() << "log data without a record header";
        }
    } else if (nMessage == vqMsg_Error) {
        m_errors.emplace_back(reinterpret_cast<const char*>(lParam));
    }
}

u32 TestHost::Message(void* pUser, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    TestHost* h = hostOf(pUser);
    u32 nReply;
    {
        // The scope ends before the engine lock is taken. A thread waiting for that lock while
        // holding m_msgMutex would keep the owner from delivering its unlock message, and both
        // would hang.
        std::lock_guard<std::mutex> guard(h->m_msgMutex);
        h->record(pObject, nMessage, wParam, lParam);
        nReply = h->replyFor(nMessage);
    }
    // A nonzero scripted reply means the lock is not taken, so a test can play a host that refuses
    // it.
    if (nMessage == vqMsg_Lock && nReply == 0) {
        h->m_engineLock.lock();
        h->m_nLockDepth++;
    } else if (nMessage == vqMsg_Unlock) {
        if (h->m_nLockDepth.load() <= 0) {
            ADD_FAILURE() << "vqMsg_Unlock without a lock held";
        } else {
            // Lowered before the unlock, as it is raised after the lock, so the count changes
            // while the lock is still held.
            h->m_nLockDepth--;
            h->m_engineLock.unlock();
        }
    }
    return nReply;
}

std::vector<HostMessage> TestHost::Messages() const
{
    // The copy is made under the mutex, so a test can walk through it while other threads go on
    // sending messages.
    std::lock_guard<std::mutex> guard(m_msgMutex);
    return m_messages;
}

std::vector<u32> TestHost::MessageIds() const
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    std::vector<u32> ids;
    for (const HostMessage& m : m_messages) ids.push_back(m.nMessage);
    return ids;
}

size_t TestHost::CountMessages(u32 nMessage) const
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    return static_cast<size_t>(std::count_if(m_messages.begin(), m_messages.end(),
                                             [&](const HostMessage& m) { return m.nMessage == nMessage; }));
}

std::vector<HostLogRecord> TestHost::LogRecords() const
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    return m_records;
}

std::vector<std::string> TestHost::LogLines() const
{
    std::vector<std::string> lines;
    // LogRecords locks m_msgMutex itself, so it must not be held here: a std::mutex cannot be
    // locked twice by one thread.
    for (const HostLogRecord& r : LogRecords()) {
        if (r.nCode != vqLogCode_Text) continue;
        std::string text = r.Text();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::vector<std::string> TestHost::Errors() const
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    return m_errors;
}

std::vector<std::string> TestHost::Asserts() const
{
    std::vector<std::string> asserts;
    // Searching backwards from position 0 can match only at the start, so a line that merely
    // contains the phrase is left out.
    for (const std::string& line : LogLines())
        if (line.rfind("Assertion failed: ", 0) == 0) asserts.push_back(line);
    return asserts;
}

void TestHost::ClearMessages()
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    // Scripted replies and pending log headers survive: a record whose header came before the
    // clearing still appears when its data arrives.
    m_messages.clear();
    m_records.clear();
    m_errors.clear();
}

void TestHost::SetReply(u32 nMessage, u32 nReply)
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    m_replies[nMessage] = nReply;
}

void TestHost::QueueReplies(u32 nMessage, std::vector<u32> replies)
{
    std::lock_guard<std::mutex> guard(m_msgMutex);
    auto& q = m_queued[nMessage];
    // Appended after replies still waiting, so repeated calls build one longer sequence, whereas
    // SetReply replaces its value.
    q.insert(q.end(), replies.begin(), replies.end());
}
