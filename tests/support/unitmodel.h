#pragma once
// UnitModel: a recogniser model for synthetic sound units, made the plain
// way for tests of the glue and of voice tags. A unit is a steady tone
// (unit 0 at 500 Hz, unit 1 at 1800 Hz, unit 2 at 1000 Hz) of one HMM state
// (state kUnitFirstState + unit); states 1 to 3 are silence, state 4 the
// background. An utterance is lead silence, its units back to back and
// trailing silence, all under seeded noise.
//
// The model is estimated from the front end's own vectors of fixed
// training renditions whose labels come from the generator: the vectors
// that start at the first one with positive energy are cut into units of
// known length, and each state gets one Gaussian of the vectors' mean and
// spread (a precision entry per state and dimension, the log normaliser in
// gconst). Nothing here runs the search, so a recognition's result can be
// checked against the units an utterance was made of.

#include "common/vqtypes.h"
#include "support/esrmodelfile.h"

#include <vector>

inline constexpr u32 kUnitFirstState = 5;
inline constexpr u32 kUnitCount = 3;
inline constexpr u32 kUnitBackground = 4;

struct UnitTiming {
    double msLead = 500;
    double msUnit = 300;
    double msTail = 600;
};

// The utterance of units (0 .. kUnitCount - 1) under noise seeded by nSeed.
std::vector<i16> UnitUtterance(const std::vector<u32>& units, u64 nSeed, const UnitTiming& t = {});

// Lead silence only (a recording without speech), nMs long.
std::vector<i16> UnitSilence(double nMs, u64 nSeed);

// The model, estimated from renditions of seeds 1000 and above (tests use
// lower seeds).
TestModel UnitTestModel();

// The states of a word made of units.
std::vector<u16> UnitStates(const std::vector<u32>& units);
