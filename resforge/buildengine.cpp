/*
 * Connects the grammar code to a speech engine that runs inside the build tool. CreateBuildEngine
 * allocates a BuildEngine with its RAM disk, fills a table of Host callbacks and creates the
 * engine object, which reaches memory and files through those callbacks with the BuildEngine as
 * user data. g_tBuildEngineOps offers the same engine as functions on an untyped handle. That
 * handle is the BuildEngine pointer itself, so only a value from the create function may be passed
 * to the others.
 */
#include "resforge/buildengine.h"

#include "common/vquseros.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "resforge/console.h"
#include "resforge/textio.h"
#include "vqesrkernel/vqesrapi.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

std::string narrowName(const u16* szName)
{
    return platform::Utf16ToAnsi(ToU16String(szName));
}

bool isGrmVrf(const u16* szName)
{
    static constexpr char kName[] = "grm.vrf";
    size_t i = 0;
    // Stops at the first difference, so a shorter name is not read past its zero: "grm" fails at
    // index 3. The test after the loop turns down longer names such as "grm.vrf2". Case must
    // match.
    for (; kName[i] != 0; i++)
        if (szName[i] != static_cast<u8>(kName[i])) return false;
    return szName[i] == 0;
}

void* engineCreate(const char* szInputDir) { return CreateBuildEngine(szInputDir); }

u32 engineBegin(void* pEngine) { return GrmBeginStateLst(static_cast<BuildEngine*>(pEngine)->pObj); }

u32 engineGet(void* pEngine, const u16* pText, i16 nTextBytes, u32 bNewInput, u8* pIds, i16* pnIds, u32* pbMore)
{
    return GrmGetStateLstFromText(static_cast<BuildEngine*>(pEngine)->pObj, pText, nTextBytes, bNewInput, pIds, pnIds,
                                  pbMore);
}

u32 engineEnd(void* pEngine) { return GrmEndStateLst(static_cast<BuildEngine*>(pEngine)->pObj); }

void engineDestroy(void* pEngine) { (void)DestroyBuildEngine(static_cast<BuildEngine*>(pEngine)); }

} // namespace

const GrmM0EngineOps g_tBuildEngineOps = {
    .lpfnCreate = engineCreate,
    .lpfnBeginStateLst = engineBegin,
    .lpfnGetStateLstFromText = engineGet,
    .lpfnEndStateLst = engineEnd,
    .lpfnDestroy = engineDestroy,
};

// Blocks come from the C heap, so they must go back through HostFree and not through delete.
void* HostRealloc(void*, void* pBlock, u32 nSize) { return realloc(pBlock, nSize); }

void HostFree(void*, void* pBlock) { free(pBlock); }

// Answers a single name, with a pointer straight to the built-in bytes; nothing is copied, so
// HostUnmapFile has nothing to release.
const void* HostMapFile(void*, const u16* szName, u32* pnImageSize)
{
    if (!szName || !isGrmVrf(szName)) return nullptr;
    const platform::BuiltinResource* pRes = platform::FindBuiltinFile("grm.vrf");
    if (!pRes) return nullptr;
    if (pnImageSize) *pnImageSize = static_cast<u32>(pRes->nSize);
    return pRes->pData;
}

void HostUnmapFile(void*, const void*) {}

void* HostOpenFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType)
{
    if (!szName) return nullptr;
    const auto* pEngine = static_cast<const BuildEngine*>(pUser);
    std::string dir = ".";
    // Resource files are looked for in the input directory when one is set; other data types go to
    // the current directory.
    if (nDataType == vqDataType_Resource && pEngine && !pEngine->szInputDir.empty()) dir = pEngine->szInputDir;
    const std::string path = dir + "/" + narrowName(szName);
    // This heap object is the handle the engine gets; HostCloseFile deletes it, and a failed open
    // deletes it here.
    auto* pFile = new (std::nothrow) platform::File();
    if (!pFile) return nullptr;
    try {
        pFile->Open(path, nAccess == vqFileAccess_Write ? platform::File::Mode::Create : platform::File::Mode::Read);
    } catch (const platform::FileError&) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

// The object is deleted even when Close fails, so the handle must not be used again after either
// result.
u32 HostCloseFile(void*, void* hFile)
{
    auto* pFile = static_cast<platform::File*>(hFile);
    if (!pFile) return 0;
    u32 rc = 1;
    try {
        pFile->Close();
    } catch (const platform::FileError&) {
        rc = 0;
    }
    delete pFile;
    return rc;
}

u32 HostReadFile(void*, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    auto* pFile = static_cast<platform::File*>(hFile);
    if (!pFile) return 0;
    try {
        // The offset 0xFFFFFFFF means no seek: the read goes on from the current position.
        if (nOffset != 0xFFFFFFFFu) pFile->Seek(nOffset);
        // A short read counts as failure: with 10 bytes left, asking for 16 returns 0.
        return pFile->Read(pBuffer, nCount) == nCount ? 1 : 0;
    } catch (const platform::FileError&) {
        return 0;
    }
}

u32 HostOnMessage(void* pUser, void*, u32 nMessage, uintptr_t, uintptr_t lParam)
{
    // The mutex is recursive, so the thread that holds it may lock it again; each lock needs its
    // own unlock from that thread. Without user data the lock messages do nothing.
    std::recursive_mutex* pLock = pUser ? &static_cast<BuildEngine*>(pUser)->lock : nullptr;
    switch (nMessage) {
    case 0x200: ConPrintf("%s\r\n", "vqMsg_Create!"); break;
    case 0x201: ConPrintf("%s\r\n", "vqMsg_Destroy!"); break;
    case vqMsg_Lock:
        if (pLock) pLock->lock();
        break;
    case vqMsg_Unlock:
        if (pLock) pLock->unlock();
        break;
    case 0x310: ConPrintf("%s\r\n", AnsiFormat("vqMsg_ToStartAudioRec 请按任意键开始录音!").c_str()); break;
    case 0x311: ConPrintf("%s\r\n", "vqMsg_ToStopAudioRec!"); break;
    case 0x401: ConPrintf("%s\n", "vqMsg_SpeechStart!"); break;
    case 0x402: ConPrintf("%s\n", "vqMsg_SpeechEnd!"); break;
    case 0x403: ConPrintf("%s\n", "vqMsg_SpeechFlushEnd!"); break;
    case 0x40F: ConPrintf("%s\n", "vqMsg_NoSpeechDetected!"); break;
    case 0x410: ConPrintf("%s\n", "vqMsg_ResponseTimeout!"); break;
    case 0x411: ConPrintf("%s\n", "vqMsg_SpeechTimeout!"); break;
    case vqMsg_Error: ConPrintf("%s\n", lParam ? reinterpret_cast<const char*>(lParam) : "(null)"); break;
    default: break;
    }
    return 0;
}

BuildEngine* CreateBuildEngine(const char* szInputDir)
{
    auto* pEngine = new (std::nothrow) BuildEngine();
    if (!pEngine) return nullptr;
    pEngine->pRamDisk = calloc(1, kBuildRamDiskBytes);
    if (!pEngine->pRamDisk) {
        ConPrintf("Error:malloc %d size failed!\r\n", static_cast<int>(kBuildRamDiskBytes));
        delete pEngine;
        return nullptr;
    }
    // Set before the engine is created, so that HostOpenFile already has the directory if creation
    // opens a file.
    if (szInputDir) pEngine->szInputDir = szInputDir;
    vqPCUserOS host{};
    host.nSize = sizeof(vqPCUserOS);
    host.bCheckCRC = 0;
    host.pRAMDisk = pEngine->pRamDisk;
    host.nRAMDiskSize = kBuildRamDiskBytes;
    host.lpfnRealloc = HostRealloc;
    host.lpfnFree = HostFree;
    host.lpfnMapFile = HostMapFile;
    host.lpfnUnmapFile = HostUnmapFile;
    host.lpfnOpenFile = HostOpenFile;
    host.lpfnCloseFile = HostCloseFile;
    host.lpfnReadFile = HostReadFile;
    host.lpfnWriteFile = nullptr; // what the engine saves stays on its RAM disk
    host.lpfnMessage = nullptr;   // engine events go nowhere during a build
    host.pUserData = pEngine;
    if (EsrCreateForBuild(&pEngine->pObj, &host) != 0 || !pEngine->pObj) {
        free(pEngine->pRamDisk);
        delete pEngine;
        return nullptr;
    }
    return pEngine;
}

int DestroyBuildEngine(BuildEngine* pEngine)
{
    if (!pEngine) return 0;
    // The engine goes first: it was given the RAM disk and pEngine to work with, so both must
    // outlive it.
    EsrDestroy(pEngine->pObj);
    free(pEngine->pRamDisk);
    delete pEngine;
    return 0;
}
