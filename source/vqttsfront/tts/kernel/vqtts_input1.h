#pragma once
// Callback input: the text front end asks the host's input callback for its
// text and keeps it in a 256-byte buffer inside the instance, serving at
// least two bytes at a time (so a two-byte character is never split) except
// at the end of the input. Selected by input mode 1.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

// A host that keeps answering "data supplied" with no bytes is given up on
// after this many answers in a row, so it cannot hang the run.
inline constexpr u32 kTtsMaxEmptyInputReplies = 1000;

// The callback input's table (static; never freed).
// - tell: the bytes the host supplied less those still unread in the buffer;
// - seek: sets the position, empties the buffer and clears the end flag;
// - data: when fewer than 2 bytes are unread, moves them to the buffer's
//   start and, until the end was reported, asks the host for more until 2
//   are there (1: end of input; 0: the bytes supplied count; anything else,
//   a claim of more bytes than the room, or kTtsMaxEmptyInputReplies empty
//   answers: a run error, "TTS 状态" = 0, data 0); then points at the unread
//   bytes and gives their count;
// - consume: marks n unread bytes as read (at most those unread).
[[nodiscard]] const TtsInputTable* TtsInput_CallbackTable();
