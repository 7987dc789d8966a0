#pragma once
// GrmGrammar files written for tests field by field from the layout (see
// vqesrkernel/grmgrm.h), little-endian: a 24-byte header {1, 24 + 4N, N,
// 8000, model type, 0}, N zero slots, N nodes of 148 bytes, then the
// embedded lexicons in the order given. A node names a lexicon loaded by
// name, or embeds one of the given lexicons by its index.

#include "common/vqtypes.h"

#include <string>
#include <vector>

struct TestGrmNode {
    u8 next = 0;
    u8 alt = 0;
    u8 kind = 1;
    u8 end = 0;
    u32 syntax = 0;
    std::string name;   // a lexicon loaded by name, or empty
    int embedded = -1;  // index of an embedded lexicon, or -1
    u8 join = 0;        // byte 5: the node gathers the word ends that enter it
};

std::vector<u8> GrammarBytes(const std::vector<TestGrmNode>& nodes, const std::vector<std::vector<u8>>& lexicons,
                             u32 nType = 1);

// Offsets within such a grammar.
inline size_t TestGrmNodeAt(size_t nNodes, size_t i) { return 24 + 4 * nNodes + 148 * i; }
