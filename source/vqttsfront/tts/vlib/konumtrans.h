#pragma once
// Numbers to words: Chinese readings in GBK (digit by digit, or as a number
// with 十, 百, 千, 万, 亿 and a decimal part), the grouping of long digit
// strings such as telephone numbers into the groups in which they are read,
// and English readings (digits, cardinals with a decimal part, ordinals).
// Pure computation over caller buffers: no state, no allocation, no
// resources.
//
// Truth values are -1 (true) and 0 (false).

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"

// Receives each English word in reading order: pWord (In) is not
// zero-terminated; nLength is its bytes.
using NumTransWordCallback = void (*)(TtsHeapHolder* pHolder, void* pUser, const char* pWord, u32 nLength);

// Room NumTrans_PhoneGroups needs for 63 digits: two leading groups and the
// rest in groups of 4 (one of 2 or 3), 2 + 16.
inline constexpr u32 kNumTransMaxPhoneGroups = 18;

// --- Chinese ---

// Reads the n ASCII digits (and "." as 点) one by one into pOut (Out) as
// GBK, 2 bytes each; bYao reads 1 as 幺. *pnRoom (In/Out): room in bytes,
// becomes 2n. A byte that is neither digit nor "." is skipped (writes
// nothing). Returns -1, or 0 with nothing written when n exceeds half the
// room.
[[nodiscard]] i32 NumTrans_ChineseDigits(const u8* pDigits, u32 n, u8* pOut, u32* pnRoom, u32 bYao);

// Reads the n characters (digits, optionally one ".") as a number into
// pOut (Out). *pnLength (In/Out): room in bytes, at least 4 per input
// character; becomes the bytes written. Returns -1, or 0 with nothing
// written when n exceeds a quarter of the room.
[[nodiscard]] i32 NumTrans_ChineseNumber(const u8* pDigits, u32 n, u8* pOut, u32* pnLength);

// Appends the reading of the n digits as a whole number at *ppOut (In/Out)
// and advances it and *pnLength (In/Out: bytes written so far). The caller
// gives room for 4 bytes per digit.
void NumTrans_ChineseInteger(const u8* pDigits, u32 n, u8** ppOut, u32* pnLength);

// Splits a string of GBK digits (2 bytes each, nBytes in all) into the
// groups a telephone number is read in; writes the group sizes to pGroups
// (Out, nCapacity entries, a 0 after the last when there is room) and
// returns the number of groups, never more than nCapacity: groups of the
// rest that do not all fit are left out.
[[nodiscard]] u32 NumTrans_PhoneGroups(const u8* pGbkDigits, u32 nBytes, u8* pGroups, u32 nCapacity);

// The leading-group code of the first prefix row that starts the nDigits
// GBK digits; 0 when none matches or for fewer than 8 digits.
[[nodiscard]] u32 NumTrans_PhonePrefixGroup(const u8* pGbkDigits, u32 nDigits);

// -1 when the nDigits GBK digits start with one of the ";"-separated
// ASCII prefixes of szPrefixes, else 0. Never reads past the digits.
[[nodiscard]] i32 NumTrans_MatchPrefix(const u8* pGbkDigits, u32 nDigits, const char* szPrefixes);

// Splits n digits into groups of 3 and 4 (a first group of 4 when the rest
// can still be split, else 3), writing at most nCapacity sizes to pGroups
// (Out) and their count to *pnGroups (Out). -1 when split, 0 when
// impossible (n = 5, or the groups would not fit).
[[nodiscard]] i32 NumTrans_SplitGroups(u32 n, u8* pGroups, u32 nCapacity, u32* pnGroups);

// The ASCII digit a GBK digit character stands for: 幺 "1", 两 "2", 零 to
// 九 "0" to "9"; 0 for any other character.
[[nodiscard]] u8 NumTrans_DigitValue(const u8* pChar);

// -1 when the GBK character is one of 零 to 九 or 两, else 0.
[[nodiscard]] i32 NumTrans_DigitChar(const u8* pChar);

// -1 when the GBK character is 十, 百, 千, 亿, 万 or 点, else 0.
[[nodiscard]] i32 NumTrans_UnitChar(const u8* pChar);

// -1 when the GBK character is 亿 or 万, else 0.
[[nodiscard]] i32 NumTrans_GroupUnitChar(const u8* pChar);

// --- English ---

// One word per digit: "O" for 0, the cardinal for 1 to 9.
void NumTrans_EnglishDigits(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                            void* pUser);

// A number with an optional decimal part.
void NumTrans_EnglishCardinal(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                              void* pUser);

// A whole number as an ordinal (leading zeros skipped).
void NumTrans_EnglishOrdinal(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                             void* pUser);

// A whole number; the last word in its ordinal form when bOrdinal is 1.
void NumTrans_EnglishWords(TtsHeapHolder* pHolder, const u8* pDigits, u32 n, NumTransWordCallback lpfnWord,
                           void* pUser, u32 bOrdinal);
