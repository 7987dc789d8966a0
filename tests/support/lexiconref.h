#pragma once
// A slow, obvious second implementation of the command-word lexicon tree,
// for the lexicon builder's tests: a recursive quicksort in the documented
// order (the lower part of a split first), a recursive depth-first tree
// builder that reserves each level's nodes when it enters the level, and
// the flag depth found by recounting for every depth from 8 down to 1.

#include <cstdint>
#include <vector>

struct RefWord {
    std::vector<uint16_t> states;
    uint16_t nIndex;   // word index
};

// Sorts the words by state sequence with the builder's quicksort; equal
// words end up in the order that exact algorithm leaves them in.
void RefSortWords(std::vector<RefWord>* pWords);

// The GrmM0Lexicon bytes of already sorted words (word count and CmdDesc
// offset 0), or an empty vector for 65,536 nodes or more.
std::vector<uint8_t> RefBuildLexicon(const std::vector<RefWord>& sorted);

// One node of a lexicon, for readable comparisons.
struct RefNode {
    unsigned nWord;    // word index + 1, 0 none
    bool bFlag;        // level flag
    unsigned nParent;  // parent index + 1, 0 at the first level
    unsigned nLevel;
    unsigned nState;
};
// The nodes of a GrmM0Lexicon.
std::vector<RefNode> RefReadNodes(const std::vector<uint8_t>& lexicon);
