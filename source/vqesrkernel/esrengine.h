#pragma once
// The recogniser: the speech front end (vqesrkernel/esrfront/esrfront.h)
// joined to the search (vqesrkernel/esrsearch.h). It turns the front end's
// events into host messages, decides when an utterance is over and hands
// the n-best result to the host. The engine object makes it on demand and
// runs it ten frames at a time from its service step.

#include "common/vqtypes.h"
#include "vqesrkernel/esrfront/esrfront.h"
#include "vqesrkernel/esrsearch.h"

#include <type_traits>

struct EsrObj;
struct GrmGrammar;

struct EsrEngine {
    EsrObj* pObj;
    EsrSearch tSearch;
    EsrFront tFront;
    u8 SpeechNotify;  // nonzero: speech start and end reach the host
};
static_assert(std::is_trivially_copyable_v<EsrEngine>);

// Sets up the search, then the front end (whose burst discards reset the
// search). A failing search init is returned unchanged; a failing front
// end uninitialises the search first. SpeechNotify starts at 0.
[[nodiscard]] u32 EsrEngineInit(EsrEngine* pEngine, EsrObj* pObj);
void EsrEngineSetSpeechNotify(EsrEngine* pEngine, u8 bOn);
// Attaches pGrm when given, then resets the front end and the search.
void EsrEngineReset(EsrEngine* pEngine, GrmGrammar* pGrm);
// Runs up to nFrames frames (0 means 1): 0 when all ran and recognition
// goes on; 1 when more audio is needed or the utterance is finished (a
// result was produced or recognition stopped); above 1 an error of the
// front end or the search.
[[nodiscard]] u32 EsrEngineRun(EsrEngine* pEngine, u32 nFrames);
void EsrEngineUninit(EsrEngine* pEngine);
