#pragma once
// Programming interface of the recogniser engine as a host sees it: the
// engine object (vqesrkernel/esrobj.h) is created over a vqPCUserOS host
// record (common/vquseros.h) and destroyed again; the build tool turns
// command texts into phone ids through the state-list session.
//
// Every call on an object checks it first: vqErr_InvArg for a null object, vqErr_InvCall for a
// record that is not a live engine object. Results are vqErr codes
// (common/vqerrorcode.h), 0 for success; failures are also logged through
// the host's message callback when it has one.

#include "common/vqerrorcode.h"
#include "common/vqtypes.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"

// ---- The engine object.

// Creates a light engine object for builds over *pHost (In; copied, the
// caller's record is not read again): the platform layer, the settings and the
// grammar engine; no resource is read, no message is sent and no recogniser is
// made. *ppObj (Out) receives the object on success and null on every failure.
// Results: 0; vqErr_InvArg for a null argument; the platform layer's error
// (vqErr_InvArg for a bad host record, vqErr_OutOfMemory without memory);
// vqErr_OutOfMemory when the grammar engine cannot be allocated. A failed
// creation leaves nothing behind.
[[nodiscard]] u32 EsrCreateForBuild(EsrObj** ppObj, const vqPCUserOS* pHost);

// Creates a complete recogniser object over *pHost (In; copied): tells the
// host (vqMsg_Create), reads "vqCMNParam.vrf" (tag 8000, model type 1-3, eight
// cepstral-mean start values), loads the session "vqEsrSes" or makes a fresh
// one, loads "vqMHTab.vrf", opens "vqModel.vrf", makes the grammar engine and
// the audio ring. *ppObj (Out) receives the object on success and null on
// every failure. Results: 0; vqErr_InvArg for a null argument; the platform
// layer's error; a load's or open's error (vqErr_NotFound for a missing file);
// vqErr_InvResource for a resource of another sample rate or model type, or
// too short; vqErr_OutOfMemory without memory. A failed creation gives every
// block back and the host sees vqMsg_Destroy after vqMsg_Create.
[[nodiscard]] u32 EsrCreate(EsrObj** ppObj, const vqPCUserOS* pHost);

// Destroys an engine object of either kind: releases everything it holds,
// gives its memory back to the host and sends vqMsg_Destroy. A null object
// or a record whose magic is wrong is left alone. While a service loop or
// step runs on the object, the destroy is only requested and that loop ends
// it.
void EsrDestroy(EsrObj* pObj);

// ---- The state-list session of the build tool.

// Opens the session: a text front end instance over "grm.vrf" in a work buffer
// from the engine heap. Results: 0; vqErr_InvArg / vqErr_InvCall for the
// object; vqErr_InvCall when a lexicon build, a grammar build or a session is
// open already; the front end's or the lexicon builder's error, after which
// the session is closed.
[[nodiscard]] u32 GrmBeginStateLst(EsrObj* pObj);

// Feeds the UTF-16LE text pText (In, nTextBytes bytes, even and not negative)
// when bNewInput is nonzero, and returns one combination of the pronunciations
// of its words as phone ids in pIds (Out): each word's ids followed by 254.
// *pnIds is In: the room of pIds, Out: the ids copied. *pbMore (Out) is
// 0xFFFFFFFF when another combination follows (ask again with bNewInput 0),
// else 0. Results: 0; vqErr_InvArg / vqErr_InvCall for the object;
// vqErr_InvArg for a null argument or a bad length; vqErr_InvCall without an
// open session or when the front end refuses the text; vqErr_OutOfMemory when
// the ids do not fit (nothing copied, *pnIds unchanged) or the engine heap is
// short; vqErr_Failed when the front end finds no usable pronunciation (no
// words, a word or combination too long, a phone id out of range): the count
// is 0 and no id is passed on.
[[nodiscard]] u32 GrmGetStateLstFromText(EsrObj* pObj, const u16* pText, i16 nTextBytes, u32 bNewInput, u8* pIds,
                                         i16* pnIds, u32* pbMore);

// Closes the session and releases the front end. Only a session opened by
// GrmBeginStateLst is closed: without one the call touches nothing and returns
// 0, so it can never end a lexicon or grammar build. Results: 0; vqErr_InvArg
// / vqErr_InvCall for the object; the front end's or the lexicon builder's
// error (the session is closed all the same).
[[nodiscard]] u32 GrmEndStateLst(EsrObj* pObj);

// ---- Voice tags and the session record.

struct EsrResult;

// Keeps the best result pResult (In) of a recognition against the voice-tag
// grammar as the tag szTagName (at most 128 characters kept) of the lexicon
// szLexName in "vqEsrVoiceTag": one state per result slot, the low 16 bits of
// the slot's first word ID; a slot that repeats the state before it adds no
// state. A tag with the same lexicon and tag names is replaced; a file of
// another model type, or a damaged one, is replaced by a new file. Results:
// 0; vqErr_InvArg / vqErr_InvCall for the object; vqErr_InvArg for a null
// argument, a slot without items or more than 65535 slots; vqErr_InvName for
// a lexicon name that is not a valid name; vqErr_OutOfMemory without memory;
// vqErr_CanNotSaveFile when the file cannot be saved.
[[nodiscard]] u32 EsrAddVoiceTag(EsrObj* pObj, const u16* szLexName, const EsrResult* pResult, const u16* szTagName);

// Marks the stored lexicon szLexName as changed by a voice tag in the session
// record, so that its next build adds the tags. A name that is not stored, or
// stored as a grammar, or marked already, changes nothing. Results: 0;
// vqErr_InvArg / vqErr_InvCall for the object; vqErr_InvArg for a null name;
// vqErr_InvName for a name that is not valid (1 to 8 characters of 0-9 or
// 0x41-0x7A); vqErr_InvCall for an object without a session record;
// vqErr_OutOfMemory when the list cannot grow (record unchanged).
[[nodiscard]] u32 EsrSaveLexChangeToSession(EsrObj* pObj, const u16* szLexName);

// ---- Lexicons, grammars, parameters and utilities. Each call that succeeds
// logs its arguments and its success text as log data.

// Opens the build of the lexicon szName (1 to 8 characters of 0-9 or
// 0x41-0x7A); nValue goes to the text front end with each word. Results: 0;
// vqErr_InvArg / vqErr_InvCall for the object; vqErr_InvArg for a null name;
// the grammar engine's error (vqErr_InvCall while a build is open,
// vqErr_InvName for a bad name).
[[nodiscard]] u32 EsrBeginLexicon(EsrObj* pObj, const u16* szName, u32 nValue);

// Adds the word szText (at most 128 characters used) under nId to the open
// lexicon. Results: 0; vqErr_InvArg / vqErr_InvCall for the object;
// vqErr_InvArg for a null text; the grammar engine's error.
[[nodiscard]] u32 EsrAddLexiconItem(EsrObj* pObj, const u16* szText, u32 nId);

// Ends the open lexicon and stores it (an unchanged stored lexicon is not
// written again). Results: 0; vqErr_InvArg / vqErr_InvCall for the object; the
// grammar engine's error.
[[nodiscard]] u32 EsrEndLexicon(EsrObj* pObj);

// Compiles the zero-ended GML text szText (any GML encoding) into its lexicons
// and grammars. Results: 0; vqErr_InvArg / vqErr_InvCall for the object;
// vqErr_InvArg for a null text; the grammar engine's error.
[[nodiscard]] u32 EsrBuildGrammar(EsrObj* pObj, const u8* szText);

// Recogniser parameters of EsrSetParam.
enum EsrParamId : u32 {
    EsrParam_Sensitivity = 1,      // 1 to 5; 0 means 4
    EsrParam_ResponseTimeout = 2,  // 0 (none) or 1000 to 5000 ms
    EsrParam_SpeechTimeout = 3,    // 0 (none) or 1000 to 20000 ms
    EsrParam_SpeechNotify = 4,     // event mask, any value
    EsrParam_AudioDiscard = 5,     // ms skipped at each start, 0 or more
    EsrParam_EnhanceVAD = 6,       // low byte
    EsrParam_DISABLEVAD = 7,       // low byte
};

// Sets one parameter under the host lock; it reaches the recogniser when one
// is next made (AudioDiscard at each start). A time-out of 0 is stored as all
// bits set. Results: 0; vqErr_InvArg / vqErr_InvCall for the object;
// vqErr_InvArg for a value out of range (AudioDiscard also when its sample
// count does not fit an i32) or an unknown id.
[[nodiscard]] u32 EsrSetParam(EsrObj* pObj, u32 nParamId, i32 nValue);

// The host's user-data word (the one every callback receives): set, and
// read (null for a bad object).
void EsrSetUserData(EsrObj* pObj, void* pUserData);
[[nodiscard]] void* EsrGetUserData(EsrObj* pObj);

// The engine's version, 3.0. Results: 0; vqErr_InvArg for a null pointer.
[[nodiscard]] u32 EsrGetVersion(u8* pnMajor, u8* pnMinor);

// The name of a vqErr code.
[[nodiscard]] const char* EsrGetErrorString(u32 nCode);

// Converts the zero-ended narrow text szText (at most 256 bytes) of nEncoding
// (936 GBK/GB18030, 950 Big5, 65001 UTF-8) to UTF-16 in pOut without a
// terminator; unmapped or invalid sequences are dropped and code points above
// U+FFFF become surrogate pairs. *pnBufSize is In: the room of pOut in bytes,
// Out: the bytes written or needed. Results: 0; vqErr_InvArg / vqErr_InvCall
// for the object; vqErr_InvArg for a null argument or another encoding;
// vqErr_InvCall for a longer text; "grm.vrf"'s error; vqErr_OutOfMemory
// without memory; vqErr_Failed when the result does not fit (nothing written).
[[nodiscard]] u32 EsrConvertAToU(EsrObj* pObj, u16* pOut, u32* pnBufSize, const char* szText, u16 nEncoding);

// Records a voice tag: checks its arguments in this order (a PE model 5, a
// null argument 3, a running service loop, step mode or append call that
// runs the recogniser 11, a lexicon name empty or longer than 8 characters
// 17, an empty tag name 3, an invalid lexicon name 17; each logged), then
// recognises the nSamples samples at pSamples (In, read in place) in the
// caller's thread against the built-in voice-tag grammar "VoiceTagGrm.vrf",
// without a result message. The best path's states are kept with
// EsrAddVoiceTag and the lexicon is marked changed with
// EsrSaveLexChangeToSession. The object stays in voice-tag mode, with
// "VoiceTagGrm.vrf" as its current grammar, until the next EsrStart or
// EsrRecognize. Results: 0; vqErr_Failed when nothing was recognised
// (nothing stored); the recogniser's error (the grammar's load error, 7, 8);
// the error of EsrAddVoiceTag or EsrSaveLexChangeToSession.
[[nodiscard]] u32 EsrMakeVoicetag(EsrObj* pObj, const u16* szLexName, const u16* szTagName, const i16* pSamples,
                                  u32 nSamples);

// Recognition: start, audio, service loop and step, EsrRecognize.
#include "vqesrkernel/esrservice.h"
