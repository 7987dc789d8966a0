#pragma once
// The engine's code pages: decoders that turn narrow or wide text into
// Unicode code points one character at a time, for UTF-16LE (1200), GBK with
// the GB18030 four-byte forms (936), Big5 (950) and UTF-8 (65001). The GB
// and Big5 decoders read their mapping tables from the built-in "grm.vrf"
// resource group. Every decoded character is classified (EsrCharType) and
// full-width letters and digits are folded to ASCII. A decoder keeps an
// incomplete sequence between calls, so a text may come in pieces; a reset
// drops it. Host strings (EsrConvertAToU) and GML word texts (the lexicon
// builder) are decoded here.
//
// Code points above U+FFFF come out whole (up to U+10FFFF); callers that
// store UTF-16 write them as surrogate pairs (EsrCodePagePutUtf16).

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <type_traits>

struct EsrObj;
struct ResReader;
struct vqResGroup;

// Type tags at the start of each decoder record.
inline constexpr u16 kCodePageTagUtf16 = 0xA0;
inline constexpr u16 kCodePageTagGb = 0xB0;
inline constexpr u16 kCodePageTagBig5 = 0xC0;
inline constexpr u16 kCodePageTagUtf8 = 0xD0;

// Table identifiers inside "grm.vrf".
// GB two-byte: u16 code point at index (lead - 0x81) * 191 + (trail - 0x40).
inline constexpr vqResID kGbkCodeTableId = {0x79056E6E, 0xF29D, 0x430C, {0x9E, 0x74, 0x69, 0x97, 0x9A, 0x5B, 0x8E, 0x50}};
// GB four-byte: u32 N; N ascending u32 range starts; N u32 deltas.
inline constexpr vqResID kGb18030TableId = {0x611C81AA, 0xD141, 0x4BBC, {0xB1, 0x3E, 0x30, 0xA6, 0x50, 0x98, 0xCB, 0x30}};
// Big5 two-byte: as the GB two-byte table.
inline constexpr vqResID kBig5TableId = {0x2DCE3FE5, 0x19EA, 0x4B6A, {0x93, 0xF9, 0x32, 0xEE, 0x72, 0xB2, 0xEE, 0xCD}};
// Big5 supplement: u32 N; N u32 code points; N u16 keys (lead | trail << 8).
inline constexpr vqResID kBig5FallbackTableId = {0x9A8130C2, 0xEECE, 0x4D4D, {0x8F, 0x89, 0x42, 0xE7, 0xFE, 0x10, 0xDC, 0x2D}};

inline constexpr u32 kCodePageTrailsPerLead = 191;  // trail bytes 0x40..0xFE
inline constexpr u32 kCodePageMaxCodePoint = 0x10FFFF;

// Class of a decoded character; 0 (no class) is the end of the text.
enum EsrCharType : u32 {
    EsrChar_End = 0,
    EsrChar_Bracket = 1,  // "[", "]", U+FF3B, U+FF3D (the full-width ones are not folded)
    EsrChar_Other = 2,
    EsrChar_Letter = 3,   // a-z, A-Z, full-width letters folded to ASCII
    EsrChar_Digit = 4,    // 0-9, full-width digits and U+3007 folded to ASCII
    EsrChar_Null = 9,     // code point 0: an unmapped or invalid sequence
};

// One decoder; nType selects the operations.
struct EsrCodePage {
    u16 nType;             // kCodePageTag*
    u16 nPendingHigh;      // UTF-16: the high surrogate waiting for its low one, or 0
    u32 bBigEndian;        // UTF-16: 0 (little endian, the only form created)
    ResReader* pTable;     // GB, Big5: the two-byte table, or null
    ResReader* pTable2;    // GB: the four-byte table; Big5: the supplement; or null
    u8 nFirst;             // GB: first and second byte of a pending four-byte sequence (0: none)
    u8 nSecond;
    u8 nLead;              // GB, Big5: pending lead byte (0: none)
    u8 nCur;               // GB, Big5: the byte being looked at
    u8 nTaken;             // UTF-8: bytes of the pending sequence taken so far
    u8 nExpected;          // UTF-8: continuation bytes still expected
    u8 nSeqLen;            // UTF-8: length the lead byte announced (2 to 4)
    u8 nUnused;
    u32 nValue;            // UTF-8: code point being assembled
};
static_assert(std::is_trivially_copyable_v<EsrCodePage>);

// A decoder for nCodePage (1200, 936, 950 or 65001) from the engine heap of
// pObj, zeroed; 936 and 950 open their tables in pGrmVrf (In; a missing
// table, or a null group, is no error: lookups through it give 0). Null for
// another page or without memory. Free it with EsrCodePageDestroy.
[[nodiscard]] EsrCodePage* EsrCodePageCreate(EsrObj* pObj, u16 nCodePage, vqResGroup* pGrmVrf);

// Decodes the next character of the text at p (In), which ends at a zero
// byte (two zero bytes in UTF-16). Returns its class and stores the bytes
// taken in *pnUsed and the code point in *pnCode (both Out). At the end of
// the text returns 0 with *pnCode 0 and *pnUsed untouched; a sequence cut
// by the end stays pending for the next call. Invalid, overlong and
// unmapped sequences give code point 0 (class 9).
[[nodiscard]] EsrCharType EsrCodePageGetChar(EsrCodePage* pCp, const u8* p, u32* pnUsed, u32* pnCode);

// Decodes the zero-ended text at p (In) from the start of a character to
// its end, as EsrCodePageGetChar would one character after another, and
// writes each code point that is not 0, folded as EsrCodePageClassify
// folds it, as UTF-16 into pOut (Out, room for nRoom units; a character
// that does not fit is dropped). A sequence cut by the end of the text
// stays pending. Returns the units written. Well-formed characters are
// decoded in place (the conversion of host strings runs through here);
// anything else goes through EsrCodePageGetChar.
[[nodiscard]] u32 EsrCodePageTextToUtf16(EsrCodePage* pCp, const u8* p, u16* pOut, u32 nRoom);

// Drops a pending sequence (GB, Big5, UTF-8; UTF-16 keeps none past the
// next character).
void EsrCodePageReset(EsrCodePage* pCp);

// Destroys the table readers and frees the decoder; null does nothing.
void EsrCodePageDestroy(EsrObj* pObj, EsrCodePage* pCp);

// Classifies *pnCode (In/Out), folding full-width letters and digits and
// U+3007 to ASCII.
[[nodiscard]] EsrCharType EsrCodePageClassify(u32* pnCode);

// Writes nCode as UTF-16 into pOut (Out, room for nRoom units): one unit,
// or a surrogate pair above U+FFFF. Returns the units written, 0 when they
// do not fit or the code point is out of range.
[[nodiscard]] u32 EsrCodePagePutUtf16(u32 nCode, u16* pOut, u32 nRoom);
