#pragma once
// What the code-page decoders share: the record head that every decoder
// but the phonetic one starts with, the byte source over the input table
// with its push-back, and the run collector that getchar is built on.
//
// A decoder reads the bytes of one character into aPart. When they form a
// character it returns them with the character's class and GBK bytes; when
// the next byte cannot follow, the first byte of aPart is dropped and the
// rest is read again (pushed back), so malformed input costs one byte at a
// time and decoding resumes right after it. A character that does not fit
// the current run is pushed back whole and read again by the next call.

#include "vqttsfront/tts/textparser/kocodepage.h"
#include "vqttsfront/tts/textparser/kounicodetable.h"

struct ResReader;

inline constexpr u32 kCodePagePartBytes = 4;    // longest character: four bytes
inline constexpr u32 kCodePageBackBytes = 12;   // push-back: a dropped part, the byte after it, what was pending

// One decoded character.
struct CodePageChar {
    TtsCharClass nClass;   // 0: dropped
    u8 aGbk[2];            // its GBK bytes (1 for classes 3, 5, 8)
};

struct CodePageBase {
    CodePageObject tBase;       // its operations
    TtsInputSlot* pSlot;        // the instance's input-table slot
    UnicodeTable* pTable;       // the Unicode-to-GBK table, or null (code page 437)
    // The current getchar call's view of the input.
    const u8* pData;            // bytes available
    u32 nAvail;                 // their count
    u32 nUsed;                  // bytes of them read
    // Bytes read from the input but not yet decoded.
    u8 aBack[kCodePageBackBytes];
    u8 nBack;                   // bytes in aBack
    u8 iBack;                   // next of them to read
    // The bytes of the character being decoded.
    u8 aPart[kCodePagePartBytes];
    u8 nPart;
    // The character that ended the last call's run, converted but left
    // unread at the start of the input: the next call takes it as it is
    // while it finds it at the same place with the table's settings
    // unchanged, instead of converting it twice.
    const u8* pAhead;           // where its bytes are, or null
    u32 nAheadChanges;          // the table's nChanges when it was converted
    CodePageChar tAhead;        // what it converted to
    u8 nAheadBytes;             // its byte count
};

// What SingleByteToGbk gives for one byte, as a table the decoders index.
struct SingleByteForm {
    u8 nClass;
    u8 aBytes[2];
};

constexpr SingleByteForm CodePage_SingleByteForm(u32 b)
{
    if (b == 0x09 || b == 0x0B || b == 0x20) return {TtsChar_Symbol, {0xA1, 0xA1}};
    if (b == 0x0A) return {TtsChar_Symbol, {0xDC, 0x87}};
    if (b == 0x24) return {TtsChar_Symbol, {0xA1, 0xE7}};
    if (b == 0x80) return {TtsChar_Symbol, {0xA2, 0xE3}};
    if (b < 0x20) return {TtsChar_None, {0, 0}};
    if (b >= '0' && b <= '9') return {TtsChar_Digit, {static_cast<u8>(b), 0}};
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b > 0x80) return {TtsChar_Letter, {static_cast<u8>(b), 0}};
    // Printable punctuation and 0x7F: the full-width form.
    return {TtsChar_Symbol, {0xA3, static_cast<u8>(b | 0x80)}};
}

struct SingleByteTable {
    SingleByteForm a[256];
};

constexpr SingleByteTable CodePage_MakeSingleByteTable()
{
    SingleByteTable t = {};
    for (u32 b = 0; b < 256; b++) t.a[b] = CodePage_SingleByteForm(b);
    return t;
}

inline constexpr SingleByteTable kCodePageSingleBytes = CodePage_MakeSingleByteTable();


// SingleByteToGbk, inlined into the decoders.
inline TtsCharClass CodePage_SingleByte(u8 nByte, u8* pDst)
{
    const SingleByteForm& f = kCodePageSingleBytes.a[nByte];
    pDst[0] = f.aBytes[0];
    if (f.nClass == TtsChar_Symbol) pDst[1] = f.aBytes[1];
    return static_cast<TtsCharClass>(f.nClass);
}

// A code the direct paths give for bytes that convert to nothing without
// asking the Unicode table (no Unicode code is this large).
inline constexpr u32 kCodePageNoCode = 0xFFFFFFFFu;

// The first table's direct range as a getchar call sees it: the table
// (Cantonese or Mandarin) and the Taiwan rules cannot change within a call.
struct CodePageDirect {
    const u8* pData;  // the range's entries, or null when the fast lookup does not apply
    u32 nFirst;       // its first code
    u32 nCount;       // its entries
};

inline CodePageDirect CodePage_DirectRange(const UnicodeTable* pTable)
{
    CodePageDirect d = {nullptr, 0, 0};
    // The Taiwan substitutions come before every table.
    if (pTable == nullptr || pTable->bTaiwanRules != 0) return d;
    const UnicodeTableSource* s = &pTable->aSources[pTable->bCantonese != 0 ? kUniToGbkTableCount : 0];
    if (s->pData == nullptr || s->tHeader.nType != kUniTableTypeRange) return d;
    d.pData = s->pData;
    d.nFirst = s->tHeader.nFirst;
    d.nCount = s->nEntries;
    return d;
}

// UnicodeTable_ToGbk with its two common cases inlined: ASCII, and a code
// past the special ones (repeat marks, 〇, the Latin and phonetic letters)
// that the direct range holds. Everything else, and every other table,
// goes the full way. kCodePageNoCode converts to nothing.
inline TtsCharClass CodePage_ToGbk(UnicodeTable* pTable, const CodePageDirect& d, u32 nCode, u8* pDst)
{
    if (nCode == kCodePageNoCode) return TtsChar_None;
    if (nCode < 0x80) {
        pTable->nPrevious = nCode;
        return CodePage_SingleByte(static_cast<u8>(nCode), pDst);
    }
    if (nCode > 0x3007 && nCode <= 0xFFFF && nCode >= d.nFirst && nCode - d.nFirst < d.nCount) {
        pTable->nPrevious = nCode;
        const u8* e = d.pData + 2 * (nCode - d.nFirst);
        if (e[0] >= 0xB0 && e[0] <= 0xF7 && e[1] >= 0xA1) {
            pDst[0] = e[0];
            pDst[1] = e[1];
            return TtsChar_Hanzi;
        }
        return UnicodeTable_ClassifyGbk(e[0], e[1], pTable->bCantonese, pDst);
    }
    return UnicodeTable_ToGbk(pTable, nCode, pDst);
}

// Decodes the next character into *pChar (Out). False at the end of the
// input (a partial character stays in aPart).
using CodePageDecode = bool (*)(CodePageBase* pBase, CodePageChar* pChar);

// Asks the input for more bytes once those of the last data call are used
// up. False at the end.
[[nodiscard]] bool CodePage_Refill(TtsHeapHolder* pHolder, CodePageBase* pBase);

// The next byte: pushed-back bytes first, then the input. False at the end.
[[nodiscard]] inline bool CodePage_NextByte(TtsHeapHolder* pHolder, CodePageBase* p, u8* pByte)
{
    if (p->iBack < p->nBack) {
        *pByte = p->aBack[p->iBack++];
        if (p->iBack == p->nBack) p->iBack = p->nBack = 0;
        return true;
    }
    if (p->nUsed == p->nAvail && !CodePage_Refill(pHolder, p)) return false;
    *pByte = p->pData[p->nUsed++];
    return true;
}

// Drops the first byte of aPart and pushes the rest back to be read again.
void CodePage_DropFirst(CodePageBase* pBase);

// Pushes the n bytes at p back in front of what is still pushed back.
void CodePage_PushBack(CodePageBase* pBase, const u8* p, u32 n);

// Starts and ends a getchar call's view of the input: the start takes the
// input's window at once unless pushed-back bytes come first (so the input
// is asked for bytes exactly when a character needs them), the end
// consumes what the call read.
inline void CodePage_BeginCall(TtsHeapHolder* pHolder, CodePageBase* p)
{
    p->pData = nullptr;
    p->nAvail = 0;
    p->nUsed = 0;
    if (p->nBack == 0) p->nAvail = TtsInput_Data(pHolder, p->pSlot, &p->pData);
}
inline void CodePage_EndCall(TtsHeapHolder* pHolder, CodePageBase* p)
{
    if (p->nUsed != 0) TtsInput_Consume(pHolder, p->pSlot, p->nUsed);
    p->pData = nullptr;
    p->nAvail = p->nUsed = 0;
}

// A decoder's direct path: decodes the character at the start of the nIn
// bytes at pIn (In, nIn >= 1) into its Unicode code *pnCode (Out;
// kCodePageNoCode for bytes that convert to nothing) when it is whole and
// well-formed and needs no state, returning its byte count; 0 sends the
// character down the byte-by-byte Decode instead. Only decoders with a
// Unicode table have one.
using CodePageFastDecode = u32 (*)(CodePageBase* pBase, const u8* pIn, u32 nIn, u32* pnCode);

// The common getchar over Fast and Decode (inlined into each code page's
// getchar): collects characters of one class while two bytes of room are
// left; a symbol is a run of its own; a character of another class is
// unread for the next call. While nothing is pending, characters come
// straight from the input window through Fast; Decode takes the rest
// (pushed-back bytes, a character cut by the window's end, malformed input).
template <CodePageFastDecode Fast, bool (*Decode)(TtsHeapHolder*, CodePageBase*, CodePageChar*)>
[[nodiscard]] TtsCharClass CodePage_CollectRun(TtsHeapHolder* pHolder, CodePageBase* p, u8* pDst, u32* pnRoom)
{
    u32 nRoom = *pnRoom;
    u32 nWritten = 0;
    TtsCharClass nRun = TtsChar_None;
    CodePage_BeginCall(pHolder, p);
    const CodePageDirect tDirect = CodePage_DirectRange(p->pTable);
    const u8* pAhead = p->pAhead;
    p->pAhead = nullptr;
    while (nRoom >= kCodePageMinRoom) {
        if constexpr (Fast != nullptr) {
            if (p->nBack == 0 && p->nPart == 0) {
                // The window in locals: the writes to pDst may alias the record.
                const u8* pData = p->pData;
                const u32 nAvail = p->nAvail;
                u32 nUsed = p->nUsed;
                bool bEnd = false;
                if (pAhead != nullptr && pAhead == pData && nUsed == 0 && p->nAheadBytes <= nAvail &&
                    p->nAheadChanges == p->pTable->nChanges) {
                    // Never of class 0, and first in its run.
                    const CodePageChar& c = p->tAhead;
                    nUsed = p->nAheadBytes;
                    nRun = c.nClass;
                    pDst[0] = c.aGbk[0];
                    if (c.nClass == TtsChar_Digit || c.nClass == TtsChar_Letter || c.nClass == TtsChar_Phonetic) {
                        nWritten = 1;
                    } else {
                        pDst[1] = c.aGbk[1];
                        nWritten = 2;
                    }
                    nRoom -= nWritten;
                    bEnd = c.nClass == TtsChar_Symbol;
                }
                pAhead = nullptr;
                while (!bEnd && nRoom >= kCodePageMinRoom && nUsed < nAvail) {
                    u32 nCode = 0;
                    const u32 nChar = Fast(p, pData + nUsed, nAvail - nUsed, &nCode);
                    if (nChar == 0) break;
                    u8 aGbk[2];
                    const TtsCharClass nClass = CodePage_ToGbk(p->pTable, tDirect, nCode, aGbk);
                    if (nClass == TtsChar_None) {
                        nUsed += nChar;
                        continue;
                    }
                    // A character of another class stays unread.
                    if (nWritten > 0 && nClass != nRun) {
                        p->pAhead = pData + nUsed;
                        p->nAheadChanges = p->pTable->nChanges;
                        p->tAhead = {nClass, {aGbk[0], aGbk[1]}};
                        p->nAheadBytes = static_cast<u8>(nChar);
                        bEnd = true;
                        break;
                    }
                    nUsed += nChar;
                    nRun = nClass;
                    pDst[nWritten] = aGbk[0];
                    if (nClass == TtsChar_Digit || nClass == TtsChar_Letter || nClass == TtsChar_Phonetic) {
                        nWritten += 1;
                        nRoom -= 1;
                        continue;
                    }
                    pDst[nWritten + 1] = aGbk[1];
                    nWritten += 2;
                    nRoom -= 2;
                    if (nClass == TtsChar_Symbol) {
                        bEnd = true;
                        break;
                    }
                }
                p->nUsed = nUsed;
                if (bEnd || nRoom < kCodePageMinRoom) break;
            }
        }
        CodePageChar c = {};
        const bool bFromInput = p->nBack == 0 && p->nPart == 0;
        const u32 nUsedBefore = p->nUsed;
        if (!Decode(pHolder, p, &c)) break;
        const u32 nChar = p->nPart;  // the character's bytes, still in aPart
        p->nPart = 0;
        if (c.nClass == TtsChar_None) continue;
        if (nWritten > 0 && c.nClass != nRun) {
            // Unread it: straight back into the input window when it came
            // from there in one piece, else through the push-back.
            if (bFromInput && p->nUsed - nUsedBefore == nChar && p->nUsed >= nChar) {
                p->nUsed -= nChar;
            } else {
                CodePage_PushBack(p, p->aPart, nChar);
            }
            break;
        }
        nRun = c.nClass;
        pDst[nWritten] = c.aGbk[0];
        if (c.nClass == TtsChar_Digit || c.nClass == TtsChar_Letter || c.nClass == TtsChar_Phonetic) {
            nWritten += 1;
            nRoom -= 1;
            continue;
        }
        pDst[nWritten + 1] = c.aGbk[1];
        nWritten += 2;
        nRoom -= 2;
        if (c.nClass == TtsChar_Symbol) break;  // symbols come one per call
    }
    CodePage_EndCall(pHolder, p);
    *pnRoom = nWritten;
    return nWritten != 0 ? nRun : TtsChar_None;
}

// tell: the input position less the bytes read but not yet turned into a
// character, never below 0.
[[nodiscard]] u32 CodePage_BaseTell(TtsHeapHolder* pHolder, CodePageObject* pObject);

// seek: seeks the input and drops every pending byte.
void CodePage_BaseSeek(TtsHeapHolder* pHolder, CodePageObject* pObject, u32 nPosition);

// The u16 table of nCodes values behind *ppReader (In/Out), lent by the
// reader, or null when the resource is shorter (the reader is destroyed
// and *ppReader cleared then).
[[nodiscard]] const u16* CodePage_MapCodeTable(ResReader** ppReader, u32 nCodes);

// Takes a zeroed record of nBytes (at least a CodePageBase) from the heap
// and sets its head. Null when the heap has no room.
[[nodiscard]] CodePageBase* CodePage_NewBase(TtsHeapHolder* pHolder, u32 nBytes, const CodePageOps* pOps,
                                             TtsInputSlot* pSlot, UnicodeTable* pTable);
