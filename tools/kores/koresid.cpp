/*
 * Converts resource identifiers between struct and hex text. Parsing checks the length and the
 * four dashes first, so the digit reader can work at fixed positions without bounds checks of its
 * own.
 */
#include "tools/kores/koresid.h"

#include <cstdio>

namespace kores {

// Gives 0 to 15, or -1 for any other character, such as a dash in a digit's place.
static int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads nDigits hex digits at text[at] into *pValue.
static bool readHex(std::string_view text, size_t at, size_t nDigits, u32* pValue)
{
    u32 nValue = 0;
    for (size_t i = 0; i < nDigits; i++) {
        const int nDigit = hexValue(text[at + i]);
        if (nDigit < 0) return false;
        // Each digit shifts in four bits: "1F" gives 1, then 1 << 4 | 15 = 31. Eight digits just
        // fill the u32.
        nValue = nValue << 4 | static_cast<u32>(nDigit);
    }
    *pValue = nValue;
    return true;
}

bool ParseResId(std::string_view text, vqResID* pId)
{
    // With only one brace the text stays 37 characters long and fails the length test below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    vqResID id{};
    u32 nValue = 0;
    if (!readHex(text, 0, 8, &nValue)) return false;
    id.nData1 = nValue;
    if (!readHex(text, 9, 4, &nValue)) return false;
    id.nData2 = static_cast<u16>(nValue);
    if (!readHex(text, 14, 4, &nValue)) return false;
    id.nData3 = static_cast<u16>(nValue);
    // The jump from 21 to 24 steps over the dash at 23.
    static const size_t kData4At[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < 8; i++) {
        if (!readHex(text, kData4At[i], 2, &nValue)) return false;
        id.aData4[i] = static_cast<u8>(nValue);
    }
    *pId = id;
    return true;
}

std::string FormatResId(const vqResID& id)
{
    char text[40];
    snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.nData1, id.nData2,
             id.nData3, id.aData4[0], id.aData4[1], id.aData4[2], id.aData4[3], id.aData4[4], id.aData4[5],
             id.aData4[6], id.aData4[7]);
    return text;
}

} // namespace kores
