#pragma once
// The phone-id result of the text front end: the word records of a run form
// an odometer over their alternative pronunciations, each record's cursor
// marking the alternative that is current for it. One step copies every
// word's current alternative, followed by the end-of-word id, in text
// order, and then advances the odometer with the last word turning fastest.
// For two words with alternatives {a, b} and {c, d} the steps give
// a c, a d, b c, b d, and then start again.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

// Copies the current combination of the nWords records of aWords (In/Out:
// their cursors advance) into pBuffer (Out); *pnLength (In/Out) is the
// capacity on entry and the bytes written on return. The alternative of a
// record runs from its cursor to the next separator or to its length
// (bytes beyond the length are never read; lengths above 128 and word
// counts above 128 are cut to 128). Returns TtsResult_More when another
// combination follows, TtsResult_Last when every record wrapped to its first
// alternative. Returns TtsErr_Failed with *pnLength = 0 and the cursors
// untouched when there are no words, the capacity exceeds 1,024 or the
// combination does not fit.
[[nodiscard]] u32 TtsResult_Next(TtsWordRecord* aWords, u32 nWords, u8* pBuffer, u32* pnLength);
