// Speed of the engine's grammar compiler: GrmLexBuild of 20,000 words beside
// std::sort of the same entries with the same comparison (the lexicon build
// sorts, then walks the sorted words twice; it should stay within 3x of the
// sort alone), and the GML parser's cost per byte on texts of 100 KB and
// 5 MB (the two should be within 1.2x of each other: the parse is linear),
// and gmlc refusing a scene of 1,000 to 32,000 one-word sentences for its
// node count (the time per sentence should stay within 1.5x from 1,000 to
// 32,000: the refusal is linear in the sentences).
#include "common/vqmem.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/gmlparser.h"
#include "vqesrkernel/grmlex.h"
#include "vqesrkernel/vqesrapi.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "tools/common/toolhost.h"
#include "tools/gmlc/gmlc.h"
#include "tools/kores/koreswriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The tools' host with nothing to open; every message is declined, as a
// record without a message callback has them declined.
class BenchHost : public ToolHost {
    std::unique_ptr<Handle> open(const std::string&, u32, u32) override { return nullptr; }
    u32 message(u32, uintptr_t, uintptr_t) override { return 1; }
};

EsrObj* Engine()
{
    static EsrObj* pObj = [] {
        // A main arena of 64 MB, touched once, as a device host would give
        // it: the parse buffers then come from memory already mapped, and
        // the timings measure the parser, not the C library's page faults.
        static std::vector<u8> ram(64u << 20, 0);
        static BenchHost host;
        vqPCUserOS r = host.Record();
        r.pRAM = ram.data();
        r.nRAMSize = static_cast<u32>(ram.size());
        EsrObj* p = nullptr;
        if (EsrCreateForBuild(&p, &r) != 0) abort();
        return p;
    }();
    return pObj;
}

struct Word {
    std::vector<u16> states;
    std::vector<u16> text;
};

// 20,000 words of 3 to 12 states drawn from 300, with texts "w<n>".
const std::vector<Word>& Words()
{
    static const std::vector<Word> words = [] {
        std::vector<Word> out(20000);
        u32 s = 1;
        auto next = [&s] {
            s = s * 214013 + 2531011;
            return (s >> 16) & 0x7FFF;
        };
        for (size_t i = 0; i < out.size(); ++i) {
            const u32 n = 3 + next() % 10;
            for (u32 k = 0; k < n; ++k) out[i].states.push_back(static_cast<u16>(1 + next() % 300));
            std::string name = "w";
            name += std::to_string(i);
            for (char c : name) out[i].text.push_back(static_cast<u16>(c));
        }
        return out;
    }();
    return words;
}

void BM_GrmLexBuild20k(benchmark::State& state)
{
    EsrObj* pObj = Engine();
    const u16 noName[] = {0};
    for (auto _ : state) {
        state.PauseTiming();
        GrmLex lex{};
        if (GrmLexInit(&lex, pObj, noName, 0, 0, 20000, 1200, 1) != 0) abort();
        for (const Word& w : Words())
            if (GrmLexAddOne(&lex, w.states.data(), static_cast<u16>(w.states.size()), w.text.data(),
                             static_cast<u16>(2 * w.text.size()), 1) != 0)
                abort();
        state.ResumeTiming();
        void* p = nullptr;
        u32 n = 0;
        if (GrmLexBuild(&lex, &p, &n) != 0) abort();
        state.PauseTiming();
        vqFree(EsrSys(pObj), p);
        (void)GrmLexUninit(&lex);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GrmLexBuild20k)->Unit(benchmark::kMillisecond);

// The same entries sorted by the lexicon's order: states element by
// element, then the text bytes, a proper prefix first.
void BM_StdSort20k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<const Word*> v;
        for (const Word& w : Words()) v.push_back(&w);
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), [](const Word* a, const Word* b) {
            if (a->states != b->states) return a->states < b->states;
            return std::lexicographical_compare(reinterpret_cast<const u8*>(a->text.data()),
                                                reinterpret_cast<const u8*>(a->text.data() + a->text.size()),
                                                reinterpret_cast<const u8*>(b->text.data()),
                                                reinterpret_cast<const u8*>(b->text.data() + b->text.size()));
        });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_StdSort20k)->Unit(benchmark::kMillisecond);

// A GML text of about nBytes: blocks of a list of five words and a scene of
// three sentences and two simple sentences over it, as many as fit.
std::string GmlText(size_t nBytes)
{
    std::string t = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n";
    for (size_t i = 0; t.size() < nBytes; ++i) {
        const std::string n = std::to_string(i);
        t += "<list name=\"l" + n + "\">\n";
        for (int w = 0; w < 5; ++w) t += "<word ID=\"" + std::to_string(w) + "\" text=\"item " + n + "\"/>\n";
        t += "</list>\n<scene name=\"s" + n + "\">\n";
        for (int s = 1; s <= 3; ++s)
            t += "<sentence ID=\"" + std::to_string(s) + "\">\nopen`close " + n + "\n<listref ref=\"l" + n + "\"/>\n</sentence>\n";
        t += "{(turn on`switch on) [l" + n + "]}:\"7\"\n{(stop) [l" + n + "]}\n</scene>\n";
    }
    return t + "</ESRGrammar>\n";
}

void BM_GmlParse(benchmark::State& state)
{
    const std::string text = GmlText(static_cast<size_t>(state.range(0)));
    EsrObj* pObj = Engine();
    for (auto _ : state) {
        GmlParser parser{};
        if (GrmParserGml(&parser, reinterpret_cast<const u8*>(text.c_str()), pObj) != 0) abort();
        (void)GmlParserFree(&parser);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GmlParse)->Arg(100 * 1000)->Arg(1000 * 1000)->Arg(5 * 1000 * 1000)->Unit(benchmark::kMillisecond);

// gmlc over a scene of state.range(0) one-word sentences "{(w<n>)}", which
// it refuses: the network would need more than 256 nodes. Each run is the
// whole tool: read the text, parse it, keep the slots' word lists apart,
// count the network's nodes, refuse. The items are the sentences, so the
// rate shows the time per sentence.
void BM_GmlcRefusesLargeScene(benchmark::State& state)
{
    if (platform::FindBuiltinFile("grm.vrf") == nullptr) RegisterBuiltinData();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gmlc_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "res");
    std::filesystem::create_directories(dir / "out");
    std::vector<u8> tree(8 + 720, 0);
    tree[0] = 0x40;  // 8000
    tree[1] = 0x1F;
    tree[4] = 1;     // model type 1
    const std::vector<u8> file = kores::WrapDataFile(tree, false, true);
    std::ofstream(dir / "res" / "vqStateTree.vrf", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::string gml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<scene name=\"s\">\n";
    for (int64_t i = 0; i < state.range(0); ++i) gml += "{(w" + std::to_string(i) + ")}\n";
    gml += "</scene>\n</ESRGrammar>\n";
    std::ofstream(dir / "g.gml", std::ios::binary) << gml;
    const std::vector<std::string> args = {"-ResDir", (dir / "res").string(), "-OutputDir", (dir / "out").string(),
                                           (dir / "g.gml").string()};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (RunGmlc(args, out, err) != 1 || err.str().find("more than 256") == std::string::npos) abort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GmlcRefusesLargeScene)->Arg(1000)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
