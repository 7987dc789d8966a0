#pragma once
// A plain second implementation of the running checksum over signed 16-bit words, for tests
// that check the checksum fields of the images.

#include <cstdint>
#include <vector>

struct Checksum16Ref {
    uint32_t nSum = 0;
    uint32_t nCount = 0;
    // Adds the little-endian 16-bit words of bytes[begin, end).
    void Add(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
    {
        for (size_t i = begin; i + 1 < end; i += 2) {
            int32_t w = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
            int64_t weighted = static_cast<int64_t>(w) * (nCount + 1);
            nSum += static_cast<uint32_t>(static_cast<uint64_t>(weighted) << (nCount % 16));
            nSum += static_cast<uint32_t>(w);
            nCount++;
        }
    }
};
