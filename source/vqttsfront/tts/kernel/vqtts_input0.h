#pragma once
// Memory input: the text front end reads its input text from the caller's
// memory (the input text pointer and length of the instance), one position
// at a time. It is the input the instance selects at creation and in input
// mode 0.

#include "vqttsfront/tts/kernel/vqtts_iotable.h"

// The memory input's table (static; never freed). Tell gives the input
// position, seek sets it, data points at the text from the position and
// gives the bytes that remain (0 at or past the end, or without a text),
// consume advances the position, never past the end of the text.
[[nodiscard]] const TtsInputTable* TtsInput_MemoryTable();
