#pragma once
// The pure-English front end's pronunciation resources: the English
// dictionary and the exception list, found in the resource files by their
// identifiers. Whether the dictionary is there decides whether the
// pure-English engine serves English text.

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

struct vqResGroup;

extern const vqResID EnglishDictionary;     // {4B8B5553-FB88-41AF-ABFB-20A87409471F}
extern const vqResID EnglishExceptionList;  // {6DDD7E81-6F3F-47AA-91DA-22B580486CBB}

// -1 when EnglishDictionary can be opened in pGroup (the reader is closed
// again at once), else 0.
[[nodiscard]] i32 EnglishDictionary_Probe(TtsHeapHolder* pHolder, vqResGroup* pGroup);
