#include "tools/esrrec/esrrechost.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "platform/atomicfile.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "vqesrkernel/esrresult.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace esrrec {

// A file the engine has open: one of a file read from the directory (its
// bytes shared with the host's copy), user
// data read from or written into memory, or a grammar written atomically.
struct EsrRecHost::Handle {
    std::shared_ptr<const std::string> pRead;      // a file read from the directory: its bytes
    std::vector<u8> memory;                        // user data: its bytes
    bool bMemory = false;
    bool bWriteMemory = false;                     // written into memory, kept at close
    std::string name;
    std::unique_ptr<platform::AtomicFile> pWrite;  // a built grammar or lexicon being written
    bool bFailed = false;                          // a write failed: nothing is kept
};

static std::string narrowName(const u16* szName)
{
    std::string s;
    for (u32 i = 0; szName[i] != 0; ++i) s.push_back(szName[i] < 0x80 ? static_cast<char>(szName[i]) : '?');
    return s;
}

EsrRecHost::EsrRecHost(std::string szDir) : m_szDir(std::move(szDir)) {}

EsrRecHost::~EsrRecHost()
{
    for (Handle* p : m_open) delete p;
}

vqPCUserOS EsrRecHost::Record()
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

Reports EsrRecHost::Take()
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_reports;
}

void EsrRecHost::Clear()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_reports = Reports{};
}

void EsrRecHost::ForgetUserData()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_userData.clear();
}

std::vector<std::string> EsrRecHost::Written() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_written;
}

std::vector<std::string> EsrRecHost::TakeMissing()
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<std::string> missing;
    missing.swap(m_missing);
    return missing;
}

void* EsrRecHost::Realloc(void*, void* pBlock, u32 nSize) { return std::realloc(pBlock, nSize); }

void EsrRecHost::Free(void*, void* pBlock) { std::free(pBlock); }

const void* EsrRecHost::MapFile(void*, const u16* szName, u32* pnImageSize)
{
    if (szName == nullptr || narrowName(szName) != "grm.vrf") return nullptr;
    const platform::BuiltinResource* pRes = platform::FindBuiltinFile("grm.vrf");
    if (pRes == nullptr) return nullptr;
    if (pnImageSize != nullptr) *pnImageSize = static_cast<u32>(pRes->nSize);
    return pRes->pData;
}

void EsrRecHost::UnmapFile(void*, const void*) {}

void* EsrRecHost::OpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType)
{
    auto* pThis = static_cast<EsrRecHost*>(pUser);
    if (szName == nullptr || szName[0] == 0) return nullptr;
    const std::string name = narrowName(szName);
    // Engine names are plain file names; anything that could leave the directory is refused.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    const std::string path = pThis->m_szDir + "/" + name;
    auto p = std::make_unique<Handle>();
    p->name = name;
    std::lock_guard<std::mutex> g(pThis->m_mutex);
    if (nAccess == vqFileAccess_Write) {
        if (nDataType == vqDataType_UserData) {
            p->bMemory = p->bWriteMemory = true;
        } else if (nDataType == vqDataType_Built) {
            try {
                p->pWrite = std::make_unique<platform::AtomicFile>(path);
            } catch (const std::exception&) {
                return nullptr;
            }
        } else {
            return nullptr;  // resources are never written
        }
    } else if (nDataType == vqDataType_UserData && pThis->m_userData.count(name) != 0) {
        p->bMemory = true;
        p->memory = pThis->m_userData[name];
    } else if (const auto it = pThis->m_files.find(name); it != pThis->m_files.end()) {
        p->pRead = it->second;
    } else {
        try {
            platform::File f(path, platform::File::Mode::Read);
            p->pRead = std::make_shared<const std::string>(f.ReadAll());
        } catch (const platform::FileError&) {
            if (nDataType != vqDataType_UserData) pThis->m_missing.push_back(path);
            return nullptr;
        }
        pThis->m_files[name] = p->pRead;
    }
    pThis->m_open.push_back(p.get());
    return p.release();
}

u32 EsrRecHost::CloseFile(void* pUser, void* hFile)
{
    auto* pThis = static_cast<EsrRecHost*>(pUser);
    std::unique_ptr<Handle> p(static_cast<Handle*>(hFile));
    if (p == nullptr) return 0;
    std::lock_guard<std::mutex> g(pThis->m_mutex);
    bool bOk = true;
    if (p->bWriteMemory) pThis->m_userData[p->name] = std::move(p->memory);
    if (p->pWrite) {
        if (p->bFailed) {
            bOk = false;  // the temporary file goes with the handle
        } else {
            try {
                p->pWrite->Commit();
                pThis->m_written.push_back(p->pWrite->GetPath());
                pThis->m_files.erase(p->name);  // read afresh at its next open
            } catch (const std::exception&) {
                bOk = false;
            }
        }
    }
    for (size_t i = 0; i < pThis->m_open.size(); ++i)
        if (pThis->m_open[i] == p.get()) {
            pThis->m_open.erase(pThis->m_open.begin() + static_cast<long>(i));
            break;
        }
    return bOk ? 1 : 0;
}

u32 EsrRecHost::ReadFile(void*, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr) return 0;
    if (p->bMemory) {
        if (nOffset > p->memory.size() || nCount > p->memory.size() - nOffset) return 0;
        if (nCount != 0) std::memcpy(pBuffer, p->memory.data() + nOffset, nCount);
        return 1;
    }
    if (p->pRead == nullptr) return 0;
    const std::string& bytes = *p->pRead;
    if (nOffset > bytes.size() || nCount > bytes.size() - nOffset) return 0;
    if (nCount != 0) std::memcpy(pBuffer, bytes.data() + nOffset, nCount);
    return 1;
}

u32 EsrRecHost::WriteFile(void*, void* hFile, const void* pData, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(hFile);
    if (p == nullptr) return 0;
    if (p->bWriteMemory) {
        const size_t nEnd = static_cast<size_t>(nOffset) + nCount;
        if (p->memory.size() < nEnd) p->memory.resize(nEnd);
        if (nCount != 0) std::memcpy(p->memory.data() + nOffset, pData, nCount);
        return 1;
    }
    if (!p->pWrite) return 0;
    try {
        p->pWrite->GetFile().Seek(nOffset);
        p->pWrite->GetFile().Write(pData, nCount);
        return 1;
    } catch (const std::exception&) {
        p->bFailed = true;
        return 0;
    }
}

u32 EsrRecHost::Message(void* pUser, void*, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    return static_cast<EsrRecHost*>(pUser)->message(nMessage, wParam, lParam);
}

Hypothesis CopyHypothesis(const EsrResult& r)
{
    Hypothesis h{r.iSyntaxID, r.nConfidence, {}};
    for (u32 i = 0; i < r.SlotNum && r.pSlots != nullptr; ++i) {
        const EsrResultSlot& s = r.pSlots[i];
        Slot slot{s.nKind, {}};
        for (u32 j = 0; j < s.nItemNum && s.pItems != nullptr; ++j)
            slot.words.push_back({s.pItems[j].nID, s.pItems[j].Text != nullptr ? platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(s.pItems[j].Text)) : ""});
        h.slots.push_back(std::move(slot));
    }
    return h;
}

static std::string trimmed(const char* p, size_t n)
{
    std::string s(p, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '\0')) s.pop_back();
    return s;
}

u32 EsrRecHost::message(u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    switch (nMessage) {
    case vqMsg_Lock:
        m_engineLock.lock();
        return 0;
    case vqMsg_Unlock:
        m_engineLock.unlock();
        return 0;
    case vqMsg_Sleep:
        std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
        return 0;
    case vqMsg_Yield:
        std::this_thread::yield();
        return 0;
    default:
        break;
    }
    // Log records not kept are dropped before taking the lock.
    if (nMessage == vqMsg_LogData && !m_bKeepLog) return 0;
    std::lock_guard<std::mutex> g(m_mutex);
    if (nMessage == vqMsg_LogData && lParam != 0) {
        // A header, then its data, from the same thread.
        const u8* p = reinterpret_cast<const u8*>(lParam);
        const auto it = m_pendingCode.find(std::this_thread::get_id());
        if (it != m_pendingCode.end()) {
            if (it->second == vqLogCode_Text) {
                // A record may hold several lines.
                const std::string text = trimmed(reinterpret_cast<const char*>(p), wParam);
                for (size_t at = 0; at <= text.size();) {
                    size_t end = text.find('\n', at);
                    if (end == std::string::npos) end = text.size();
                    std::string line = text.substr(at, end - at);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (!line.empty()) m_reports.logLines.push_back(line);
                    at = end + 1;
                }
            }
            m_pendingCode.erase(it);
        } else if (wParam == kLogHeaderBytes) {
            u32 aWords[kLogHeaderWords];
            std::memcpy(aWords, p, sizeof(aWords));
            if (aWords[0] == kLogHeaderMagic[0] && aWords[1] == kLogHeaderMagic[1])
                m_pendingCode[std::this_thread::get_id()] = aWords[6];
        }
        return 0;
    }
    if (nMessage == vqMsg_Error) {
        if (lParam != 0) {
            const char* sz = reinterpret_cast<const char*>(lParam);
            m_reports.errors.push_back(trimmed(sz, std::strlen(sz)));
        }
        return 0;
    }
    if (nMessage == vqMsg_Result) {
        m_reports.bResult = true;
        m_reports.nbest.clear();
        const auto* pResults = reinterpret_cast<const EsrResult*>(lParam);
        for (uintptr_t i = 0; i < wParam && pResults != nullptr; ++i) m_reports.nbest.push_back(CopyHypothesis(pResults[i]));
        return 0;
    }
    if (nMessage >= vqMsg_ToStartAudioRec && nMessage <= vqMsg_Stopped) m_reports.events.push_back(nMessage);
    // A response time-out is answered 13: a file is listened to up to its end.
    return nMessage == vqMsg_ResponseTimeout ? static_cast<u32>(vqErr_Reset) : 0;
}

} // namespace esrrec
