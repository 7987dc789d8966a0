#include "common/vquseroswrapper.h"

#include "common/ramdisk.h"
#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vqmem.h"
#include "common/vqmemory.h"

// "vqCMNParam.vrf": the resource whose model type sizes the internal RAM
// disk of a host without lpfnRealloc.
static constexpr u16 kCmnParamName[] = {'v', 'q', 'C', 'M', 'N', 'P', 'a', 'r', 'a', 'm', '.', 'v', 'r', 'f', 0};

// Gives every host block on the chain of *pLocal back to the host. The
// chain lives in the blocks themselves, so the link is read first.
static void giveBackHostBlocks(UserSystemState* pLocal)
{
    MemBlockHeader* pBlock = pLocal->pHostBlocks;
    pLocal->pHostBlocks = nullptr;
    while (pBlock != nullptr) {
        MemBlockHeader* pNext = pBlock->pNext;
        vqHost_Free(pLocal, reinterpret_cast<u8*>(pBlock) - pBlock->nPad);
        pBlock = pNext;
    }
}

// Size of the internal RAM disk of a host without lpfnRealloc: 7/8 of what
// the main arena has left beyond the reserve that the model type needs,
// less the user disk. *pnSize (Out); returns a vqErr.
static u32 internalDiskSizeFromModel(UserSystemState* pSys, u32* pnSize)
{
    void* hFile = vqHost_OpenFile(pSys, kCmnParamName, vqFileAccess_Read, vqDataType_Resource);
    if (hFile == nullptr) return vqErr_NotFound;
    u8 aType[4];
    const bool bRead = vqHost_ReadFile(pSys, hFile, aType, kModelTypeFileOffset, 4) != 0;
    const u32 nType = bRead ? vqRdU32Host(pSys, aType) : 0;
    (void)vqHost_CloseFile(pSys, hFile);
    u64 nReserve = 0;
    if (nType == 1) nReserve = kReserveModelType1;
    else if (nType == 2) nReserve = kReserveModelType2;
    else return vqErr_InvResource;

    const u64 nAvail = pSys->pMainArena != nullptr ? pSys->pMainArena->nSize : 0;
    u64 nSize = 0;
    if (nAvail > nReserve) {
        if (pSys->host.pRAMDisk != nullptr) {
            const u64 nUser = pSys->host.nRAMDiskSize;
            const u64 nShare = ((nAvail + nUser - nReserve) * 7) >> 3;
            nSize = nShare > nUser ? nShare - nUser : 0;
        } else {
            nSize = ((nAvail - nReserve) * 7) >> 3;
        }
    }
    *pnSize = static_cast<u32>(nSize);
    return vqErr_Success;
}

// RAM disks, only for a host without lpfnWriteFile: the user disk in the
// host's buffer, and an internal disk unless the user disk is as large.
static u32 setUpRamDisks(UserSystemState* pSys)
{
    if (pSys->host.lpfnWriteFile != nullptr) return vqErr_Success;
    u32 nInternal = kInternalDiskWithHost;
    if (pSys->host.lpfnRealloc == nullptr) {
        const u32 nErr = internalDiskSizeFromModel(pSys, &nInternal);
        if (nErr != vqErr_Success) return nErr;
    }
    bool bUserEnough = false;
    if (pSys->host.pRAMDisk != nullptr) {
        pSys->pUserDisk = RamDisk_Init(pSys->host.pRAMDisk, pSys->host.nRAMDiskSize, 1);
        bUserEnough = pSys->pUserDisk != nullptr && pSys->host.nRAMDiskSize >= nInternal;
    }
    // A size too small for the disk's head gives no internal disk: it would
    // hold nothing and accept nothing.
    if (!bUserEnough && nInternal >= sizeof(RamDisk)) {
        void* pBuffer = vqMalloc(pSys, nInternal);
        if (pBuffer == nullptr) return vqErr_OutOfMemory;
        pSys->pInternalDisk = RamDisk_Init(pBuffer, nInternal, 0);
    }
    return vqErr_Success;
}

u32 UserSystem(void** ppObject, const vqPCUserOS* pHost, u32 nObjectSize, u32 nMinRAM, u32 nMinFastRAM)
{
    if (ppObject == nullptr) return vqErr_InvArg;
    *ppObject = nullptr;
    if (pHost == nullptr) return vqErr_InvArg;
    if (nObjectSize < kUserObjectMinBytes) nObjectSize = kUserObjectMinBytes;
    // The size first: a shorter record from another build is not read past
    // its end.
    if (pHost->nSize < sizeof(vqPCUserOS)) return vqErr_InvArg;

    UserSystemState local;
    vqMemZero(&local, sizeof(local));
    vqMemCopy(&local.host, pHost, sizeof(vqPCUserOS));
    vqPCUserOS& host = local.host;
    if (host.pRAM == nullptr && host.lpfnRealloc == nullptr) return vqErr_OutOfMemory;
    if (host.lpfnRealloc == nullptr && host.nRAMSize < nMinRAM) return vqErr_OutOfMemory;
    if (host.nFastRAMSize < nMinFastRAM) {
        host.pFastRAM = nullptr;
        host.nFastRAMSize = 0;
    }
    if (host.lpfnRealloc != nullptr && host.lpfnFree == nullptr) return vqErr_InvArg;
    if (host.lpfnOpenFile == nullptr || host.lpfnCloseFile == nullptr || host.lpfnReadFile == nullptr)
        return vqErr_InvArg;

    local.bLittleEndian = vqIsLittleEndian();
    local.pMainArena = host.pRAM != nullptr ? vqArenaInit(host.pRAM, host.nRAMSize) : nullptr;
    local.pFastArena = host.pFastRAM != nullptr ? vqArenaInit(host.pFastRAM, host.nFastRAMSize) : nullptr;

    void* pObject = vqMallocFast(&local, nObjectSize);
    if (pObject == nullptr) return vqErr_OutOfMemory;
    UserSystemState* pSys = static_cast<UserSystemState*>(pObject);
    vqMemCopy(pSys, &local, sizeof(local));
    vqMemZero(pSys + 1, nObjectSize - static_cast<u32>(sizeof(UserSystemState)));

    const u32 nErr = setUpRamDisks(pSys);
    if (nErr != vqErr_Success) {
        // Whatever came from the host goes back; arena memory is the host's
        // buffer anyway.
        vqMemCopy(&local, pSys, sizeof(local));
        giveBackHostBlocks(&local);
        return nErr;
    }
    const u32 nOn = pSys->host.lpfnMessage != nullptr ? 1 : 0;
    pSys->bLogOn = pSys->bSleepOn = pSys->bYieldOn = pSys->bLockOn = nOn;
    *ppObject = pObject;
    return vqErr_Success;
}

u32 UserSystemUninit(void* pObject)
{
    if (pObject == nullptr) return 1;
    UserSystemState* pSys = static_cast<UserSystemState*>(pObject);
    VQ_CHECK(pSys, pSys->nOpenFiles == 0 && pSys->pOpenFiles == nullptr, "every file is closed before the end");
    if (pSys->pInternalDisk != nullptr) {
        vqFree(pSys, pSys->pInternalDisk);
        pSys->pInternalDisk = nullptr;
    }
    if (pSys->pUserDisk != nullptr) {
        RamDisk_EndBorrows(pSys->pUserDisk);
        RamDisk_UpdateCRC(pSys->pUserDisk);
    }
    while (pSys->pOpenFiles != nullptr) CloseFile(pSys->pOpenFiles);
    VQ_CHECK(pSys, pSys->nAllocCount == 1, "only the engine object is left at the end");

    UserSystemState local;
    vqMemCopy(&local, pSys, sizeof(local));
    vqMemZero(pObject, kUserObjectClearBytes);
    giveBackHostBlocks(&local);
    return vqSendMessage(&local, vqMsg_Destroy, 0, 0);
}
