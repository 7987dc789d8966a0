#pragma once
// The host gmlc gives the engine: memory from the C heap, "grm.vrf" from
// the image built into the program, resources (data type 1) read from the
// resource directory, everything else read from and written into the output
// directory. A written file goes to a temporary file first and is renamed
// into place when the engine closes it complete, so an output is never seen
// half-written and a failed build leaves the previous file as it was. The
// message callback keeps the engine's log lines and error texts, and
// appends an engine's phone trace (ENGINE_TTS_TRACE) to "TTSPhone.txt" in
// the output directory.

#include "common/vquseros.h"

#include <string>
#include <vector>

class GmlcHost {
public:
    GmlcHost(std::string szResDir, std::string szOutputDir);
    ~GmlcHost();
    GmlcHost(const GmlcHost&) = delete;
    GmlcHost& operator=(const GmlcHost&) = delete;

    // The host record over this host's callbacks.
    vqPCUserOS Record();

    const std::vector<std::string>& LogLines() const { return m_logLines; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    const std::vector<std::string>& Written() const { return m_written; }  // paths, in the order completed
    // Forgets the log lines, errors and paths kept so far, for a host that
    // serves one engine through many builds.
    void Clear();

    // The callbacks.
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
    struct Handle;
    std::string m_szResDir;
    std::string m_szOutputDir;
    std::vector<std::string> m_logLines;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_written;
    bool m_bHeaderPending = false;
    u32 m_nPendingCode = 0;
    std::vector<Handle*> m_open;
};
