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
};

// One decoded character.
struct CodePageChar {
    TtsCharClass nClass;   // 0: dropped
    u8 aGbk[2];            // its GBK bytes (1 for classes 3, 5, 8)
};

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

// Starts and ends a getchar call's view of the input: the end consumes
// what the call read.
void CodePage_BeginCall(CodePageBase* pBase);
void CodePage_EndCall(TtsHeapHolder* pHolder, CodePageBase* pBase);

// The common getchar over Decode (inlined into each code page's getchar):
// collects characters of one class while two bytes of room are left; a
// symbol is a run of its own; a character of another class is pushed back
// for the next call.
template <bool (*Decode)(TtsHeapHolder*, CodePageBase*, CodePageChar*)>
[[nodiscard]] TtsCharClass CodePage_CollectRun(TtsHeapHolder* pHolder, CodePageBase* p, u8* pDst, u32* pnRoom)
{
    u32 nRoom = *pnRoom;
    u32 nWritten = 0;
    TtsCharClass nRun = TtsChar_None;
    CodePage_BeginCall(p);
    while (nRoom >= kCodePageMinRoom) {
        CodePageChar c{};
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
