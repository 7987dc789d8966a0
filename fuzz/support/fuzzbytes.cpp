/*
 * Decodes identifiers and names from raw bytes and wraps payloads as data files, assembling
 * integers by shifts so that the result does not depend on the host's byte order.
 */
#include "support/fuzzbytes.h"

#include "common/vqchecksum.h"

vqResID FuzzResIdAt(std::span<const u8> bytes, size_t nAt)
{
    vqResID id{};
    // Testing nAt first keeps the subtraction from wrapping; with 20 bytes, nAt 4 still reads an
    // identifier and nAt 5 gives zeros.
    if (nAt > bytes.size() || bytes.size() - nAt < sizeof(vqResID)) return id;
    const u8* p = bytes.data() + nAt;
    id.nData1 = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    id.nData2 = static_cast<u16>(p[4] | p[5] << 8);
    id.nData3 = static_cast<u16>(p[6] | p[7] << 8);
    for (int i = 0; i < 8; i++) id.aData4[i] = p[8 + i];
    return id;
}

std::u16string FuzzU16(const std::string& szAscii)
{
    std::u16string s;
    // Without the cast a signed char of 0xE9 would widen to 0xFFE9 instead of 0x00E9.
    for (char c : szAscii) s.push_back(static_cast<unsigned char>(c));
    return s;
}

void FuzzPut32(std::vector<u8>& b, u32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

std::vector<u8> FuzzDataFile(const std::vector<u8>& payload)
{
    u32 nSum = 0, nCount = 0;
    CalcCheckSum(payload.data(), static_cast<u32>(payload.size()), &nSum, &nCount);
    std::vector<u8> b = {'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'F', 'i', 'l', 'e', 0xFF, 0, 0, 0};
    FuzzPut32(b, 0xFFFE55AA);
    FuzzPut32(b, static_cast<u32>(payload.size()));
    FuzzPut32(b, nSum);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
