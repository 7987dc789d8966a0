#pragma once
// Fuzzy-phone table: for each phone of the model, the phone it is easily
// confused with (Mandarin c/ch, z/zh, s/sh, n/l, f/h, en/eng, in/ing, e/uo),
// written as C source into EsMHTable.log in the output directory. No step of
// a build calls it.

#include "resforge/globals.h"

struct DTInfo;
struct ModelNames;

// The pairs, first name -> partner, in this order.
struct FuzzyPhonePair {
    const char* szName;
    const char* szPartner;
};
inline constexpr FuzzyPhonePair kFuzzyPhonePairs[] = {
    {"Cn_e", "Cn_uo"}, {"Cn_c", "Cn_ch"},  {"Cn_z", "Cn_zh"},    {"Cn_n", "Cn_l"},
    {"Cn_s", "Cn_sh"}, {"Cn_f", "Cn_h"},   {"Cn_ch", "Cn_c"},    {"Cn_eng", "Cn_en"},
    {"Cn_ing", "Cn_in"}, {"Cn_zh", "Cn_z"}, {"Cn_l", "Cn_n"},    {"Cn_sh", "Cn_s"},
};

// Builds one u16 per phone (the partner's phone index for the first name of a
// pair, else 0) from the names in names.ppMonoHMMNameCopy into pInfo->fuzzyPhone
// (Out), and writes EsMHTable.log in the output directory szOutputDir (the
// current directory when it is empty). Returns -1; returns 0 after a
// message when a partner is not a phone of the model or the log cannot be
// written.
i32 BuildFuzzyPhoneTable(const ModelNames& names, DTInfo* pInfo, const char* szOutputDir);
