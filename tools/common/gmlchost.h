#pragma once
// The host of the grammar builds: gmlc's, and esrtrain's and engineres's,
// which store grammars and lexicons through the same compiler. Memory from
// the C heap, "grm.vrf" from the image built into the program, resources
// (data type 1) read from the resource directory, everything else read from
// and written into the output directory. A written file goes to a temporary
// file first and is renamed into place when the engine closes it complete
// (the host base, ToolHost), so an output is never seen half-written and a
// failed build leaves the previous file as it was. A host that holds its
// writes puts no file in place before the tool commits them all, so that a
// build that fails part of the way through stores nothing. The message
// callback keeps the engine's log lines and error texts, and appends an
// engine's phone trace (ENGINE_TTS_TRACE) to "TTSPhone.txt" in the output
// directory.

#include "tools/common/toolhost.h"

#include <string>
#include <vector>

class GmlcHost : public ToolHost {
public:
    // With bHoldWrites, a file the engine closes complete stays in its
    // temporary file beside the target: later opens of its name read it
    // there, CommitHeld() puts them in place, and those still held when the
    // host goes are removed. Otherwise each file is put in place when the
    // engine closes it.
    GmlcHost(std::string szResDir, std::string szOutputDir, bool bHoldWrites = false);

    const std::vector<std::string>& LogLines() const { return m_logLines; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    const std::vector<std::string>& Written() const { return m_written; }  // paths, in the order completed
    // Forgets the log lines, errors and paths kept so far, for a host that
    // serves one engine through many builds.
    void Clear();
    // Puts every held file in place, in the order the engine completed
    // them, and adds their paths to Written(). False when one cannot be
    // renamed into place, with *pWhy (Out) naming it and the system's
    // reason: the files before it are in place, it and those after it are
    // removed. Nothing held: true.
    bool CommitHeld(std::string* pWhy);

private:
    std::unique_ptr<Handle> open(const std::string& name, u32 nAccess, u32 nDataType) override;
    bool close(Handle& h) override;
    u32 message(u32 nMessage, uintptr_t wParam, uintptr_t lParam) override;

    // A file written complete and not yet in place.
    struct Held {
        std::string name;                             // as the engine passed it
        std::unique_ptr<platform::AtomicFile> pFile;  // its temporary file, closed
    };

    std::string m_szResDir;
    std::string m_szOutputDir;
    std::vector<std::string> m_logLines;
    std::vector<std::string> m_errors;
    bool m_bHoldWrites = false;
    std::vector<Held> m_held;  // in the order first completed; a name once, its last version
    bool m_bHeaderPending = false;
    u32 m_nPendingCode = 0;
};
