#include "common/vquseroswrapper.h"

#include "common/ramdisk.h"
#include "common/vqbyteorder.h"
#include "common/vqerrorcode.h"
#include "common/vqfile.h"
#include "common/vqlog.h"
#include "common/vqmemory.h"

// "vqCMNParam.vrf": the resource whose model type sizes the internal RAM
// disk of a host without lpfnRealloc.
static constexpr u16 kCmnParamName[] = {'v', 'q', 'C', 'M', 'N', 'P', 'a', 'r', 'a', 'm', '.', 'v', 'r', 'f', 0};

u32 vqIsLittleEndian()
{
    const u8 aBytes[4] = {0, 1, 2, 3};
    u32 v = 0;
    vqMemCopy(&v, aBytes, 4);
    return v == 0x03020100u ? 0xFFFFFFFFu : 0;
}

u32 vqRdU32Host(const UserSystemState* pSys, const u8* p)
{
    return pSys->bLittleEndian != 0 ? vqRdU32Le(p) : vqRdU32Be(p);
}

void vqWrU32Host(const UserSystemState* pSys, u8* p, u32 v)
{
    if (pSys->bLittleEndian != 0) vqWrU32Le(p, v);
    else vqWrU32Be(p, v);
}

u32 vqByteSwap32(u32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

void* vqHost_Realloc(UserSystemState* pSys, void* pBlock, u32 nSize)
{
    if (pSys->host.lpfnRealloc == nullptr) return nullptr;
    return pSys->host.lpfnRealloc(pSys->host.pUserData, pBlock, nSize);
}

void vqHost_Free(UserSystemState* pSys, void* pBlock)
{
    if (pSys->host.lpfnFree != nullptr && pBlock != nullptr) pSys->host.lpfnFree(pSys->host.pUserData, pBlock);
}

const void* vqHost_MapFile(UserSystemState* pSys, const u16* szName, u32* pnImageSize)
{
    *pnImageSize = 0;
    if (pSys->host.lpfnMapFile == nullptr) return nullptr;
    const void* pImage = pSys->host.lpfnMapFile(pSys->host.pUserData, szName, pnImageSize);
    if (pImage == nullptr) *pnImageSize = 0;
    return pImage;
}

void vqHost_UnmapFile(UserSystemState* pSys, const void* pImage)
{
    if (pSys->host.lpfnUnmapFile != nullptr && pImage != nullptr)
        pSys->host.lpfnUnmapFile(pSys->host.pUserData, pImage);
}

void* vqHost_OpenFile(UserSystemState* pSys, const u16* szName, u32 nAccess, u32 nDataType)
{
    return pSys->host.lpfnOpenFile(pSys->host.pUserData, szName, nAccess, nDataType);
}

u32 vqHost_CloseFile(UserSystemState* pSys, void* hFile)
{
    return pSys->host.lpfnCloseFile(pSys->host.pUserData, hFile);
}

u32 vqHost_ReadFile(UserSystemState* pSys, void* hFile, void* pBuffer, u32 nOffset, u32 nCount)
{
    return pSys->host.lpfnReadFile(pSys->host.pUserData, hFile, pBuffer, nOffset, nCount);
}

u32 vqHost_WriteFile(UserSystemState* pSys, void* hFile, const void* pData, u32 nOffset, u32 nCount)
{
    if (pSys->host.lpfnWriteFile == nullptr) return 0;
    return pSys->host.lpfnWriteFile(pSys->host.pUserData, hFile, pData, nOffset, nCount);
}

u32 vqHost_Message(UserSystemState* pSys, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    if (pSys->host.lpfnMessage == nullptr) return 1;
    return pSys->host.lpfnMessage(pSys->host.pUserData, pObject, nMessage, wParam, lParam);
}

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
