/*
 * Answers the engine's requests for memory, mapped data, files and messages through static
 * callbacks collected in one record. Record stores the host's address as user data and the
 * callbacks that need state cast it back, so the host must stay in place while an engine uses the
 * record. OpenFile hands out Handle pointers that stay listed in m_open until CloseFile, the point
 * where written data is committed. File errors reach the engine as null or 0, not as exceptions.
 */
#include "tools/gmlc/gmlchost.h"

#include "common/vqlog.h"
#include "platform/atomicfile.h"
#include "platform/builtinres.h"
#include "platform/file.h"
#include "platform/phonetrace.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// What the engine holds as hFile. OpenFile either opens read or sets pWrite, never both, and
// ReadFile and WriteFile return 0 for a handle of the other kind.
struct GmlcHost::Handle {
    platform::File read;                           // a file being read
    std::unique_ptr<platform::AtomicFile> pWrite;  // or one being written
    bool bFailed = false;                          // a write failed: the file is not committed
};

// Needs a non-null, zero-terminated name. Each unit from 0x80 up becomes one '?', so a surrogate
// pair gives two.
static std::string narrowName(const u16* szName)
{
    std::string s;
    for (u32 i = 0; szName[i] != 0; ++i) s.push_back(szName[i] < 0x80 ? static_cast<char>(szName[i]) : '?');
    return s;
}

GmlcHost::GmlcHost(std::string szResDir, std::string szOutputDir)
    : m_szResDir(std::move(szResDir)), m_szOutputDir(std::move(szOutputDir))
{
}

GmlcHost::~GmlcHost()
{
    // Handles the engine left open are dropped here without Commit, so their files do not count as
    // written.
    for (Handle* p : m_open) delete p;
}

// Open handles and a log header still waiting for its payload are left alone.
void GmlcHost::Clear()
{
    m_logLines.clear();
    m_errors.clear();
    m_written.clear();
}

vqPCUserOS GmlcHost::Record()
{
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

void* GmlcHost::Realloc(void*, void* pBlock, u32 nSize) { return realloc(pBlock, nSize); }

void GmlcHost::Free(void*, void* pBlock) { free(pBlock); }

// Any name but "grm.vrf" gets null. The size is stored only when the caller passes a place for it.
const void* GmlcHost::MapFile(void*, const u16* szName, u32* pnImageSize)
{
    if (szName == nullptr || narrowName(szName) != "grm.vrf") return nullptr;
    const platform::BuiltinResource* pRes = platform::FindBuiltinFile("grm.vrf");
    if (pRes == nullptr) return nullptr;
    if (pnImageSize != nullptr) *pnImageSize = static_cast<u32>(pRes->nSize);
    return pRes->pData;
}

// Nothing to release: MapFile returned a pointer to the resource's own data, not a copy.
void GmlcHost::UnmapFile(void*, const void*) {}

void* GmlcHost::OpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType)
{
    auto* pThis = static_cast<GmlcHost*>(pUser);
    if (szName == nullptr || szName[0] == 0) return nullptr;
    const std::string name = narrowName(szName);
    // A name with a slash is refused, so it cannot lead into another directory through a longer
    // path.
    if (name.find('/') != std::string::npos) return nullptr;
    const std::string& dir = nDataType == vqDataType_Resource ? pThis->m_szResDir : pThis->m_szOutputDir;
    // An empty directory means the current one; without the "." the path would start at the root,
    // as in "/grm.vrf".
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + name;
    auto* p = new Handle;
    if (nAccess == vqFileAccess_Write) {
        try {
            p->pWrite = std::make_unique<platform::AtomicFile>(path);
        } catch (const std::exception&) {
            delete p;
            return nullptr;
        }
    } else {
        try {
            p->read.Open(path, platform::File::Mode::Read);
        } catch (const platform::FileError&) {
            delete p;
            return nullptr;
        }
    }
    pThis->m_open.push_back(p);
    return p;
}

// Returns 1 only if closing and, for a written file, the commit succeeded. The handle is gone in
// either case, so the engine must not use or close it again.
u32 GmlcHost::CloseFile(void* pUser, void* hFile)
{
    auto* pThis = static_cast<GmlcHost*>(pUser);
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr) return 0;
    bool bOk = true;
    if (p->read.IsOpen()) {
        try {
            p->read.Close();
        } catch (const platform::FileError&) {
            bOk = false;
        }
    }
    if (p->pWrite) {
        if (p->bFailed) {
            bOk = false;  // the temporary file goes with the handle
        } else {
            try {
                p->pWrite->Commit();
                // Reached only when Commit did not throw, so Written lists completed files alone.
                pThis->m_written.push_back(p->pWrite->GetPath());
            } catch (const std::exception&) {
                bOk = false;
            }
        }
    }
    // Must come off the list before the delete, or the destructor would delete the handle a second
    // time.
    for (size_t i = 0; i < pThis->m_open.size(); ++i)
        if (pThis->m_open[i] == p) {
            pThis->m_open.erase(pThis->m_open.begin() + static_cast<long>(i));
            break;
        }
    delete p;
    return bOk ? 1 : 0;
}

u32 GmlcHost::ReadFile(void*, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr || !p->read.IsOpen()) return 0;
    try {
        // The offset 0xFFFFFFFF means to go on from the current position. A read that gets fewer
        // than nCount bytes counts as failed.
        if (nOffset != 0xFFFFFFFFu) p->read.Seek(nOffset);
        return p->read.Read(pBuffer, nCount) == nCount ? 1 : 0;
    } catch (const platform::FileError&) {
        return 0;
    }
}

u32 GmlcHost::WriteFile(void*, void* hFile, const void* pData, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr || !p->pWrite) return 0;
    try {
        if (nOffset != 0xFFFFFFFFu) p->pWrite->GetFile().Seek(nOffset);
        p->pWrite->GetFile().Write(pData, nCount);
        return 1;
    } catch (const std::exception&) {
        // Kept until CloseFile, so that later successful writes cannot get an incomplete file
        // committed.
        p->bFailed = true;
        return 0;
    }
}

u32 GmlcHost::Message(void* pUser, void*, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    auto* pThis = static_cast<GmlcHost*>(pUser);
    if (nMessage == vqMsg_Error && lParam != 0) {
        std::string text = reinterpret_cast<const char*>(lParam);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        pThis->m_errors.push_back(text);
        return 0;
    }
    if (nMessage == vqMsg_PhoneTrace && wParam != 0 && lParam != 0) {
        (void)platform::AppendPhoneTrace(pThis->m_szOutputDir + "/TTSPhone.txt",
                                         reinterpret_cast<const char16_t*>(wParam), reinterpret_cast<const char*>(lParam));
        return 0;
    }
    // Lock and unlock get 1, other messages and log data with a null pointer 0; none of them
    // disturbs a pending header.
    if (nMessage != vqMsg_LogData || lParam == 0) return nMessage == vqMsg_Lock || nMessage == vqMsg_Unlock ? 1 : 0;
    const u8* p = reinterpret_cast<const u8*>(lParam);
    // Log data comes in pairs, a header and then its payload. The flag is tested before the size,
    // so a payload exactly as long as a header is still taken as payload.
    if (pThis->m_bHeaderPending) {
        pThis->m_bHeaderPending = false;
        // A payload of another kind is dropped, but it has used up its header all the same.
        if (pThis->m_nPendingCode == vqLogCode_Text) {
            // The length comes from wParam, so the text needs no terminator; "abc\r\n" with a
            // trailing zero byte is kept as "abc".
            std::string text(reinterpret_cast<const char*>(p), wParam);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
            pThis->m_logLines.push_back(text);
        }
    } else if (wParam == kLogHeaderBytes) {
        // Copied out because the byte pointer need not be aligned for u32. Word 6 tells what kind
        // of payload follows.
        u32 aWords[kLogHeaderWords];
        std::memcpy(aWords, p, sizeof(aWords));
        pThis->m_nPendingCode = aWords[6];
        pThis->m_bHeaderPending = true;
    }
    return 0;
}
