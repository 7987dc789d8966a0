#pragma once
// The mixed text parser: the single character source of a front-end
// instance. It holds the instance's seven code-page decoders and forwards
// every read to the one of the current code page, so the code page can
// change in the middle of a text (between texts by TtsParam_CodePage, or by
// an in-text mark during a run) without losing the reading position. The
// special-mark normaliser reads all text through it; TtsRun rewinds it.

#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_iotable.h"
#include "vqttsfront/tts/textparser/kocodepage.h"

struct vqResGroup;
struct TtsCodePageEntry;
struct MixedTextParser;

struct MixedTextParserOps {
    // Gives the record back to the heap (the decoders belong to the instance).
    void (*lpfnDestroy)(TtsHeapHolder* pHolder, MixedTextParser* pParser);
    // The current code page.
    u16 (*lpfnGetCodePage)(TtsHeapHolder* pHolder, MixedTextParser* pParser);
    // Switches to nCodePage keeping the position: the new decoder starts at
    // the old one's first unconverted byte. The current code page again, or
    // a number not in the table, changes nothing. Returns 0, or 0xFFFFFFFF
    // for a number not in the table.
    u32 (*lpfnSetCodePage)(TtsHeapHolder* pHolder, MixedTextParser* pParser, u16 nCodePage);
    // Seeks to position 0.
    void (*lpfnReset)(TtsHeapHolder* pHolder, MixedTextParser* pParser);
    // The input position of the next character.
    u32 (*lpfnTell)(TtsHeapHolder* pHolder, MixedTextParser* pParser);
    // The current decoder's seek.
    void (*lpfnSeek)(TtsHeapHolder* pHolder, MixedTextParser* pParser, u32 nPosition);
    // The current decoder's getchar: the class of the next run, its bytes in
    // pDst (Out) and their count in *pnRoom (In: room, at least 2; Out:
    // bytes written, 0 at the end of the text).
    TtsCharClass (*lpfnGetChar)(TtsHeapHolder* pHolder, MixedTextParser* pParser, u8* pDst, u32* pnRoom);
};

struct MixedTextParser {
    const MixedTextParserOps* pOps;  // its operations
    TtsCodePageEntry* pTable;        // the instance's code-page table
    u32 nCount;                      // its entries (7)
    u16 nCodePage;                   // the current code page
    CodePageObject* pCurrent;        // its decoder
};

// Takes the parser from the heap, zeroed, over the nCount entries of
// pTable (In, kept); the first entry becomes current. Null for a null or
// empty table or when the heap has no room.
[[nodiscard]] MixedTextParser* MixedTextParser_Create(TtsHeapHolder* pHolder, vqResGroup* pGroup,
                                                      TtsInputSlot* pSlot, TtsCodePageEntry* pTable, u32 nCount);

// --- Dispatch: one function per slot ---

inline void MixedTextParser_Destroy(TtsHeapHolder* pHolder, MixedTextParser* p)
{
    p->pOps->lpfnDestroy(pHolder, p);
}
inline u16 MixedTextParser_GetCodePage(TtsHeapHolder* pHolder, MixedTextParser* p)
{
    return p->pOps->lpfnGetCodePage(pHolder, p);
}
inline u32 MixedTextParser_SetCodePage(TtsHeapHolder* pHolder, MixedTextParser* p, u16 nCodePage)
{
    return p->pOps->lpfnSetCodePage(pHolder, p, nCodePage);
}
inline void MixedTextParser_Reset(TtsHeapHolder* pHolder, MixedTextParser* p)
{
    p->pOps->lpfnReset(pHolder, p);
}
inline u32 MixedTextParser_Tell(TtsHeapHolder* pHolder, MixedTextParser* p)
{
    return p->pOps->lpfnTell(pHolder, p);
}
inline void MixedTextParser_Seek(TtsHeapHolder* pHolder, MixedTextParser* p, u32 nPosition)
{
    p->pOps->lpfnSeek(pHolder, p, nPosition);
}
inline TtsCharClass MixedTextParser_GetChar(TtsHeapHolder* pHolder, MixedTextParser* p, u8* pDst, u32* pnRoom)
{
    return p->pOps->lpfnGetChar(pHolder, p, pDst, pnRoom);
}
