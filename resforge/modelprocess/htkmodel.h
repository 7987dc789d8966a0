#pragma once
// Reader of the acoustic model set MODELS.final, an HTK-style master macro
// file in text form, into the floating-point model set FloatHMMSet. The
// first step of the model stage: it takes the shared states (Gaussian
// mixtures over 16-dimensional features with diagonal variances), the
// silence, filler and tag-filler states, and the transition macros whose
// names make the list of mono HMMs (the phones); gives the special states
// names that sort last, sorts states and phones by name, and then drives the
// fixed-point conversion and the two name logs.
//
// The reader takes a fixed dialect of the format, recognised line by line:
// a keyword that carries a value ("<STREAMINFO> 1 ", "<TRANSP> ",
// "<NUMMIXES>", "<MIXTURE>", "<GCONST>") begins its line, and the values of
// "<MEAN>" and "<VARIANCE>" stand on the line after it.

#include "resforge/buildrecord.h"

#include <string_view>
#include <vector>

struct FixedHMMSet;
struct ModelNames;
struct QuantShift;

inline constexpr u32 kFeaDim = 16;              // the feature dimension the recogniser scores
inline constexpr u32 kModelNameBytes = 250;     // name buffers of states and mono HMMs (249 characters)
inline constexpr u32 kMaxMixtures = 256;        // mixtures per state accepted from a file
inline constexpr u32 kMaxTransSize = 64;        // largest <TRANSP> size accepted
inline constexpr u32 kMaxModelStates = 32767;   // tied-state ids are i16 tree children
inline constexpr float kLogZero = -1000000.0f;  // stored for a transition probability <= 0

// Tag fillers, in this order; a tag filler's state is named "~~~" + name.
inline constexpr u32 kTagFillerNum = 8;
inline constexpr std::string_view kTagFillerNames[kTagFillerNum] = {
    "En_Child_filler", "En_Adult_filler", "Cn_Child_filler", "Cn_Adult_filler",
    "F_Child_filler",  "F_Adult_filler",  "M_Child_filler",  "M_Adult_filler",
};
// Name of the silence state and phone (szSilName): a "sil_" state macro and
// the model ~h "sil" take it. No build names it otherwise, so it is a
// constant rather than a field of the model record.
inline constexpr char kSilName[] = "~sil";
inline constexpr std::string_view kNewFillerName = "~~Newfiller"; // state of ~h "filler" / "cmfiller2"
inline constexpr std::string_view kZzFillerName = "~zzfiller";    // phone of T_states_filler / T_~zzfiller

struct FloatGauss {
    float fLogWeight;      // ln of the mixture weight; 0 for a single-mixture state
    float fGConst;         // as in the file; times the garbage penalty for garbage states
    float fMean[kFeaDim];  // means
    float fVar[kFeaDim];   // the numbers of the <VARIANCE> line as they stand
};

struct FloatState {
    char szName[kModelNameBytes];   // model-set name (special states renamed), zero-terminated
    u32 nMixNum;                    // mixture count, 1..kMaxMixtures
    std::vector<FloatGauss> gauss;  // nMixNum mixtures in file order
};

struct FloatMonoHMM {
    char szName[kModelNameBytes];   // phone name taken from the transition macro
    u32 nN;                         // size N of the <TRANSP> matrix
    std::vector<float> trans;       // N x N values in row order: ln p, or kLogZero for p <= 0
};

struct FloatHMMSet {
    u32 nDim = 0;                       // feature dimension, 16 after a successful read
    std::vector<FloatState> states;     // sorted by name after SortModelNames
    u32 nReserved = 0;                  // always 0
    std::vector<FloatMonoHMM> monoHMMs; // sorted by name, "~sil" first
    std::vector<double> stateDist;      // N x N divergences of the clustered states (voice tags); empty until built
};

// Reads the model at szPath (In) into *pFloat (Out), sorts it, computes the
// quantisation into *pQuant (Out), converts it into *pFixed (Out) with
// build.fVarCoefb, with bVoiceTagEnable non-zero clusters the states into
// build.nTagClusters groups (the result kept in pFixed->pClusterResult), and
// writes StateName.log and MonoHMMName.log into build.szLogDir (building the
// name tables of *pNames, Out). Garbage states are scaled by
// build.dGarbagePunishFactor. Returns -1 on success, 0 after printing the
// reason.
i32 ReadFloatModel(const char* szPath, FloatHMMSet* pFloat, FixedHMMSet* pFixed, QuantShift* pQuant,
                   ModelNames* pNames, i32 bVoiceTagEnable, const BuildRecord& build);

// Reads the model file szPath (In) into *pSet (Out; cleared first) in file
// order; the GConst of a state whose name holds "garbage" is multiplied by
// dGarbagePunishFactor. Returns -1 on success; on a bad or unreadable file
// prints a message naming the file (and the line) and returns 0, leaving
// *pSet partly filled.
i32 ReadHMMSetFromTxtFile(const char* szPath, FloatHMMSet* pSet, double dGarbagePunishFactor);

// Sorts the states and the mono HMMs by name in ascending byte order; the
// phone "~sil" becomes mono HMM 0.
void SortModelNames(FloatHMMSet* pSet);
