#include "tools/esrrec/esrrecdrive.h"

#include "common/vqerrorcode.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrring.h"
#include "vqesrkernel/vqesrapi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace esrrec {

namespace {

// How long a host waits for the engine's thread before it gives up: far
// more than any step takes, so only a hung engine reaches it.
constexpr auto kPatience = std::chrono::seconds(60);

// An engine call that failed ends the drive with its name.
DriveOutcome failed(u32 rc, const char* szCall) { return {rc, szCall}; }

// Appends block after block; a full ring is retried after wait(), which
// lets the recogniser take samples out (a step, or time for the loop).
template <typename Wait>
DriveOutcome appendAll(EsrObj* pObj, std::span<const i16> samples, Wait wait)
{
    for (size_t at = 0; at < samples.size();) {
        const u32 n = static_cast<u32>(std::min<size_t>(kBlockSamples, samples.size() - at));
        const u32 rc = EsrAppendAudioData(pObj, samples.data() + at, n);
        if (rc == vqErr_BufferFull) {
            if (!wait()) return failed(rc, "EsrAppendAudioData");
            continue;
        }
        if (rc != vqErr_Success) return failed(rc, "EsrAppendAudioData");
        at += n;
    }
    return {};
}

DriveOutcome driveService(EsrObj* pObj, const u16* szGrammar, std::span<const i16> samples)
{
    std::atomic<bool> bDone{false};
    std::atomic<u32> rcLoop{0};
    std::thread loop([&] {
        rcLoop = EsrRunService(pObj, 0);
        bDone = true;
    });
    // Audio appended before the loop is in place would be run by the append
    // call itself: wait for the loop first.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (EsrGetFlag(pObj->bRunSerive) == 0 && !bDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DriveOutcome out;
    if (bDone || EsrGetFlag(pObj->bRunSerive) == 0) {
        out = failed(bDone ? rcLoop.load() : vqErr_Failed, "EsrRunService");
    } else if (const u32 rc = EsrStart(pObj, szGrammar); rc != vqErr_Success) {
        out = failed(rc, "EsrStart");
    } else {
        out = appendAll(pObj, samples, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::chrono::steady_clock::now() < deadline;
        });
        if (out.rc == 0) {
            if (const u32 rc = EsrEndAudioData(pObj); rc != vqErr_Success) out = failed(rc, "EsrEndAudioData");
        }
    }
    // The loop ends with its recognition; after a failure it is asked to.
    if (out.rc != 0 && !bDone) (void)EsrExitService(pObj, 0);
    loop.join();
    if (out.rc == 0 && rcLoop != vqErr_Success) out = failed(rcLoop, "EsrRunService");
    return out;
}

DriveOutcome driveStep(EsrObj* pObj, const u16* szGrammar, std::span<const i16> samples)
{
    if (const u32 rc = EsrStart(pObj, szGrammar); rc != vqErr_Success) return failed(rc, "EsrStart");
    u32 rcStep = 0;
    auto step = [&] {
        rcStep = EsrRunServiceStep(pObj);
        return rcStep == vqErr_Success;
    };
    // The first step puts the object in step mode, so appends only buffer.
    if (!step()) return failed(rcStep, "EsrRunServiceStep");
    for (size_t at = 0; at < samples.size() && EsrGetFlag(pObj->bStarted) != 0; at += kBlockSamples) {
        const u32 n = static_cast<u32>(std::min<size_t>(kBlockSamples, samples.size() - at));
        DriveOutcome out = appendAll(pObj, samples.subspan(at, n), step);
        if (out.rc != 0) return rcStep != 0 ? failed(rcStep, "EsrRunServiceStep") : out;
        if (!step()) return failed(rcStep, "EsrRunServiceStep");
    }
    if (const u32 rc = EsrEndAudioData(pObj); rc != vqErr_Success) return failed(rc, "EsrEndAudioData");
    // Each step takes at most ten frames of what is buffered; the frames
    // left bound the steps still needed.
    for (size_t k = 0; k < samples.size() / kEsrFrameAdvance + 16 && EsrGetFlag(pObj->bStarted) != 0; ++k)
        if (!step()) return failed(rcStep, "EsrRunServiceStep");
    if (EsrGetFlag(pObj->bStarted) != 0) return failed(vqErr_Failed, "EsrRunServiceStep");
    return {};
}

DriveOutcome driveAppend(EsrObj* pObj, const u16* szGrammar, std::span<const i16> samples)
{
    if (const u32 rc = EsrStart(pObj, szGrammar); rc != vqErr_Success) return failed(rc, "EsrStart");
    // Each call runs the recogniser over what it can, so the ring never fills.
    DriveOutcome out = appendAll(pObj, samples, [] { return false; });
    if (out.rc != 0) return out;
    if (const u32 rc = EsrEndAudioData(pObj); rc != vqErr_Success) return failed(rc, "EsrEndAudioData");
    // An empty block runs the recogniser over the rest of the audio; a call
    // ends early only where the front end skips a window, which bounds the
    // calls by the frames left.
    const i16 nNone = 0;
    for (size_t k = 0; k < samples.size() / kEsrFrameAdvance + 16 && EsrGetFlag(pObj->bStarted) != 0; ++k)
        if (const u32 rc = EsrAppendAudioData(pObj, &nNone, 0); rc != vqErr_Success)
            return failed(rc, "EsrAppendAudioData");
    if (EsrGetFlag(pObj->bStarted) != 0) return failed(vqErr_Failed, "EsrAppendAudioData");
    return {};
}

} // namespace

DriveOutcome Drive(EsrObj* pObj, const u16* szGrammar, Mode mode, std::span<const i16> samples, u32* pnCount,
                   EsrResult** ppResult)
{
    switch (mode) {
    case Mode::Recognize: {
        const u32 rc = EsrRecognize(pObj, szGrammar, samples.data(), static_cast<u32>(samples.size()), pnCount, ppResult);
        return rc == vqErr_Success ? DriveOutcome{} : failed(rc, "EsrRecognize");
    }
    case Mode::Service: return driveService(pObj, szGrammar, samples);
    case Mode::Step: return driveStep(pObj, szGrammar, samples);
    case Mode::Append: return driveAppend(pObj, szGrammar, samples);
    }
    return failed(vqErr_InvArg, "Drive");
}

} // namespace esrrec
