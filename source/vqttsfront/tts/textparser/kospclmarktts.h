#pragma once
// The special-mark normaliser: the stage between the mixed text parser and
// the mixed synthesizer. It pulls classified GBK characters from the parser
// into a small sliding window of tokens (TokenManager), joins control marks,
// decimal numbers and English apostrophe forms as the window fills, and
// reads the first token of the window: control marks go to the synthesizer
// as they are, runs of three or more equal symbols are dropped, letters and
// English reading go to the English module, everything else to the rule
// program (kospclmarktts_matchrule.h), whose actions send the segments.
//
// One normaliser per front-end instance, created last of its sub-objects;
// TtsRun runs it once per input text. Nothing is allocated during a run.

#include "common/vqparam.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqheap.h"

#include <cstdint>

struct vqResGroup;
struct ResReader;
struct MixedTextParser;
struct MixedSynth;
struct OutputDirect;

inline constexpr u32 kTokenBufferBytes = 384;   // GBK text of the live tokens
inline constexpr u32 kTokenSlots = 30;          // token slots of the window
inline constexpr u32 kTokenMoveBytesAt = 128;   // the bytes move down once this many were consumed
inline constexpr u32 kTokenMoveSlotsAt = 15;    // the slots move down once this many were consumed
inline constexpr u32 kTokenReadAhead = 12;      // tokens kept in the window before the first is read
inline constexpr u32 kRuleActionBytes = 30;     // the longest action list
inline constexpr u32 kEndOfText = 0xFFFFFFFF;   // the window's end flag once the parser reported the end

// Token classes beyond the parser's character classes: the window makes
// control marks and decimal numbers itself.
inline constexpr u8 kTokenEnd = 0;
inline constexpr u8 kTokenControlMark = 1;
inline constexpr u8 kTokenSymbol = 2;
inline constexpr u8 kTokenDigits = 3;
inline constexpr u8 kTokenDecimal = 4;
inline constexpr u8 kTokenLetters = 5;
inline constexpr u8 kTokenChinese = 6;
inline constexpr u8 kTokenPhonetic = 8;

// The token window. Token i of the window (0 = the first) is slot nFirst + i.
struct TokenManager {
    u32 bEnded;                    // kEndOfText once the parser has reported the end
    u16 nStart;                    // offset of the first live byte in aBuffer
    u16 nLive;                     // live bytes from nStart on
    u8 aBuffer[kTokenBufferBytes]; // the live tokens' text, back to back
    u8 nFirst;                     // slot of the first token
    u8 nCount;                     // tokens in the window
    u8 aClass[kTokenSlots];        // token class per slot
    u16 aOffset[kTokenSlots];      // text offset in aBuffer
    u16 aLength[kTokenSlots];      // text length in bytes
    u32 aStartPos[kTokenSlots];    // parser position before the token's first character
    u32 aEndPos[kTokenSlots];      // parser position after its last character
};

struct SpecialMarkNormaliser;

struct SpecialMarkNormaliserOps {
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);
    u32 (*lpfnRun)(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);
};

struct SpecialMarkNormaliser {
    const SpecialMarkNormaliserOps* pOps;   // its operations
    MixedTextParser* pParser;               // the instance's parser
    MixedSynth* pSynth;                     // the instance's synthesizer
    OutputDirect* pOutputDirect;            // kept, not used here
    vqParamObserver** ppObservers;          // the instance's observer list
    u32 nRunState;                          // copy of "TTS 状态"
    const LanguageDescriptor* pLanguage;    // copy of "语种"; byte 0: 0 Chinese, 1 English reading
    u8 nNumberStrategy;                     // copy of "TTS 数字处理策略": 0 to 2
    u32 nTextRange;                         // copy of "文本范围"
    u8 nTextMark;                           // copy of "TTS 文本标注": 1 joins control marks
    ResReader* pRules;                      // reader over the rule program, resident
    const u8* pProgram;                     // the rule program's bytes (the reader's memory)
    u32 nProgramBytes;                      // their count (at most 65,536 used)
    u32 bProgramLittleEndian;               // nonzero when its u16 values are stored low byte first
    const u8* pUnitReading;                 // GBK reading of the last unit found, or null
    u8 nUnitReadingLength;                  // its bytes
    u8 nRuleCount;                          // top-level nodes of the program
    u8 nBestScore;                          // matcher: best score so far
    u8 nConsumed;                           // tokens the reading of the first token takes
    u16 nActionOffset;                      // matcher: the winning action list, 0 none
    TokenManager tTokens;                   // the window
    LanguageDescriptor tEnglishText;        // the language of a run over an English text read in Chinese
    u32 bEnglishText;                       // all bits set while such a run reads in English
    u16 aRootAt[255];                       // matcher: offset of each top-level node
    u32 aRootClasses[255];                  // matcher: token classes (bit per class) its test may pass
};

// --- Create and destroy ---

// Takes the normaliser from the instance heap, zeroed, opens the rule
// program SpecialMarkRules in pGroup, makes it resident and checks it whole
// (SpecialMarkRules_Check), registers SpecialMarkNormaliser_OnParam on
// *ppObservers (In/Out) and keeps the parser, synthesizer and output-direct
// object. Hands the normaliser out in *ppNorm (Out). Returns 0;
// vqErr_InvArg for a null argument; vqErr_InvResource when the program is
// missing, of another version or malformed; vqErr_BufferFull when the
// instance heap (the work buffer) has no room; vqErr_OutOfMemory when the
// engine's memory runs out while opening the program. On failure *ppNorm is
// null and nothing is left taken.
[[nodiscard]] u32 SpecialMarkNormaliser_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup, MixedTextParser* pParser,
                                               MixedSynth* pSynth, vqParamObserver** ppObservers,
                                               OutputDirect* pOutputDirect, SpecialMarkNormaliser** ppNorm);

// Removes the newest observer (its own when the instance destroys in
// reverse order), closes the rule reader and gives the record back. Null is
// ignored.
void SpecialMarkNormaliser_Destroy(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);

// --- Operations ---

// Reads the whole input through the parser and sends every segment to the
// synthesizer: resets the parser, begins the synthesizer, and ends with its
// end-current operation, whose result it returns. A token that no rule
// matches is consumed without output. vqErr_InvArg for a null or destroyed
// normaliser.
[[nodiscard]] u32 SpecialMarkNormaliser_Run(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);

// The observer: keeps "TTS 状态", "语种", "TTS 数字处理策略", "文本范围" and
// "TTS 文本标注" (matched by the name's address); ignores all others.
void SpecialMarkNormaliser_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

// The reading language of the run: 1 English, 0 Chinese. A text read in
// Chinese whose first window holds English letters and no Chinese character
// (an English command word: call 911) is read in English.
[[nodiscard]] u8 SpecialMarkNormaliser_ReadLanguage(const SpecialMarkNormaliser* pNorm);

// Sends one segment to the synthesizer (the text is only read during the
// call).
void SpecialMarkNormaliser_Emit(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm, u8 nType, const u8* pText,
                                u32 nLength);

// --- The token window ---

// Clears the end flag, the byte range and the tokens.
void TokenManager_Reset(SpecialMarkNormaliser* pNorm);

// Reads characters from the parser into the window until the text ends, the
// buffer has less than 2 bytes of room or every slot is taken, joining
// apostrophe forms, decimals and (with the text-mark switch at 1) control
// marks as they complete; a code-page mark switches the parser at once and
// leaves the window.
void TokenManager_Fill(TtsHeapHolder* pHolder, SpecialMarkNormaliser* pNorm);

// Drops the first n tokens (at most the token count; more is clamped) and
// compacts the buffer and the slots when enough was consumed.
void TokenManager_Consume(SpecialMarkNormaliser* pNorm, u8 n);

// Joins the last tokens ［...］ into one control-mark token. -1 when joined,
// else 0.
[[nodiscard]] i32 TokenManager_JoinControlMark(SpecialMarkNormaliser* pNorm);

// Joins digits, "．", digits into one decimal token: the fourth-last token
// with bFollowed (a token behind the number must not be "．"), else the
// third-last. -1 when joined, else 0.
[[nodiscard]] i32 TokenManager_JoinDecimal(SpecialMarkNormaliser* pNorm, i32 bFollowed);

// Joins letters, "＇", letters (don't, we've, o'clock) into one letter
// token. -1 when joined, else 0.
[[nodiscard]] i32 TokenManager_JoinApostrophe(SpecialMarkNormaliser* pNorm);

// Token i of the window: class, text, length. Callers check i < nCount.
[[nodiscard]] inline u8 TokenManager_Class(const SpecialMarkNormaliser* p, u32 i)
{
    return p->tTokens.aClass[p->tTokens.nFirst + i];
}
[[nodiscard]] inline u8* TokenManager_Text(SpecialMarkNormaliser* p, u32 i)
{
    return p->tTokens.aBuffer + p->tTokens.aOffset[p->tTokens.nFirst + i];
}
[[nodiscard]] inline u16 TokenManager_Length(const SpecialMarkNormaliser* p, u32 i)
{
    return p->tTokens.aLength[p->tTokens.nFirst + i];
}
