#pragma once
// Recognition on an engine object: start against a named grammar, audio in,
// end of audio or stop, events and the result through the host's message
// callback. The recogniser (vqesrkernel/esrengine.h) is made on demand,
// driven ten frames a step and released after errors or a long idle time.
// The engine owns no thread: the host runs EsrRunService in a thread of
// its own, or calls EsrRunServiceStep regularly, or lets
// EsrAppendAudioData run the steps inside its call; EsrRecognize decodes a
// whole buffer at once. Every call begins with the object check (null 3,
// wrong magic 11).

#include "common/vqtypes.h"

struct EsrObj;
struct EsrResult;

// Starts recognising against szName (1 to 8 characters), or the current
// grammar for null. 0; 3 for a name longer than 8; 17 for an invalid one;
// 11 with no name and no current grammar.
[[nodiscard]] u32 EsrStart(EsrObj* pObj, const u16* szName);
// Ends the current utterance at the recogniser's next frame (vqMsg_Stopped).
[[nodiscard]] u32 EsrStop(EsrObj* pObj);
// Hands nCount samples in. Before a start they are dropped (0). Without a
// service loop or step mode the call runs the recogniser itself. 0; 4 when
// the ring cannot take the block; 3 for null samples; a recogniser error.
[[nodiscard]] u32 EsrAppendAudioData(EsrObj* pObj, const i16* pSamples, u32 nCount);
// The host has no more audio. 0; 11 when it said so already.
[[nodiscard]] u32 EsrEndAudioData(EsrObj* pObj);
// Decodes nCount samples against szName (or the current grammar) at once.
// *pnCount and *ppResult (Out) receive the n-best list, owned by the
// recogniser until the next recognition. 0; 3 for null arguments or a long
// name; 17 for an invalid name; 11 with no grammar, while a service loop,
// a step or an append call runs the recogniser, or while a recognition
// begun by EsrStart has not ended; a recogniser error.
[[nodiscard]] u32 EsrRecognize(EsrObj* pObj, const u16* szName, const i16* pSamples, u32 nCount, u32* pnCount,
                               EsrResult** ppResult);
// Runs the service loop in the caller's thread until EsrExitService or
// EsrDestroy (bLoop nonzero), or for one recognition (bLoop 0). 11 when a
// loop or step mode exists already or an exit is pending. A destroy
// requested meanwhile is carried out before it returns.
[[nodiscard]] u32 EsrRunService(EsrObj* pObj, u32 bLoop);
// One service step for hosts without a thread. 11 beside a service loop or
// when re-entered; 0 while an append call runs the recogniser.
[[nodiscard]] u32 EsrRunServiceStep(EsrObj* pObj);
// Asks a running service loop to end with nCode as its stop request. 0; 11
// when no loop runs or an exit is pending already.
[[nodiscard]] u32 EsrExitService(EsrObj* pObj, u32 nCode);

// ---- Internal.
// Makes the recogniser and loads the requested grammar.
[[nodiscard]] u32 CreateEsrEngine(EsrObj* pObj);
// Saves the recogniser's mean normalisation into the session record and
// releases the grammar and the recogniser.
void EsrReleaseRecogniser(EsrObj* pObj);
// 0 progressed, 1 nothing more to do now, above 1 an error.
[[nodiscard]] u32 EsrServiceStep(EsrObj* pObj);
