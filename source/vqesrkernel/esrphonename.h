#pragma once
// The engine's names of the text front end's phone ids (TtsPhoneId 0-127):
// "ESR_Phone_Null" for 0 (a syllable without initial), the Mandarin
// initials and finals as "ESR_CnPhone_<name>" (1-80) and the English phones
// as "ESR_EnPhone_<name>" (81-127), each in a 50-byte zero-padded slot.
// The table is built at compile time, so it costs no writable data and can
// be shared by anyone who needs the names (the build tool's table is this
// one plus its own "garbage" unit as 128).

#include "common/vqtypes.h"

#include <array>
#include <string_view>

inline constexpr u32 kEsrPhoneNameNum = 128;   // ids 0..127
inline constexpr u32 kEsrPhoneNameBytes = 50;  // slot size: names of at most 49 characters

using EsrPhoneName = std::array<char, kEsrPhoneNameBytes>;

// Mandarin initials (ids 1-21) and finals (22-80), in id order.
inline constexpr std::string_view kEsrCnPhones[] = {
    "z",    "c",   "s",    "j",    "q",    "x",    "zh",   "ch",   "sh",  "r",   "b",   "p",   "f",    "d",
    "t",    "g",   "k",    "h",    "m",    "n",    "l",    "a",    "o",   "uo",  "e",   "i",   "u",    "v",
    "ai",   "ei",  "uei",  "ao",   "ou",   "iou",  "ie",   "ve",   "er",  "an",  "ian", "uan", "van",  "en",
    "in",   "uen", "vn",   "ang",  "iang", "uang", "eng",  "ing",  "ong", "iong", "ueng", "ii", "iii", "ia",
    "iao",  "ua",  "uai",  "eh",   "fm",   "fn",   "fng",  "io",   "aor", "ar",  "iaor", "iar", "ier", "ior",
    "iour", "or",  "our",  "uar",  "uer",  "uor",  "ur",   "var",  "ver", "iai",
};
static_assert(std::size(kEsrCnPhones) == 80);

// English phones (ids 81-127), in id order.
inline constexpr std::string_view kEsrEnPhones[] = {
    "s",  "ch", "sh", "th", "f",  "p",  "t",  "k",  "hh", "r",  "dr", "tr", "zh", "dh", "z",  "jh",
    "v",  "b",  "d",  "g",  "m",  "n",  "l",  "ng", "y",  "w",  "el", "aa", "ah", "aw", "ay", "oo",
    "oy", "ao", "ae", "eh", "ey", "ar", "ax", "ow", "er", "ih", "ir", "iy", "uh", "ur", "uw",
};
static_assert(std::size(kEsrEnPhones) == 47);

[[nodiscard]] constexpr EsrPhoneName EsrMakePhoneName(std::string_view prefix, std::string_view name)
{
    EsrPhoneName slot{};
    u32 n = 0;
    for (char c : prefix) slot[n++] = c;
    for (char c : name) slot[n++] = c;
    return slot;
}

[[nodiscard]] constexpr std::array<EsrPhoneName, kEsrPhoneNameNum> EsrMakePhoneNameTable()
{
    std::array<EsrPhoneName, kEsrPhoneNameNum> t{};
    t[0] = EsrMakePhoneName("ESR_Phone_Null", "");
    u32 id = 1;
    for (std::string_view name : kEsrCnPhones) t[id++] = EsrMakePhoneName("ESR_CnPhone_", name);
    for (std::string_view name : kEsrEnPhones) t[id++] = EsrMakePhoneName("ESR_EnPhone_", name);
    return t;
}

// Indexed by phone id; each name zero-terminated in its slot.
inline constexpr std::array<EsrPhoneName, kEsrPhoneNameNum> EsrPhoneNameTable = EsrMakePhoneNameTable();

// The phone id of a full name such as "ESR_CnPhone_ei", or 0xFF for none.
[[nodiscard]] constexpr u8 EsrPhoneIdOf(std::string_view name)
{
    for (u32 id = 0; id < kEsrPhoneNameNum; ++id) {
        const EsrPhoneName& slot = EsrPhoneNameTable[id];
        u32 n = 0;
        while (slot[n] != 0) ++n;
        if (std::string_view(slot.data(), n) == name) return static_cast<u8>(id);
    }
    return 0xFF;
}
static_assert(EsrPhoneIdOf("ESR_Phone_Null") == 0 && EsrPhoneIdOf("ESR_CnPhone_l") == 21);
static_assert(EsrPhoneIdOf("ESR_CnPhone_iai") == 80 && EsrPhoneIdOf("ESR_EnPhone_s") == 81);
static_assert(EsrPhoneIdOf("ESR_EnPhone_uw") == 127 && EsrPhoneIdOf("garbage") == 0xFF);
