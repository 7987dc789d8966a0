#pragma once
// Code-page decoders of the text front end. Each turns the raw bytes of the
// input text, read through the instance's input table, into GBK runs of one
// character class: two-byte GBK codes for hanzi and symbols, single bytes
// for ASCII digits and letters. The mixed text parser holds one object per
// code page and forwards to the current one; the special-mark normaliser
// consumes the runs.
//
// A decoder is a record whose first field points to its table of four
// operations (destroy, tell, seek, getchar). The records come from the
// instance heap and keep only their pending bytes between calls.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"

struct vqResGroup;
struct UnicodeTable;

// The class of a run that getchar returns (u8).
enum TtsCharClass : u8 {
    TtsChar_None = 0,         // end of text, or only dropped characters: nothing written
    TtsChar_ControlMark = 1,  // made later by the token window
    TtsChar_Symbol = 2,       // one two-byte GBK symbol per call
    TtsChar_Digit = 3,        // ASCII "0" to "9", one byte each
    TtsChar_Decimal = 4,      // made later by the token window
    TtsChar_Letter = 5,       // ASCII letters (and single bytes above 0x80), one byte each
    TtsChar_Hanzi = 6,        // GB2312 hanzi or inline syllable codes, two bytes each
    TtsChar_Phonetic = 8,     // phonetic letters of code page 23456, one byte each
};

// Smallest room a getchar call accepts: one two-byte character.
inline constexpr u32 kCodePageMinRoom = 2;

struct CodePageObject;

struct CodePageOps {
    // Gives the object's readers and its record back to the heap.
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, CodePageObject* pObject);
    // Input position of the first byte not yet turned into a character:
    // pending bytes count as unread. Never below 0.
    u32 (*lpfnTell)(TtsHeapHolder* pHolder, CodePageObject* pObject);
    // Seeks the input to nPosition and drops every pending byte.
    void (*lpfnSeek)(TtsHeapHolder* pHolder, CodePageObject* pObject, u32 nPosition);
    // Writes the next run of characters of one class to pDst (Out) and
    // returns its class. *pnRoom (In/Out): bytes of room, at least 2, in;
    // bytes written, out (0 at the end of the text). Characters that convert
    // to nothing and malformed bytes are dropped; a symbol is a run of its own.
    TtsCharClass (*lpfnGetChar)(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom);
};

// The head of every decoder record.
struct CodePageObject {
    const CodePageOps* pOps;  // its operations
};

// --- Create: each takes its record from the holder's heap, zeroed; null
// when the heap has no room (nothing is left taken then). pSlot is the
// address of the instance's input-table slot, so a change of input mode is
// followed. ---

[[nodiscard]] CodePageObject* CodePageAscii_Create(TtsHeapHolder* pHolder, TtsInputSlot* pSlot);
[[nodiscard]] CodePageObject* CodePagePhonetic_Create(TtsHeapHolder* pHolder, TtsInputSlot* pSlot);
// GBK with the four-byte GB18030 sequences; reads GbkCodeTable and, only
// when that is present, Gb18030Table from pGroup.
[[nodiscard]] CodePageObject* CodePageGbk_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, vqResGroup* pGroup,
                                                 TtsInputSlot* pSlot);
// Big5; reads Big5Table and, only when that is present, Big5FallbackTable.
[[nodiscard]] CodePageObject* CodePageBig5_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, vqResGroup* pGroup,
                                                  TtsInputSlot* pSlot);
[[nodiscard]] CodePageObject* CodePageUtf8_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable, TtsInputSlot* pSlot);
// UTF-16: bBigEndian 0 for code page 1200, 0xFFFFFFFF for 1201.
[[nodiscard]] CodePageObject* CodePageUnicode_Create(TtsHeapHolder* pHolder, UnicodeTable* pTable,
                                                     TtsInputSlot* pSlot, u32 bBigEndian);

// --- Operations ---

// One byte of ASCII or of the system code page as GBK: writes 0, 1 or 2
// bytes to pDst (Out, room for 2) and returns their class.
[[nodiscard]] TtsCharClass SingleByteToGbk(u8 nByte, u8* pDst);

// Bytes a character of class nClass takes in a run: 1 for digits, letters
// and phonetic letters, 2 otherwise, 0 for nothing.
[[nodiscard]] u32 TtsCharClass_Bytes(TtsCharClass nClass);

// --- Dispatch: one function per slot ---

inline void CodePage_Destroy(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    pObject->pOps->lpfnDestroy(pHolder, pObject);
}
inline u32 CodePage_Tell(TtsHeapHolder* pHolder, CodePageObject* pObject)
{
    return pObject->pOps->lpfnTell(pHolder, pObject);
}
inline void CodePage_Seek(TtsHeapHolder* pHolder, CodePageObject* pObject, u32 nPosition)
{
    pObject->pOps->lpfnSeek(pHolder, pObject, nPosition);
}
inline TtsCharClass CodePage_GetChar(TtsHeapHolder* pHolder, CodePageObject* pObject, u8* pDst, u32* pnRoom)
{
    return pObject->pOps->lpfnGetChar(pHolder, pObject, pDst, pnRoom);
}
