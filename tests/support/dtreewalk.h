#pragma once
// A slow, obvious walk through a vqDTree image, read from its bytes, as the
// lexicon builder walks it: for each emitting state of a phone, start at the
// phone's root start + state and follow the questions about the left or
// right neighbour down to a state. A reference for the tree builder's tests.

#include <cstdint>
#include <string>
#include <vector>

// States of model phone nPhone between nLeft and nRight, in state order.
// Returns false (with *pError set) for an index outside the image or a walk
// deeper than the node count.
bool WalkDTree(const std::vector<uint8_t>& image, unsigned nPhone, unsigned nLeft, unsigned nRight,
               std::vector<int>* pStates, std::string* pError);

// Phone map 1 and 2 entries of the image.
unsigned DTreeMap1(const std::vector<uint8_t>& image, unsigned nFrontId);
unsigned DTreeMap2(const std::vector<uint8_t>& image, unsigned nPhone);
