#pragma once
// Command text reader of the lexicon builder. The grammar stage hands the
// builder all commands of one command-word file as a single UTF-16LE text in
// which every command is followed by a separator (CR LF); the reader gives
// them out one at a time. Separators are found with the common
// Knuth-Morris-Pratt memory search, aligned to UTF-16 units. The reader's state heads the builder's record;
// the builder passes that state to every call.

#include "resforge/globals.h"
#include "resforge/vqesrgrammar/grmm0result.h"

inline constexpr i32 kGrmM0CmdMaxChars = 254;   // longest command handed out; 255 or more gives 14
inline constexpr i32 kKmpMaxPattern = 256;      // longest pattern KmpFindW searches for

struct GrmM0Reader {
    const u16* pPos;     // next unread character of the text
    i32 nRemain;         // characters left from pPos, separators included
    i32 nSepLen;         // separator length in characters
    const u16* pSep;     // the caller's separator (borrowed)
    char szSepAnsi[3];   // CR LF in the system code page, terminated
    u16 szSepBe[3];      // CR LF in UTF-16BE (byte-swapped units), terminated
    u16 szSepLe[3];      // CR LF in UTF-16LE, terminated
    u16 nCodePage;       // code page of the text (the builder always uses 1200)
};

// Clears *pReader (Out) and stores the three built-in separators.
// Returns 0, or 2 for a null reader.
[[nodiscard]] GrmM0Result GrmM0ReaderInit(GrmM0Reader* pReader);

// Starts reading pText (In, zero-terminated UTF-16, borrowed until the last
// GrmM0ReaderNext) with the separator pSep (In, zero-terminated, borrowed).
// Returns 0; 2 for a null argument, an empty separator or one longer than
// kKmpMaxPattern characters.
[[nodiscard]] GrmM0Result GrmM0ReaderOpen(GrmM0Reader* pReader, const u16* pText, const u16* pSep, u16 nCodePage);

// Copies the next command, without its separator and not terminated, into
// pBuffer (Out, room for kGrmM0CmdMaxChars characters) and its length into
// *pnLength (Out). An empty command (two separators in a row) has length 0;
// a last command without a separator is returned whole. Returns 0; 2 for a
// null argument; 7 when no text remains; 14 for a command of 255 characters
// or more, which is then skipped so that the next call reads on after it.
[[nodiscard]] GrmM0Result GrmM0ReaderNext(GrmM0Reader* pReader, u16* pBuffer, i32* pnLength);

// The first occurrence of pPattern (nPatLen units, 1..kKmpMaxPattern) in
// pText (nTextLen units), or null when there is none, when the pattern is
// longer than the text or when the pattern's length is out of range.
const u16* KmpFindW(const u16* pText, i32 nTextLen, const u16* pPattern, i32 nPatLen);
