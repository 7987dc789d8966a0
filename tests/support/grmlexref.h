#pragma once
// A slow, obvious second implementation of the engine's binary lexicon
// (GrmLexicon and its text record), for the lexicon builder's tests. It
// sorts the words with std::stable_sort, builds an uncompressed trie with
// one node per state (a word's last state gets a leaf of its own, so word
// ends never have children), then numbers the trie in preorder while it
// folds each node's only child into the node's chain (up to six states,
// never into the root), and finally evens out chains of single children.
// Words are written little-endian, as on the machines the tests run on.
//
// Equal keys (state sequence and text) keep their input order, which is
// what the engine gives for up to 11 words that share a key; tests with
// more equal keys state the expected order themselves.

#include "common/vqtypes.h"

#include <string>
#include <vector>

struct RefLexWord {
    u32 nId;
    std::vector<u16> states;
    std::u16string text;
};

struct RefLexicon {
    std::vector<u8> lexicon;  // the GrmLexicon bytes
    std::vector<u8> record;   // the text record of a named lexicon, empty when unnamed
};

// The lexicon of the words as the builder writes it, named szName (empty:
// unnamed) with the checksum nCrc and the model type nModelType; a named
// one carries nModelStamp in its name field's last two units.
RefLexicon BuildRefLexicon(std::vector<RefLexWord> words, const std::u16string& name, u32 nCrc, u32 nModelType,
                           u32 nModelStamp = 0);

// A readable dump of a lexicon's nodes, one line each:
//   "node 1: chain 2 words 0 link 2 sib 0 states 5 6"
// with "words 2 link 68 [7 'ab', 9 'c']" for a word end (ids and texts,
// the texts shown when they are ASCII). Word lists are read from the
// lexicon itself, or from pRecord when it is given (a named lexicon).
std::vector<std::string> DumpLexicon(const std::vector<u8>& lexicon, const std::vector<u8>* pRecord = nullptr);
