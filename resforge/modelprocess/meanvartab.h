#pragma once
// Mean/variance lookup table. The recogniser keeps each Gaussian dimension
// as one 16-bit word, a signed Q6 mean and a 5-bit variance index, and
// evaluates (mean / sqrt(variance level))^2 through a 4096-entry Q8 table
// indexed by that word. The model stage computes the table from the variance
// coefficient the model was quantised with (and a second one from the
// coefficient the model itself yields) and writes both as C source into the
// LOG directory. The resource file does not carry them.

#include "resforge/globals.h"

inline constexpr int ESR_VAR_QUANT_BIT = 5;    // variance index bits
inline constexpr int ESR_MEAN_QUANT_BIT = 6;   // mean bits, plus a sign bit
inline constexpr u32 kMeanVarTableSize = 1u << (ESR_VAR_QUANT_BIT + ESR_MEAN_QUANT_BIT + 1);
static_assert(kMeanVarTableSize == 4096);

// The two tables of a build: entry i belongs to the pool word w = i - 2048,
// that is the mean ((i - 2048) >> 5) / 64 and the variance index i & 31;
// values in Q8.
struct MeanVarTables {
    i16 s16MeanVarTable[kMeanVarTableSize] = {};        // with the build's fVarCoefb
    i16 s16MeanVarTableOrigin[kMeanVarTableSize] = {};  // with the model's own fVarCoefbOrigin
};

// Computes both tables of *pTables (Out: the first with fVarCoefb, the
// second with fVarCoefbOrigin) and writes szName ("MeanVarTab.log",
// UTF-16LE) and "ESSearchConst.log" (narrow) in the LOG directory szLogDir.
// Returns -1; returns 0 after a message when either file cannot be written.
i32 WriteMeanVarTable(const char* szLogDir, const char* szName, float fVarCoefb, float fVarCoefbOrigin,
                      MeanVarTables* pTables);
