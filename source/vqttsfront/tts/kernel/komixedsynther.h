#pragma once
// The mixed synthesizer: sits between the special-mark normaliser, which
// cuts the text into typed segments, and the engines that turn segments
// into phone ids or pauses (control marks, symbols, Chinese-English,
// pure English). Once per instance it chooses, by asking every engine for a
// score, which engine serves each kind of segment, keeps one session per
// chosen engine in a nested heap block, and routes each segment to its
// session, ending one session and beginning the next whenever the kind of
// text changes. It reads some GBK symbols itself (numbered glyphs, kana,
// Greek letters, the symbol readings) before routing.
//
// Engines and sessions are records whose first field points to a static
// table of operations; slot 0 destroys.

#include "common/vqparam.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqheap.h"

#include <cstdint>

// The kind of a text segment (u8), as the normaliser and the synthesizer
// emit them.
enum SegmentType : u8 {
    Segment_ControlMark = 1,   // the whole in-text mark, brackets included
    Segment_Symbol = 2,        // one two-byte GBK symbol
    Segment_Chinese = 3,       // GBK hanzi
    Segment_English = 4,       // English words
    Segment_DigitString = 5,   // ASCII digits
    Segment_Number6 = 6,       // a number
    Segment_Number7 = 7,       // a number
    Segment_Chinese9 = 9,      // routed like 3
    Segment_English10 = 10,    // routed like 4
    Segment_Unrouted11 = 11,   // its route is never set
    Segment_Number12 = 12,     // a number
    Segment_Kana = 13,         // one two-byte kana
};

// The queries an engine is scored on.
enum TtsEngineQuery : u8 {
    TtsQuery_ControlMarks = 1,
    TtsQuery_Symbols = 3,
    TtsQuery_TextRange = 11,  // value: the "文本范围" word
    TtsQuery_Chinese = 12,
    TtsQuery_English = 13,
};

inline constexpr u32 kMixedSynthBlockBytes = 186000;  // the session block
inline constexpr u32 kMixedSynthMaxSessions = 6;
inline constexpr u8 kMixedSynthNoRoute = 255;
// The run of a session's feed result: accepted.
inline constexpr i32 kTtsSessionAccepted = -1;

struct TtsEngine;
struct TtsSession;

struct TtsEngineOps {
    // Gives the engine's records back (and removes its observer, if any).
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, TtsEngine* pEngine);
    // 0 when the engine cannot serve the query; higher wins.
    u8 (*lpfnScore)(TtsHeapHolder* pHolder, TtsEngine* pEngine, u8 nQuery, u32 nValue);
    // A new session, taken from the heap arena current now (the
    // synthesizer's session block), or null.
    TtsSession* (*lpfnNewSession)(TtsHeapHolder* pHolder, TtsEngine* pEngine);
};

struct TtsSessionOps {
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, TtsSession* pSession);
    // Starts a stretch of text with the shared work area pWork of nWork bytes.
    void (*lpfnBegin)(TtsHeapHolder* pHolder, TtsSession* pSession, void* pWork, u32 nWork);
    // -1 when the segment is accepted, 0 when refused. The text is valid
    // during the call only.
    i32 (*lpfnFeed)(TtsHeapHolder* pHolder, TtsSession* pSession, u8 nType, const u8* pText, u32 nLength);
    // Ends the stretch: everything the session holds in the work area is
    // finished (words written, pauses sent).
    void (*lpfnEnd)(TtsHeapHolder* pHolder, TtsSession* pSession);
};

struct TtsEngine {
    const TtsEngineOps* pOps;  // its operations
};

struct TtsSession {
    const TtsSessionOps* pOps;  // its operations
};

struct MixedSynth;

struct MixedSynthOps {
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, MixedSynth* pSynth);
    // Starts a run: no session is current.
    void (*lpfnBegin)(TtsHeapHolder* pHolder, MixedSynth* pSynth);
    // Ends the current session, if any, and leaves none current. Returns 0.
    u32 (*lpfnEndCurrent)(TtsHeapHolder* pHolder, MixedSynth* pSynth);
    // Reads symbols, then routes the segment.
    void (*lpfnProcess)(TtsHeapHolder* pHolder, MixedSynth* pSynth, u8 nType, const u8* pText, u32 nLength);
};

struct MixedSynth {
    const MixedSynthOps* pOps;             // its operations
    TtsHeapBlock* pBlock;                  // the session block: sessions and the shared work area
    TtsEngine** ppEngines;                 // copy of the engine list, from the heap
    u32 nEngines;                          // its count (4)
    vqParamObserver** ppObservers;         // the instance's observer list
    u32 bChanged;                          // 0xFFFFFFFF after the speaker or the language changed
    const void* pSpeaker;                  // the current speaker's 16-byte identifier
    const LanguageDescriptor* pLanguage;   // the current language descriptor
    u32 nTextRange;                        // the "文本范围" word
    u8 aSessionEngine[kMixedSynthMaxSessions];      // engine index of each session
    TtsSession* apSessions[kMixedSynthMaxSessions]; // the sessions
    u8 nSessions;                          // sessions made
    u32 bProsodyMark;                      // 0 or 1, from "TTS 指定韵律"
    u8 nRouteControl;                      // session indexes, 255 none
    u8 nRoute11;                           // never set
    u8 nRouteSymbol;
    u8 nRouteChinese;
    u8 nRouteEnglish;
    u8 nRouteForced;
    u8 nCurrent;                           // the current session, 255 none
    u32 bForcedOwn;                        // 0xFFFFFFFF when the forced route made a session of its own
    void* pWork;                           // the shared work area: what the sessions left of the block
    u32 nWork;                             // its size
    u32 bFirstUse;                         // 0xFFFFFFFF until the sessions are set up
    u32 nForcedRangeSetUp;                 // the text range the forced route was chosen for (0: none)
    u32 bRegistered;                       // 0xFFFFFFFF once its observer is on the list
};

// Takes the synthesizer, a copy of the nEngines entries of ppEngines (In;
// null entries are skipped when choosing) and the session block from the
// heap, and registers MixedSynth_OnParam on *ppObservers (In/Out). Null,
// with nothing left taken, when the heap has no room.
[[nodiscard]] MixedSynth* MixedSynth_Create(TtsHeapHolder* pHolder, TtsEngine* const* ppEngines, u32 nEngines,
                                            vqParamObserver** ppObservers);

// Routes one segment to its session (nLength 0xFFFFFFFF: up to the first
// zero byte). A segment without a session is dropped.
void MixedSynth_Route(TtsHeapHolder* pHolder, MixedSynth* pSynth, u8 nType, const u8* pText, u32 nLength);

// The observer: "TTS 发音人", "语种", "文本范围", "TTS 指定韵律".
void MixedSynth_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

// --- Dispatch ---

inline void MixedSynth_Destroy(TtsHeapHolder* pHolder, MixedSynth* p)
{
    p->pOps->lpfnDestroy(pHolder, p);
}
inline void MixedSynth_Begin(TtsHeapHolder* pHolder, MixedSynth* p)
{
    p->pOps->lpfnBegin(pHolder, p);
}
inline u32 MixedSynth_EndCurrent(TtsHeapHolder* pHolder, MixedSynth* p)
{
    return p->pOps->lpfnEndCurrent(pHolder, p);
}
inline void MixedSynth_Process(TtsHeapHolder* pHolder, MixedSynth* p, u8 nType, const u8* pText, u32 nLength)
{
    p->pOps->lpfnProcess(pHolder, p, nType, pText, nLength);
}

inline void TtsEngine_Destroy(TtsHeapHolder* pHolder, TtsEngine* p)
{
    p->pOps->lpfnDestroy(pHolder, p);
}
inline u8 TtsEngine_Score(TtsHeapHolder* pHolder, TtsEngine* p, u8 nQuery, u32 nValue)
{
    return p->pOps->lpfnScore(pHolder, p, nQuery, nValue);
}
inline TtsSession* TtsEngine_NewSession(TtsHeapHolder* pHolder, TtsEngine* p)
{
    return p->pOps->lpfnNewSession(pHolder, p);
}
inline void TtsSession_Destroy(TtsHeapHolder* pHolder, TtsSession* p)
{
    p->pOps->lpfnDestroy(pHolder, p);
}
inline void TtsSession_Begin(TtsHeapHolder* pHolder, TtsSession* p, void* pWork, u32 nWork)
{
    p->pOps->lpfnBegin(pHolder, p, pWork, nWork);
}
inline i32 TtsSession_Feed(TtsHeapHolder* pHolder, TtsSession* p, u8 nType, const u8* pText, u32 nLength)
{
    return p->pOps->lpfnFeed(pHolder, p, nType, pText, nLength);
}
inline void TtsSession_End(TtsHeapHolder* pHolder, TtsSession* p)
{
    p->pOps->lpfnEnd(pHolder, p);
}
