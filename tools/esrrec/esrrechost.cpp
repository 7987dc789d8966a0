#include "tools/esrrec/esrrechost.h"

#include "common/vqerrorcode.h"
#include "common/vqlog.h"
#include "platform/codepage.h"
#include "vqesrkernel/esrresult.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace esrrec {

// A file the engine has open: the base's (a grammar or lexicon written
// atomically), or one read from the directory (its bytes shared with the
// host's copy), or user data read from or written into memory.
struct EsrRecHost::Handle : ToolHost::Handle {
    std::shared_ptr<const std::string> pRead;      // a file read from the directory: its bytes
    std::vector<u8> memory;                        // user data: its bytes
    bool bMemory = false;
    bool bWriteMemory = false;                     // written into memory, kept at close
};

EsrRecHost::EsrRecHost(std::string szDir) : m_szDir(std::move(szDir)) {}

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

std::unique_ptr<ToolHost::Handle> EsrRecHost::open(const std::string& name, u32 nAccess, u32 nDataType)
{
    // Engine names are plain file names; anything that could leave the directory is refused.
    if (name == "." || name == "..") return nullptr;
    const std::string path = m_szDir + "/" + name;
    auto p = std::make_unique<Handle>();
    if (nAccess == vqFileAccess_Write) {
        if (nDataType == vqDataType_UserData) {
            p->bMemory = p->bWriteMemory = true;
        } else if (nDataType == vqDataType_Built) {
            if (!OpenWrite(*p, path)) return nullptr;
        } else {
            return nullptr;  // resources are never written
        }
    } else if (nDataType == vqDataType_UserData && m_userData.count(name) != 0) {
        p->bMemory = true;
        p->memory = m_userData[name];
    } else if (const auto it = m_files.find(name); it != m_files.end()) {
        p->pRead = it->second;
    } else {
        try {
            platform::File f(path, platform::File::Mode::Read);
            p->pRead = std::make_shared<const std::string>(f.ReadAll());
        } catch (const platform::FileError&) {
            if (nDataType != vqDataType_UserData) m_missing.push_back(path);
            return nullptr;
        }
        m_files[name] = p->pRead;
    }
    return p;
}

bool EsrRecHost::close(ToolHost::Handle& h)
{
    auto& e = static_cast<Handle&>(h);
    if (e.bWriteMemory) m_userData[e.name] = std::move(e.memory);
    const bool bCommit = e.pWrite && !e.bFailed;
    const bool bOk = ToolHost::close(h);
    if (bCommit && bOk) m_files.erase(e.name);  // read afresh at its next open
    return bOk;
}

u32 EsrRecHost::read(ToolHost::Handle& h, void* pBuffer, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(&h);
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

u32 EsrRecHost::write(ToolHost::Handle& h, const void* pData, u32 nOffset, u32 nCount)
{
    auto* p = static_cast<Handle*>(&h);
    if (p->bWriteMemory) {
        const size_t nEnd = static_cast<size_t>(nOffset) + nCount;
        if (p->memory.size() < nEnd) p->memory.resize(nEnd);
        if (nCount != 0) std::memcpy(p->memory.data() + nOffset, pData, nCount);
        return 1;
    }
    return ToolHost::write(h, pData, nOffset, nCount);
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

bool IsFailureLine(const std::string& line)
{
    // The words the engine's failure lines use ("Error! File CRC check NOT
    // correct", "feature shift 0 ... out of range!", "Load Grammar is not
    // suited!!", "Can't load a blank lex!!", "... returned error!").
    static const char* const kWords[] = {"Error",      "error",         "failed",    "wrong",   "not suited",
                                         "out of range", "out of memory", "too short", "not open", "Can't",
                                         "another model"};
    for (const char* w : kWords)
        if (line.find(w) != std::string::npos) return true;
    return false;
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
    // Log records not kept are refused before taking the lock: the engine
    // then stops logging instead of formatting records nobody reads.
    if (nMessage == vqMsg_LogData && !m_bKeepLog) return 1;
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
                    if (IsFailureLine(line)) m_reports.failures.push_back(line);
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
