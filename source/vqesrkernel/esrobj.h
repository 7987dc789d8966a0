#pragma once
// The recogniser engine's single object EsrObj. A host creates it over a
// vqPCUserOS host record, calls the engine interface on it
// (vqesrkernel/vqesrapi.h) and destroys it. It begins with the platform
// layer's UserSystemState, so every engine module receives the object itself
// as its platform context; behind the state come the magic word that every
// engine call checks, the recogniser's settings and service state, the
// audio ring and the sub-objects: the grammar engine
// (vqesrkernel/grmengine.h), the recogniser, the session record and the
// resources read at creation.
//
// The build tool creates a light object (EsrCreateForBuild) that carries
// only the settings and the grammar engine. The recogniser, the code pages,
// the ring, the model file, the fallback table and the session record stay
// null on it; teardown releases each of them only when it is there.

#include "common/vqtypes.h"
#include "common/vquseroswrapper.h"

#include <type_traits>

struct GrmEngine;
struct GrmGrammar;
struct EsrEngine;
struct EsrResult;
struct EsrCodePage;
struct vqResGroup;
struct UserFile;

inline constexpr u32 EsrObjMagic = 0x9D27EA87;

// Model types of the engine's resources.
enum EsrModelType : u32 {
    EsrModel_CE = 1,  // Chinese-English
    EsrModel_PE = 2,  // pure English
    EsrModel_CN = 3,  // Chinese
};

// What the engine asks of the platform layer at creation.
inline constexpr u32 kEsrMinRAM = 409600;
inline constexpr u32 kEsrMinFastRAM = 1536;

// Defaults of the settings.
inline constexpr u32 kEsrDefAudioBufSamples = 16384;
inline constexpr u32 kEsrDefSensitivity = 4;
inline constexpr u32 kEsrDefAudioDiscard = 0;
inline constexpr u32 kEsrDefResponseTimeout = 3000;  // ms
inline constexpr u32 kEsrDefSpeechTimeout = 4000;    // ms
inline constexpr u8 kEsrDefDisableVad = 0;
inline constexpr u8 kEsrDefEnhanceVad = 1;
inline constexpr u32 kEsrDefSpeechNotify = 0xFFFFFFFFu;

inline constexpr u32 kEsrGrammarNameUnits = 20;

// Flags hold 0xFFFFFFFF for true and 0 for false and are tested against 0.
struct EsrObj {
    UserSystemState tUserSys;     // platform state; the host's user word lies in its host record
    u32 nMagic;                   // EsrObjMagic once the platform layer is up
    u32 bRunSerive;               // EsrRunService loops inside (0 or 1)
    u32 nStepDepth;               // nesting depth of EsrRunServiceStep
    u32 bStepMode;                // the host drives the engine step by step
    u32 nIdleSteps;               // idle steps in a row
    u32 bStarted;                 // recognition requested and not finished
    u32 bAppendRuns;              // EsrAppendAudioData runs the recogniser in the caller's thread
    u32 bExitSerive;              // exit request for the service loop
    u32 nStopRequest;             // nonzero: end the current utterance
    u32 bDestroyRequest;          // destroy requested while a loop or step ran
    u32 bLoadGrammar;             // the next service step (re)loads szRequestedGrammar
    u16 szGrammarName[kEsrGrammarNameUnits];       // grammar last loaded
    u16 szRequestedGrammar[kEsrGrammarNameUnits];  // grammar to load next
    GrmGrammar* pGrammar;         // the loaded grammar, or null
    GrmEngine* pGrmEngine;        // the grammar engine, from the engine heap
    EsrEngine* pEsrEngine;        // the recogniser, made on demand, or null
    u32 bVoiceTagMode;            // the current recognition records a voice tag
    u32 bFlush;                   // the host signalled the end of audio
    i32 nDiscardSamples;          // samples still to skip at the start of a recognition
    i16* pAudioBuffer;            // the audio ring, or null
    i32 nRingSize;                // ring capacity in samples
    i32 nRingEnd;                 // end of the valid ring part for contiguous windows
    const i16* pExtSamples;       // a caller's sample buffer used instead of the ring, or null
    i32 nReadPos;                 // ring (or caller buffer) read index
    i32 nWritePos;                // ring (or caller buffer) write index
    u32 nResultNum;               // results of the last recognition
    EsrResult* pResult;           // the last recognition's results, or null
    u8* lpSession;                // the session record (vqesrkernel/esrsession.h), or null
    u32 nAudioBufSamples;         // ring size in samples
    u32 Sensitivity;
    u32 AudioDiscard;             // samples to skip at each start
    u32 ResponseTimeout;          // ms
    u32 SpeechTimeout;            // ms
    u8 DISABLEVAD;
    u8 EnhanceVAD;
    u32 SpeechNotify;
    vqResGroup* pGrmVrf;          // "grm.vrf" opened for the code pages, or null
    EsrCodePage* pCodePageGB;     // code-page decoders, made on demand, or null
    EsrCodePage* pCodePageBig5;
    EsrCodePage* pCodePageUTF8;
    UserFile* pModelFile;         // "vqModel.vrf", or null
    u8* pMHTab;                   // "vqMHTab.vrf" data (may be borrowed from a RAM disk), or null
    u32 nMHTabBytes;              // its size
    u32 nModelType;               // EsrModelType; 0 on an object for builds
    u32 nModelStamp;              // EsrModelStamp of vqModel.vrf's payload; 0: none (builds
                                  // that are not tied to one model)
    u32 nAppendedSamples;         // samples handed to the ring since creation
    u32 bRecording;               // the host was told to record and not yet to stop
};
static_assert(std::is_trivially_copyable_v<EsrObj>);

// The service flags (bRunSerive, nStepDepth, bStepMode, bStarted,
// bAppendRuns, bExitSerive, nStopRequest, bDestroyRequest, bFlush,
// bLoadGrammar) are shared between the host's threads, and loops poll some
// of them outside the host lock: each is read and written whole through
// these, never as a plain field. A store publishes what was written before
// it to the thread whose load sees it.
[[nodiscard]] inline u32 EsrGetFlag(const u32& nFlag) { return __atomic_load_n(&nFlag, __ATOMIC_ACQUIRE); }
inline void EsrSetFlag(u32& nFlag, u32 nValue) { __atomic_store_n(&nFlag, nValue, __ATOMIC_RELEASE); }

// The object's platform context.
[[nodiscard]] inline UserSystemState* EsrSys(EsrObj* pObj) { return &pObj->tUserSys; }

// The check every engine call makes first: vqErr_InvArg for a null object, vqErr_InvCall for one
// whose magic is wrong, else 0.
[[nodiscard]] u32 EsrCheckObj(const EsrObj* pObj);

// Ends the object: the grammar engine, the code pages, the ring, the model
// file, the fallback table, the session record (saved as "vqEsrSes" first,
// its capacity cut to its name count; a failed save is ignored) and at last
// the platform layer, which gives the object's memory back and sends
// vqMsg_Destroy. Nothing may touch the object afterwards. Run by
// EsrDestroy, or by the service loop when a destroy was deferred.
void EsrTeardown(EsrObj* pObj);

// Destroys the code-page decoders and closes "grm.vrf" (each field nulled).
void EsrReleaseCodePages(EsrObj* pObj);

// The stamp of a model: the checksum of vqModel.vrf's payload (1 where the
// checksum is 0, so that 0 stays "no model"). Grammars and named lexicons
// built by an object that has one carry it, and the grammar loader refuses
// a piece whose stamp is another model's: its state ids number that
// model's states, not the loaded one's.
[[nodiscard]] u32 EsrModelStamp(const u8* pPayload, u32 nBytes);
