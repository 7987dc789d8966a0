#pragma once
// LBG clustering of the model's ordinary states for the voice-tag model.
// Works on the distance matrix alone, read back from StateDist.log: clusters
// are split one at a time, the largest first, each split followed by
// iterations of nearest-centre assignment and medoid update; clusters below
// a minimum size are dissolved. Each cluster is represented by one member
// state, its centre. The random choices come from the C runtime's generator
// written out here, so the clusters are the same on every machine.

#include "resforge/globals.h"

#include <vector>

// After this many splits in a row that leave no more clusters than before,
// the run is taken to be unable to reach the requested count and stops with
// a message: every new cluster was dissolved again, because its states are
// alike or nearer to other centres (divergences can be negative).
inline constexpr i32 kLbgMaxStalledSplits = 100;
inline constexpr u32 kLbgRandStart = 1;   // the runtime generator's state before its first value

// The result of one clustering. Item i is state i of the model.
struct StateClusterResult {
    i32 nItem = 0;               // N: the clustered states
    i32 nCluster = 0;            // n: clusters in use
    i32 nMinNumPerCluster = 0;   // clusters smaller than this are dissolved
    i32 nInterationTimes = 0;    // iterations per refinement
    std::vector<i32> centres;    // K slots: the centre item of each cluster
    std::vector<std::vector<i32>> members; // K slots: each cluster's items, in assignment order
    std::vector<double> dist;    // N x N: row i, column c is the distance of item i from centre c
};

// The C runtime's rand over the generator state *pnState (In/Out): state =
// state * 214013 + 2531011 (mod 2^32), value (state >> 16) & 0x7FFF. From
// kLbgRandStart: 41, 18467, 6334, 26500 ... Each clustering run keeps its
// own state from kLbgRandStart, so its choices do not depend on what ran
// before it in the process.
i32 LbgRand(u32* pnState);

// Reads szPath (In; the StateDist.log form: "<Cluster> ", "<MinNumPerCluster> ",
// "<InterationTimes> " and "<InputMatrix> " lines, then N lines of N values
// separated by commas) and clusters it into *pOut (Out). Returns 1; 0 after a
// message when the file cannot be opened or read, its form is wrong (an
// unknown header line: "File format error.\r\n"; a line without N values, a
// missing line), or the clustering fails. The result is cleared on failure.
i32 LbgClusterFile(const char* szPath, StateClusterResult* pOut);

// Clusters the nN items of matrix (In, moved into the result; nN x nN,
// row-major) into nK clusters, dissolving clusters below nMinNum members and
// refining with nIterations iterations, into *pOut (Out). Returns 1; 0 after
// a message, with *pOut cleared, when nK is not within 2..nN, the matrix
// size is not nN x nN, dissolving leaves no cluster, or kLbgMaxStalledSplits
// splits in a row gain no cluster.
i32 LbgCluster(std::vector<double> matrix, i32 nK, i32 nN, i32 nMinNum, i32 nIterations, StateClusterResult* pOut);

// Clusters again with the matrix and settings kept in *pResult (In/Out),
// into its requested count (its centre slots). No build step uses it.
i32 LbgRecluster(StateClusterResult* pResult);
