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
#include "vqesrkernel/gmlparser.h"
#include "vqesrkernel/grmgrm.h"
#include "vqesrkernel/grmhmmidgen.h"
#include "vqesrkernel/grmlex.h"

#include <type_traits>

struct EsrObj;

inline constexpr u32 kGrmHmmIdListBytes = 255;       // phone ids of one pronunciation
inline constexpr u32 kGrmStateIdListStates = 1275;   // state ids of one pronunciation
inline constexpr u16 kGrmItemCodePageInit = 936;     // item code page until an item is added

// A source of pronunciations in place of the text front end and the state
// tree: the states of one pronunciation of nBytes bytes of UTF-16 text
// pText into pStates (room *pnStates, Out: the count; 0 for a word without
// one), *pbMore set when another pronunciation follows (asked for with
// bNewInput 0). Returns a vqErr. Tools and tests that have no front end
// install one.
using GrmStateSource = u32 (*)(void* pUser, const u16* pText, u32 nBytes, u32 bNewInput, u16* pStates, u16* pnStates,
                               u32* pbMore);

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
    GmlParser tGmlParser;         // the GML parser of the grammar build
    GrmGrm tGrmGrm;               // the network builder of the current scene
    GrmStateSource pfnStates;     // pronunciations from elsewhere, or null for the front end
    void* pStatesUser;            // passed to pfnStates
    // During a grammar build: the decoder of the GML text's code page over
    // "grm.vrf" and the phone-to-state generator of the scene's slots are
    // made once, when the first word needs them, not per lexicon.
    vqResGroup* pGmlGrmVrf;
    EsrCodePage* pGmlCodePage;
};
static_assert(std::is_trivially_copyable_v<GrmEngine>);

// Starts the grammar engine pThis (Out) of the engine object pEsrObj: zeroes
// it and allocates the two pronunciation buffers. Results: 0; vqErr_InvCall
// when either pointer is null; vqErr_OutOfMemory without memory (logged). On
// failure the record holds nothing.
[[nodiscard]] u32 GrmInit(GrmEngine* pThis, EsrObj* pEsrObj);

// Releases everything the record holds: an open state-list session or
// lexicon build, the open lexicon's words, the unnamed lexicons, the last
// lexicon and the two buffers. The record is zeroed, so a second call does
// nothing. vqErr_InvCall for a null record, else 0.
[[nodiscard]] u32 GrmUninit(GrmEngine* pThis);

// ---- Lexicon calls (grmlexcalls.cpp).

// All bits set when szName (In) has 1 to 8 characters, each 0-9 or
// 0x41-0x7A; 0 otherwise or for null.
[[nodiscard]] u32 GrmCheckName(const u16* szName);

// Opens the lexicon szName; nValue goes to the front end with each word.
// Results: 0; vqErr_InvCall for a null record or while another build is open
// (logged); vqErr_InvArg for a null name; vqErr_InvName for an empty, long or
// invalid name (logged).
[[nodiscard]] u32 GrmBeginLexicon(GrmEngine* pThis, const u16* szName, u32 nValue);

// Adds the zero-ended UTF-16 text pText (at most 128 characters are taken)
// under nId. Results: 0; vqErr_InvCall for a null record or no open lexicon;
// vqErr_InvArg for a null or empty text; vqErr_OutOfMemory without memory
// (logged; the open lexicon stays).
[[nodiscard]] u32 GrmAddLexiconItemW(GrmEngine* pThis, const u16* pText, u32 nId);

// Closes the open lexicon: unless a stored lexicon of that name and checksum
// exists and no voice tag changed it, the words are turned into states and the
// lexicon is stored with its text record. Every path closes the lexicon.
// Results: 0; vqErr_InvCall without an open lexicon; the error of the failing
// step.
[[nodiscard]] u32 GrmEndLexicon(GrmEngine* pThis);

// The states of one pronunciation of nBytes bytes of text in nCodePage (1200
// here) into pStates; *pnStates In: room, Out: count (0 for a word the front
// end cannot pronounce). *pbMore: another pronunciation follows. The tree data
// "vqStateTree.vrf" is loaded when first needed. Results: 0; vqErr_InvCall for
// null pointers; vqErr_OutOfMemory without memory; the front end's, the load's
// or the tree walk's error (logged).
[[nodiscard]] u32 GrmGetHMMStateLstFromText(GrmEngine* pThis, const void* pText, u32 nBytes, u16 nCodePage, u32 nValue,
                                            u16* pStates, u16* pnStates, u32 bNewInput, u32* pbMore);

// The voice-tag states stored for the zero-ended UTF-16 text of the open
// lexicon. Results as GrmLexGetHMMStateLstFromVT; vqErr_InvCall for a null
// record.
[[nodiscard]] u32 GrmGetHMMStateLstFromTextVT(GrmEngine* pThis, const u16* szText, u16* pStates, u16* pnStates);

// The per-word procedure of the lexicon calls and the grammar build: every
// pronunciation of the UTF-16 text (nBytes bytes) is added to the open
// lexicon builder under nId, then the word's voice-tag states, which also
// extend the running checksum. A pronunciation of 0 states is logged with
// szWarnWho's warning and skipped. Errors are logged under szWho. *pnAdded
// (Out, when given) counts the entries added.
[[nodiscard]] u32 GrmAddWordToLex(GrmEngine* pThis, const u16* pText, u32 nBytes, u32 nId, const char* szWho,
                                  const char* szWarnWho,
                                  u32* pnAdded);

// The lexicon checksum of a GML list: over the open lexicon name's UTF-16
// bytes, then each item's raw text and 4-byte ID, from nFirstItem of the
// tree in pBase.
[[nodiscard]] u32 GrmMakeLexCRC(GrmEngine* pThis, const u8* pBase, u32 nFirstItem);

// *pbOut = 1 when the open lexicon is stored (a lexicon of at least 68
// bytes and its text record, both of this model) with the running
// checksum, else 0. vqErr_InvArg for a null argument.
[[nodiscard]] u32 GrmChkLexiconIsExisted(GrmEngine* pThis, u8* pbOut);

// *pbOut = 1 when the session lists the open lexicon as changed by a voice
// tag; an object without a session has none. vqErr_InvArg for a null argument.
[[nodiscard]] u32 GrmChkLexiconIsChangedByVT(GrmEngine* pThis, u8* pbOut);

// Removes szName from the session record's list of changed lexicons.
[[nodiscard]] u32 GrmSaveLexChangedToSession(u8* pSession, const u16* szName);

// Keeps the lexicon just built for the current scene, unless one of the same
// checksum is kept already (then it is freed). vqErr_OutOfMemory when the
// table is full (logged; the lexicon is freed).
[[nodiscard]] u32 GrmSaveLexInBuf(GrmEngine* pThis);

// ---- Grammar build (grmbuild.cpp).

// Compiles the zero-ended GML text: one stored GrmGrammar per scene (named
// after it) and one stored lexicon with its text record per root-level list,
// built only when missing or changed. Scenes and lists before a failing one
// stay stored. Results: 0; vqErr_InvCall for null arguments or while another
// build is open; the parser's or the failing step's error (logged).
[[nodiscard]] u32 GrmBuildGrammar(GrmEngine* pThis, const u8* szText);
