#pragma once
// The grammar engine GrmEngine: the part of the engine object that compiles
// words and grammars into the recogniser's binary forms. It owns the
// phone-to-state generator (vqesrkernel/grmhmmidgen.h) and the lexicon
// builder (vqesrkernel/grmlex.h) and keeps the state of the one
// lexicon build, grammar build or state-list session that may be open at a
// time (the busy flag), the open lexicon's words and checksum, the unnamed
// lexicons built for the current scene, and the work buffers of one
// pronunciation (phone ids and state ids).

#include "common/vqtypes.h"
#include "vqesrkernel/grmhmmidgen.h"
#include "vqesrkernel/grmlex.h"

#include <type_traits>

struct EsrObj;

inline constexpr u32 kGrmHmmIdListBytes = 255;       // phone ids of one pronunciation
inline constexpr u32 kGrmStateIdListStates = 1275;   // state ids of one pronunciation
inline constexpr u16 kGrmItemCodePageInit = 936;     // item code page until an item is added

struct GrmEngine {
    EsrObj* pSysObj;              // platform context: memory and logging
    EsrObj* pEsrObj;              // the same object: model type and session record
    HmmIdGen tHmmIdGen;           // the phone-to-state generator
    GrmLex tGrmLex;               // the lexicon builder
    u32 bBusy;                    // a lexicon, a grammar build or a state-list session is open
    u32 bStateLstOpen;            // the open one is a state-list session (it set bBusy)
    u16 szLexName[kGrmLexNameUnits];  // the open lexicon's name (at most 8 characters)
    u32 nLexCheckSum;             // running checksum of the open lexicon: sum
    u32 nLexCheckCount;           // and count
    u16 nItemCodePage;            // 936 after GrmInit, 1200 once an item was added
    u32 nPassThrough;             // value given when the lexicon was begun, handed to the front end
    u8* m_pLexWordDesc;           // word entries of the open lexicon, or null
    u32 nWordDescUsed;            // its used bytes
    u32 nWordDescTextBytes;       // text bytes of its entries
    u32 nWordDescItems;           // its entries
    u32 nWordDescCapacity;        // its size in bytes
    void** m_ppLexicon;           // unnamed lexicons built for the current scene, or null
    u32* m_pLexiconSize;          // their sizes
    u32 nLexiconCapacity;         // room of both arrays
    u32 nLexiconNum;              // lexicons in them
    void* pLastLexicon;           // the lexicon GrmLexBuild made last, until kept or freed
    u32 nLastLexiconSize;
    u8* m_pLexHmmIDList;          // kGrmHmmIdListBytes phone ids
    u16* m_pLexStateIDList;       // kGrmStateIdListStates state ids
};
static_assert(std::is_trivially_copyable_v<GrmEngine>);

// Starts the grammar engine pThis (Out) of the engine object pEsrObj: zeroes
// it and allocates the two pronunciation buffers. Results: 0; vqErr_InvCall when
// either pointer is null; vqErr_OutOfMemory without memory (logged). On failure the record
// holds nothing.
[[nodiscard]] u32 GrmInit(GrmEngine* pThis, EsrObj* pEsrObj);

// Releases everything the record holds: an open state-list session or
// lexicon build, the open lexicon's words, the unnamed lexicons, the last
// lexicon and the two buffers. The record is zeroed, so a second call does
// nothing. vqErr_InvCall for a null record, else 0.
[[nodiscard]] u32 GrmUninit(GrmEngine* pThis);
