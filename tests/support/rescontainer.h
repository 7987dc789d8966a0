#pragma once
// Test builders for resource identifiers and KoResV4 containers in the
// tool layout, written independently of the container writer under tools/:
// the directory right after the header, each entry's data right after the
// previous one, no padding.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <array>
#include <string>
#include <vector>

struct TestEntry {
    vqResID id;
    std::vector<u8> data;
};

vqResID MakeResId(u32 nData1, u16 nData2, u16 nData3, std::array<u8, 8> data4);

// Container bytes: "KoResV4\0", 4 zero bytes, the u32 count, 24-byte
// entries (identifier little-endian, offset, size), then the data.
std::vector<u8> BuildToolContainer(const std::vector<TestEntry>& entries);

// Bytes 0, 1, 2 ... (mod 251, so no period divides a power of two) plus
// nSeed: data whose every position is recognisable.
std::vector<u8> PatternBytes(size_t n, u8 nSeed = 0);
