/*
 * Connects the engine to its host: platform calls go out through the callback slots kept in
 * UserSystemState, and u32 values are read and written in the byte order recorded there. Each
 * vqHost_ wrapper passes the host's pUserData first and its own arguments after it, unchanged. The
 * byte-order helpers branch on bLittleEndian at run time, so that field must be set before they
 * are used.
 */
#include "common/vqhost.h"

#include "common/vqbyteorder.h"
#include "common/vqmemory.h"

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

// Moves each byte to its mirrored place: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000,
// which combine to 0x44332211.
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
    // A callback may have written a size before it failed; clearing it again keeps a null image
    // paired with size 0.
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
    // Called without a null test, as are the close and read slots below, so the host must supply
    // all three.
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
    // A nonzero reply means "not handled", so without a callback the first lock, sleep, yield or
    // log request turns its switch off.
    if (pSys->host.lpfnMessage == nullptr) return 1;
    return pSys->host.lpfnMessage(pSys->host.pUserData, pObject, nMessage, wParam, lParam);
}
