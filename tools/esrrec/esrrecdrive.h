#pragma once
// The four ways esrrec drives one recognition on an engine object, as the
// hosts they stand for would:
//   recognize  EsrRecognize over the whole file at once;
//   service    EsrRunService (one recognition) in a second thread while
//              this one starts, appends the audio in 20 ms blocks and ends it;
//   step       EsrRunServiceStep after each appended block, then until the
//              recognition has ended;
//   append     EsrAppendAudioData runs the recogniser inside each call.
// The n-best comes back from EsrRecognize, or in the other modes through
// the host's result message.

#include "common/vqtypes.h"

#include <span>
#include <string>

struct EsrObj;
struct EsrResult;

namespace esrrec {

enum class Mode { Recognize, Service, Step, Append };

// Samples a block holds in the modes that append: 20 ms at 8 kHz, as an
// audio device delivers them.
inline constexpr u32 kBlockSamples = 160;

struct DriveOutcome {
    u32 rc = 0;        // 0, or the failing call's status
    std::string call;  // the call that failed
};

// Recognises samples (In) against the grammar szGrammar (In) in mode. The
// engine's reports go to its host; pnCount and ppResult (Out) receive
// EsrRecognize's n-best in the recognize mode and are left alone otherwise.
DriveOutcome Drive(EsrObj* pObj, const u16* szGrammar, Mode mode, std::span<const i16> samples, u32* pnCount,
                   ::EsrResult** ppResult);

} // namespace esrrec
