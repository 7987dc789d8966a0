#pragma once
// A slow double-precision reference of the speech front end's analysis of
// one 200-sample window, written from the same definitions and nothing of
// the fixed-point code: integer mean removal, pre-emphasis 31785/32768 (none
// for the first sample), the given window, a 256-point DFT of the
// zero-padded frame, the 24 triangular mel weights from their formula, the
// natural logarithm of each band's power, the liftered cosine transform and
// the energy term. Band powers are in the units of the samples, which is
// what the fixed-point bands come to: ln(P * 2^-30) with P the power of the
// frame at 32768 times the sample scale.

#include "common/vqtypes.h"

#include <array>

struct RefFrame {
    std::array<double, 24> bands;  // ln of the band power
    std::array<double, 7> cep;     // c1 to c7, in nats
    double energyTerm;             // sum of the bands times sqrt(2/24) / 4
};

RefFrame RefAnalyse(const i16* pWindow);

// The formulas of the front end's tables in double precision, rounded
// half away from zero where an entry is an integer.
double RefMel(double f);
double RefDct(int n, int k);         // sqrt(2/24)(1 + 11 sin(pi n / 22)) cos(pi n (k + 0.5) / 24), n = 1..7
double RefMelWeight(int bin, int* pBand);  // share of band *pBand (c - 1) for bin 1..127
