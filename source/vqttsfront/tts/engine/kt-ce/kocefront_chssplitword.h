#pragma once
// Chinese word segmentation and readings: one run of Chinese text from the
// segment buffer becomes words and syllables. The cheapest split into
// dictionary words of one to four characters is found right to left
// (a word costs its cost byte + 110, a single character 32 more); every
// character takes the reading its word chooses, and in Mandarin a few
// polyphones standing alone the one their neighbours call for
// (kocefront_chscontext.h); one TtsWordRecord is appended per syllable
// (initial, final); then each word of the word
// lexicon has its records replaced by one record that lists the lexicon's
// readings and, last, the segmentation's reading as alternatives. Inline
// syllable codes read their own syllable; under the Taiwan rules 21
// characters take another reading in the segment state.

#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"

struct TtsHeapHolder;

inline constexpr u32 kChsWordCost = 110;       // added per word
inline constexpr u32 kChsSingleCost = 32;      // added again per single character
inline constexpr u8 kChsMaxWordChars = 4;
inline constexpr u32 kChsMaxRecords = 128;     // the instance's word records
inline constexpr u32 kChsRecordIdBytes = 128;  // phone ids of one record, separators included

// Processes the text between the open run's start and the buffer end of
// pSegment (In/Out) with the front end's readers (pFront, In), appending
// records behind *pSegment->pnWordCount. Stops appending at the 128th
// record and sets *pnWordStatus to 1; an odd last byte is ignored; a
// character without candidate reads 0, 0. Takes a temporary block from the
// heap's low end and gives it back; without it, sets *pnWordStatus to 1.
void ChineseSegmentation_Run(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment);
