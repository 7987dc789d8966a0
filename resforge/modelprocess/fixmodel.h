#pragma once
// Float-to-fixed conversion of the acoustic model and the FixModelImage.
// The recogniser scores 16-dimensional features against Gaussian mixtures in
// fixed point: each mean becomes a signed Q6 value, each variance a 5-bit
// index into a logarithmic scale, and mixture weight and GConst fold into one
// Q8 term. The Gaussians are packed into a pool of 34-byte records behind a
// 116-byte header; the image goes to the grammar stage, to pruning and to the
// resource writer. Runs inside the model stage: CalcQuantShift and
// ConvertGaussToFixed from ReadFloatModel, then BuildGaussPool and later
// TransformModel.

#include "resforge/globals.h"
#include "resforge/modelprocess/htkmodel.h"

#include <memory>
#include <vector>

// FixModelHdr, 116 bytes, little-endian:
//   offset size field
//        0    4 checksum sum (CalcCheckSum16 over bytes 8..115, then the pool)
//        4    4 checksum count (16-bit words summed)
//        8    4 magic: 0x20110107 acoustic model, 0x20130503 voice-tag model
//       12    4 offset of the pool: 116
//       16    4 offset of the silence state's block
//       20    4 offset of the "~~Newfiller" block
//       24    4 offset of the tag-filler block, 0 without tag fillers
//       28    4 tag-filler count
//       32    4 mixtures per tag filler
//       36    4 silence mixtures
//       40    4 "~~Newfiller" mixtures
//       44    4 mixtures per ordinary state
//       48    4 state count
//       52   32 u16[16] feature scale multipliers (low 16 bits of nFeaScaleFix)
//       84   32 u16[16] feature scale shifts
// The offsets count bytes from the header's start here; inside vqResource.vrf
// and vqTagModel.vrf they count 16-bit words.
inline constexpr u32 kFixHdrSumAt = 0, kFixHdrCountAt = 4, kFixHdrMagicAt = 8, kFixHdrPoolAt = 12;
inline constexpr u32 kFixHdrSilAt = 16, kFixHdrFillerAt = 20, kFixHdrTagAt = 24, kFixHdrTagNumAt = 28;
inline constexpr u32 kFixHdrTagMixAt = 32, kFixHdrSilMixAt = 36, kFixHdrFillerMixAt = 40, kFixHdrMixAt = 44;
inline constexpr u32 kFixHdrStateNumAt = 48, kFixHdrScaleAt = 52, kFixHdrShiftAt = 84;
inline constexpr u32 kFixHdrBytes = 116;
static_assert(kFixHdrShiftAt + 2 * kFeaDim == kFixHdrBytes);
inline constexpr u32 kFixHdrCheckedAt = kFixHdrMagicAt;   // the checksum starts at the magic

// FixGauss, one pool record, 34 bytes: i16 GConst term, then per dimension a
// u16 = (Q6 mean * 32 + variance index) mod 2^16 (bits 15..5 the signed mean,
// bits 4..0 the index).
inline constexpr u32 kFixGaussBytes = 2 + 2 * kFeaDim;
static_assert(kFixGaussBytes == 34);

inline constexpr u32 kFixModelMagic = 0x20110107;
inline constexpr u32 kTagModelMagic = 0x20130503;
inline constexpr i32 kVarIndexMax = 31;    // variance indexes are 5 bits
inline constexpr i32 kMeanQ6Max = 63;      // Q6 means are 7 bits with the sign
inline constexpr double kVarLevelBase = 2.71828; // base of the variance scale (2.71828 exactly, not e)

// The quantisation of one model, set by CalcQuantShift from the float model
// and read by the conversion, the image headers and the mean/variance table.
struct QuantShift {
    float fFeaScale[kFeaDim] = {};   // maps the means of dimension d into about +-0.25
    i32 nFeaShift[2] = {};           // shift of dimensions 0-6 (group 0) and 8-14 (group 1)
    i32 nFeaShiftLast[2] = {};       // shift of dimension 7 and of dimension 15
    i32 nFeaScaleFix[kFeaDim] = {};  // the scales in fixed point with those shifts (group 1 divided by 10)
    i32 nWeightShift = 0;            // shift of the weight term
    i32 nGConstShift = 0;            // GConst shift; below 8 the GConst terms do not fit Q8
    float fVarCoefbOrigin = 0.0f;    // 31 / ln(smallest scaled variance); only reported
};

struct StateClusterResult;

struct FixedGauss {
    i32 nWeight;            // trunc(-2^nWeightShift * log weight + 0.5); wider than i16 so it cannot wrap
    i32 nGConst;            // (2 * log weight - GConst) in Q8, within -32768..32767
    i16 nMean[kFeaDim];     // Q6 means, -63..63
    u8 nVar[kFeaDim];       // variance indexes, 0..31
};

struct FixedState {
    char szName[kModelNameBytes];   // same order and names as the sorted float states
    u32 nMixNum;                    // mixture count
    std::vector<FixedGauss> gauss;  // nMixNum mixtures
};

struct FixedMonoHMM {
    char szName[kModelNameBytes];   // phone name
    u32 nN;                         // transition matrix size
};

struct FixedHMMSet {
    u32 nDim = 0;                              // 16
    std::vector<FixedState> states;            // state order of the float set
    u32 nMixTotal = 0;                         // sum of the mixture counts
    u32 nReserved = 0;                         // the float set's reserved field, 0
    std::vector<FixedMonoHMM> monoHMMs;        // phone order of the float set
    std::shared_ptr<StateClusterResult> pClusterResult; // voice-tag clusters; null without voice tags
};

struct ProductRes {
    u32 nDim = 0;                  // 16
    std::vector<u8> hdr;           // the FixModelHdr, kFixHdrBytes, filled by TransformModel
    std::vector<u8> pool;          // the Gaussian pool, kFixGaussBytes per mixture in state order
    u32 nPoolSize = 0;             // pool size in bytes
    u32 nMixTotal = 0;             // mixtures in the pool
    u32 nStateNum = 0;             // states in the pool
    u32 nMixPerState = 0;          // mixtures per ordinary state
    i32 nSilIndex = -1;            // index of the silence state, -1 none
    u32 nSilMix = 0;               // its mixtures
    i32 nFillerIndex = -1;         // index of the "~~Newfiller" state, -1 none
    u32 nFillerMix = 0;            // its mixtures
    i32 nTagIndex = -1;            // index of the first tag filler, -1 none
    u32 nTagNum = 0;               // tag-filler count
    u32 nTagMix = 0;               // mixtures per tag filler
};

// Derives the scales and shifts of *pQuant (Out) from all means, variances,
// weights and GConsts of the sorted model. Returns -1; returns 0 after a
// message when the model cannot be scaled (a dimension whose means are all 0
// or too small, a GConst <= 0).
i32 CalcQuantShift(const FloatHMMSet* pFloat, QuantShift* pQuant);

// Converts every Gaussian of *pFloat (In) into *pFixed (Out, replaced) with
// the scales of quant.
// Returns -1; returns 0 after a message naming the state, mixture and
// dimension when a variance falls outside the 32 levels of the scale, which
// would otherwise carry index bits into the packed mean. fVarCoefb is the
// variance quantisation coefficient of the scale.
i32 ConvertGaussToFixed(const FloatHMMSet* pFloat, const QuantShift& quant, FixedHMMSet* pFixed, float fVarCoefb);

// Packs the Gaussians into the pool of *pRes (Out, replaced) and finds the
// silence, "~~Newfiller" and tag-filler states. Returns -1; returns 0 after a
// message when a special state is missing, the ordinary states or the tag
// fillers differ in mixture count, or the special states are not the last
// states in the order silence, "~~Newfiller", tag fillers.
i32 BuildGaussPool(const FixedHMMSet* pFixed, ProductRes* pRes);

// Fills pRes->hdr (Out, kFixHdrBytes bytes) from the counts and the pool of
// *pRes: magic nMagic, the pool and the silence, "~~Newfiller" and tag-filler
// block offsets (the silence block behind nMixPerState mixtures for each
// state before it) in units of nOffsetUnit bytes (1 for the image built here,
// 2 for the files, which count 16-bit words), the feature scales and shifts
// of quant, and last the checksum over header bytes 8..115 and the pool.
void FillFixModelHdr(ProductRes* pRes, const QuantShift& quant, u32 nMagic, u32 nOffsetUnit);

// Fills the header of *pRes (In/Out) with the scales of quant, computes its
// checksum and hands the image (header then pool, malloc'd) to *ppFixModel
// and *pnFixModelSize (In/Out), freeing an image left there before. Returns -1; 0 only when
// memory runs out, with both left as they were.
i32 TransformModel(ProductRes* pRes, const QuantShift& quant, u8** ppFixModel, u32* pnFixModelSize);
