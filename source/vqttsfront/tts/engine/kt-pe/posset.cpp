/*
 * Holds the numbering of part-of-speech tags, the table of tag sets, and the lookups between
 * numbers, names and sets. The position in each table is the identifier itself: a tag number
 * indexes PosTagNames and a set id indexes PosSets, whose rows list tags by those same numbers.
 * Reordering the names therefore changes the meaning of the set rows and of the tag constants in
 * the header. The tables are constant and the functions keep no state, so they can be called in
 * any order. Bad input is answered with 0 or null, without an error code.
 */
#include "vqttsfront/tts/engine/kt-pe/posset.h"

#include <cstring>

// The order must stay in step with the tag numbers used in PosSets and in the kPosTag constants:
// SM_E_JJ is at 7, SM_E_NN at 11, SM_E_VB at 26. The array size comes from kPosTagCount, so a
// surplus name does not compile, but a forgotten one leaves a null pointer at the end, which
// PosTag_FromName would pass to strlen. A new tag thus needs its name and the count changed
// together.
const char* const PosTagNames[kPosTagCount] = {
    "PoS_Null",
    "SM_E_CC",
    "SM_E_CD",
    "SM_E_DT",
    "SM_E_EX",
    "SM_E_FW",
    "SM_E_IN",
    "SM_E_JJ",
    "SM_E_JJR",
    "SM_E_JJS",
    "SM_E_MD",
    "SM_E_NN",
    "SM_E_NNP",
    "SM_E_NNPS",
    "SM_E_NNS",
    "SM_E_OF",
    "SM_E_PDT",
    "SM_E_POS",
    "SM_E_PRP",
    "SM_E_RB",
    "SM_E_RBR",
    "SM_E_RBS",
    "SM_E_RP",
    "SM_E_SYM",
    "SM_E_TO",
    "SM_E_UH",
    "SM_E_VB",
    "SM_E_VBD",
    "SM_E_VBG",
    "SM_E_VBN",
    "SM_E_VBZ",
    "SM_E_WDT",
    "SM_E_WP",
    "SM_E_WRB"
};

// Tags by number: 1 CC, 2 CD, 3 DT, 4 EX, 5 FW, 6 IN, 7 JJ, 8 JJR, 9 JJS,
// 10 MD, 11 NN, 12 NNP, 13 NNPS, 14 NNS, 15 OF, 16 PDT, 17 POS, 18 PRP,
// 19 RB, 20 RBR, 21 RBS, 22 RP, 23 SYM, 24 TO, 25 UH, 26 VB, 27 VBD,
// 28 VBG, 29 VBN, 30 VBZ, 31 WDT, 32 WP, 33 WRB.
const PosSet PosSets[kPosSetCount] = {
    {0, {}, "PoS_Null"},  // 0
    {1, {11}, "SM_E_NN"},  // 1
    {1, {7}, "SM_E_JJ"},  // 2
    {1, {12}, "SM_E_NNP"},  // 3
    {1, {14}, "SM_E_NNS"},  // 4
    {1, {26}, "SM_E_VB"},  // 5
    {1, {27}, "SM_E_VBD"},  // 6
    {1, {19}, "SM_E_RB"},  // 7
    {1, {28}, "SM_E_VBG"},  // 8
    {1, {30}, "SM_E_VBZ"},  // 9
    {1, {13}, "SM_E_NNPS"},  // 10
    {1, {29}, "SM_E_VBN"},  // 11
    {2, {27, 29}, "SM_E_VBD,SM_E_VBN"},  // 12
    {2, {11, 26}, "SM_E_NN,SM_E_VB"},  // 13
    {2, {14, 30}, "SM_E_NNS,SM_E_VBZ"},  // 14
    {1, {8}, "SM_E_JJR"},  // 15
    {2, {11, 28}, "SM_E_NN,SM_E_VBG"},  // 16
    {2, {7, 11}, "SM_E_JJ,SM_E_NN"},  // 17
    {1, {25}, "SM_E_UH"},  // 18
    {2, {7, 12}, "SM_E_JJ,SM_E_NNP"},  // 19
    {1, {9}, "SM_E_JJS"},  // 20
    {2, {7, 29}, "SM_E_JJ,SM_E_VBN"},  // 21
    {2, {12, 14}, "SM_E_NNP,SM_E_NNS"},  // 22
    {2, {7, 28}, "SM_E_JJ,SM_E_VBG"},  // 23
    {3, {7, 27, 29}, "SM_E_JJ,SM_E_VBD,SM_E_VBN"},  // 24
    {2, {12, 13}, "SM_E_NNP,SM_E_NNPS"},  // 25
    {1, {6}, "SM_E_IN"},  // 26
    {1, {2}, "SM_E_CD"},  // 27
    {1, {5}, "SM_E_FW"},  // 28
    {1, {18}, "SM_E_PRP"},  // 29
    {2, {7, 19}, "SM_E_JJ,SM_E_RB"},  // 30
    {1, {1}, "SM_E_CC"},  // 31
    {2, {7, 26}, "SM_E_JJ,SM_E_VB"},  // 32
    {2, {12, 26}, "SM_E_NNP,SM_E_VB"},  // 33
    {1, {17}, "SM_E_POS"},  // 34
    {2, {7, 27}, "SM_E_JJ,SM_E_VBD"},  // 35
    {3, {7, 11, 26}, "SM_E_JJ,SM_E_NN,SM_E_VB"},  // 36
    {1, {20}, "SM_E_RBR"},  // 37
    {3, {7, 11, 28}, "SM_E_JJ,SM_E_NN,SM_E_VBG"},  // 38
    {2, {11, 14}, "SM_E_NN,SM_E_NNS"},  // 39
    {1, {10}, "SM_E_MD"},  // 40
    {2, {12, 28}, "SM_E_NNP,SM_E_VBG"},  // 41
    {3, {7, 12, 19}, "SM_E_JJ,SM_E_NNP,SM_E_RB"},  // 42
    {2, {8, 20}, "SM_E_JJR,SM_E_RBR"},  // 43
    {3, {7, 11, 19}, "SM_E_JJ,SM_E_NN,SM_E_RB"},  // 44
    {3, {12, 14, 30}, "SM_E_NNP,SM_E_NNS,SM_E_VBZ"},  // 45
    {1, {3}, "SM_E_DT"},  // 46
    {1, {33}, "SM_E_WRB"},  // 47
    {2, {11, 19}, "SM_E_NN,SM_E_RB"},  // 48
    {2, {12, 30}, "SM_E_NNP,SM_E_VBZ"},  // 49
    {2, {13, 30}, "SM_E_NNPS,SM_E_VBZ"},  // 50
    {3, {12, 13, 30}, "SM_E_NNP,SM_E_NNPS,SM_E_VBZ"},  // 51
    {1, {23}, "SM_E_SYM"},  // 52
    {2, {6, 19}, "SM_E_IN,SM_E_RB"},  // 53
    {2, {6, 22}, "SM_E_IN,SM_E_RP"},  // 54
    {2, {8, 12}, "SM_E_JJR,SM_E_NNP"},  // 55
    {2, {12, 19}, "SM_E_NNP,SM_E_RB"},  // 56
    {2, {12, 29}, "SM_E_NNP,SM_E_VBN"},  // 57
    {1, {22}, "SM_E_RP"},  // 58
    {1, {31}, "SM_E_WDT"},  // 59
    {1, {32}, "SM_E_WP"},  // 60
    {2, {5, 12}, "SM_E_FW,SM_E_NNP"},  // 61
    {2, {8, 11}, "SM_E_JJR,SM_E_NN"},  // 62
    {2, {9, 21}, "SM_E_JJS,SM_E_RBS"},  // 63
    {2, {26, 29}, "SM_E_VB,SM_E_VBN"},  // 64
    {3, {7, 12, 26}, "SM_E_JJ,SM_E_NNP,SM_E_VB"},  // 65
    {3, {26, 27, 29}, "SM_E_VB,SM_E_VBD,SM_E_VBN"},  // 66
    {2, {5, 11}, "SM_E_FW,SM_E_NN"},  // 67
    {2, {6, 7}, "SM_E_IN,SM_E_JJ"},  // 68
    {2, {7, 25}, "SM_E_JJ,SM_E_UH"},  // 69
    {2, {10, 11}, "SM_E_MD,SM_E_NN"},  // 70
    {2, {19, 22}, "SM_E_RB,SM_E_RP"},  // 71
    {2, {26, 27}, "SM_E_VB,SM_E_VBD"},  // 72
    {3, {6, 7, 19}, "SM_E_IN,SM_E_JJ,SM_E_RB"},  // 73
    {3, {6, 19, 22}, "SM_E_IN,SM_E_RB,SM_E_RP"},  // 74
    {3, {7, 12, 28}, "SM_E_JJ,SM_E_NNP,SM_E_VBG"},  // 75
    {3, {7, 19, 26}, "SM_E_JJ,SM_E_RB,SM_E_VB"},  // 76
    {3, {11, 27, 29}, "SM_E_NN,SM_E_VBD,SM_E_VBN"},  // 77
    {3, {12, 27, 29}, "SM_E_NNP,SM_E_VBD,SM_E_VBN"},  // 78
    {4, {7, 11, 19, 26}, "SM_E_JJ,SM_E_NN,SM_E_RB,SM_E_VB"},  // 79
    {4, {7, 12, 27, 29}, "SM_E_JJ,SM_E_NNP,SM_E_VBD,SM_E_VBN"},  // 80
    {1, {16}, "SM_E_PDT"},  // 81
    {1, {21}, "SM_E_RBS"},  // 82
    {1, {24}, "SM_E_TO"},  // 83
    {2, {1, 6}, "SM_E_CC,SM_E_IN"},  // 84
    {2, {3, 11}, "SM_E_DT,SM_E_NN"},  // 85
    {2, {7, 14}, "SM_E_JJ,SM_E_NNS"},  // 86
    {2, {11, 13}, "SM_E_NN,SM_E_NNPS"},  // 87
    {2, {11, 25}, "SM_E_NN,SM_E_UH"},  // 88
    {2, {11, 27}, "SM_E_NN,SM_E_VBD"},  // 89
    {2, {11, 30}, "SM_E_NN,SM_E_VBZ"},  // 90
    {2, {12, 27}, "SM_E_NNP,SM_E_VBD"},  // 91
    {3, {1, 6, 19}, "SM_E_CC,SM_E_IN,SM_E_RB"},  // 92
    {3, {7, 12, 29}, "SM_E_JJ,SM_E_NNP,SM_E_VBN"},  // 93
    {3, {11, 26, 27}, "SM_E_NN,SM_E_VB,SM_E_VBD"},  // 94
    {4, {6, 7, 11, 19}, "SM_E_IN,SM_E_JJ,SM_E_NN,SM_E_RB"},  // 95
    {4, {7, 11, 27, 29}, "SM_E_JJ,SM_E_NN,SM_E_VBD,SM_E_VBN"},  // 96
    {4, {11, 26, 27, 29}, "SM_E_NN,SM_E_VB,SM_E_VBD,SM_E_VBN"},  // 97
    {5, {7, 11, 26, 27, 29}, "SM_E_JJ,SM_E_NN,SM_E_VB,SM_E_VBD,SM_E_VBN"},  // 98
    {1, {4}, "SM_E_EX"},  // 99
    {1, {15}, "SM_E_OF"},  // 100
    {2, {1, 16}, "SM_E_CC,SM_E_PDT"},  // 101
    {2, {1, 26}, "SM_E_CC,SM_E_VB"},  // 102
    {2, {2, 12}, "SM_E_CD,SM_E_NNP"},  // 103
    {2, {4, 19}, "SM_E_EX,SM_E_RB"},  // 104
    {2, {5, 14}, "SM_E_FW,SM_E_NNS"},  // 105
    {2, {5, 19}, "SM_E_FW,SM_E_RB"},  // 106
    {2, {7, 8}, "SM_E_JJ,SM_E_JJR"},  // 107
    {2, {9, 11}, "SM_E_JJS,SM_E_NN"},  // 108
    {2, {9, 12}, "SM_E_JJS,SM_E_NNP"},  // 109
    {2, {10, 12}, "SM_E_MD,SM_E_NNP"},  // 110
    {2, {11, 29}, "SM_E_NN,SM_E_VBN"},  // 111
    {2, {12, 18}, "SM_E_NNP,SM_E_PRP"},  // 112
    {2, {12, 23}, "SM_E_NNP,SM_E_SYM"},  // 113
    {2, {12, 25}, "SM_E_NNP,SM_E_UH"},  // 114
    {2, {19, 20}, "SM_E_RB,SM_E_RBR"},  // 115
    {2, {19, 25}, "SM_E_RB,SM_E_UH"},  // 116
    {2, {26, 28}, "SM_E_VB,SM_E_VBG"},  // 117
    {2, {31, 32}, "SM_E_WDT,SM_E_WP"},  // 118
    {3, {1, 3, 19}, "SM_E_CC,SM_E_DT,SM_E_RB"},  // 119
    {3, {1, 6, 22}, "SM_E_CC,SM_E_IN,SM_E_RP"},  // 120
    {3, {1, 11, 33}, "SM_E_CC,SM_E_NN,SM_E_WRB"},  // 121
    {3, {2, 11, 26}, "SM_E_CD,SM_E_NN,SM_E_VB"},  // 122
    {3, {3, 5, 12}, "SM_E_DT,SM_E_FW,SM_E_NNP"},  // 123
    {3, {6, 7, 11}, "SM_E_IN,SM_E_JJ,SM_E_NN"},  // 124
    {3, {6, 11, 22}, "SM_E_IN,SM_E_NN,SM_E_RP"},  // 125
    {3, {6, 12, 19}, "SM_E_IN,SM_E_NNP,SM_E_RB"},  // 126
    {3, {7, 11, 27}, "SM_E_JJ,SM_E_NN,SM_E_VBD"},  // 127
    {3, {7, 11, 29}, "SM_E_JJ,SM_E_NN,SM_E_VBN"},  // 128
    {3, {7, 26, 27}, "SM_E_JJ,SM_E_VB,SM_E_VBD"},  // 129
    {3, {7, 26, 29}, "SM_E_JJ,SM_E_VB,SM_E_VBN"},  // 130
    {3, {8, 19, 20}, "SM_E_JJR,SM_E_RB,SM_E_RBR"},  // 131
    {3, {8, 20, 26}, "SM_E_JJR,SM_E_RBR,SM_E_VB"},  // 132
    {3, {9, 19, 21}, "SM_E_JJS,SM_E_RB,SM_E_RBS"},  // 133
    {3, {10, 11, 26}, "SM_E_MD,SM_E_NN,SM_E_VB"},  // 134
    {3, {11, 14, 30}, "SM_E_NN,SM_E_NNS,SM_E_VBZ"},  // 135
    {3, {12, 26, 30}, "SM_E_NNP,SM_E_VB,SM_E_VBZ"},  // 136
    {3, {13, 14, 30}, "SM_E_NNPS,SM_E_NNS,SM_E_VBZ"},  // 137
    {3, {14, 19, 30}, "SM_E_NNS,SM_E_RB,SM_E_VBZ"},  // 138
    {4, {6, 11, 19, 22}, "SM_E_IN,SM_E_NN,SM_E_RB,SM_E_RP"},  // 139
    {4, {7, 11, 25, 26}, "SM_E_JJ,SM_E_NN,SM_E_UH,SM_E_VB"},  // 140
    {4, {7, 11, 26, 27}, "SM_E_JJ,SM_E_NN,SM_E_VB,SM_E_VBD"},  // 141
    {4, {7, 11, 26, 29}, "SM_E_JJ,SM_E_NN,SM_E_VB,SM_E_VBN"},  // 142
};

// Scans the row of the set and stops at the first match. For set 12, whose row is {27, 29}, tag 29
// misses at i = 0, matches at i = 1 and gives -1; tag 26 misses twice and gives 0. The result is a
// truth value with all bits set, so test it against 0 and not against 1.
i32 PosSet_Contains(u32 nSet, u32 nTag)
{
    // The id is unsigned, so a negative number converted to it becomes very large and is turned
    // away here too. The last id that passes is 142.
    if (nSet >= kPosSetCount) return 0;
    // The loop is bounded by nTags and not by kPosSetMaxTags because unused places in aTags are
    // filled with 0. Set 1 is stored as {11, 0, 0, 0, 0}; reading all five places would report tag
    // 0 as a member of it. The stored byte is widened for the comparison, so a tag such as 267
    // does not match 11.
    for (u32 i = 0; i < PosSets[nSet].nTags; i++)
        if (PosSets[nSet].aTags[i] == nTag) return -1;
    // Set 0 arrives here at once: its nTags is 0, so it holds no tag, not even tag 0, although it
    // carries the name PoS_Null.
    return 0;
}

// Searches the names in tag order and returns the index of the match. The comparison is exact and
// respects case, and it takes a single tag name: a joined set name such as "SM_E_JJ,SM_E_NN" gives
// 0. Since 0 is also the number of PoS_Null, a caller cannot tell that name from an unknown one.
u32 PosTag_FromName(const char* szName)
{
    // This has to come before the loop, since strlen must not be given a null pointer.
    if (szName == nullptr) return 0;
    // The lengths are compared first so that a name does not match one it merely begins, and so
    // that memcmp stays inside both strings. "SM_E_NNP" has 8 characters, so it passes over
    // SM_E_NN at 11, which has 7, and matches at 12. The loop starts at 1 because tag 0 gives the
    // same result as finding nothing.
    for (u32 t = 1; t < kPosTagCount; t++)
        if (std::strlen(PosTagNames[t]) == std::strlen(szName) && std::memcmp(PosTagNames[t], szName, std::strlen(szName)) == 0) return t;
    return 0;
}

// Tag 0 yields the text "PoS_Null", not a null pointer; null is kept for numbers from 34 up. The
// text belongs to the constant table, so the caller must not free it. Passing the result to
// PosTag_FromName gives the same number back for tags 0 to 33.
const char* PosTag_Name(u32 nTag) { return nTag < kPosTagCount ? PosTagNames[nTag] : nullptr; }
