#include "support/fuzzbytes.h"

vqResID FuzzResIdAt(std::span<const u8> bytes, size_t nAt)
{
    vqResID id{};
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
    for (char c : szAscii) s.push_back(static_cast<unsigned char>(c));
    return s;
}
