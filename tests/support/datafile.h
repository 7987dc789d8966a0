#pragma once
// Builds engine data files ("Corvane File" header, then the payload) byte
// by byte for tests, with every header field under the test's control so
// that damaged and foreign-order headers can be made too. It is the tests'
// own writer: the checksum comes from the reference in checksumref.h.

#include "common/vqtypes.h"

#include <optional>
#include <span>
#include <vector>

struct DataFileSpec {
    bool bBigEndian = false;        // fields written most significant byte first
    std::optional<u8> orderByte;    // byte 12; default 0xFF little-endian, 0 big-endian
    bool bCheckSum = true;          // the payload's sum, or 0
    u32 nMark = 0xFFFE55AA;
    std::optional<u32> size;        // the stored payload size; default the real one
    std::optional<u32> checkSum;    // a stored checksum of the test's choice
};

std::vector<u8> BuildDataFile(std::span<const u8> payload, const DataFileSpec& spec = {});
