#pragma once
// The engine host of the fuzz targets: memory from the C heap and data files
// held in memory, handed to the engine either as mapped images or through
// the open and read callbacks, so that both of the engine's read paths see
// the input. A read past a file's end fails, as it does on a device.
//
// It stays apart from the tools' host base (tools/common/toolhost.h),
// which opens files on disk and serves the built-in "grm.vrf": here every
// file, "grm.vrf" too, is what the target put in memory (often built from
// the fuzzer's input), mapping is offered or not, large requests are
// refused or trap, and blocks given back are recycled and poisoned under
// the sanitizer.

#include "common/vquseros.h"

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct UserSystemState;

// What the engine's platform layer may ask for beside the bytes of the
// files it reads: its object, the internal RAM disk (256,000 bytes) and a
// page cache (at most 2,050 slots of 1,025 bytes), with room to spare.
inline constexpr u32 kFuzzPlatformBytes = 4u << 20;

// Blocks given back that a recycling host keeps poisoned before it hands
// any of them out again, so that a use of a block soon after it was given
// back is a finding. More make a kept block wait longer, but a reading then
// needs new blocks more often, and each input that allocates more than it
// frees makes the fuzzer search the heap for leaks: at 1,024 the Chinese
// targets ran at half the speed of 256.
inline constexpr size_t kFuzzRestingBlocks = 256;

class FuzzHost {
public:
    // bMap: offer lpfnMapFile; without it every file goes through reads.
    explicit FuzzHost(bool bMap) : m_bMap(bMap) {}
    ~FuzzHost();
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

    // Serves szName (ASCII) with the given bytes.
    void PutFile(const std::string& szName, std::vector<u8> bytes);
    // The bytes served as szName, for a target that changes them in place
    // between engine runs (never while one runs); null when none.
    std::vector<u8>* File(const std::string& szName);
    // A request for a block above nBytes traps: for targets whose input
    // bounds what the engine may ask for, so that a size field believed
    // before the file is seen to hold it is a finding, not a refusal.
    // Without it requests above 64 MiB are refused, as a device would.
    void TrapBlocksAbove(u32 nBytes) { m_nTrapAbove = nBytes; }
    // Under the address sanitizer, keeps the blocks the engine gives back
    // and hands one out again for a request of its size once
    // kFuzzRestingBlocks later blocks have been given back: a reading that
    // allocates hundreds of small blocks spends most of its time in the
    // sanitizer's allocator otherwise. A kept block is poisoned until it is
    // handed out, so that a use after it was given back is still a finding,
    // as is a block given back twice, or one still out when Stop has ended
    // the engine. Without the sanitizer it does nothing.
    void RecycleBlocks();

    // Starts an engine platform state over the host (UserSystem); null when
    // the engine refuses. Stop ends it; the host must outlive it.
    UserSystemState* Start();
    // The host record Start uses, for engine calls that create an object
    // themselves (EsrCreate).
    const vqPCUserOS* Record();
    void Stop(UserSystemState* pSys);

private:
    static void* realloc(void* pUser, void* pBlock, u32 nSize);
    static void free(void* pUser, void* pBlock);
    static const void* mapFile(void* pUser, const u16* szName, u32* pnImageSize);
    static void unmapFile(void* pUser, const void* pImage);
    static void* openFile(void* pUser, const u16* szName, u32 nAccess, u32 nDataType);
    static u32 closeFile(void* pUser, void* hFile);
    static u32 readFile(void* pUser, void* hFile, void* pBuffer, u32 nOffset, u32 nCount);

    const std::vector<u8>* find(const u16* szName) const;

    void* takeKept(u32 nSize);
    bool keep(void* pBlock);
    static bool isKept(void* pBlock);
    static void* takeBack(void* pBlock);

    bool m_bMap;
    u32 m_nTrapAbove = 0;                       // 0: refuse above 64 MiB instead
    bool m_bRecycle = false;                    // RecycleBlocks was called (and the sanitizer is on)
    size_t m_nLive = 0;                         // blocks handed out and not given back, when recycling
    std::deque<void*> m_resting;                // given back, poisoned, oldest first
    std::map<size_t, std::vector<void*>> m_ready;  // rested, poisoned, by size: handed out again
    vqPCUserOS m_record{};                      // the engine copies it at start
    std::map<std::string, std::vector<u8>> m_files;
};
