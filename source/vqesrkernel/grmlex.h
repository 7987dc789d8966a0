#pragma once
// The lexicon builder GrmLex: collects the words of one lexicon (an id, the
// tied HMM state ids the recogniser must match and the word's UTF-16 text)
// and compiles them into the binary lexicon GrmLexicon
// (vqesrkernel/grmlexicon.h), a prefix tree of state-id chains with word
// lists at its word ends. A named lexicon is saved as an engine data file
// under its name, with its word lists in the text record "<name>.rsl"; an
// unnamed one (a slot of a grammar sentence) is handed back to the caller.
// The grammar engine drives it: GrmLexInit, one GrmLexAddOne per word,
// GrmLexBuild, GrmLexUninit. For named lexicons it also keeps an index of
// the user's voice tags (vqesrkernel/esrsession.h) of that lexicon.
//
// Word texts are stored as UTF-16. For grammars written in GBK (936), Big5
// (950) or UTF-8 (65001) the builder keeps a code-page decoder over
// "grm.vrf" (vqesrkernel/esrcodepage.h) with which the grammar engine
// converts each word first (GrmLexTextToUnicode).

#include "common/vqtypes.h"

#include <type_traits>

struct EsrObj;
struct EsrCodePage;
struct vqResGroup;

inline constexpr u32 kGrmLexStackBytes = 25088;   // sort range stack, then tree-walk level stack
inline constexpr u32 kGrmLexSortPairs = kGrmLexStackBytes / 8;    // 3,136 ranges of two u32
inline constexpr u32 kGrmLexWalkFrames = kGrmLexStackBytes / 24;  // 1,045 levels of six u32
// One tree level per state, so a word may have as many states as the level
// stack has frames; a longer word is refused when it is added.
inline constexpr u32 kGrmLexMaxStates = kGrmLexWalkFrames;
inline constexpr u32 kGrmLexEntrySpare = 10;       // entries beyond the item count, and the growth step
inline constexpr u32 kGrmLexAreaStep = 4096;       // growth step of the state and text area
inline constexpr u32 kGrmLexAreaPerTextByte = 21;  // initial area: 21 bytes per text byte announced
inline constexpr u32 kGrmLexNameUnits = 18;        // the builder's name field, terminator included
inline constexpr u32 kGrmLexMaxNameChars = 8;      // engine lexicon names have 1 to 8 characters
inline constexpr u32 kGrmLexExtNameUnits = 24;     // "<name>.rsl" and its terminator fit easily
inline constexpr u16 kGrmLexLogCodeUtf16 = 1200;   // log-data code of UTF-16 text
inline constexpr u32 kGrmLexMaxTextUnits = 128;    // a word's text, in UTF-16 units
inline constexpr u32 kGrmLexMaxRawBytes = 256;     // a word's text as GML holds it, in any code page

// One word as added: its state ids and then its text lie in pHMMStateText
// at nStatesAt (offsets, because the area moves when it grows).
struct GrmLexEntry {
    u32 nId;          // the word's id, copied into its word list
    u32 nStatesAt;    // byte offset of the state ids; the text follows them
    u16 nStates;      // state count, 1 to kGrmLexMaxStates
    u16 nTextBytes;   // text length in bytes (a 128-unit UTF-16 text takes 256)
};
static_assert(std::is_trivially_copyable_v<GrmLexEntry>);

// One voice tag of the lexicon, pointing into the loaded voice-tag file.
struct GrmLexVoiceTag {
    const u8* pText;    // tag text, UTF-16 units in the writer's order, zero-ended
    const u8* pStates;  // nStates u16 state ids in the writer's order
    u16 nStates;
};
static_assert(std::is_trivially_copyable_v<GrmLexVoiceTag>);

struct GrmLex {
    EsrObj* pEsrObj;                // memory and logging
    u32 nModelType;                 // EsrModelType, copied into every header written
    u16 szLexName[kGrmLexNameUnits];// zero-ended; empty for an unnamed lexicon
    u32 nLexCRC;                    // the caller's checksum, copied into the outputs
    GrmLexEntry* pHMMSerial;        // the words, in the order added until GrmLexBuild sorts them
    u32 nSerialCapacity;            // room of pHMMSerial, in entries
    u8* pHMMStateText;              // per word: its state ids (u16, host order), then its text
    u32 nAreaUsed;                  // bytes used in pHMMStateText
    u32 nAreaCapacity;              // its size
    u8* pStack;                     // kGrmLexStackBytes of work space for GrmLexBuild
    u32 nEntryNum;                  // words added
    u16 nCodePage;                  // code page of the words' text
    vqResGroup* pGrmVrf;            // "grm.vrf" for 936, 950 and 65001, else null
    EsrCodePage* pCodePage;         // the decoder of nCodePage over it, else null
    u8* pVoiceTagFile;              // the loaded "vqEsrVoiceTag" payload, or null
    GrmLexVoiceTag* pVoiceTag;      // the index of this lexicon's voice tags, or null
    u32 nVoiceTagNum;               // its entries
};
static_assert(std::is_trivially_copyable_v<GrmLex>);

// Starts a lexicon in pThis (Out; zeroed, or left by GrmLexUninit) named
// szName (In; empty for an unnamed lexicon, else 1 to 8 units) with the
// checksum nCRC, room for nItemNum words and, when nTextBytes is not 0, a
// state and text area of 21 bytes per announced text byte. A named lexicon
// loads the user's voice tags of that name ("vqEsrVoiceTag"); an absent,
// foreign or damaged file gives no index. Results: 0; vqErr_InvCall for a null
// builder; vqErr_InvArg for a null engine object or name; vqErr_InvName for a name longer than 8
// units; for code page 936, 950 or 65001 the error of opening "grm.vrf"
// as it stands, or vqErr_OutOfMemory when the decoder cannot be made; vqErr_OutOfMemory without memory. On
// failure the builder holds nothing.
[[nodiscard]] u32 GrmLexInit(GrmLex* pThis, EsrObj* pEsrObj, const u16* szName, u32 nCRC, u32 nTextBytes,
                             u32 nItemNum, u16 nCodePage, u32 nModelType);

// Adds a word: nStates state ids pStates (In) and nTextBytes bytes of text
// pText (In), under the id nId. A state count of 0 adds nothing. Results:
// 0; vqErr_InvCall for a null builder or one not started; vqErr_InvArg for null states, or null
// text with a length; vqErr_InvArg for more than kGrmLexMaxStates states (logged); vqErr_OutOfMemory
// without memory (logged). A failure adds nothing.
[[nodiscard]] u32 GrmLexAddOne(GrmLex* pThis, const u16* pStates, u16 nStates, const void* pText, u16 nTextBytes,
                               u32 nId);

// Sorts the words and writes the lexicon; call it once per GrmLexInit.
// Unnamed: *ppLexicon (Out) receives the lexicon, which the caller frees
// with vqFree, and *pnSize its size. Named: the lexicon is saved under its
// name and the text record under "<name>.rsl" (data type 3), both buffers
// are freed, *ppLexicon is null and *pnSize the lexicon's size. A lexicon
// without words is written with 0 nodes after the log line
// "Warning:It is a blank lexicon!!!!". Results: 0; vqErr_InvCall for a null builder
// or one not started; vqErr_InvArg for a null output; vqErr_OutOfMemory without memory (logged);
// vqErr_Failed when more than 255 different words end at one node (logged); vqErr_CanNotSaveFile when a
// save fails (logged). On failure *ppLexicon is null and nothing is kept.
[[nodiscard]] u32 GrmLexBuild(GrmLex* pThis, void** ppLexicon, u32* pnSize);

// Looks the zero-ended UTF-16 text szText (In) up among the lexicon's voice
// tags (the first with that tag text). *pnStates is In: the room of
// pStates (Out), Out: the states copied. Results: 0 with the states; 0 and
// a count of 0 when there is no such tag or no index; vqErr_OutOfMemory and a count of 0
// when the room is too small; vqErr_InvArg for a null argument.
[[nodiscard]] u32 GrmLexGetHMMStateLstFromVT(GrmLex* pThis, const u16* szText, u16* pStates, u16* pnStates);

// Converts the nBytes bytes of pText (In), a word in the builder's code page
// (936, 950 or 65001), to UTF-16 in pOut (Out, room for
// kGrmLexMaxTextUnits units): the decoder is reset and reads the text
// character by character, never past nBytes; unmapped or invalid sequences
// are dropped, full-width letters and digits come out as ASCII, characters
// above U+FFFF as surrogate pairs, and conversion stops at 128 units (a
// pair that would not fit whole is left out). *pnOutBytes (Out) receives
// the bytes written. Results: 0; vqErr_InvArg for a null argument or more than
// kGrmLexMaxRawBytes input bytes; vqErr_InvCall for a builder without a decoder.
[[nodiscard]] u32 GrmLexTextToUnicode(GrmLex* pThis, const u8* pText, u32 nBytes, u16* pOut, u16* pnOutBytes);
// The same conversion with the decoder pCodePage (In) of whoever holds one.
[[nodiscard]] u32 GrmTextToUnicode(EsrCodePage* pCodePage, const u8* pText, u32 nBytes, u16* pOut, u16* pnOutBytes);

// Releases everything the builder holds and clears its pointers and
// counts; the builder can be started again. vqErr_InvCall for a null builder, else 0.
[[nodiscard]] u32 GrmLexUninit(GrmLex* pThis);
