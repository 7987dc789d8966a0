#pragma once
// The host esrrec gives the engine. Memory comes from the C heap and
// "grm.vrf" from the image built into the program. Resources and built
// lexicons and grammars are read from the model directory; grammars
// compiled from GML are written there (to a temporary file first, renamed
// into place when the engine closes it complete, as the host base ToolHost
// does). User data (the session
// record "vqEsrSes", voice tags) is read from the directory but written
// only into memory, so a run never changes the state the next run starts
// from and every run over the same files prints the same results.
//
// The engine reopens and rereads its files for every recognition, so the
// bytes of each file read from the directory are kept in memory after its
// first open and served from there; a file the engine writes replaces them.
//
// The lock messages take a real re-entrant lock and the sleep messages
// sleep, since the service mode runs the engine's loop in a second thread.
// The message callback copies what the engine reports: events, the n-best
// of each result message (its records are only valid until the next
// recognition), error texts and log lines, and apart the log lines that
// report a failure (unless told not to keep the log: the engine logs every
// recognition's samples and every frame, which is then dropped at once).
// Everything it keeps is guarded, as it runs in the engine's threads.

#include "tools/common/toolhost.h"

#include <cstdint>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct EsrResult;

namespace esrrec {

// One slot of a hypothesis: its kind and the words that filled it.
struct Word {
    u32 nID;
    std::string text;  // UTF-8
};
struct Slot {
    u32 nKind;
    std::vector<Word> words;
};
struct Hypothesis {
    u32 nSyntaxID;
    u32 nConfidence;
    std::vector<Slot> slots;
};

// What the engine reported since the last Clear().
struct Reports {
    std::vector<u32> events;           // event messages (0x310 to 0x412), in order
    bool bResult = false;              // a result message came
    std::vector<Hypothesis> nbest;     // its hypotheses, best first
    std::vector<std::string> logLines; // the engine's text log
    std::vector<std::string> failures; // its lines that report a failure
    std::vector<std::string> errors;   // vqMsg_Error texts
};

// Whether an engine log line reports a failure (an error, a refused or
// damaged file, memory running out) rather than progress.
bool IsFailureLine(const std::string& line);

class EsrRecHost : public ToolHost {
public:
    explicit EsrRecHost(std::string szDir);

    // Whether the engine's log lines are kept (they are by default); set
    // while no engine runs. Not kept, the first log record is refused,
    // which switches the engine's log off.
    void KeepLog(bool bKeep) { m_bKeepLog = bKeep; }

    // A copy of the reports, and their reset.
    Reports Take();
    void Clear();
    // Files written into the directory, in the order completed.
    std::vector<std::string> Written() const;
    // Drops the user data written into memory, so that the next engine
    // starts from the directory's state as a freshly started device does.
    void ForgetUserData();
    // Paths of the resources and built files the engine asked for and the
    // directory does not have (user data is often missing on purpose), since
    // the last call; the list is cleared.
    std::vector<std::string> TakeMissing();

private:
    struct Handle;
    std::unique_ptr<ToolHost::Handle> open(const std::string& name, u32 nAccess, u32 nDataType) override;
    bool close(ToolHost::Handle& h) override;
    u32 read(ToolHost::Handle& h, void* pBuffer, u32 nOffset, u32 nCount) override;
    u32 write(ToolHost::Handle& h, const void* pData, u32 nOffset, u32 nCount) override;
    u32 message(u32 nMessage, uintptr_t wParam, uintptr_t lParam) override;

    std::string m_szDir;
    bool m_bKeepLog = true;
    // Guarded by the base's m_mutex, with the written files:
    std::map<std::string, std::vector<u8>> m_userData;       // user-data files written this run
    std::map<std::string, std::shared_ptr<const std::string>> m_files;  // bytes of files read from the directory
    std::vector<std::string> m_missing;
    Reports m_reports;
    std::map<std::thread::id, u32> m_pendingCode;           // a log header seen, per thread: its code
    std::recursive_mutex m_engineLock;                       // the engine's lock
};

// A copy of one result record (In), its texts in UTF-8.
Hypothesis CopyHypothesis(const EsrResult& r);

} // namespace esrrec
