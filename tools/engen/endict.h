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
};

// Largest exception list, in records.
inline constexpr size_t kMaxExceptionRecords = 500;

// The dictionary's words, sorted: every CMU word with its first
// pronunciation of at most 16 phones; of the words under four letters
// only a, i, the short-word list, the three-letter words Brill knows and
// one, two, six, ten. Words in *pLeaveOut (may be null) are left out.
std::vector<DictWord> ChooseDictionaryWords(const EnglishData& d, const std::set<std::string>* pLeaveOut);

// The exception records: Brill words whose CMU pronunciations differ after
// mapping, each pronunciation once in CMU's order, at most 500 records,
// sorted by text with each word's records together. Words with more Brill
// tags come first when not all fit.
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
