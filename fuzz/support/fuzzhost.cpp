#include "support/fuzzhost.h"

#include "common/vquseroswrapper.h"

#include <cstdlib>
#include <cstring>

namespace {

// The engine's minimum arenas, as its create calls ask for them.
constexpr u32 kMinRAM = 409600;
constexpr u32 kMinFastRAM = 1536;
constexpr u32 kMaxBlockBytes = 64u << 20; // the largest block the host hands out

FuzzHost* hostOf(void* pUser) { return static_cast<FuzzHost*>(pUser); }

// A read handle: the file it reads.
struct Handle {
    const std::vector<u8>* pBytes;
};

} // namespace

FuzzHost::~FuzzHost() = default;

void FuzzHost::PutFile(const std::string& szName, std::vector<u8> bytes) { m_files[szName] = std::move(bytes); }

const vqPCUserOS* FuzzHost::Record()
{
    m_record = vqPCUserOS{
        .nSize = sizeof(vqPCUserOS),
        .bCheckCRC = 1,
        .pRAM = nullptr,
        .nRAMSize = 0,
        .pFastRAM = nullptr,
        .nFastRAMSize = 0,
        .pRAMDisk = nullptr,
        .nRAMDiskSize = 0,
        .lpfnRealloc = realloc,
        .lpfnFree = free,
        .lpfnMapFile = m_bMap ? mapFile : nullptr,
        .lpfnUnmapFile = m_bMap ? unmapFile : nullptr,
        .lpfnOpenFile = openFile,
        .lpfnCloseFile = closeFile,
        .lpfnReadFile = readFile,
        .lpfnWriteFile = nullptr,
        .lpfnMessage = nullptr,
        .pUserData = this,
    };
    return &m_record;
}

UserSystemState* FuzzHost::Start()
{
    (void)Record();
    void* pObject = nullptr;
    if (UserSystem(&pObject, &m_record, 0, kMinRAM, kMinFastRAM) != 0) return nullptr;
    return static_cast<UserSystemState*>(pObject);
}

void FuzzHost::Stop(UserSystemState* pSys)
{
    if (pSys != nullptr) (void)UserSystemUninit(pSys);
}

const std::vector<u8>* FuzzHost::find(const u16* szName) const
{
    std::string szAscii;
    for (size_t i = 0; szName != nullptr && szName[i] != 0; i++)
        szAscii.push_back(szName[i] < 0x80 ? static_cast<char>(szName[i]) : '?');
    auto it = m_files.find(szAscii);
    return it == m_files.end() ? nullptr : &it->second;
}

// A device has a few megabytes: a file that claims gigabytes makes the
// engine ask for them, and the answer is no, as it would be there.
void* FuzzHost::realloc(void* pUser, void* pBlock, u32 nSize)
{
    const u32 nTrapAbove = hostOf(pUser)->m_nTrapAbove;
    if (nTrapAbove != 0 && nSize > nTrapAbove) __builtin_trap();
    return nSize <= kMaxBlockBytes ? std::realloc(pBlock, nSize) : nullptr;
}

void FuzzHost::free(void*, void* pBlock) { std::free(pBlock); }

const void* FuzzHost::mapFile(void* pUser, const u16* szName, u32* pnImageSize)
{
    const std::vector<u8>* pBytes = hostOf(pUser)->find(szName);
    if (pBytes == nullptr || pBytes->empty()) return nullptr;
    *pnImageSize = static_cast<u32>(pBytes->size());
    return pBytes->data();
}

void FuzzHost::unmapFile(void*, const void*) {}

void* FuzzHost::openFile(void* pUser, const u16* szName, u32 nAccess, u32)
{
    if (nAccess != vqFileAccess_Read) return nullptr;
    const std::vector<u8>* pBytes = hostOf(pUser)->find(szName);
    return pBytes != nullptr ? new Handle{pBytes} : nullptr;
}

u32 FuzzHost::closeFile(void*, void* hFile)
{
    delete static_cast<Handle*>(hFile);
    return 1;
}

u32 FuzzHost::readFile(void*, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    const std::vector<u8>& bytes = *static_cast<Handle*>(hFile)->pBytes;
    if (nOffset > bytes.size() || nCount > bytes.size() - nOffset) return 0;
    if (nCount != 0) std::memcpy(pBuffer, bytes.data() + nOffset, nCount);
    return 1;
}
