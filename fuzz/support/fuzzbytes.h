#pragma once
// Small helpers the fuzz targets share for picking values out of an input.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// The 16 bytes at nAt as a resource identifier stored least significant
// byte first, or all zeros when the input is shorter.
vqResID FuzzResIdAt(std::span<const u8> bytes, size_t nAt);

// szAscii as a zero-terminated UTF-16 name.
std::u16string FuzzU16(const std::string& szAscii);

// Appends v to b least significant byte first.
void FuzzPut32(std::vector<u8>& b, u32 v);

// A data file around payload: the 28-byte little-endian header with the
// payload's size and checksum.
std::vector<u8> FuzzDataFile(const std::vector<u8>& payload);
