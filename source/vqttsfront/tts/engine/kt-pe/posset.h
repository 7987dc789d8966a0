#pragma once
// Part-of-speech tags and the sets of tags that English pronunciations
// refer to (a pronunciation's set id indexes PosSets).

#include "common/vqtypes.h"

inline constexpr u32 kPosTagCount = 34;   // 0 PoS_Null, 1-33 SM_E_CC .. SM_E_WRB
inline constexpr u32 kPosSetCount = 143;
inline constexpr u32 kPosSetMaxTags = 5;

// Tag numbers used in code.
inline constexpr u8 kPosTagNull = 0, kPosTagJJ = 7, kPosTagNN = 11, kPosTagNNP = 12, kPosTagNNS = 14,
                    kPosTagPRP = 18, kPosTagVB = 26;

struct PosSet {
    u8 nTags;                    // 0-5
    u8 aTags[kPosSetMaxTags];    // tag numbers 1-33
    const char* szName;          // tag names joined by commas; "PoS_Null" for set 0
};
extern const PosSet PosSets[kPosSetCount];
extern const char* const PosTagNames[kPosTagCount];

// -1 when the set nSet holds the tag nTag, else 0 (also for a set id
// outside the table).
[[nodiscard]] i32 PosSet_Contains(u32 nSet, u32 nTag);

// The tag 1-33 named szName ("SM_E_NN"), 0 for any other name.
[[nodiscard]] u32 PosTag_FromName(const char* szName);

// The name of tag nTag, null above 33.
[[nodiscard]] const char* PosTag_Name(u32 nTag);
