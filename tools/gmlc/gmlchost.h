#pragma once
// The host gmlc gives the engine: memory from the C heap, "grm.vrf" from
// the image built into the program, resources (data type 1) read from the
// resource directory, everything else read from and written into the output
// directory. A written file goes to a temporary file first and is renamed
// into place when the engine closes it complete (the host base, ToolHost),
// so an output is never seen half-written and a failed build leaves the
// previous file as it was. The message callback keeps the engine's log
// lines and error texts, and appends an engine's phone trace
// (ENGINE_TTS_TRACE) to "TTSPhone.txt" in the output directory.

#include "tools/common/toolhost.h"

#include <string>
#include <vector>

class GmlcHost : public ToolHost {
public:
    GmlcHost(std::string szResDir, std::string szOutputDir);

    const std::vector<std::string>& LogLines() const { return m_logLines; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    const std::vector<std::string>& Written() const { return m_written; }  // paths, in the order completed
    // Forgets the log lines, errors and paths kept so far, for a host that
    // serves one engine through many builds.
    void Clear();

private:
    std::unique_ptr<Handle> open(const std::string& name, u32 nAccess, u32 nDataType) override;
    u32 message(u32 nMessage, uintptr_t wParam, uintptr_t lParam) override;

    std::string m_szResDir;
    std::string m_szOutputDir;
    std::vector<std::string> m_logLines;
    std::vector<std::string> m_errors;
    bool m_bHeaderPending = false;
    u32 m_nPendingCode = 0;
};
