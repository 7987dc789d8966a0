#pragma once
// The letter-to-sound trainer: aligns the letters of dictionary words to
// their phones (each letter takes one of the outputs its table lists, EM
// over output probabilities), builds each letter's samples (the feature
// vector the converter builds, history from the aligned outputs), grows a
// binary C4.5-style tree per letter with subset tests chosen by
// information gain, prunes the weakest splits until the encoded tree fits
// below 49,152 bytes, and encodes it in the byte-coded tree format.
// Everything is deterministic.

#include "common/vqtypes.h"

#include <array>
#include <string>
#include <vector>

namespace engen {

inline constexpr size_t kMaxTreeBytes = 49152;  // jump targets are 16-bit and below 0xC000
inline constexpr u32 kTreeAttributes = 12;

struct LtsWord {
    std::string text;        // letters a-z
    std::vector<u8> phones;  // English phone ids
};

struct LtsSample {
    std::array<u8, kTreeAttributes> features;
    u8 nClass;
};

// One letter's training result.
struct LtsTree {
    std::vector<u8> bytes;          // the tree resource; empty for a letter with one output
    std::vector<LtsSample> samples; // what it was trained on
    std::vector<u8> predicted;      // the in-memory tree's class for each sample
    size_t nNodes = 0;
};

// The outputs (indexes into the letter's table) of each letter of a word,
// or an empty vector when the table cannot spell the phones. aProbs: per
// letter and output, the output's probability.
std::vector<u8> AlignWord(const LtsWord& w, const std::vector<std::vector<double>>& aProbs);

// The aligned outputs of every word (AlignWord over output probabilities
// found by EM); an empty vector for a word the tables cannot spell.
std::vector<std::vector<u8>> AlignWords(const std::vector<LtsWord>& words);

// Grows a tree over pTree->samples (In; features beyond valueCounts are
// ignored) with nClasses classes, prunes it below nLimit bytes and encodes
// it (the tree header with the value counts, then the nodes) into
// pTree->bytes, with each sample's class from the tree in
// pTree->predicted. bScoreLeaves (two classes only): a leaf gives the
// share of class 1 among its samples, 0-31, instead of its majority class.
void GrowTree(LtsTree* pTree, u32 nClasses, const std::vector<u32>& valueCounts, size_t nLimit, bool bScoreLeaves);

// Trains the 26 trees (empty bytes for letters with one output). Words
// the tables cannot spell are left out; *pnAligned (Out) counts the rest.
std::vector<LtsTree> TrainLts(const std::vector<LtsWord>& words, size_t* pnAligned);

}  // namespace engen
