#include "support/fuzzhost.h"

#include "common/vquseroswrapper.h"

#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_HOST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_HOST_ASAN 1
#endif
#if defined(FUZZ_HOST_ASAN)
#include <sanitizer/asan_interface.h>
// The sanitizer's runtime (clang's and GCC's) has it; GCC ships no header
// that declares it.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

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

FuzzHost::~FuzzHost()
{
    for (void* pBlock : m_resting) std::free(takeBack(pBlock));
    for (auto& [nSize, blocks] : m_ready)
        for (void* pBlock : blocks) std::free(takeBack(pBlock));
}

void FuzzHost::PutFile(const std::string& szName, std::vector<u8> bytes) { m_files[szName] = std::move(bytes); }

std::vector<u8>* FuzzHost::File(const std::string& szName)
{
    auto it = m_files.find(szName);
    return it == m_files.end() ? nullptr : &it->second;
}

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
    if (m_bRecycle && pSys != nullptr && m_nLive != 0) __builtin_trap();  // the engine ended with a block out
}

void FuzzHost::RecycleBlocks()
{
#if defined(FUZZ_HOST_ASAN)
    m_bRecycle = true;
#endif
}

// A kept block of exactly nSize bytes, unpoisoned, or null.
void* FuzzHost::takeKept(u32 nSize)
{
#if defined(FUZZ_HOST_ASAN)
    auto it = m_ready.find(nSize);
    if (it == m_ready.end() || it->second.empty()) return nullptr;
    void* pBlock = it->second.back();
    it->second.pop_back();
    ASAN_UNPOISON_MEMORY_REGION(pBlock, nSize);
    return pBlock;
#else
    (void)nSize;
    return nullptr;
#endif
}

// Whether pBlock is poisoned: a block the engine gave back and the host keeps.
bool FuzzHost::isKept(void* pBlock)
{
#if defined(FUZZ_HOST_ASAN)
    return __sanitizer_get_allocated_size(pBlock) != 0 && __asan_address_is_poisoned(pBlock);
#else
    (void)pBlock;
    return false;
#endif
}

// A kept block unpoisoned, for the C heap to free.
void* FuzzHost::takeBack(void* pBlock)
{
#if defined(FUZZ_HOST_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(pBlock, __sanitizer_get_allocated_size(pBlock));
#endif
    return pBlock;
}

// Keeps a block given back, poisoned; false when it is not kept (the
// caller frees it).
bool FuzzHost::keep(void* pBlock)
{
#if defined(FUZZ_HOST_ASAN)
    if (isKept(pBlock)) __builtin_trap();  // given back twice
    const size_t nSize = __sanitizer_get_allocated_size(pBlock);
    if (nSize == 0) return false;
    ASAN_POISON_MEMORY_REGION(pBlock, nSize);
    m_resting.push_back(pBlock);
    if (m_resting.size() > kFuzzRestingBlocks) {
        void* pRested = m_resting.front();
        m_resting.pop_front();
        std::vector<void*>& same = m_ready[__sanitizer_get_allocated_size(pRested)];
        if (same.size() < 256) same.push_back(pRested);
        else std::free(takeBack(pRested));
    }
    return true;
#else
    (void)pBlock;
    return false;
#endif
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
    if (nSize > kMaxBlockBytes) return nullptr;
    FuzzHost* pHost = hostOf(pUser);
    if (!pHost->m_bRecycle) return std::realloc(pBlock, nSize);
    if (pBlock != nullptr) {
        if (pHost->isKept(pBlock)) __builtin_trap();  // resized after it was given back
        if (nSize != 0) return std::realloc(pBlock, nSize);
        free(pUser, pBlock);
        return nullptr;
    }
    void* pNew = nSize != 0 ? pHost->takeKept(nSize) : nullptr;
    if (pNew == nullptr) pNew = std::malloc(nSize);
    if (pNew != nullptr) pHost->m_nLive++;
    return pNew;
}

void FuzzHost::free(void* pUser, void* pBlock)
{
    FuzzHost* pHost = hostOf(pUser);
    if (!pHost->m_bRecycle || pBlock == nullptr) {
        std::free(pBlock);
        return;
    }
    pHost->m_nLive--;
    if (!pHost->keep(pBlock)) std::free(pBlock);
}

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
