#pragma once
// Programming interface of the text front end: create an instance inside a
// caller's work buffer over the front end's resource files, set and read its
// parameters by number, feed it a text, read back the phone ids of the words
// it found one combination of alternative pronunciations at a time, and
// destroy it. Every call except TtsCreate takes the instance first and
// checks it; every call returns a TtsErr code in the low 16 bits of its
// result (TtsGetHmmIdResult also returns a TtsResultCode).
//
// Parameter values are pointer-sized (uintptr_t), because some parameters
// carry a pointer (the input text, the callbacks). Signed parameters (speed,
// pitch, volume) are passed as the two's complement of the number in
// uintptr_t, e.g. static_cast<uintptr_t>(intptr_t{-100}).

#include "common/vqtypes.h"

#include <cstdint>

struct TtsInstance;
struct UserSystemState;

// --- Status codes ---

enum TtsErr : u32 {
    TtsErr_Success = 0,
    TtsErr_TextMarkNotApplied = 0x8000,  // text-mark value 2 is not applied
    TtsErr_NotSupported = 0x8001,        // parameter id known but not supported
    TtsErr_InvInstance = 0x8002,         // null instance, or not a front-end instance
    TtsErr_NullPointer = 0x8003,         // a required pointer argument is null
    TtsErr_BufferTooSmall = 0x8004,      // the work buffer cannot hold the instance and its parts
    TtsErr_Busy = 0x8005,                // a run is under way (TtsIsBusy: idle)
    TtsErr_UnknownParam = 0x8006,        // unknown parameter id
    TtsErr_OutOfRange = 0x8007,          // parameter value out of range
    TtsErr_PhoneOutOfRange = 0x8008,     // result refused: a phone id was out of range
    TtsErr_WordOverflow = 0xFFFD,        // result refused: too many words, or a word too long
    TtsErr_Failed = 0xFFFF,              // result does not fit, no words, or the run failed
};

// Further results of TtsGetHmmIdResult.
enum TtsResultCode : u32 {
    TtsResult_More = 15,  // another combination of alternatives follows
    TtsResult_Last = 255, // this was the last combination
};

// TtsWordStatus: how the latest run filled the word records.
enum TtsWordStatus : u32 {
    TtsWordStatus_Good = 0,
    TtsWordStatus_TooManyWords = 1,    // the input needed more than kTtsMaxWords records
    TtsWordStatus_WordTooLong = 2,     // a word's phone ids would pass its record
    TtsWordStatus_PhoneOutOfRange = 3, // a phone id was out of range for its language
};

// TtsPhoneId values with a meaning of their own.
inline constexpr u8 kTtsPhoneEndOfWord = 254;   // follows every word in a result
inline constexpr u8 kTtsPhoneSeparator = 255;   // between alternatives inside a word record

// --- Parameters ---

enum TtsParamId : u32 {
    TtsParam_ChangeCallback = 0x000,     // TtsChangeCallback or null
    TtsParam_Language = 0x100,           // 1 Chinese, 2 English, 3 pure English
    TtsParam_CodePage = 0x101,           // 437, 936, 950, 1200, 1201, 23456, 65001
    TtsParam_TextMark = 0x102,           // 0, 1: recognise in-text marks (2 is not applied)
    TtsParam_TextRange = 0x103,          // 0 to 3
    TtsParam_InputMode = 0x200,          // 0 memory text, 1 host input callback
    TtsParam_InputText = 0x201,          // pointer to the text
    TtsParam_InputTextLength = 0x202,    // the text's length in bytes
    TtsParam_InputCallback = 0x203,      // TtsInputCallback
    TtsParam_NumberStrategy = 0x302,     // 0 to 2
    TtsParam_ChineseOneReading = 0x303,  // 0, 1: how the digit one is read in Chinese
    TtsParam_ProsodyMark = 0x304,        // non-zero: prosody marks in the text
    TtsParam_OutputVoice = 0x400,        // non-zero: audio output on
    TtsParam_OutputCallback = 0x401,     // TtsOutputCallback
    TtsParam_Speaker = 0x500,            // 1 to 20 or 99 a speaker; 51 to 55 a voice-change preset
    TtsParam_Style = 0x501,              // 0 to 2
    TtsParam_Speed = 0x502,              // -32,768 to 32,767
    TtsParam_Pitch = 0x503,              // -32,768 to 32,767
    TtsParam_Volume = 0x504,             // -32,768 to 32,767
};

// Host callbacks. nUser is the instance's user word, always 0. A non-zero
// result is an error that ends the run's output (see TtsRun).
//
// Told of a parameter change that did not come through TtsSetParam (an
// in-text control mark during a run): the parameter id and its value in the
// form TtsGetParam gives.
using TtsChangeCallback = u16 (*)(uintptr_t nUser, u32 nParamId, u32 nValue);
// Supplies input text: at most *pnRoom bytes to pDst; *pnRoom (In/Out) is
// the room on entry and the bytes supplied on return. Returns 0 data
// supplied, 1 end of input, anything else an error.
using TtsInputCallback = u16 (*)(uintptr_t nUser, void* pDst, u32* pnRoom);
// Receives audio: PCM with the format code's low 16 bits as nCode, or an
// event with nCode 0 and a 4-byte record holding 1.
using TtsOutputCallback = u16 (*)(uintptr_t nUser, u32 nCode, const void* pData, u32 nBytes);

// --- Instance ---

// Creates an instance inside the nBufferSize bytes of pWorkBuffer (which the
// caller keeps owning and must not touch until TtsDestroy), over the
// resource files named by the nNames UTF-16 names of ppNames, opened through
// the engine context pContext. Stores the instance in *ppInstance (Out),
// null on every failure. Returns 0; TtsErr_NullPointer for a null
// ppInstance or work buffer; TtsErr_BufferTooSmall when the buffer cannot
// hold the instance and its parts; or the resource layer's code when the
// files cannot be opened. A failed create leaves nothing to destroy.
[[nodiscard]] u32 TtsCreate(TtsInstance** ppInstance, UserSystemState* pContext, void* pWorkBuffer,
                            u32 nBufferSize, const u16* const* ppNames, u32 nNames);

// Destroys the instance: every part is released in the reverse order of its
// creation. The work buffer then belongs to the caller again. Returns 0 or
// TtsErr_InvInstance.
[[nodiscard]] u32 TtsDestroy(TtsInstance* pInstance);

// 0 while a run is under way, TtsErr_Busy when idle, TtsErr_InvInstance.
[[nodiscard]] u32 TtsIsBusy(TtsInstance* pInstance);

// Takes the text at pText (In) of nLength bytes (-1: up to the first zero
// byte) as the new memory input, clears the previous result and runs.
// Returns 0; TtsErr_Failed when the run reported an error; TtsErr_NullPointer
// for a null text; TtsErr_OutOfRange for a negative length other than -1;
// TtsErr_Busy during a run; TtsErr_InvInstance. nUnused is ignored.
[[nodiscard]] u32 TtsInputCommand(TtsInstance* pInstance, const void* pText, i32 nLength, u32 nUnused);

// Runs the front end once over the current input from its start. Returns
// the run error (0, or the failing host callback's result), TtsErr_Busy when
// a run is already under way, or TtsErr_InvInstance.
[[nodiscard]] u32 TtsRun(TtsInstance* pInstance);

// Selects the memory input with the text pText (In) of nLength bytes (-1:
// up to the first zero byte) and runs. Results as TtsRun, and as
// TtsInputCommand for the text arguments.
[[nodiscard]] u32 TtsRunText(TtsInstance* pInstance, const void* pText, i32 nLength);

// Selects the host input callback and runs. Results as TtsRun.
[[nodiscard]] u32 TtsRunInputCallback(TtsInstance* pInstance);

// Copies the next combination of the latest run's words into pBuffer (Out):
// each word's current alternative followed by kTtsPhoneEndOfWord, in text
// order. *pnLength (In/Out) is the buffer's capacity on entry (at most
// 1,024) and the bytes written on return. Returns TtsResult_More when
// another combination follows, TtsResult_Last after the last one (the next
// call starts again with the first). On every error *pnLength is 0 and no
// ids are passed on: TtsErr_PhoneOutOfRange or TtsErr_WordOverflow for a
// run whose records were refused; TtsErr_Failed when there are no words,
// the capacity exceeds 1,024 or the combination does not fit (the cursors
// are then left where they were); TtsErr_NullPointer; TtsErr_InvInstance.
[[nodiscard]] u32 TtsGetHmmIdResult(TtsInstance* pInstance, u8* pBuffer, u32* pnLength);

// Sets parameter nParamId to nValue. Returns 0; TtsErr_InvInstance;
// TtsErr_UnknownParam; TtsErr_NotSupported; TtsErr_OutOfRange;
// TtsErr_Busy for ids that a run refuses; TtsErr_TextMarkNotApplied.
[[nodiscard]] u32 TtsSetParam(TtsInstance* pInstance, u32 nParamId, uintptr_t nValue);

// Reads parameter nParamId into *pnValue (Out). Returns 0;
// TtsErr_InvInstance; TtsErr_NullPointer for a null pnValue;
// TtsErr_UnknownParam; TtsErr_NotSupported.
[[nodiscard]] u32 TtsGetParam(TtsInstance* pInstance, u32 nParamId, uintptr_t* pnValue);

// For the two bytes at p (In/Out): when the second is 23 and the first is
// "7", "w", "m" or "F", raises the first by 2 and returns -1; otherwise
// changes nothing and returns 0.
[[nodiscard]] i32 TtsBumpCodePair(u8* p);
