#pragma once
// The Chinese front end's letter-to-sound model (CeEnglishLtsModel) from
// the English data: letters aligned to phones as for the English front
// end's trees, each output mapped to one of the model's 56, one tree per
// letter over the letters around it and the last three outputs, and a
// stress tree that scores a nucleus (the share of primary stress among the
// training nuclei of its leaf) from the phone classes around it.

#include "tools/engen/endata.h"
#include "tools/engen/ltstrain.h"

#include <set>
#include <string>
#include <vector>

namespace engen {

inline constexpr size_t kCeStressTreeBytes = 16384;

struct CeLtsModel {
    std::vector<u8> bytes;                     // the resource
    std::vector<LtsTree> letters;              // 26; no bytes for a letter with one output
    std::vector<std::vector<u8>> outputs;      // per letter: its outputs (0-55) in class order
    LtsTree stress;
    size_t nAligned = 0;                       // training words the letter tables can spell
    size_t nWords = 0;                         // training words
};

// Trains the model on the first pronunciation of every CMU word not in
// pLeaveOut (may be null) and checks that every training sample gets from
// the encoded trees the class the tree in memory gave it (throws if not).
CeLtsModel TrainCeLts(const EnglishData& d, const std::set<std::string>* pLeaveOut);

}  // namespace engen
