// The recognition path as esrrec drives it: an engine over a model that
// esrtrain made from the sample recordings (once per process, with the
// sample's grammar "demo" compiled and stored beside it), hearing the input
// as 8 kHz samples (16-bit little-endian, at most 4 s). The first byte
// chooses how the engine is driven (EsrRecognize, the service loop in a
// second thread, service steps, or appends that run the recogniser) and
// the sensitivity; the n-best is copied as esrrec copies it. One engine
// hears every input, as esrrec's engine hears its files in turn: making an
// engine costs more than most recognitions. Its cepstral mean carries from
// one input to the next, as it does on a device (the engine keeps it in its
// session record whatever the host does), so a finding is replayed after
// the inputs the fuzzer ran before it when it does not show alone.

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/fuzzesrmodel.h"
#include "support/fuzzscratch.h"
#include "tools/esrrec/esrrecdrive.h"
#include "tools/esrrec/esrrechost.h"
#include "vqesrkernel/esrresult.h"
#include "vqesrkernel/vqesrapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMaxSamples = 4 * 8000;
const u16 kGrammar[] = {'d', 'e', 'm', 'o', 0};

const char* const kGml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ESRGrammar>\n<scene name=\"demo\">\n"
    "<sentence ID=\"10\">\n<listref ref=\"cmds\"/>\n</sentence>\n<sentence ID=\"20\">\n<listref ref=\"cmds\"/>\n"
    "<listref ref=\"cmds\"/>\n</sentence>\n</scene>\n</ESRGrammar>\n";

// The host's message callback, which every message but a sleep goes to.
vqMessageFunc g_lpfnHostMessage = nullptr;

// A sleep the engine asks for is a yield here. The service loop sleeps
// between looks at its flags (100 ms before it sees a start, 20 ms when its
// ring is empty), which on a device waits for audio arriving in real time;
// here every sample is at hand, and those sleeps would be most of an
// input's time. The engine runs the same steps either way.
u32 yieldingMessage(void* pUserData, void* pObject, u32 nMessage, uintptr_t wParam, uintptr_t lParam)
{
    if (nMessage == vqMsg_Sleep) {
        std::this_thread::yield();
        return 0;
    }
    return g_lpfnHostMessage(pUserData, pObject, nMessage, wParam, lParam);
}

// The host over the model directory and its engine, with "demo" compiled
// and stored once.
struct Recogniser {
    esrrec::EsrRecHost host{FuzzEsrModelDir()};
    EsrObj* pObj = nullptr;
    Recogniser()
    {
        if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
        host.KeepLog(false);
        vqPCUserOS record = host.Record();
        g_lpfnHostMessage = record.lpfnMessage;
        record.lpfnMessage = yieldingMessage;
        if (EsrCreate(&pObj, &record) != 0 || EsrBuildGrammar(pObj, reinterpret_cast<const u8*>(kGml)) != 0) {
            std::fprintf(stderr, "fuzz: the sample grammar does not build\n");
            std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1) return 0;
    static Recogniser* const pRec = new Recogniser;
    esrrec::EsrRecHost& h = pRec->host;
    EsrObj* pObj = pRec->pObj;
    const u8 nControl = pData[0];
    const esrrec::Mode mode = static_cast<esrrec::Mode>(nControl % 4);
    const u32 nSensitivity = (nControl >> 2) % 6;  // 0: the default
    std::vector<i16> samples((nSize - 1) / 2 < kMaxSamples ? (nSize - 1) / 2 : kMaxSamples);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<i16>(pData[1 + 2 * i] | pData[2 + 2 * i] << 8);
    // An empty recording is still a buffer to the engine.
    static const i16 kNoSample = 0;
    const std::span<const i16> audio(samples.empty() ? &kNoSample : samples.data(), samples.size());

    if (EsrSetParam(pObj, EsrParam_Sensitivity, nSensitivity) != 0) __builtin_trap();  // 0 to 5 are taken
    h.Clear();
    u32 nCount = 0;
    EsrResult* pResult = nullptr;
    const esrrec::DriveOutcome d = esrrec::Drive(pObj, kGrammar, mode, audio, &nCount, &pResult);
    std::vector<esrrec::Hypothesis> nbest = h.Take().nbest;
    if (d.rc == 0 && mode == esrrec::Mode::Recognize)
        for (u32 k = 0; k < nCount && pResult != nullptr; ++k) nbest.push_back(esrrec::CopyHypothesis(pResult[k]));
    for (const esrrec::Hypothesis& hyp : nbest)
        if (hyp.nConfidence > 100) __builtin_trap();
    return 0;
}
