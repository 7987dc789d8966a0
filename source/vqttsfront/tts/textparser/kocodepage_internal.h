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

// The next byte: pushed-back bytes first, then the input. False at the end.
[[nodiscard]] bool CodePage_NextByte(TtsHeapHolder* pHolder, CodePageBase* pBase, u8* pByte);

// Drops the first byte of aPart and pushes the rest back to be read again.
void CodePage_DropFirst(CodePageBase* pBase);

// Pushes the n bytes at p back in front of what is still pushed back.
void CodePage_PushBack(CodePageBase* pBase, const u8* p, u32 n);

// The common getchar over pDecode.
[[nodiscard]] TtsCharClass CodePage_CollectRun(TtsHeapHolder* pHolder, CodePageBase* pBase,
                                               bool (*pDecode)(TtsHeapHolder*, CodePageBase*, CodePageChar*),
                                               u8* pDst, u32* pnRoom);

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
