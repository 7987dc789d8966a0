#pragma once
// The host record vqPCUserOS: how a host hands the engine library its memory
// buffers and its memory, file and message services. The engine calls no
// operating-system service of its own; everything it needs comes through
// this record, which the start-up (common/vquseroswrapper.h) checks and
// copies once.
//
// Every callback receives the record's pUserData first, so a host reaches
// its own state without globals. The message callback also receives the
// engine object that sends the message. Message parameters and handles are
// pointer-sized: log data and error texts travel as pointers.
//
// The pointers and callbacks are pointer-sized, so a host sets nSize to
// sizeof(vqPCUserOS) and value-initialises the record before filling it.
//
// Host memory callbacks:
//   lpfnRealloc(user, block or null, size): a new block (null block) or the
//     block resized; null when there is no memory. The engine asks for its
//     request plus the room for a block header and its alignment.
//   lpfnFree(user, block): gives back a block exactly as lpfnRealloc
//     returned it. Required when lpfnRealloc is given.
// Host file callbacks (names are UTF-16, at most 16 units, zero-ended):
//   lpfnMapFile(user, name, &image size): optional. The whole file image,
//     its 28-byte data-file header included, or null when the file cannot be
//     mapped; the image size lets the engine refuse a header that claims
//     more than the image holds. Asked first when a file is opened for
//     reading.
//   lpfnUnmapFile(user, image): optional; receives what lpfnMapFile returned.
//   lpfnOpenFile(user, name, vqFileAccess, vqDataType): a handle or null.
//     Required. The data type lets the host choose a directory.
//   lpfnCloseFile(user, handle): nonzero on success. Required.
//   lpfnReadFile(user, handle, buffer, offset, count): reads count bytes at
//     the absolute file offset (header included); nonzero only when all of
//     them were read. Required.
//   lpfnWriteFile(user, handle, data, offset, count): nonzero on success.
//     Optional: without it the engine saves its data into RAM disks.
// Host messages:
//   lpfnMessage(user, engine object, message, wParam, lParam): optional; the
//     EsrHostMsg numbers below and the engine's own events. Without it no
//     message, no log and no lock is ever sent.

#include "common/vqtypes.h"

#include <cstdint>

// How a file is opened.
enum vqFileAccess : u32 {
    vqFileAccess_Read = 1,
    vqFileAccess_Write = 2,
};

// What a file holds; passed through to lpfnOpenFile.
enum vqDataType : u32 {
    vqDataType_Resource = 1,  // read-only engine resources
    vqDataType_UserData = 2,  // sessions, voice tags
    vqDataType_Built = 3,     // built lexicons and grammars
};

// Messages the platform layer sends to the host. The engine's own event
// messages (creation, audio, speech events, results) use other numbers.
enum EsrHostMsg : u32 {
    vqMsg_Sleep = 0x101,    // wParam milliseconds; reply 0 handled, nonzero: never again
    vqMsg_Yield = 0x102,    // reply 0 handled, nonzero: never again
    vqMsg_Lock = 0x103,     // take the host's re-entrant lock; nonzero: no more locking
    vqMsg_Unlock = 0x104,   // release it; nonzero: no more locking
    vqMsg_LogData = 0x110,  // wParam byte count, lParam the bytes; see common/vqlog.h
    // Only in engines built with ENGINE_TTS_TRACE: a word's phones as the
    // front end gave them. wParam: the word's text (UTF-16, zero-ended);
    // lParam: "<count>\r\n" and one " <phone name>\r\n" per phone (narrow,
    // zero-ended). The host appends them to "TTSPhone.txt"
    // (platform/phonetrace.h). The reply is ignored.
    vqMsg_PhoneTrace = 0x111,
    vqMsg_Create = 0x200,   // a recogniser object is being created; the reply is ignored
    vqMsg_Destroy = 0x201,  // the engine object has ended; the reply is returned
    vqMsg_ToStartAudioRec = 0x310,    // the host should start recording
    vqMsg_ToStopAudioRec = 0x311,     // the host should stop recording
    vqMsg_SpeechStart = 0x401,        // the speech front end found speech
    vqMsg_SpeechEnd = 0x402,          // the speech has ended
    vqMsg_SpeechFlushEnd = 0x403,     // the audio ended inside speech
    vqMsg_NoSpeechDetected = 0x40F,   // the audio ended without speech
    vqMsg_ResponseTimeout = 0x410,    // no speech within the response time-out
    vqMsg_SpeechTimeout = 0x411,      // the speech lasted longer than the speech time-out
    vqMsg_Stopped = 0x412,            // EsrStop was called
    vqMsg_Result = 0x500,             // wParam the result count, lParam the EsrResult array
    vqMsg_Error = 0xFFFF,   // lParam: the error text (narrow, zero-ended); reply ignored
};

using vqReallocFunc = void* (*)(void* pUserData, void* pBlock, u32 nSize);
using vqFreeFunc = void (*)(void* pUserData, void* pBlock);
using vqMapFileFunc = const void* (*)(void* pUserData, const u16* szName, u32* pnImageSize);
using vqUnmapFileFunc = void (*)(void* pUserData, const void* pImage);
using vqOpenFileFunc = void* (*)(void* pUserData, const u16* szName, u32 nAccess, u32 nDataType);
using vqCloseFileFunc = u32 (*)(void* pUserData, void* hFile);
using vqReadFileFunc = u32 (*)(void* pUserData, void* hFile, void* pBuffer, u32 nOffset, u32 nCount);
using vqWriteFileFunc = u32 (*)(void* pUserData, void* hFile, const void* pData, u32 nOffset, u32 nCount);
using vqMessageFunc = u32 (*)(void* pUserData, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam);

struct vqPCUserOS {
    u32 nSize;       // sizeof(vqPCUserOS) as the host built it; smaller is refused
    u32 bCheckCRC;   // nonzero: opening a file verifies its payload checksum
    void* pRAM;      // main memory buffer (the main arena), or null
    u32 nRAMSize;
    void* pFastRAM;  // fast memory buffer (the fast arena), or null
    u32 nFastRAMSize;
    void* pRAMDisk;  // the user RAM disk, kept across engine lifetimes, or null
    u32 nRAMDiskSize;
    vqReallocFunc lpfnRealloc;
    vqFreeFunc lpfnFree;
    vqMapFileFunc lpfnMapFile;
    vqUnmapFileFunc lpfnUnmapFile;
    vqOpenFileFunc lpfnOpenFile;
    vqCloseFileFunc lpfnCloseFile;
    vqReadFileFunc lpfnReadFile;
    vqWriteFileFunc lpfnWriteFile;
    vqMessageFunc lpfnMessage;
    void* pUserData;  // handed to every callback, and kept for the engine's user-data calls
};
