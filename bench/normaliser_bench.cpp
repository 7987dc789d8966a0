// The special-mark normaliser on 10,000 command texts of the kinds it reads
// (percentages, decimals, telephone numbers, times, units, years, ordinal
// words, symbols, letters), through an instance's parser and the built-in
// rule program, into a synthesizer that drops every segment; beside the
// same texts through the parser alone. Goal: at most 3 times the parser's
// time, and no allocation during a run (the counters "allocs" and
// "heap_moved" stay 0).
#include "data/builtindata.h"
#include "platform/codepage.h"
#include "resforge/buildengine.h"
#include "vqesrkernel/esrobj.h"
#include "vqttsfront/tts/kernel/komixedsynther.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"
#include "vqttsfront/tts/sdk/vqtts.h"
#include "vqttsfront/tts/textparser/komixtextparser.h"
#include "vqttsfront/tts/textparser/kospclmarktts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 10,000 GBK texts built from templates with varying numbers.
std::vector<std::string> CommandTexts()
{
    // Each template takes at most three of the four numbers passed to snprintf below; the surplus
    // ones are ignored. "%%" prints a single percent sign.
    static const char* const kTemplates[] = {
        "音量调到%d%%",       "温度%d.%d度, 0.%d倍速", "拨打139%08d",   "定时%d:%02d",
        "跑步%dkm, %dmin",    "%d年, 第%d首",          "调到%d℃",       "打开wifi%d号",
        "下一首。。。%d",     "音量加%d，再加%d",
    };
    std::vector<std::string> texts;
    unsigned state = 1;
    auto next = [&state]() {
        // A linear congruential generator with a fixed start, relying on unsigned wrap-around. The
        // first step gives 2745024, whose upper bits yield 41.
        state = state * 214013 + 2531011;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    char buf[128];
    for (int i = 0; i < 10000; i++) {
        // The modulus must match the number of templates; with ten of them each one gives 1,000
        // texts.
        const char* t = kTemplates[i % 10];
        std::snprintf(buf, sizeof buf, t, next() % 100, next() % 60, next() % 10, next() % 60);
        // The templates are UTF-8 here; the converted bytes have to agree with code page 936,
        // which Rig sets on the instance.
        texts.push_back(platform::Utf8ToAnsi(buf));
    }
    return texts;
}

void dropDestroy(TtsHeapHolder*, MixedSynth*) {}
void dropBegin(TtsHeapHolder*, MixedSynth*) {}
u32 dropEnd(TtsHeapHolder*, MixedSynth*) { return 0; }
// Marks the pointer and length as used, so the compiler cannot discard the work that produced a
// segment.
void dropProcess(TtsHeapHolder*, MixedSynth*, u8, const u8* pText, u32 n)
{
    benchmark::DoNotOptimize(pText);
    benchmark::DoNotOptimize(n);
}
const MixedSynthOps kDropOps = {dropDestroy, dropBegin, dropEnd, dropProcess};

// Engine, front-end instance and normaliser for one benchmark. The constructor stops at the first
// failed step and leaves the later pointers null, so a non-null pNorm tells the caller that the
// whole chain was built.
struct Rig {
    Rig()
    {
        RegisterBuiltinData();
        pEngine = CreateBuildEngine();
        if (pEngine == nullptr) return;
        pSys = &pEngine->pObj->tUserSys;
        const u16 name[] = {'g', 'r', 'm', '.', 'v', 'r', 'f', 0};
        const u16* names[] = {name};
        if (TtsCreate(&p, pSys, work.data(), static_cast<u32>(work.size()), names, 1) != 0) return;
        (void)TtsSetParam(p, TtsParam_CodePage, 936);
        synth.pOps = &kDropOps;
        if (SpecialMarkNormaliser_Create(p->pHolder, p->pResGroup, p->pParser, &synth, &pList, p->pOutputDirect,
                                         &pNorm) != 0)
            return;
        // The value passed is the address of a member, which stays valid as long as the rig does.
        // Both broadcasts go through pList, so they follow the Create call that receives its
        // address.
        TtsParam_Broadcast(p->pHolder, &pList, kTtsNameLanguage, reinterpret_cast<uintptr_t>(&language));
        TtsParam_Broadcast(p->pHolder, &pList, kTtsNameTextMark, 1);
    }
    // Tears down in reverse order: the normaliser was made on the instance's holder and parser,
    // and the instance on the engine's state. The work buffer, a member, is released only after
    // this body.
    ~Rig()
    {
        if (pNorm != nullptr) SpecialMarkNormaliser_Destroy(p->pHolder, pNorm);
        if (p != nullptr) (void)TtsDestroy(p);
        (void)DestroyBuildEngine(pEngine);
    }
    // Hands over a pointer and a byte count, so t must outlive the parse.
    void SetText(const std::string& t)
    {
        (void)TtsSetParam(p, TtsParam_InputText, reinterpret_cast<uintptr_t>(t.data()));
        (void)TtsSetParam(p, TtsParam_InputTextLength, t.size());
    }

    BuildEngine* pEngine = nullptr;
    UserSystemState* pSys = nullptr;
    std::vector<u8> work = std::vector<u8>(kTtsEngineWorkBufferBytes);
    TtsInstance* p = nullptr;
    MixedSynth synth{};
    vqParamObserver* pList = nullptr;
    SpecialMarkNormaliser* pNorm = nullptr;
    LanguageDescriptor language{0, 1, 1};
};

void BM_ParserAlone(benchmark::State& state)
{
    static const std::vector<std::string> texts = CommandTexts();
    Rig r;
    // Tests pNorm although only the parser is timed, because it is the last thing built.
    // SkipWithError does not leave the function, hence the return.
    if (r.pNorm == nullptr) {
        state.SkipWithError("no front-end instance");
        return;
    }
    u8 buf[kTokenBufferBytes];
    for (auto _ : state) {
        for (const std::string& t : texts) {
            r.SetText(t);
            MixedTextParser_Reset(r.p->pHolder, r.p->pParser);
            u32 n = 0;
            do {
                // n is the buffer's capacity on entry and the bytes written on return, so it is
                // set again before each call; 0 ends the text.
                n = sizeof buf;
                benchmark::DoNotOptimize(MixedTextParser_GetChar(r.p->pHolder, r.p->pParser, buf, &n));
            } while (n != 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond);

void BM_ParserAndNormaliser(benchmark::State& state)
{
    static const std::vector<std::string> texts = CommandTexts();
    Rig r;
    if (r.pNorm == nullptr) {
        state.SkipWithError("no front-end instance");
        return;
    }
    // Baselines are read after set-up, so that what building the rig allocated is not counted.
    const u32 nArena = r.pSys->nAllocCount;
    const u32 nFree = TtsHeap_FreeSize(r.p->pHolder->pHeap);
    const u32 nTemp = TtsHeap_TempFree(r.p->pHolder->pHeap);
    for (auto _ : state) {
        for (const std::string& t : texts) {
            r.SetText(t);
            benchmark::DoNotOptimize(SpecialMarkNormaliser_Run(r.p->pHolder, r.pNorm));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
    // A total over all iterations, not an average per text.
    state.counters["allocs"] = static_cast<double>(r.pSys->nAllocCount - nArena);
    // Adds two comparisons: 0 when both free sizes end where they began, 1 when one differs, 2
    // when both do.
    state.counters["heap_moved"] = static_cast<double>((TtsHeap_FreeSize(r.p->pHolder->pHeap) != nFree) +
                                                       (TtsHeap_TempFree(r.p->pHolder->pHeap) != nTemp));
}
BENCHMARK(BM_ParserAndNormaliser)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
