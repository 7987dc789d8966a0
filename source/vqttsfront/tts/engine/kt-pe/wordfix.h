#pragma once
// The pure-English front end's built-in morphology: 42 prefixes and 72
// suffix patterns with their phones or phonological rules and their
// part-of-speech conditions, used to read a word as prefix + dictionary
// stem + suffix; and the character classes of the sentence scanner.

#include "common/vqtypes.h"

struct EnglishDictContext;
struct EnglishPronRecord;
struct EnglishStub;

inline constexpr u32 kEnglishPrefixRows = 42;   // rows 1-42, row 0 empty
inline constexpr u32 kEnglishSuffixRows = 72;   // rows 1-72, row 0 empty
inline constexpr u32 kEnglishSuffixSorted = 4;  // rows 4-72 are sorted by pattern

// Suffix rule codes, in the first phone byte.
inline constexpr u8 kRulePossessive = 251;  // 's
inline constexpr u8 kRuleChangeLast = 252;  // change the stem's last phone (t -> ch, z -> jh, s -> sh)
inline constexpr u8 kRuleDropLast = 253;    // drop the stem's last phone
inline constexpr u8 kRulePast = 254;        // -ed
inline constexpr u8 kRulePlural = 255;      // -s

// Prefix phone-list ends.
inline constexpr u8 kPrefixEndVowelR = 255;  // before a vowel: a final er becomes eh, r appended
inline constexpr u8 kPrefixEndVoiceS = 254;  // before some vowels: the final s becomes z

// A part-of-speech condition: with n = 0, a[0] alone is a set id; else n
// pairs {tag, set id} (tag 0 stands for any other set).
struct EnglishAffixPos {
    u8 bPresent;  // 0: the row has no condition
    u8 n;         // pairs, 0-4
    u8 a[8];
};

struct EnglishPrefix {
    const char* szText;
    u8 aPhones[8];  // ended by 0, kPrefixEndVowelR or kPrefixEndVoiceS
    EnglishAffixPos pos;
};

struct EnglishSuffix {
    const char* szPattern;  // rows 1-3 start with a marker: "+" or "#"
    u8 aPhones[7];          // phones, or a rule code then phones; ended by 0
    u8 nMask;               // the stem spelling variants accepted
    EnglishAffixPos pos;
    const char* szEndings;  // ";"-separated endings the stem must have, or null
};

extern const EnglishPrefix EnglishPrefixTable[kEnglishPrefixRows + 1];
extern const EnglishSuffix EnglishSuffixTable[kEnglishSuffixRows + 1];

// Character classes of the sentence scanner.
inline constexpr u32 kCharNul = 0, kCharLetter = 1, kCharSpace = 2, kCharLineEnd = 3, kCharPunct = 4, kCharOther = 5;

// The class of the character at szText (In); for punctuation *pnLength
// (Out) is the length of the matched punctuation row.
[[nodiscard]] u32 EnglishCharClass(const char* szText, u32* pnLength);

// The first punctuation row ("," "." "?" ";" "!" "...") that starts
// szText, its length in *pnLength; -1 when none.
[[nodiscard]] i32 EnglishPunctuation_Match(const char* szText, u32* pnLength);

// The prefix row that starts szText (In), case-insensitively, by a binary
// search over rows 1-42; when that finds none, the longest row that starts
// the text. *pnLength (Out) is the row's length, plus 1 when a hyphen
// follows. 0 when no prefix starts the text.
[[nodiscard]] u32 EnglishPrefix_Find(const char* szText, u32* pnLength);

// -1 when the prefix row has no condition or its condition holds for the
// part-of-speech set of the stem's pronunciation nStemRef, else 0.
[[nodiscard]] i32 EnglishPrefix_CheckPos(const EnglishDictContext* pCtx, u32 nRow, u32 nStemRef);

// The prefix's phones into pOut (Out, at least 8 bytes), adjusted to the
// stem's first phone; maps the stem's set through the row's condition
// (*pStem In/Out). Returns the phone count.
u32 EnglishPrefix_GetPhones(u32 nRow, EnglishPronRecord* pStem, u8* pOut);

// The suffix row that fits the text after the stem (In), the stem's text
// (In, NUL-terminated) and its stub (In): its variant, the part-of-speech
// set of its pronunciation and its ending. *pnLength (Out) is the number of
// text characters the suffix takes. 0 when none fits.
[[nodiscard]] u32 EnglishSuffix_Find(const EnglishDictContext* pCtx, const char* szText, const char* szStem,
                                     const EnglishStub* pStub, u16* pnLength);

// Compares a suffix pattern (In) with the start of szText (In), given the
// stem's last character c: the characters consumed (> 0) when the pattern
// matches, 0 when the text sorts after the pattern, -1 before it.
[[nodiscard]] i32 EnglishSuffix_Match(const char* szText, char c, const char* szPattern);

// The suffix's phones into pOut (Out, at least 8 bytes) for a stem whose
// text is szStem (In) and pronunciation *pStem (In/Out: its last phone may
// change or go, its set is mapped through the row's condition). Returns
// the phone count.
u32 EnglishSuffix_GetPhones(u32 nRow, const char* szStem, EnglishPronRecord* pStem, u8* pOut);

// The same over a bare phone array (In/Out, *pnPhones phones, the stem's
// last phone last) instead of a pronunciation record.
u32 EnglishSuffix_GetPhonesRaw(u32 nRow, const char* szStem, u8* aPhones, u32* pnPhones, u8* pOut);

// A condition as a test on a stem's set: -1 when it holds, else 0.
[[nodiscard]] i32 EnglishAffix_CheckPos(const EnglishAffixPos* pPos, u32 nSet);

// A condition as a mapping of a set id.
[[nodiscard]] u32 EnglishAffix_MapPos(const EnglishAffixPos* pPos, u32 nSet);

// -1 when szEndings (";"-separated, or null) is null or the stem ends with
// one of them, case-insensitively; else 0.
[[nodiscard]] i32 EnglishSuffix_StemEndsWith(const char* szStem, const char* szEndings);
