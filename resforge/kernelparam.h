#pragma once
// The recogniser's search and cepstral-mean settings: 32 signed 16-bit
// values (KernelParams) that the writer copies into the resource file's
// header. They start at their defaults and are overridden by the optional
// -KernelParamConfig file of "#define" lines and array initialisers.

#include "resforge/buildrecord.h"

#include <string>

// KernelParams layout, one i16 each.
inline constexpr int kKpBeamThresh = 0;       // BEAM_THRESH x 16, in [1600, 16000]
inline constexpr int kKpPruneMaxNode = 1;     // BUCKTE_PRUNE_MAX_NODE, in [50, 2000]
inline constexpr int kKpBucketScoreStep = 2;  // BUCKET_SCORE_STEP x 16, in [16, 160]
inline constexpr int kKpFixed640 = 3;         // always 640
inline constexpr int kKpTagClusters = 4;      // TAG_UBM_MODEL_CLUSTERS_NUMBERS
inline constexpr int kKpBucketCount = 5;      // (value 0 + value 3) / value 2 + 32
inline constexpr int kKpBeamSteps = 6;        // value 0 / value 2
inline constexpr int kKpCmnCoef = 7;          // s16CMNCoef[8], Q6
inline constexpr int kKpCmnCoefMax = 15;      // s16CMNCoefMax[8], Q6
inline constexpr int kKpCmnCoefMin = 23;      // s16CMNCoefMin[8], Q6
inline constexpr int kKpCmnUpdate = 31;       // CMN_UPDATE_TEST: 1, 2 or 3
inline constexpr int kKernelParamNum = 32;
inline constexpr int kKernelParamBytes = kKernelParamNum * 2;
// The largest kernel-parameter file read: a few dozen settings with their
// comments take a few KB (the template 2 KB); 16 MiB leaves room for any
// commentary and refuses a device such as /dev/zero before memory runs out.
inline constexpr u64 kKernelParamFileMaxBytes = u64{16} << 20;
inline constexpr int kCmnCoefNum = 8;
inline constexpr int kBucketStackWords = 92;  // bucket count the device's stack holds

// The defaults, in block order (values 5 and 6 derived from 0, 2 and 3).
inline constexpr i16 kKernelParamDefaults[kKernelParamNum] = {
    3200, 150, 64, 640, 200, 92, 50,
    249, -1475, -18, -1138, -235, -118, -138, 7349,
    395, -677, 869, -736, 724, 125, 460, 8311,
    -357, -1860, -314, -1606, -421, -1062, -452, 7147,
    2};

// Fills pBuild->pKernelParams (a new block, replacing an older one) with the
// defaults, overrides them from szPath (empty: defaults only), derives the
// bucket values, sets pBuild->nTagClusters and writes KernelParam.log into
// pBuild->szLogDir. Returns -1, or 0 when the file cannot be opened or an
// array's eighth value is negative (the block and the log are still completed).
i32 ReadKernelParamConfig(const char* szPath, BuildRecord* pBuild);

// Writes KernelParam.log, in the current directory, from the block.
// Returns false when the file cannot be written.
bool WriteKernelParamLog(const i16* pBlock);

// Writes the three CMN arrays in their C initialiser form (the form the
// template and the log share) to the end of *pOut.
void WriteCmnArrays(std::string* pOut, const i16* pCoef, const i16* pMax, const i16* pMin);
