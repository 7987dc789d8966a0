#pragma once
// The Chinese front end as its fuzz targets run it: the Mandarin
// dictionary, word lexicon and name model of the built-in image, one of them
// replaced by the input, served through both of the engine's read paths.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <span>
#include <vector>

// The data of resource id in the built-in "grm.vrf"; empty when it holds
// none. The image is read once per process.
const std::vector<u8>& FuzzBuiltinResource(const vqResID& id);

// Serves the built-in Chinese resources other than id in one data file and
// bytes as resource id in a second one (the first is made once per process,
// the checksums are left out: both keep each input's run short), opens the
// Chinese front end over both, mapped and then read, and reads a few fixed
// sentences and one made of the characters the last 16 bytes of bytes pick
// (names, lexicon words, long runs, letters between). Traps when a word
// record leaves its limits or a temporary block is not given back.
void FuzzReadChinese(const vqResID& id, std::span<const u8> bytes);
