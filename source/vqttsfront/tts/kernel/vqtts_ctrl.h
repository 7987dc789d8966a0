#pragma once
// Parameters of the text front end: the numeric ids that a host sets and
// reads (TtsSetParam, TtsGetParam in sdk/vqtts.h), how each becomes a
// broadcast of a named parameter to the instance's sub-objects, how the
// instance keeps its own copies through its observer TtsOnParam, the
// speakers and the voice-change presets.

#include "common/vqparam.h"
#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/koparamnames.h"
#include "vqttsfront/tts/kernel/vqheap.h"

#include <cstdint>

inline constexpr u32 kTtsSpeakerCount = 21;
inline constexpr u32 kTtsVoicePresetCount = 5;
inline constexpr u32 kTtsDefaultSpeaker = 3;

// The speakers, each naming a sub-pack of the resource files: speakers 1 to
// 20, then 99, in this order. "TTS 发音人" carries the address of an entry.
extern const vqResID TtsSpeakerGuids[kTtsSpeakerCount];
// The speaker number of each entry of TtsSpeakerGuids.
extern const u8 TtsSpeakerNumbers[kTtsSpeakerCount];

// The descriptors of languages 1 (Chinese), 2 (English) and 3 (pure
// English): {0,1,1}, {1,1,1}, {1,1,2}. "语种" carries the address of one.
extern const LanguageDescriptor TtsLanguageDescriptors[3];

// The entry of TtsSpeakerGuids for speaker number nSpeaker (1 to 20, 99),
// or null.
[[nodiscard]] const vqResID* TtsSpeaker_Guid(u32 nSpeaker);

// Clears the holder's voice-changed flag and applies voice-change preset
// nPreset (0 to 5): for 1 to 5 broadcasts the preset's "TTS 发音人",
// "音色", "语速" and "语调"; for 0 broadcasts "音色", "语速" and "语调" as
// 0; then "TTS Voice Change 发音人" with the preset. Presets above 5 are
// taken as 0.
void TtsApplyVoiceChange(TtsHeapHolder* pHolder, vqParamObserver* const* ppList, u8 nPreset);

// The instance's observer (pUser is the instance): keeps the instance's copy
// of every parameter it knows, tells the host's change callback of changes
// made outside TtsSetParam, and takes the timbre ratio, voice preset and run
// state.
void TtsOnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);
