#pragma once
// Synthetic "speech" for the recogniser's synthetic tier: four acoustic
// units (three tones with a harmonic and one noise), rendered in seeded
// renditions that vary each unit's duration, pitch and level and the
// background noise of the file, between leading and trailing silence long
// enough for the endpoint detector. A seed gives the same samples
// everywhere (our own generator, no library randomness).
//
// Words are sequences of 2 or 3 units; an utterance is one or more words,
// spoken without pauses.

#include "common/vqtypes.h"

#include <string>
#include <vector>

namespace synthwords {

struct Unit {
    const char* name;
    bool bNoise;   // seeded white noise instead of a tone
    double hz;     // tone frequency (and a second partial at twice it)
};

// The four units: "lo", "mid", "hi" (tones) and "hiss" (noise).
const std::vector<Unit>& Units();

// One rendition's variation, drawn from the seed.
struct Variation {
    double pitch;     // factor on every tone, 0.96 to 1.04
    double level;     // amplitude of the units, 4500 to 9000
    double noiseRms;  // background noise, 15 to 60
    u32 leadMs;       // silence before the first word, 500 to 700
    u32 tailMs;       // silence after the last word, 800 to 1000
};
Variation Vary(u64 seed);

// The samples of the words (each a list of unit names) spoken in sequence
// one after the other, in the rendition of seed. Unit durations are
// 160 to 240 ms each, drawn from the seed unit by unit.
std::vector<i16> Render(const std::vector<std::vector<std::string>>& words, u64 seed);

} // namespace synthwords
