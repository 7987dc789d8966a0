// The text front end over outside text: the first byte picks the code page
// (437, 936, 950, 1200, 1201, 23456, 65001) and a few switches (language,
// in-text marks, number strategy); the rest is the text. The mixed text
// parser reads it run by run with a room the input also picks, then the
// whole front end (marks, numbers to words, segmentation) runs over it. The
// instance is made once, over the built-in image with the real tables.

#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/fuzzhost.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr u16 kCodePages[] = {437, 936, 950, 1200, 1201, 23456, 65001};

struct Instance {
    FuzzHost host{true};
    UserSystemState* pSys = nullptr;
    std::vector<u8> work = std::vector<u8>(kTtsEngineWorkBufferBytes);
    TtsInstance* p = nullptr;

    Instance()
    {
        RegisterBuiltinData();
        const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
        if (pImage == nullptr) std::abort();
        host.PutFile("grm.vrf", std::vector<u8>(pImage->pData, pImage->pData + pImage->nSize));
        pSys = host.Start();
        static const u16 kName[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
        const u16* names[] = {kName};
        if (pSys == nullptr || TtsCreate(&p, pSys, work.data(), kTtsEngineWorkBufferBytes, names, 1) != 0)
            std::abort(); // the built-in image must make an instance
    }
};

Instance& TheInstance()
{
    static Instance* pInstance = new Instance; // lives for the process
    return *pInstance;
}

volatile u32 g_nSink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2 || nSize > 4096) return 0;
    Instance& in = TheInstance();
    const u8 nPick = pData[0];
    const u8 nSwitch = pData[1];
    const std::vector<u8> text(pData + 2, pData + nSize);
    const u16 nCodePage = kCodePages[nPick % 7];

    if (TtsSetParam(in.p, TtsParam_Language, 1 + nSwitch % 3) != 0) std::abort();
    if (TtsSetParam(in.p, TtsParam_TextMark, (nSwitch >> 2) & 1) != 0) std::abort();
    if (TtsSetParam(in.p, TtsParam_NumberStrategy, (nSwitch >> 3) % 3) != 0) std::abort();
    if (TtsSetParam(in.p, TtsParam_InputText, reinterpret_cast<uintptr_t>(text.data())) != 0) std::abort();
    if (TtsSetParam(in.p, TtsParam_InputTextLength, text.size()) != 0) std::abort();
    if (TtsSetParam(in.p, TtsParam_CodePage, nCodePage) != 0) std::abort();

    // The parser alone: every run within its room, the position within the text.
    MixedTextParser_Reset(in.p->pHolder, in.p->pParser);
    const u32 nRoom = 2 + (nPick >> 3) % 30;
    u8 buf[64];
    u32 nSum = 0;
    for (size_t guard = 0; guard <= text.size() + 1; guard++) {
        u32 n = nRoom;
        (void)MixedTextParser_GetChar(in.p->pHolder, in.p->pParser, buf, &n);
        if (n > nRoom || MixedTextParser_Tell(in.p->pHolder, in.p->pParser) > text.size()) std::abort();
        if (n == 0) break;
        for (u32 i = 0; i < n; i++) nSum += buf[i];
    }
    g_nSink = nSum;

    // The whole front end over the same text.
    (void)TtsRunText(in.p, text.data(), static_cast<i32>(text.size()));
    return 0;
}
