#pragma once
// Personal-name rules: a short text whose first word is one of 21
// polyphonic surnames (after an optional 小 or 老) is searched against the
// name model, a network of labelled arcs scored with the dictionary's
// labels and costs. The best reading as a name fixes the surname's reading,
// groups the name into one word and gives it a prosody code, in the
// segment state only: the word records were written before.
//
// NameModel (values in the resource's order): u16 version 1, u16 start-arc
// count, the start arcs, then the nodes. An arc (u32): bits 0-7 the label
// letter, 8-14 the target's arc count, bit 15 the target is final, 16-31
// the target's offset. A node: for a final one first its final value
// (bits 0-15 threshold, 16-23 name type, 24-27 the name's first word
// (1-15), 28-31 its word count), then its arcs.
//
// A model is checked when it is opened: every arc inside the resource, and
// every final naming at least two words that the path into it has read, with
// the surname arc (x) not before the name; a model that breaks this is
// refused and the rules stay off.

#include "common/vqres.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsdict.h"

struct TtsHeapHolder;

// {41005F49-A9E2-4D7F-83E6-B916278A1114}
inline constexpr vqResID NameModelId = {
    0x41005F49, 0xA9E2, 0x4D7F, {0x83, 0xE6, 0xB9, 0x16, 0x27, 0x8A, 0x11, 0x14}};

inline constexpr u8 kNameTypeSurname = 20;   // the name type whose surname takes its surname reading
inline constexpr u16 kNoSurnameReading = 0xFFFF;

// Opens the model from pGroup (In) into pFront's reader and start-arc
// count; missing or refused: null reader.
void NameModel_Open(TtsHeapHolder* pHolder, CeFrontEnd* pFront, vqResGroup* pGroup);
// Releases the reader.
void NameModel_Close(TtsHeapHolder* pHolder, CeFrontEnd* pFront);

// Applies the rules to the pending syllables of pSegment (In/Out) from
// syllable nFirst, the run's first. Takes a temporary block from the heap's
// low end and gives it back (without it nothing happens).
void NameRules_Apply(TtsHeapHolder* pHolder, CeFrontEnd* pFront, CeSegment* pSegment, u8 nFirst);

// -1 when the character at pText (In; 4 bytes readable when it is 小 or 老)
// is a polyphonic surname, or 小 or 老 followed by one; else 0.
[[nodiscard]] i32 NameRules_Trigger(const u8* pText, u32 nBytes);

// The surname reading of the character at pText (In): bits 0-8 a row of
// the syllable table without eng and lve, bits 9-11 the tone; 0xFFFF when
// it has none.
[[nodiscard]] u16 SurnameReading_Find(const u8* pText);

// The SyllableCode of a stored surname reading: the row counted past eng
// (81) and lve (189), plus one, times 16, plus the tone.
[[nodiscard]] u16 SurnameReading_Code(u16 nReading);
