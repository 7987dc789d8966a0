#pragma once
// The English dictionary and exception list generators: which words they
// hold, taken from the committed data, and the two resource streams
// (little-endian) in the layouts the front end reads.

#include "common/vqtypes.h"
#include "tools/engen/endata.h"

#include <set>
#include <string>
#include <vector>

namespace engen {

struct DictWord {
    std::string text;         // letters a-z
    std::vector<u8> phones;   // English phone ids, 1-16 of them
    u32 nStressRow = 4;       // row of StressPatternTable
    u32 nPosSet = 1;          // part-of-speech set id 1-142
    u8 nClass = 0;            // class byte: kEnglishClassCapitalWord for a word of capitals.txt
};

// Largest exception list, in records, and the most of them that
// homographs take.
inline constexpr size_t kMaxExceptionRecords = 1000;
inline constexpr size_t kMaxHomographRecords = 500;

// The dictionary's words, sorted: every CMU word with its first
// pronunciation of at most 16 phones (a command verb's verb reading is its
// first); of the words under four letters only a, i, the short-word list,
// the three-letter words Brill knows and one, two, six, ten. The words of
// the capitals list are marked with kEnglishClassCapitalWord. Words in
// *pLeaveOut (may be null) are left out. Throws when a word of the
// capitals list is not stored.
std::vector<DictWord> ChooseDictionaryWords(const EnglishData& d, const std::set<std::string>* pLeaveOut);

// The exception records, sorted by text with each word's records together,
// each pronunciation once in CMU's order (a command verb's verb reading
// first): CMU's contractions, o'clock and its hyphenated words with a part
// the dictionary does not store, and at most 500 records of Brill words of
// two letters or more whose CMU pronunciations differ after mapping (words
// with more Brill tags first when not all fit). Throws past 1,000 records.
std::vector<DictWord> ChooseExceptions(const EnglishData& d);

// The EnglishDictionary stream for words sorted by text (unique). Throws
// when the words do not fit the layout (lists past 2^20 u16s).
std::vector<u8> WriteDictionary(const std::vector<DictWord>& words, u32* pnSlots = nullptr);

// The EnglishExceptionList stream for records sorted by text.
std::vector<u8> WriteExceptions(const std::vector<DictWord>& records);

// The pronunciation u16s of a word: dictionary layout, or the exception
// list's (bException).
std::vector<u16> EncodePron(const DictWord& w, bool bException);

}  // namespace engen
