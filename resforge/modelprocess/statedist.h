#pragma once
// Distances between the model's states for the voice-tag model. Every
// ordered pair of ordinary states (all but the garbage, silence and filler
// states) gets an approximate Kullback-Leibler divergence of their Gaussian
// mixtures, sampled at sigma points around each mixture of the first state.
// The full matrix goes to StateDist.log, which the clustering reads back;
// after clustering, the cluster log "StateCluster<K>.log" lists the result.
//
// The matrix is computed row by row on several threads. Every value is
// computed by the same sequence of single-precision steps whatever the
// thread count, so the log is the same byte for byte with one thread and
// with all cores.

#include "resforge/globals.h"

#include <span>

struct FloatHMMSet;
struct FloatState;
struct StateClusterResult;

inline constexpr i32 kStateDistMinNumPerCluster = 1;  // written into StateDist.log
inline constexpr i32 kStateDistInterationTimes = 7;   // refinement iterations, written into StateDist.log
inline constexpr double kSafeLogFloor = 1e-5;         // SafeLog: ln x from here up
inline constexpr double kSafeLogZero = -1000000.0;    // SafeLog below the floor; start of a state score
inline constexpr double kLogAddCut = -23.025850929940457; // -ln(10^10): smaller differences add nothing
inline constexpr double kLogAddMin = -5.0e9;          // LogAdd: a larger value below this ...
inline constexpr double kLogAddZero = -1.0e10;        // ... gives this
inline constexpr u32 kStateDistAllCores = 0;          // thread count: one thread per core

// ln x for x >= 1e-5, else -1000000.0.
double SafeLog(double x);

// ln(e^a + e^b): with a the larger, a + ln(1 + e^(b - a)) when b - a >=
// -ln 10^10; otherwise a, or -10^10 when a < -5 * 10^9.
double LogAdd(double a, double b);

// Divergence of state a from state b (In), both of dimension nDim, in the
// sigma-point form: for each mixture m of a and each of the 2 * nDim points
// around its mean (one coordinate moved by +-sqrt(nDim / v), v the stored
// variance value, which the scores use as a precision), the difference of
// the two states' log scores, summed, weighted by m's weight; the total over
// 2 * nDim. Computed literally, point by point. Returns false after printing
// "Calculate Distance input error\n" when the mixture counts differ.
bool CalStateDivergence(const FloatState* a, const FloatState* b, u32 nDim, double* pOut);

// Bhattacharyya distance of two states of equal mixture count, averaged over
// the mixture pairs of equal position, the stored values read as variances.
// No build step uses it. Prints "CalStateDistance failed. nMix not
// equal.\r\n" and returns 0 when the counts differ.
double CalStateDistance(const FloatState* a, const FloatState* b);

// The number of states that are clustered: the states before the first one
// whose name begins with "~" (the reader gives the garbage, silence, filler
// and tag-filler states that mark, so that they sort last). Returns false
// after a message when a state without the mark sorts among the marked ones.
bool CountClusteredStates(const FloatHMMSet* pSet, u32* pnN);

// Rows iFirst to iEnd - 1 of the divergence matrix of the first nN states
// of *pSet (In) into pOut (Out, nN values per row, row iFirst first), on
// nThreads threads (0: one per core). The values equal those of
// CalStateDivergence bit for bit. The states must all have the same mixture
// count; returns false when they do not or memory runs out (nothing printed).
bool StateDistMatrixRows(const FloatHMMSet* pSet, u32 nN, u32 iFirst, u32 iEnd, u32 nThreads,
                         std::span<double> pOut);

// Measures the divergence of every ordered pair of clustered states into
// pSet->stateDist (N x N, row i holding the divergence of state i from each
// state) and writes szName in the LOG directory szLogDir: the cluster count nClusters,
// the minimum cluster size 1, 7 iterations, N, then the matrix, each value as
// "%.4f, ", a line per row. Prints a progress line per row. Returns -1; 0
// after a message when nClusters is not within 2..N, the states differ in
// mixture count, or the file cannot be written (nothing is left half-written).
// The matrix is computed on nThreads threads (kStateDistAllCores: one per
// core); the values are the same for any count.
i32 CalDisBetweenState(FloatHMMSet* pSet, const char* szLogDir, const char* szName, u32 nClusters, u32 nThreads);

// Writes "StateCluster<n>.log" in the LOG directory szLogDir from a result of n >= 1
// clusters (nothing otherwise): the counts, the centres' indexes and names as
// a C array, and each cluster's centre and member names. A file that cannot
// be written is reported ("Can't build %s!\n").
void WriteClusterLog(const char* szLogDir, const FloatHMMSet* pSet, const StateClusterResult* pResult);
