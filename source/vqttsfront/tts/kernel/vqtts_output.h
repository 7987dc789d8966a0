#pragma once
// Audio output of the text front end: pauses, and any samples passed to its
// PCM operation, go to the host's output callback in the instance's format,
// resampled when the voice's timbre is changed. Every operation does
// nothing while the run state is 0 (a host callback failed) or no output
// callback is set.
//
// Format code: the low byte is the rate code r (the rate is r / 11 x
// 11,025 Hz when r is a multiple of 11, else r x 1,000 Hz: 8 is 8,000 Hz,
// 22 is 22,050 Hz), the next byte the sample format (1 unsigned 8-bit,
// 2 signed 16-bit samples).

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

inline constexpr u32 kTtsSilenceBufferBytes = 512;  // silence goes out in pieces of this size
inline constexpr u32 kTtsResampleInPiece = 15;      // input samples per resampled piece
inline constexpr u32 kTtsResampleOutPiece = 32;     // room for a piece's output (ratios up to 2)

// Sample rate in Hz of a format code (0 for rate code 0).
[[nodiscard]] u32 TtsOutput_SampleRate(u32 nFormat);

// The output table (static; never freed):
// - set rate: a new format code is stored; while the timbre ratio is not
//   128 the resampler is programmed from the sample rate to ratio x rate /
//   128 (a rate it cannot take leaves the samples unresampled);
// - event: the callback gets code 0 and the 4-byte record {1};
// - PCM out: the samples go to the callback with the format code's low 16
//   bits as code; 16-bit samples are resampled, while the resampler is
//   programmed, in pieces of 15 samples, each piece sent as it is made;
// - silence: ms milliseconds at the sample rate, scaled by the speed curve,
//   as 0x80 bytes (8-bit) or zero samples (16-bit), through PCM out in
//   pieces of at most 512 bytes from a temporary heap buffer; nothing
//   without a format code.
// Every callback result becomes the run error; a failing one broadcasts
// "TTS 状态" = 0 and ends the operation.
[[nodiscard]] const TtsOutputTable* TtsOutput_Table();
