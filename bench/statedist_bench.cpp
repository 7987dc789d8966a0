// Times the voice-tag state distances on the generated model of the model
// stage's benchmark (3,000 tied states, 8 mixtures, 16 dimensions): the
// literal pair-by-pair divergence against the matrix rows that score each
// state's own sigma points once, on one thread and on every core. Each
// benchmark reports rows per second and the time the whole N x N matrix
// would take at that rate. Run: build/<dir>/bench/bench_statedist
// (--benchmark_filter=Full runs the whole matrix on every core).
#include "resforge/console.h"
#include "resforge/globals.h"
#include "resforge/modelprocess/htkmodel.h"
#include "resforge/modelprocess/statedist.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kModelDir = VQ_BENCH_MODEL_DIR;

struct BenchModel {
    FloatHMMSet set;
    u32 nN = 0;
    bool bOk = false;
};

const BenchModel& model()
{
    static BenchModel s_model = [] {
        static FILE* s_pNull = fopen("/dev/null", "w");
        ConSetStream(s_pNull);
        BenchModel m;
        const std::string path = kModelDir + "/MODELS.final";
        m.bOk = ReadHMMSetFromTxtFile(path.c_str(), &m.set, 1.0) && (SortModelNames(&m.set), true) &&
                CountClusteredStates(&m.set, &m.nN);
        // Times count only for equal results: the fast row 0 must equal
        // the literal one bit for bit on this 8-mixture model too.
        std::vector<double> fast(m.nN), literal(m.nN);
        m.bOk = m.bOk && StateDistMatrixRows(&m.set, m.nN, 0, 1, 0, fast);
        for (u32 j = 0; m.bOk && j < m.nN; j++)
            m.bOk = CalStateDivergence(&m.set.states[0], &m.set.states[j], m.set.nDim, &literal[j]) &&
                    std::memcmp(&literal[j], &fast[j], sizeof(double)) == 0;
        return m;
    }();
    return s_model;
}

void report(benchmark::State& state, u32 nRows)
{
    const double nN = model().nN;
    state.counters["N"] = nN;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(nRows) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    // kIsRate | kInvert gives the time over the value: the run's time per
    // row times N.
    state.counters["matrix_s"] = benchmark::Counter(static_cast<double>(nRows) * static_cast<double>(state.iterations()) / nN,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The straightforward loop: every pair through CalStateDivergence, which
// scores both states at every sigma point.
void BM_RowsLiteral(benchmark::State& state)
{
    const BenchModel& m = model();
    if (!m.bOk) return state.SkipWithError("the benchmark model cannot be read, or its rows differ");
    const u32 nRows = static_cast<u32>(state.range(0));
    std::vector<double> row(m.nN);
    for (auto _ : state)
        for (u32 i = 0; i < nRows; i++)
            for (u32 j = 0; j < m.nN; j++)
                if (!CalStateDivergence(&m.set.states[i], &m.set.states[j], m.set.nDim, &row[j]))
                    return state.SkipWithError("divergence failed");
    benchmark::DoNotOptimize(row.data());
    report(state, nRows);
}
BENCHMARK(BM_RowsLiteral)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The matrix rows as CalDisBetweenState computes them: range(0) rows on
// range(1) threads (0: one per core).
void BM_RowsFast(benchmark::State& state)
{
    const BenchModel& m = model();
    if (!m.bOk) return state.SkipWithError("the benchmark model cannot be read, or its rows differ");
    const u32 nRows = static_cast<u32>(state.range(0));
    const u32 nThreads = static_cast<u32>(state.range(1));
    std::vector<double> rows(static_cast<size_t>(nRows) * m.nN);
    for (auto _ : state)
        if (!StateDistMatrixRows(&m.set, m.nN, 0, nRows, nThreads, rows))
            return state.SkipWithError("the rows failed");
    benchmark::DoNotOptimize(rows.data());
    report(state, nRows);
    state.counters["threads"] = nThreads ? nThreads : std::thread::hardware_concurrency();
}
BENCHMARK(BM_RowsFast)->Args({2, 1})->Args({8, 1})->Args({64, 2})->Args({64, 4})->Args({64, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole matrix on every core, once.
void BM_FullMatrix(benchmark::State& state)
{
    const BenchModel& m = model();
    if (!m.bOk) return state.SkipWithError("the benchmark model cannot be read, or its rows differ");
    std::vector<double> rows(static_cast<size_t>(m.nN) * m.nN);
    for (auto _ : state)
        if (!StateDistMatrixRows(&m.set, m.nN, 0, m.nN, 0, rows)) return state.SkipWithError("the matrix failed");
    benchmark::DoNotOptimize(rows.data());
    report(state, m.nN);
}
BENCHMARK(BM_FullMatrix)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
