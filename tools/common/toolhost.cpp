/*
 * Adapts the engine's C callbacks to a C++ host object. Record() hands the engine static functions
 * with the host as user data; those that need the host cast that pointer back and forward to a
 * virtual hook. A file handle is owned by the engine between OpenFile and CloseFile, while m_open
 * remembers it so the destructor can free what was never closed. OpenFile and CloseFile take
 * m_mutex around their hooks; map, read, write and message run without it. Failures inside the
 * default hooks come back as null, 0 or false instead of exceptions.
 */
#include "tools/common/toolhost.h"

#include "platform/builtinres.h"

#include <algorithm>
#include <cstdlib>

ToolHost::ToolHost() = default;

ToolHost::~ToolHost()
{
    // Deletes the handles without calling close(), since close() would commit a half-written file.
    // Handles of a derived type are destroyed whole through Handle's virtual destructor.
    for (Handle* p : m_open) delete p;
}

vqPCUserOS ToolHost::Record()
{
    // Zeroed first, so members not set below stay null or 0. The record keeps a bare pointer to
    // this host, which must outlive its use by the engine.
    vqPCUserOS r{};
    r.nSize = sizeof(vqPCUserOS);
    r.bCheckCRC = 1;
    r.lpfnRealloc = &Realloc;
    r.lpfnFree = &Free;
    r.lpfnMapFile = &MapFile;
    r.lpfnUnmapFile = &UnmapFile;
    r.lpfnOpenFile = &OpenFile;
    r.lpfnCloseFile = &CloseFile;
    r.lpfnReadFile = &ReadFile;
    r.lpfnWriteFile = &WriteFile;
    r.lpfnMessage = &Message;
    r.pUserData = this;
    return r;
}

std::string ToolHost::NarrowName(const u16* szName)
{
    std::string s;
    for (u32 i = 0; szName != nullptr && szName[i] != 0; ++i)
        s.push_back(szName[i] < 0x80 ? static_cast<char>(szName[i]) : '?');
    return s;
}

void* ToolHost::Realloc(void*, void* pBlock, u32 nSize) { return std::realloc(pBlock, nSize); }

void ToolHost::Free(void*, void* pBlock) { std::free(pBlock); }

const void* ToolHost::MapFile(void* pUser, const u16* szName, u32* pnImageSize)
{
    if (szName == nullptr) return nullptr;
    u32 nSize = 0;
    const void* pImage = static_cast<ToolHost*>(pUser)->map(NarrowName(szName), &nSize);
    // The caller's size is written only together with an image; on null it keeps its old value.
    if (pImage != nullptr && pnImageSize != nullptr) *pnImageSize = nSize;
    return pImage;
}

void ToolHost::UnmapFile(void*, const void*) {}

void* ToolHost::OpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType)
{
    auto* pThis = static_cast<ToolHost*>(pUser);
    if (szName == nullptr || szName[0] == 0) return nullptr;
    const std::string name = NarrowName(szName);
    // Engine names are plain file names; one with a directory is refused.
    if (name.find('/') != std::string::npos) return nullptr;
    std::lock_guard<std::mutex> g(pThis->m_mutex);
    std::unique_ptr<Handle> p = pThis->open(name, nAccess, nDataType);
    if (p == nullptr) return nullptr;
    p->name = name;
    // Listed before release(): if push_back throws, the unique_ptr still owns the handle and frees
    // it.
    pThis->m_open.push_back(p.get());
    return p.release();
}

u32 ToolHost::CloseFile(void* pUser, void* hFile)
{
    auto* pThis = static_cast<ToolHost*>(pUser);
    // Takes ownership back from the engine, so the handle is destroyed on return even when close()
    // reports failure.
    std::unique_ptr<Handle> p(static_cast<Handle*>(hFile));
    if (p == nullptr) return 0;
    std::lock_guard<std::mutex> g(pThis->m_mutex);
    const bool bOk = pThis->close(*p);
    const auto it = std::find(pThis->m_open.begin(), pThis->m_open.end(), p.get());
    // Without this removal the destructor would delete the handle a second time.
    if (it != pThis->m_open.end()) pThis->m_open.erase(it);
    return bOk ? 1 : 0;
}

u32 ToolHost::ReadFile(void* pUser, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr) return 0;
    return static_cast<ToolHost*>(pUser)->read(*p, pBuffer, nOffset, nCount);
}

u32 ToolHost::WriteFile(void* pUser, void* hFile, const void* pData, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr) return 0;
    return static_cast<ToolHost*>(pUser)->write(*p, pData, nOffset, nCount);
}

u32 ToolHost::Message(void* pUser, void*, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    return static_cast<ToolHost*>(pUser)->message(nMessage, wParam, lParam);
}

bool ToolHost::OpenRead(Handle& h, const std::string& szPath)
{
    try {
        h.read.Open(szPath, platform::File::Mode::Read);
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

bool ToolHost::OpenWrite(Handle& h, const std::string& szPath)
{
    try {
        h.pWrite = std::make_unique<platform::AtomicFile>(szPath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const void* ToolHost::map(const std::string& name, u32* pnImageSize)
{
    if (name != "grm.vrf") return nullptr;
    const platform::BuiltinResource* pRes = platform::FindBuiltinFile("grm.vrf");
    if (pRes == nullptr) return nullptr;
    *pnImageSize = static_cast<u32>(pRes->nSize);
    return pRes->pData;
}

bool ToolHost::close(Handle& h)
{
    bool bOk = true;
    if (h.read.IsOpen()) {
        try {
            h.read.Close();
        } catch (const platform::FileError&) {
            bOk = false;
        }
    }
    if (h.pWrite) {
        if (h.bFailed) {
            bOk = false;  // the temporary file goes with the handle
        } else {
            try {
                // The path is recorded only after Commit() returns, so m_written lists no file
                // whose commit threw.
                h.pWrite->Commit();
                m_written.push_back(h.pWrite->GetPath());
            } catch (const std::exception&) {
                bOk = false;
            }
        }
    }
    return bOk;
}

u32 ToolHost::read(Handle& h, void* pBuffer, u32 nOffset, u32 nCount)
{
    if (!h.read.IsOpen()) return 0;
    try {
        if (nOffset != 0xFFFFFFFFu) h.read.Seek(nOffset);
        // A short read is a failure, though the buffer may be partly filled: 60 bytes read of 100
        // asked gives 0.
        return h.read.Read(pBuffer, nCount) == nCount ? 1 : 0;
    } catch (const platform::FileError&) {
        return 0;
    }
}

u32 ToolHost::write(Handle& h, const void* pData, u32 nOffset, u32 nCount)
{
    if (!h.pWrite) return 0;
    try {
        if (nOffset != 0xFFFFFFFFu) h.pWrite->GetFile().Seek(nOffset);
        h.pWrite->GetFile().Write(pData, nCount);
        return 1;
    } catch (const std::exception&) {
        // Nothing here clears the flag again, so one failed write spoils the file even if later
        // writes succeed.
        h.bFailed = true;
        return 0;
    }
}
