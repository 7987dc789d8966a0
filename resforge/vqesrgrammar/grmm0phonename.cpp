#include "resforge/vqesrgrammar/grmm0phonename.h"

#include <iterator>
#include <string_view>

// Mandarin initials (ids 1-21) and finals (22-80), in id order.
static constexpr std::string_view kCnPhones[] = {
    "z",    "c",   "s",    "j",    "q",   "x",    "zh",   "ch",  "sh",  "r",   "b",   "p",   "f",   "d",
    "t",    "g",   "k",    "h",    "m",   "n",    "l",    "a",   "o",   "uo",  "e",   "i",   "u",   "v",
    "ai",   "ei",  "uei",  "ao",   "ou",  "iou",  "ie",   "ve",  "er",  "an",  "ian", "uan", "van", "en",
    "in",   "uen", "vn",   "ang",  "iang", "uang", "eng", "ing", "ong", "iong", "ueng", "ii", "iii", "ia",
    "iao",  "ua",  "uai",  "eh",   "fm",  "fn",   "fng",  "io",  "aor", "ar",  "iaor", "iar", "ier", "ior",
    "iour", "or",  "our",  "uar",  "uer", "uor",  "ur",   "var", "ver", "iai",
};
static_assert(std::size(kCnPhones) == 80);

// English phones (ids 81-127), in id order.
static constexpr std::string_view kEnPhones[] = {
    "s",  "ch", "sh", "th", "f",  "p",  "t",  "k",  "hh", "r",  "dr", "tr", "zh", "dh", "z",  "jh",
    "v",  "b",  "d",  "g",  "m",  "n",  "l",  "ng", "y",  "w",  "el", "aa", "ah", "aw", "ay", "oo",
    "oy", "ao", "ae", "eh", "ey", "ar", "ax", "ow", "er", "ih", "ir", "iy", "uh", "ur", "uw",
};
static_assert(std::size(kEnPhones) == 47);

static constexpr void putName(std::array<char, kEsrPhoneNameBytes>* pSlot, std::string_view prefix,
                              std::string_view name)
{
    size_t n = 0;
    for (char c : prefix) (*pSlot)[n++] = c;
    for (char c : name) (*pSlot)[n++] = c;
    (*pSlot)[n] = 0;
}

static constexpr EsrPhoneNameTable buildTable()
{
    EsrPhoneNameTable t{};
    putName(&t[0], "ESR_Phone_Null", "");
    u32 id = 1;
    for (std::string_view name : kCnPhones) putName(&t[id++], "ESR_CnPhone_", name);
    for (std::string_view name : kEnPhones) putName(&t[id++], "ESR_EnPhone_", name);
    putName(&t[id++], "garbage", "");
    return t;
}

constexpr EsrPhoneNameTable g_szEsrPhoneName = buildTable();
static_assert(g_szEsrPhoneName[128][0] == 'g' && g_szEsrPhoneName[127][12] == 'u');
