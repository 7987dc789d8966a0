#pragma once
// The recogniser's search: a frame-synchronous Viterbi search over a loaded
// grammar network (vqesrkernel/esrgrammar.h). Tokens move through the HMM
// state chains of each grammar node's lexical tree; word ends are recorded
// with up to three competing hypotheses per grammar node and frame; at the
// end of an utterance the best paths are traced back into an n-best list of
// EsrResult records with a confidence from 0 to 100.
//
// The acoustic model comes from "vqModel.vrf" and the fallback states from
// "vqMHTab.vrf" (the engine object holds both). The model's tables are
// decoded once at init into native records, every offset, count and index
// checked against the payload (a damaged model gets 8):
//
// "vqModel.vrf" payload (values in the file's byte order):
//   offset size field
//        0    4 8000
//        4    4 model type
//        8   20 T0..T4, the confidence and rejection thresholds, T0 the highest
//       28    4 offset of the Gaussian table (72-byte entries)
//       32    4 offset of the state table (8 bytes a state)
//       36    4 offset of the precision table (256 u16)
//       40    4 offset of three u32 search constants
//       44    4 highest state id (state count - 1)
//       48    2 background state id, then 2 bytes not read
//       52    4 codebook size, 80
//       56    4 offset of the 16 u16 feature weights
//       60    4 offset of the codebook means (80 x 16 i16)
//       64    4 offset of the codebook precision indices (80 x 16 u8)
//       68    2 maximum active tokens
//       70    2 token pool size
//       72    2 token-group pool size
//       74   38 the front end's scales and shifts (vqesrkernel/esrfront/esrfront.h)
// Gaussian entry, 72 bytes:
//        0    4 gconst (log constant with the component weight)
//        4   32 i16 mean[16]
//       36   16 u8 precision index[16]
//       52    2 codebook entry of the approximation
//       54    2 i16 approximation weight
//       56    4 approximation offset
//       60   10 selection mask: bit c & 7 of byte c >> 3 set = exact when entry c is nearest
//       70    2 not read
// State entry, 8 bytes: u16 self-loop cost, u16 exit cost, u16 Gaussian
// count (at least 1), u16 index of the first Gaussian.
// "vqMHTab.vrf" payload: 8 bytes skipped, then one u16 fallback state per
// state (0 none).
//
// Scores are 32-bit fixed-point log-likelihoods; kEsrMinusInf stands for
// minus infinity and a token below kEsrDeadScore is dead. Distances are
// summed in 64 bits and saturate, so no frame can wrap a score.

#include "common/vqtypes.h"
#include "vqesrkernel/esrgrammar.h"

#include <type_traits>

struct EsrObj;
struct EsrResult;

inline constexpr i32 kEsrMinusInf = static_cast<i32>(0x88000000u);
inline constexpr i32 kEsrDeadScore = -0x6FFFFFFF;
inline constexpr u32 kEsrCodebookSize = 80;
inline constexpr u32 kEsrFeatures = 16;
inline constexpr u32 kEsrChainMax = 6;
inline constexpr u32 kEsrPathNodes = 2048;
inline constexpr i32 kEsrFallbackMargin = 16384;
inline constexpr u32 kEsrMaxNumberChars = 20;

// Model file layout.
inline constexpr u32 kMdlRateAt = 0, kMdlTypeAt = 4, kMdlThreshAt = 8, kMdlGaussAt = 28, kMdlStatesAt = 32;
inline constexpr u32 kMdlPrecAt = 36, kMdlConstAt = 40, kMdlHighestAt = 44, kMdlBackgroundAt = 48;
inline constexpr u32 kMdlCodebookAt = 52, kMdlWeightsAt = 56, kMdlCbMeansAt = 60, kMdlCbIndexAt = 64;
inline constexpr u32 kMdlMaxActiveAt = 68, kMdlTokenPoolAt = 70, kMdlGroupPoolAt = 72, kMdlHeaderBytes = 112;
inline constexpr u32 kMdlGaussBytes = 72, kMdlStateBytes = 8, kMdlPrecBytes = 512;
inline constexpr u32 kGaussMeanAt = 4, kGaussIndexAt = 36, kGaussEntryAt = 52, kGaussWeightAt = 54;
inline constexpr u32 kGaussOffsetAt = 56, kGaussMaskAt = 60;
static_assert(kGaussMaskAt + 10 + 2 == kMdlGaussBytes);
inline constexpr u32 kMHTabSkipBytes = 8;

struct EsrGauss {
    i32 nConst;
    i16 aMean[kEsrFeatures];
    u8 aIndex[kEsrFeatures];
    u16 nEntry;
    i16 nWeight;
    u32 nOffset;
    u8 aMask[10];
};

struct EsrStateDef {
    u16 nSelfCost;
    u16 nExitCost;
    u16 nGauss;
    u16 nFirst;
};

struct EsrTokenGroup;

struct EsrToken {
    EsrToken* pNext;          // link in the active or free list
    EsrTokenGroup* pGroup;
    u32 nLexNode;             // its lexical-tree node in the grammar node's lexicon
    u8 nGrmNode;
    u8 nPos;                  // high nibble: states after this one; low nibble: slot
    u16 nState;
    u16 nHistory;             // exit record, 0 none
    u16 nBestHistory;
    i32 nScore;
    i32 nBestIn;              // best incoming score for the next frame
    u16 nSelfCost;
    u16 nExitCost;
};
static_assert(std::is_trivially_copyable_v<EsrToken>);

struct EsrTokenGroup {
    u32 nTokens;
    EsrToken* aSlot[kEsrChainMax];
    EsrTokenGroup* pNextFree;
    u32 nLexNode;             // where it is registered
    u8 nGrmNode;
};
static_assert(std::is_trivially_copyable_v<EsrTokenGroup>);

struct EsrExitRecord {
    u16 nLink;                // free or in-use list
    u16 nFrame;
    u8 bMark;
    u8 nHyp;                  // 1 to 3
    u8 aGrmNode[kEsrExitListLen];
    u16 aPath[kEsrExitListLen];     // path node of the word before (0 none)
    u32 aLexNode[kEsrExitListLen];  // word-end node
    i32 aScore[kEsrExitListLen];    // word-end score minus bg
};
static_assert(std::is_trivially_copyable_v<EsrExitRecord>);

struct EsrPathNode {
    u16 nLink;                // path node of the word before (0 none); free list link when free
    u16 nFrame;
    u16 nRef;
    u8 nGrmNode;
    u32 nLexNode;
    i32 nScore;
};
static_assert(std::is_trivially_copyable_v<EsrPathNode>);

struct EsrSearch {
    EsrObj* pObj;
    u16 nFrame;                     // 0 after a reset
    u16 nBackground;                // background state id
    // The model, decoded.
    EsrGauss* pGauss;
    u32 nGauss;
    EsrStateDef* pStates;
    u32 nStates;
    u16 aPrecModel[256];
    const u16* pPrec;               // the precision table in use this frame
    u16 aWeights[kEsrFeatures];
    i16 aCbMeans[kEsrCodebookSize][kEsrFeatures];
    u8 aCbIndex[kEsrCodebookSize][kEsrFeatures];
    u32 aConst[3];
    u16* pFallback;                 // per state, 0 none
    // Per frame.
    i16 aFeature[kEsrFeatures];     // the input slot the front end writes
    u32 nNearest;
    u16* pCbScore;                  // 80 per frame
    // Score caches.
    i32* pCombined;
    u16* pCombinedStamp;
    i32* pMixture;
    u16* pMixtureStamp;
    // Counters.
    u32 nActive;
    u32 nGroupsUsed;
    u32 nPathUsed;
    u32 nRecordsUsed;
    u32 bResultTaken;
    i32 nRejectThresh;
    i64 nBg;                        // running background score
    // The grammar.
    GrmGrammar* pGrm;
    EsrGrmNode* pGrmNodes;
    u32 nGrmNodes;
    // Pools.
    EsrTokenGroup* pGroupPool;
    EsrToken* pTokenPool;
    EsrToken* pActive;
    EsrToken* pFreeTokens;
    EsrTokenGroup* pFreeGroups;
    EsrToken* pSnapshot;
    EsrExitRecord* pRecords;
    EsrPathNode* pPath;
    u16 nFreePath;
    u16 nFreeRecords;
    u16 nUsedRecords;               // in-use list, newest first
    // Per frame.
    i32 nThr;
    i32 nBest;
    i64 nSum;
    i32 nPrev;
    i32 aT[5];
    u16 nMaxActive;
    u16 nTokenPool;
    u16 nGroupPool;
    u16 nRecordPool;
};
static_assert(std::is_trivially_copyable_v<EsrSearch>);

// ---- Set-up.
// Decodes and checks the model of pObj and makes the pools. Results: 0; 8
// for a model that is not suited ("EsrSearchInit:vqModel.vrf is not
// suited!", "...is not suited with other model") or damaged, or a fallback
// table that does not fit it; 7 ("EsrSearchInit: out of memory!"). Nothing
// stays allocated on failure.
[[nodiscard]] u32 EsrSearchInit(EsrSearch* pSearch, EsrObj* pObj);
// Level 1 to 5 selects T[level - 1] as the rejection threshold, 0 means 4;
// above 5: 3.
[[nodiscard]] u32 EsrSearchSetSensitivity(EsrSearch* pSearch, u32 nLevel);
void EsrSearchAttachGrammar(EsrSearch* pSearch, GrmGrammar* pGrm);
// Prepares a new utterance: the start token in the leading silence.
void EsrSearchReset(EsrSearch* pSearch);
// For the front end's burst discard: pSearch is the EsrSearch.
void EsrSearchResetCallback(void* pSearch);
void EsrSearchUninit(EsrSearch* pSearch);

// ---- Frames.
// One frame of aFeature. 0; 7 ("EsrSearchFrameStep:p is out of memory!");
// 11 after the result was taken.
[[nodiscard]] u32 EsrSearchFrameStep(EsrSearch* pSearch);
// -1 when the utterance may end here, else 0.
[[nodiscard]] i32 EsrSearchCheckEnd(EsrSearch* pSearch);

// ---- The result.
// The n-best list (Out: *pnCount results at *ppResult, valid until the next
// reset). 0, or the load error of a word-text record (count 0).
[[nodiscard]] u32 EsrSearchGetResult(EsrSearch* pSearch, u32* pnCount, EsrResult** ppResult);
// The confidence of an average score a by the thresholds T0 > ... > T4.
[[nodiscard]] u32 EsrSearchConfidence(const i32* pT, i32 a);

// ---- Acoustic scores.
void EsrSearchCachePreselect(EsrSearch* pSearch);
[[nodiscard]] i32 EsrSearchCacheGetScore(EsrSearch* pSearch, u32 nState);
[[nodiscard]] i32 EsrSearchCacheMixtureScore(EsrSearch* pSearch, u32 nState);
[[nodiscard]] i32 EsrLogAdd(i32 a, i32 b);
[[nodiscard]] i32 EsrFixMul24(i32 a, i32 b);
// Clears both caches' frame stamps.
void EsrSearchCacheClear(EsrSearch* pSearch);
