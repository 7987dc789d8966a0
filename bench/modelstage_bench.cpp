// Times the model stage on a generated model of 3,000 tied states with 8
// mixtures (about 12 MB of text) and reports its peak memory beside the
// model's text size. Run: build/<dir>/bench/bench_modelstage
#include "benchmemory.h"
#include "resforge/console.h"
#include "resforge/globals.h"
#include "resforge/modelprocess/dtreereader.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/modelprocess.h"
#include "resforge/stages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const std::string kModelDir = VQ_BENCH_MODEL_DIR;

// Points *pBuild at the benchmark model and a scratch LOG directory.
void setUp(BuildRecord* pBuild)
{
    static FILE* s_pNull = fopen("/dev/null", "w");
    ConSetStream(s_pNull);
    pBuild->fVarCoefb = -2.854596f;
    const std::string logDir = kModelDir + "/LOG";
    std::filesystem::create_directories(logDir);
    snprintf(pBuild->szModelFile, sizeof pBuild->szModelFile, "%s/MODELS.final", kModelDir.c_str());
    snprintf(pBuild->szTreeFile, sizeof pBuild->szTreeFile, "%s/TREE.final", kModelDir.c_str());
    snprintf(pBuild->szOutputDir, sizeof pBuild->szOutputDir, "%s", kModelDir.c_str());
    snprintf(pBuild->szLogDir, sizeof pBuild->szLogDir, "%s", logDir.c_str());
}

// The whole stage: model and trees read, converted, logs written, vqDTree built.
void BM_ModelStage(benchmark::State& state)
{
    BuildRecord setup;
    setUp(&setup);
    const double textBytes = static_cast<double>(std::filesystem::file_size(setup.szModelFile) +
                                                 std::filesystem::file_size(setup.szTreeFile));
    // The peak resident size only grows: measure it against the resident
    // size before the first run of the stage in this process.
    static const double s_before = residentBytes();
    for (auto _ : state) {
        BuildRecord build;
        setUp(&build);
        if (!RunModelStage(&build, 0)) state.SkipWithError("the model stage failed");
    }
    state.counters["text_MB"] = textBytes / 1e6;
    state.counters["peak_growth_MB"] = (peakResidentBytes() - s_before) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(textBytes) * state.iterations());
}
BENCHMARK(BM_ModelStage)->Unit(benchmark::kMillisecond)->Iterations(5);

// The model reader alone (both passes over the text).
void BM_ReadModelText(benchmark::State& state)
{
    BuildRecord build;
    setUp(&build);
    for (auto _ : state) {
        FloatHMMSet set;
        if (!ReadHMMSetFromTxtFile(build.szModelFile, &set, build.dGarbagePunishFactor))
            state.SkipWithError("the model reader failed");
        benchmark::DoNotOptimize(set.states.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(build.szModelFile)) * state.iterations());
}
BENCHMARK(BM_ReadModelText)->Unit(benchmark::kMillisecond);

// The tree reader alone, over the name tables of one stage run.
void BM_ReadTrees(benchmark::State& state)
{
    BuildRecord build;
    setUp(&build);
    if (!RunModelStage(&build, 0)) state.SkipWithError("the model stage failed");
    for (auto _ : state) {
        DTInfo info;
        if (!ParseTreeFile(build.szTreeFile, &info, &build.pModel->names)) state.SkipWithError("the tree reader failed");
        benchmark::DoNotOptimize(info.nodes.data());
    }
}
BENCHMARK(BM_ReadTrees)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
