#pragma once
// esrtrain: trains the recogniser's acoustic models from labelled 8 kHz
// audio and writes every file the recogniser reads besides the grammars:
//   "vqModel.vrf"     states, Gaussians, codebook, thresholds T0..T4
//   "vqMHTab.vrf"     one fallback per state (none)
//   "vqCMNParam.vrf"  the start values of the cepstral mean
//   NAME, NAME.rsl    the word list, stored through the engine's lexicon
//                     builder (GrmLex) from the words' state lists
//   "ZetoDefG"        silence, one list slot, silence (engine's compiler)
//   "VoiceTagGrm.vrf" a loop of up to 16 single states, each state a word
//                     whose ID is its state id (engine's compiler), over
//                     the stored lexicon "vtstates"
//
// Features come from the recogniser's own front end, driven as the engine
// drives it (endpoint detection, mean normalisation, the same events), so
// trained and run-time features agree. Each unit is a left-to-right chain
// of states; every utterance is silence (states 1 to 3, the silence
// lexicon Zeto_Sil), its units, silence. Training starts from a uniform
// segmentation of each file (speech found by the frame energy) and
// re-estimates by Viterbi alignment, then (when asked) splits each state's
// Gaussians into a mixture and re-estimates again. State 4 is the background state, one
// Gaussian over all frames; state 0 is never used by a lexicon and copies
// it. Scores are computed here in floating point, never by the engine.
//
// Score units of the model file: log-likelihoods in Q13 (8192 per nat)
// after the search's ">> 2", Gaussian constants in Q15; a precision p
// stands for a standard deviation of 2^23 / p feature units; costs are
// -8192 ln(probability).
//
// Everything is deterministic: the same inputs give the same bytes.

#include "common/vqtypes.h"

#include <array>
#include <iosfwd>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace esrtrain {

inline constexpr u32 kDim = 16;
inline constexpr u32 kCodebook = 80;
inline constexpr u32 kSilStates = 3;        // states 1, 2, 3
inline constexpr u16 kBackground = 4;       // the background state
inline constexpr u16 kFirstUnitState = 5;
inline constexpr u32 kMaxUnitStates = 16;
inline constexpr u32 kMaxMixtures = 8;     // Gaussians per state
inline constexpr u32 kVoiceTagSlots = 16;   // the voice-tag grammar's longest state sequence
inline constexpr double kQ13 = 8192.0;      // score units per nat
inline constexpr double kMinSigma = 128.0;  // feature units: the largest precision (65535) allows no less

using Frame = std::array<i16, kDim>;

// How the front end scales its features (the model header's 16 scales and
// 6 shifts) and the cepstral mean it starts from.
struct FrontSetup {
    std::array<i16, kDim> scales{};
    std::array<u8, 6> shifts{};
    std::array<i32, 8> cmnStart{};
};

// The vectors the search would receive for samples, with the front end
// driven as the engine drives it (default settings: enhanced energies,
// response time-out 3000 ms, speech time-out 4000 ms), an end candidate
// always confirmed. pMean (Out, may be null) receives the cepstral mean
// the front end used at the end. False with *pError when the front end
// finds no speech or fails.
bool ExtractFeatures(const FrontSetup& setup, std::span<const i16> samples, std::vector<Frame>* pOut,
                     std::array<i32, 8>* pMean, std::string* pError);

// ---- The trained model, in floating point and as quantised for the file.
struct Gauss {
    double weight = 1.0;
    std::array<double, kDim> mean{};
    std::array<double, kDim> var{};
};

struct State {
    std::vector<Gauss> gauss;
    double selfProb = 0.5;  // probability of staying; 1 - selfProb of leaving
};

// A Gaussian as the file holds it.
struct QGauss {
    i32 gconst = 0;
    std::array<i16, kDim> mean{};
    std::array<u8, kDim> index{};
    u16 entry = 0;
    i16 weight = 0;
    u32 offset = 0;
    std::array<u8, 10> mask{};
};

struct QState {
    u16 selfCost = 0;
    u16 exitCost = 0;
    std::vector<QGauss> gauss;
};

struct Model {
    u32 nModelType = 1;
    FrontSetup front;
    std::vector<State> states;        // by state id
    std::vector<std::string> units;   // sorted by name
    std::vector<u16> unitFirst;       // first state id of each unit
    std::vector<u16> unitStates;      // state count of each unit
    // Quantised.
    std::array<u16, 256> precision{};
    std::array<u16, kDim> weights{};
    std::array<Frame, kCodebook> cbMeans{};
    std::array<std::array<u8, kDim>, kCodebook> cbIndex{};
    std::vector<QState> qstates;
    std::array<i32, 5> thresholds{};  // T0 > T1 > T2 > T3 > T4, average Q13 score per frame above the background
    u16 maxActive = 600;
    u16 tokenPool = 4000;
    u16 groupPool = 2000;

    // The state ids of a unit sequence; false when a unit is unknown.
    bool StatesOf(const std::vector<std::string>& unitSeq, std::vector<u16>* pStates) const;
};

// The floating-point log-likelihood, in nats, of frame x under state s of
// the trained model (before quantisation).
double StateLogLik(const Model& m, u32 nState, const Frame& x);
// The same under the quantised parameters as the file holds them
// (means, precisions and constants), every Gaussian computed exactly.
double QuantisedLogLik(const Model& m, u32 nState, const Frame& x);
// Whether the search computes Gaussian k of state s exactly on a frame
// whose nearest codebook entry is c.
bool ExactFor(const Model& m, u32 nState, u32 k, u32 c);
// The nearest codebook entry of x as the search chooses it.
u32 NearestEntry(const Model& m, const Frame& x);

// ---- Training.
struct TrainItem {
    std::string name;                // for messages (the file's path)
    std::vector<i16> samples;
    std::vector<std::string> units;
    std::string speaker = {};        // who speaks it ("" when not named): folds keep a speaker whole
};

struct Word {
    std::u16string text;
    std::vector<std::string> units;
};

struct TrainOptions {
    std::map<std::string, u32> unitStates;  // states of a unit by name
    u32 defaultStates = 3;
    u32 iterations = 6;
    u32 mixtures = 1;       // Gaussians per state, split from one after the first iterations
    double varianceFloor = 0.0;  // least variance of a state, as a fraction of the variance over all frames
    u32 nModelType = 1;
    u16 maxActive = 600;    // the search's pools, into the model header
    u16 tokenPool = 4000;
    u16 groupPool = 2000;
    u32 folds = 5;          // folds of speakers for the thresholds' scores (fewer when fewer speakers are named)
};

struct TrainReport {
    u32 nFiles = 0;          // files trained on
    u32 nFrames = 0;         // their feature vectors
    std::vector<std::string> skipped;  // files left out, with the reason
    std::vector<double> averages;      // per file trained on: the average Q13 score of its units above the background
    std::vector<double> heldOut;       // the same, scored by models that never trained on its speaker (folds)
    u32 nFolds = 0;                    // folds the held-out scores came from (0: none; thresholds from averages)
    u32 nSpeakers = 0;                 // speakers named
};

// Trains a model. False with *pError when no file can be used or a name
// is bad.
bool TrainModel(const std::vector<TrainItem>& items, const TrainOptions& o, Model* pModel, TrainReport* pReport,
                std::string* pError);

// ---- Files.
std::vector<u8> ModelPayload(const Model& m);
std::vector<u8> MHTabPayload(const Model& m);
std::vector<u8> CmnPayload(const Model& m);
// An engine data file: the 28-byte header ("Corvane File", native order
// 0xFF, mark, payload size, payload checksum), then the payload.
std::vector<u8> DataFile(std::span<const u8> payload);

// Hears each step of WriteOutputs by name ("wrote vqModel.vrf", ...,
// "kept the other files", "swapped"); a test stops a run there by
// throwing something that is no std::exception, as a kill would.
using WriteStep = std::function<void(const std::string& step)>;

// Writes the model files, the lexicon szLexName of words, ZetoDefG and
// "VoiceTagGrm.vrf" into szDir as one set: they are written into a folder
// beside szDir (".<name>.esrtrain-new"), the other files of szDir are
// linked into it, and the two folders are exchanged in one step, so that
// szDir holds all of the old set or all of the new. The paths written go
// to *pWritten. False with *pError (the engine's log lines appended) on a
// failure, szDir untouched.
bool WriteOutputs(const Model& m, const std::vector<Word>& words, const std::string& szLexName,
                  const std::string& szDir, std::vector<std::string>* pWritten, std::string* pError,
                  const WriteStep& hook = [](const std::string&) {});

// Stores the words as the named lexicon szLexName (1 to 8 letters and
// digits) with its ".rsl" record in szDir, through the engine's lexicon
// builder; word IDs are the words' 1-based positions.
bool WriteLexicon(const Model& m, const std::vector<Word>& words, const std::string& szLexName,
                  const std::string& szDir, std::vector<std::string>* pWritten, std::string* pError);

// The state id of a unit's state k, or 0.
u16 UnitState(const Model& m, const std::string& unit, u32 k);

// ---- The command line.
// esrtrain -o DIR --list TRAIN.tsv --words WORDS.tsv --lexicon NAME
//          [--states UNIT=N]... [--default-states N] [--iterations N]
//          [--mixtures N] [--variance-floor F] [--model-type 1|2|3] [--folds N]
//          [--max-active N] [--token-pool N] [--group-pool N]
// Returns 0 when everything was written, 1 on a failure, 2 for bad usage.
int RunEsrTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Reads a list file: "path<TAB>unit unit ..." lines, optionally followed
// by "<TAB>speaker" (UTF-8; empty lines skipped), paths relative to the
// list's folder. With speakers named, the thresholds come from folds over
// them (--folds, default 5; 0 or 1: from the training renditions' own
// scores). False with *pError naming the line otherwise.
struct ListLine {
    std::string first;               // path or text
    std::vector<std::string> units;
    std::string speaker;             // "" when the line names none
};
bool ParseListText(std::string_view text, std::vector<ListLine>* pOut, std::string* pError);
bool ValidUnitName(std::string_view s);

} // namespace esrtrain
