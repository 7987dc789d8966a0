/*
 * Serves the engine's file and message callbacks for a grammar build, on top of ToolHost's
 * handles. Resources open in one directory and everything else in the other. With m_bHoldWrites
 * set, a cleanly closed output stays in its temporary file, where later opens find it by name,
 * until CommitHeld moves the whole set into place. Messages are sorted into error lines, log lines
 * and the phone trace file.
 */
#include "tools/common/gmlchost.h"

#include "common/vqlog.h"
#include "platform/phonetrace.h"

#include <cstring>
#include <memory>

GmlcHost::GmlcHost(std::string szResDir, std::string szOutputDir, bool bHoldWrites)
    : m_szResDir(std::move(szResDir)), m_szOutputDir(std::move(szOutputDir)), m_bHoldWrites(bHoldWrites)
{
}

// Files still held are left alone; only the record of past results is emptied.
void GmlcHost::Clear()
{
    m_logLines.clear();
    m_errors.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.clear();
}

// Commits in the order the names were first closed and stops at the first failure. If the second
// of three fails, the first stays in place and is listed in m_written, while the other two are
// dropped. m_held ends empty either way.
bool GmlcHost::CommitHeld(std::string* pWhy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Held> held;
    held.swap(m_held);  // what is not committed below is removed with it
    for (Held& f : held) {
        try {
            f.pFile->Commit();
        } catch (const std::exception& e) {
            *pWhy = e.what();
            return false;
        }
        m_written.push_back(f.pFile->GetPath());
    }
    return true;
}

std::unique_ptr<ToolHost::Handle> GmlcHost::open(const std::string& name, u32 nAccess, u32 nDataType)
{
    // The engine reads back what it stored earlier in the same build.
    if (nAccess != vqFileAccess_Write && nDataType != vqDataType_Resource)
        for (const Held& f : m_held)
            if (f.name == name) {
                // The final path does not have the new bytes until CommitHeld, so the temporary
                // file is read instead.
                auto p = std::make_unique<Handle>();
                if (!OpenRead(*p, f.pFile->GetTempPath())) return nullptr;
                return p;
            }
    const std::string& dir = nDataType == vqDataType_Resource ? m_szResDir : m_szOutputDir;
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + name;
    auto p = std::make_unique<Handle>();
    if (!(nAccess == vqFileAccess_Write ? OpenWrite(*p, path) : OpenRead(*p, path))) return nullptr;
    return p;
}

bool GmlcHost::close(Handle& h)
{
    if (!m_bHoldWrites || !h.pWrite) return ToolHost::close(h);
    if (h.bFailed) return false;  // the temporary file goes with the handle
    try {
        // Closing now also lets a later open read the complete contents.
        h.pWrite->GetFile().Close();  // a delayed write error shows here
    } catch (const platform::FileError&) {
        return false;
    }
    // A name written again replaces its earlier version (whose temporary
    // file goes with it) and keeps its place.
    for (Held& f : m_held)
        if (f.name == h.name) {
            f.pFile = std::move(h.pWrite);
            return true;
        }
    m_held.push_back({h.name, std::move(h.pWrite)});
    return true;
}

u32 GmlcHost::message(u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    if (nMessage == vqMsg_Error && lParam != 0) {
        std::string text = reinterpret_cast<const char*>(lParam);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        m_errors.push_back(text);
        return 0;
    }
    if (nMessage == vqMsg_PhoneTrace && wParam != 0 && lParam != 0) {
        (void)platform::AppendPhoneTrace(m_szOutputDir + "/TTSPhone.txt",
                                         reinterpret_cast<const char16_t*>(wParam), reinterpret_cast<const char*>(lParam));
        return 0;
    }
    // A log record comes as two messages, a header and then its body, with m_bHeaderPending
    // carried between them. The pending flag is tested before the size, so a body exactly
    // kLogHeaderBytes long is not taken for another header.
    if (nMessage != vqMsg_LogData || lParam == 0) return nMessage == vqMsg_Lock || nMessage == vqMsg_Unlock ? 1 : 0;
    const u8* p = reinterpret_cast<const u8*>(lParam);
    if (m_bHeaderPending) {
        m_bHeaderPending = false;
        if (m_nPendingCode == vqLogCode_Text) {
            // The body's length is wParam; it need not end in a zero.
            std::string text(reinterpret_cast<const char*>(p), wParam);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
            m_logLines.push_back(text);
        }
    } else if (wParam == kLogHeaderBytes) {
        u32 aWords[kLogHeaderWords];
        std::memcpy(aWords, p, sizeof(aWords));
        m_nPendingCode = aWords[6];
        m_bHeaderPending = true;
    }
    return 0;
}
