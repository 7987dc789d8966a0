#pragma once
// The front-end instance record (TtsInstance) and what the kernel's modules
// share about it. The instance is taken from the top of its own heap inside
// the caller's work buffer; its sub-objects (output direct, resource group,
// code pages, parser, engines, synthesizer, normaliser) and their observers
// come after it from the same heap and go back in the reverse order. The
// programming interface over it is sdk/vqtts.h.
//
// On a 64-bit host the record is larger than on the original 32-bit target
// (19,192 bytes there): its pointers are 8 bytes. Only sizeof counts; the
// layout never leaves the process.

#include "common/vqparam.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"
#include "vqttsfront/tts/kernel/vqtts_resample.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "vqttsfront/tts/textparser/kounicodetable.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct OutputDirect;
struct vqResGroup;
struct CodePageObject;
struct MixedTextParser;
struct TtsEngine;
struct MixedSynth;
struct SpecialMarkNormaliser;
struct CeFrontEndOps;
struct EnglishFrontOps;

inline constexpr u32 kTtsMaxWords = 128;          // word records per input
inline constexpr u32 kTtsWordIdBytes = 128;       // phone-id bytes per record, separators included
inline constexpr u32 kTtsMaxResultBytes = 1024;   // largest capacity TtsGetHmmIdResult accepts
inline constexpr u32 kTtsInputBufferBytes = 256;  // the callback input's buffer
inline constexpr u32 kTtsCodePageCount = 7;
inline constexpr u32 kTtsEngineSlots = 6;         // four used, two kept empty
// The work buffer the engine's phone-to-state generator hands over.
inline constexpr u32 kTtsEngineWorkBufferBytes = 337920;

// The language front ends an instance's engines reach: the Chinese one
// behind the Chinese-English engine, the pure-English one behind the
// pure-English engine. A null entry leaves that engine's slot empty.
struct TtsFrontEnds {
    const CeFrontEndOps* pChinese;
    const EnglishFrontOps* pEnglish;
};

// One word that a run produced, written by the engine sessions.
struct TtsWordRecord {
    u8 aIds[kTtsWordIdBytes];  // TtsPhoneId bytes; alternatives back to back, separated by 255
    u8 nAlternatives;          // alternatives held (at least 1 in a written record)
    u32 nLength;               // id bytes used, separators included (at most 128)
    u8 nCursor;                // start of the alternative the next result call copies
    u32 nSpare;                // cleared with the cursor, otherwise unused
};
static_assert(sizeof(TtsWordRecord) == 144);

struct TtsCodePageEntry {
    u16 nCodePage;            // 936, 950, 437, 23456, 65001, 1200, 1201 in this order
    CodePageObject* pObject;  // its decoder
};

struct TtsInstance {
    TtsHeapHolder* pHolder;          // the heap holder; written last during creation
    vqResID tGuid;                   // TtsInstanceGuid while the instance lives
    void* pWorkBuffer;               // the caller's work buffer
    u32 nWorkBufferSize;             // its size in bytes
    vqParamObserver* pObservers;     // the parameter observer list, newest first
    TtsInputSlot pInputTable;        // memory input or callback input
    TtsOutputSlot pOutputTable;      // the audio output
    OutputDirect* pOutputDirect;     // the engines' way to the audio output
    vqResGroup* pResGroup;           // the resource files
    UnicodeTable tUnicodeTable;      // the Unicode-to-GBK table state
    TtsCodePageEntry aCodePages[kTtsCodePageCount];  // decoders by code page
    MixedTextParser* pParser;        // the text parser over the code pages
    TtsEngine* apEngines[kTtsEngineSlots];  // control mark, symbol, Chinese-English, pure English
    MixedSynth* pSynth;              // the mixed synthesizer
    SpecialMarkNormaliser* pNormaliser;  // the special-mark normaliser
    TtsFrontEnds tFrontEnds;         // the language front ends behind engine slots 2 and 3
    uintptr_t nUser;                 // handed to every host callback; always 0
    TtsChangeCallback lpfnChange;    // told of changes made by in-text marks
    u32 nRunState;                   // copy of "TTS 状态": 1, or 0 after a host callback failed
    u8 nLanguage;                    // 1 to 3
    u8 nSpeaker;                     // 1 to 20 or 99
    u8 nStyle;                       // 0 to 2
    u8 nTextRange;                   // 0 to 3 (a mark's other ranges in their low byte)
    u8 nTextMark;                    // 0, 1
    u32 nInputMode;                  // 0 memory text, 1 host input callback
    const u8* pInputText;            // the memory text
    u32 nInputTextLength;            // its length in bytes
    u8 nNumberStrategy;              // 0 to 2
    u8 nChineseOneReading;           // 0, 1
    u32 bProsodyMark;                // 0, 1
    u32 bOutputVoice;                // 0, 1
    TtsOutputCallback lpfnOutput;    // receives audio, or null
    i16 nVolume;                     // -32,768 to 32,767
    i16 nSpeed;
    i16 nPitch;
    u32 bBusy;                       // all bits set while a run is under way
    u32 bInsideSet;                  // all bits set while TtsSetParam runs
    u16 nRunError;                   // result of the latest failing host callback of the run, else 0
    u32 nInputPos;                   // bytes consumed through the input table
    u32 nFormatCode;                 // low byte the rate code, next byte the sample format; 0 none
    TtsInputCallback lpfnInput;      // supplies text in input mode 1, or null
    u8 aInputBuffer[kTtsInputBufferBytes];  // the callback input's buffer
    u32 nInputOffset;                // next unread byte of aInputBuffer
    u32 nInputAvailable;             // unread bytes from nInputOffset on
    u32 bInputEnded;                 // set when the host reported the end of the input
    ResamplerState tResampler;       // programmed by a format change while the timbre is changed
    u32 bResampling;                 // set while tResampler is programmed for the current format
    u16 nTimbreRatio;                // 128 = unchanged; 64 half, 256 double the rate
    u8 nVoicePreset;                 // 0 none, 1 to 5
    u16 nCodePage;                   // the code page selected for the text (936 after creation)
    u8 nWordCount;                   // records written by the latest run
    TtsWordRecord aWords[kTtsMaxWords];  // the latest run's words in text order
    u32 nWordStatus;                 // TtsWordStatus of the latest run
};
static_assert(std::is_standard_layout_v<TtsInstance>);
static_assert(sizeof(TtsInstance) < kTtsEngineWorkBufferBytes / 16);
static_assert(std::is_trivially_copyable_v<TtsInstance>);

// TtsCreate over the given front ends (In, kept for the instance's life);
// TtsCreate itself passes the built-in ones (CeFrontEnd_Builtin,
// EnglishFront_Builtin). Results as TtsCreate.
[[nodiscard]] u32 TtsCreateWithFrontEnds(TtsInstance** ppInstance, UserSystemState* pContext, void* pWorkBuffer,
                                         u32 nBufferSize, const u16* const* ppNames, u32 nNames,
                                         const TtsFrontEnds* pFrontEnds);

// {A85CB2EF-6A9F-480A-9B92-86AEB5ADCF37}: marks a live instance.
inline constexpr vqResID TtsInstanceGuid = {
    0xA85CB2EF, 0x6A9F, 0x480A, {0x9B, 0x92, 0x86, 0xAE, 0xB5, 0xAD, 0xCF, 0x37}};

// True when p is a live instance: not null and marked by TtsInstanceGuid.
[[nodiscard]] bool TtsInstance_IsValid(const TtsInstance* p);

// The instance whose input-table slot is pSlot.
[[nodiscard]] inline TtsInstance* TtsInstance_FromInputSlot(TtsInputSlot* pSlot)
{
    return reinterpret_cast<TtsInstance*>(reinterpret_cast<u8*>(pSlot) - offsetof(TtsInstance, pInputTable));
}

// The instance whose output-table slot is pSlot.
[[nodiscard]] inline TtsInstance* TtsInstance_FromOutputSlot(TtsOutputSlot* pSlot)
{
    return reinterpret_cast<TtsInstance*>(reinterpret_cast<u8*>(pSlot) - offsetof(TtsInstance, pOutputTable));
}

// Records a host callback's failure as the run error and broadcasts
// "TTS 状态" = 0, which stops further audio output.
void TtsInstance_SetRunError(TtsHeapHolder* pHolder, TtsInstance* pInstance, u16 nError);
