#pragma once
// The recogniser's model files written for tests, field by field from their
// layout (a second, simple writer; the engine has none):
//
// "vqModel.vrf" payload, values little-endian (or big-endian on request):
//   offset size field
//        0    4 8000
//        4    4 model type
//        8   20 T0..T4
//       28    4 offset of the Gaussian table (72-byte entries)
//       32    4 offset of the state table (8 bytes a state)
//       36    4 offset of the precision table (256 u16)
//       40    4 offset of three u32 search constants
//       44    4 highest state id
//       48    2 background state id, then 2 bytes not read
//       52    4 codebook size (80)
//       56    4 offset of the 16 u16 feature weights
//       60    4 offset of the codebook means (80 x 16 i16)
//       64    4 offset of the codebook precision indices (80 x 16 u8)
//       68    2 maximum active tokens
//       70    2 token pool size
//       72    2 token-group pool size
//       74   32 16 i16 feature scales
//      106    6 u8 shifts
//      112      the tables, in the order Gaussians, states, precisions,
//               constants, weights, means, indices
// Gaussian entry: u32 gconst, i16 mean[16], u8 index[16], u16 entry,
// i16 weight, u32 offset, u8 mask[10], 2 zero bytes.
// "vqMHTab.vrf" payload: 8000, model type, one u16 fallback per state.
// "vqCMNParam.vrf" payload: 8000, model type, eight i32 mean values.

#include "common/vqtypes.h"

#include <array>
#include <vector>

struct TestGauss {
    u32 gconst = 0;
    std::array<i16, 16> mean{};
    std::array<u8, 16> index{};
    u16 entry = 0;
    i16 weight = 0;
    u32 offset = 0;
    std::array<u8, 10> mask{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

struct TestState {
    u16 selfCost = 0;
    u16 exitCost = 0;
    std::vector<TestGauss> gauss;
};

struct TestModel {
    u32 nType = 1;
    std::array<u32, 5> thresholds{40000, 30000, 20000, 10000, 0};
    std::vector<TestState> states;  // state 0 first (never used by a grammar)
    u16 background = 0;
    std::array<u16, 256> precision{};
    std::array<u16, 16> weights{};
    std::array<std::array<i16, 16>, 80> cbMeans{};
    std::array<std::array<u8, 16>, 80> cbIndex{};
    std::array<u32, 3> constants{};
    u16 maxActive = 300;
    u16 tokenPool = 2000;
    u16 groupPool = 1000;
    std::array<i16, 16> scales{16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384,
                               16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
    std::array<u8, 6> shifts{20, 21, 21, 22, 23, 23};
    std::vector<u16> fallback;      // per state; empty: none
    u32 codebookSize = 80;
    bool bBigEndian = false;
};

// A model of nStates states (ids 0 .. nStates - 1), each with one Gaussian
// of mean 0, precision index 0 and gconst 0; precision[0] = 256.
TestModel SimpleTestModel(u32 nStates);

// The payloads, and whole data files with their header.
std::vector<u8> ModelFilePayload(const TestModel& m);
std::vector<u8> MHTabFilePayload(const TestModel& m);
std::vector<u8> ModelFile(const TestModel& m);
std::vector<u8> MHTabFile(const TestModel& m);
std::vector<u8> CmnParamFile(u32 nType);
