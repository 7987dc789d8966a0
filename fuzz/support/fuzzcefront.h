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
// sentences (names, lexicon words, runs longer than the segment buffer,
// letters between) and the GBK text picked. Traps when a word record leaves
// its limits or a temporary block is not given back.
void FuzzReadChinese(const vqResID& id, std::span<const u8> bytes, const std::vector<u8>& picked);

// Reads as FuzzReadChinese does the data of the built-in resource id with
// the bytes of patch (In) written over it at nAt (nAt + patch's size at most
// the data's size; the process aborts otherwise). The data file served is
// made once per process and patched in place, and the built-in bytes are
// put back before the call returns: an input costs no copy of the resource,
// however large. A process reads one resource id through both calls.
void FuzzReadChinesePatched(const vqResID& id, u32 nAt, std::span<const u8> patch, const std::vector<u8>& picked);

// Eight GB2312 hanzi (lead B0..F7, trail A1..FE) picked by the last 16
// bytes of bytes: the input chooses which characters' entries are read.
std::vector<u8> FuzzPickedText(std::span<const u8> bytes);
