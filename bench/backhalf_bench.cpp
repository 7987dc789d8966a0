// Times the back half of a build on one grammar of N commands of 10 phones
// each (3 tied states per phone), made from synthetic state sequences
// without the text front end: the lexicon tree is built in its area, the
// model pruned, the tree converted into the device network and
// vqResource.vrf (and g_pGrmResBuf.c) written and read back. Reports the
// time per command and the peak memory. The cost per command should not
// grow with N. Run: build/<dir>/bench/bench_backhalf
#include "benchmemory.h"
#include "resforge/builddriver.h"
#include "resforge/console.h"
#include "resforge/globals.h"
#include "resforge/stages.h"
#include "resforge/vqesrgrammar/grmm0lexicon.h"

#include "common/vqbyteorder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kOutDir = VQ_BENCH_OUT_DIR;

constexpr u32 kPhones = 60;            // model phones
constexpr u32 kStatesPerPhone = 3;
constexpr u32 kContexts = 4;           // tied variants per state, by neighbour class
constexpr u32 kTiedStates = kPhones * kStatesPerPhone * kContexts;   // 720
constexpr u32 kMix = 8;                // mixtures per ordinary state
constexpr u32 kPrefixes = 50;          // commands share one of these 7-phone beginnings
constexpr u32 kPrefixPhones = 7, kCommandPhones = 10;

// A deterministic generator (the same sequence on every run).
struct Lcg {
    u32 s = 12345;
    u32 Next(u32 n)
    {
        s = s * 1103515245u + 12345u;
        return (s >> 8) % n;
    }
};

// N commands of 10 phones: one of 50 shared beginnings of 7 phones, then 3
// phones of their own; each phone's states are tied by its neighbours'
// class, as a decision tree would tie them.
std::vector<std::vector<u16>> makeCommands(u32 n)
{
    Lcg rng;
    std::vector<std::vector<u32>> prefixes(kPrefixes);
    for (auto& p : prefixes)
        for (u32 k = 0; k < kPrefixPhones; k++) p.push_back(rng.Next(kPhones));
    std::vector<std::vector<u16>> commands;
    for (u32 c = 0; c < n; c++) {
        std::vector<u32> phones = prefixes[c % kPrefixes];
        for (u32 k = kPrefixPhones; k < kCommandPhones; k++) phones.push_back(rng.Next(kPhones));
        std::vector<u16> states;
        for (u32 k = 0; k < kCommandPhones; k++) {
            const u32 left = k > 0 ? phones[k - 1] : 0, right = k + 1 < kCommandPhones ? phones[k + 1] : 0;
            for (u32 s = 0; s < kStatesPerPhone; s++)
                states.push_back(static_cast<u16>((phones[k] * kStatesPerPhone + s) * kContexts + (left + right) % kContexts));
        }
        commands.push_back(states);
    }
    return commands;
}

// A FixModelImage of 720 states of 8 mixtures, a silence of 16, the filler
// and two tag fillers (about 200 kB).
std::vector<u8> makeModel()
{
    const u32 nSil = 16, nFiller = 1, nTags = 2;
    const u32 nSilAt = 116 + 34 * kMix * kTiedStates;
    const u32 nFillerAt = nSilAt + 34 * nSil, nTagAt = nFillerAt + 34 * nFiller;
    std::vector<u8> m(nTagAt + 34 * nTags);
    for (size_t i = 116; i < m.size(); i++) m[i] = static_cast<u8>(i * 31);
    const u32 fields[][2] = {{8, 0x20110107}, {12, 116},    {16, nSilAt}, {20, nFillerAt}, {24, nTagAt},
                             {28, nTags},     {32, 1},      {36, nSil},   {40, nFiller},   {44, kMix},
                             {48, kTiedStates + 2 + nTags}};
    for (const auto& f : fields) vqWrU32Le(m.data() + f[0], f[1]);
    return m;
}

struct Fixture {
    std::vector<std::string> names;
    std::vector<char*> namePtrs;
    i16 kp[32] = {};
    FileDesc fileDesc{};

    Fixture()
    {
        static FILE* s_pNull = fopen("/dev/null", "w");
        ConSetStream(s_pNull);
        std::filesystem::create_directories(kOutDir + "/LOG");
        for (u32 i = 0; i < kTiedStates + 4; i++) names.push_back("st" + std::to_string(i));
        for (std::string& s : names) namePtrs.push_back(s.data());
        fileDesc.nCCode = 1;
    }
    // Fills *pBuild as the driver leaves it before the grammar stage.
    void SetUp(BuildRecord* pBuild)
    {
        snprintf(pBuild->szOutputDir, sizeof pBuild->szOutputDir, "%s", kOutDir.c_str());
        snprintf(pBuild->szLogDir, sizeof pBuild->szLogDir, "%s/LOG", kOutDir.c_str());
        pBuild->szResFileName = "vqResource.vrf";
        pBuild->pKernelParams = static_cast<i16*>(malloc(sizeof kp)); // the record frees it
        memcpy(pBuild->pKernelParams, kp, sizeof kp);
        pBuild->ppModelStateName = namePtrs.data();
        pBuild->nModelStateNum = static_cast<u32>(namePtrs.size());
    }
};

// Builds the lexicon of the commands into a grammar block as the grammar
// stage leaves it (lexicon, 4 bytes of room, CmdDesc records).
bool buildBlock(const std::vector<std::vector<u16>>& commands, std::vector<u8>* pArea, LexiconDesc* pDesc)
{
    GrmM0Lex lex{};
    if (GrmM0LexInit(&lex, pArea->data(), kGrmM0LexAreaBytes, nullptr) != 0) return false;
    for (size_t w = 0; w < commands.size(); w++)
        if (GrmM0LexAddOne(&lex, commands[w].data(), static_cast<u16>(commands[w].size()), static_cast<u16>(w)) != 0)
            return false;
    u32 nSize = 0;
    if (GrmM0LexGetSize(&lex, &nSize) != 0) return false;
    const u32 nCmds = static_cast<u32>(commands.size());
    const u32 nBlock = nSize + 4 + 8 * nCmds;
    u8* p = static_cast<u8*>(calloc(nBlock, 1));
    if (GrmM0LexWrite(&lex, p, nSize) != 0) {
        free(p);
        return false;
    }
    vqWrU32Le(p + kLexHdrWordNumAt, nCmds);
    vqWrU32Le(p + kLexHdrCmdDescAt, nSize + 4);
    *pDesc = LexiconDesc{};
    pDesc->nID = 1;
    pDesc->nDataSize = nBlock;
    pDesc->nCmdNum = static_cast<u16>(nCmds);
    pDesc->pData = p;
    pDesc->nMinSpeechLenMS = 200;
    pDesc->nMaxSpeechLenMS = 4000;
    return true;
}

// The lexicon tree alone: words added, sized and written.
void BM_LexiconTree(benchmark::State& state)
{
    const auto commands = makeCommands(static_cast<u32>(state.range(0)));
    std::vector<u8> area(kGrmM0LexAreaBytes);
    for (auto _ : state) {
        LexiconDesc d;
        if (!buildBlock(commands, &area, &d)) state.SkipWithError("the lexicon could not be built");
        free(d.pData);
    }
    state.counters["per_cmd"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LexiconTree)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Lexicon, pruning, conversion and the resource file with its C copy.
void BM_BackHalf(benchmark::State& state)
{
    static Fixture s_fixture;
    const u32 nCmds = static_cast<u32>(state.range(0));
    const auto commands = makeCommands(nCmds);
    const std::vector<u8> model = makeModel();
    std::vector<u8> area(kGrmM0LexAreaBytes);
    static const double s_before = residentBytes();
    u32 nNodes = 0, nFileBytes = 0;
    for (auto _ : state) {
        BuildRecord build;
        s_fixture.SetUp(&build);
        LexiconDesc* pDesc = static_cast<LexiconDesc*>(calloc(1, sizeof(LexiconDesc)));
        build.pFixModel = static_cast<u8*>(malloc(model.size()));
        memcpy(build.pFixModel, model.data(), model.size());
        build.nFixModelSize = static_cast<u32>(model.size());
        u8* pNew = nullptr;
        u32 nNew = 0;
        const bool bOk = buildBlock(commands, &area, pDesc) &&
                         PruneModelByGrammar(&pNew, &nNew, &build, pDesc, 1) &&
                         ConvertGrammarStructure(pDesc, 1) &&
                         WriteResourceFileToBin(build, pDesc, 1, pNew, nNew, &s_fixture.fileDesc);
        if (!bOk) state.SkipWithError("a stage failed");
        nNodes = pDesc->nNodeNum;
        nFileBytes = static_cast<u32>(std::filesystem::file_size(kOutDir + "/vqResource.vrf"));
        FreeLexiconDesc(1, pDesc);
        free(pNew);
    }
    state.counters["per_cmd"] = benchmark::Counter(static_cast<double>(nCmds),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["nodes"] = nNodes;
    state.counters["vrf_kB"] = nFileBytes / 1e3;
    state.counters["peak_growth_MB"] = (peakResidentBytes() - s_before) / 1e6;
    state.counters["peak_MB"] = peakResidentBytes() / 1e6;
}
BENCHMARK(BM_BackHalf)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
