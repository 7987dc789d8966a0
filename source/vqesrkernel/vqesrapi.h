#pragma once
// Programming interface of the recogniser engine as a host sees it: the
// engine object (vqesrkernel/esrobj.h) is created over a vqPCUserOS host
// record (common/vquseros.h) and destroyed again; the build tool turns
// command texts into phone ids through the state-list session.
//
// Every call on an object checks it first: vqErr_InvArg for a null object, vqErr_InvCall for a
// record that is not a live engine object. Results are vqErr codes
// (common/vqerrorcode.h), 0 for success; failures are also logged through
// the host's message callback when it has one.

#include "common/vqerrorcode.h"
#include "common/vqtypes.h"
#include "common/vquseros.h"
#include "vqesrkernel/esrobj.h"

// ---- The engine object.

// Creates a light engine object for builds over *pHost (In; copied, the
// caller's record is not read again): the platform layer, the settings and
// the grammar engine; no resource is read, no message is sent and no
// recogniser is made. *ppObj (Out) receives the object on success and null
// on every failure. Results: 0; vqErr_InvArg for a null argument; the platform layer's
// error (vqErr_InvArg for a bad host record, vqErr_OutOfMemory without memory); vqErr_OutOfMemory when the grammar
// engine cannot be allocated. A failed creation leaves nothing behind.
[[nodiscard]] u32 EsrCreateForBuild(EsrObj** ppObj, const vqPCUserOS* pHost);

// Destroys an engine object of either kind: releases everything it holds,
// gives its memory back to the host and sends vqMsg_Destroy. A null object
// or a record whose magic is wrong is left alone. While a service loop or
// step runs on the object, the destroy is only requested and that loop ends
// it.
void EsrDestroy(EsrObj* pObj);

// ---- The state-list session of the build tool.

// Opens the session: a text front end instance over "grm.vrf" in a work
// buffer from the engine heap. Results: 0; vqErr_InvArg / vqErr_InvCall for the object; vqErr_InvCall when
// a lexicon build, a grammar build or a session is open already; the front
// end's or the lexicon builder's error, after which the session is closed.
[[nodiscard]] u32 GrmBeginStateLst(EsrObj* pObj);

// Feeds the UTF-16LE text pText (In, nTextBytes bytes, even and not
// negative) when bNewInput is nonzero, and returns one combination of the
// pronunciations of its words as phone ids in pIds (Out): each word's ids
// followed by 254. *pnIds is In: the room of pIds, Out: the ids copied.
// *pbMore (Out) is 0xFFFFFFFF when another combination follows (ask again
// with bNewInput 0), else 0. Results: 0; vqErr_InvArg / vqErr_InvCall for the object; vqErr_InvArg for a
// null argument or a bad length; vqErr_InvCall without an open session or when the
// front end refuses the text; vqErr_OutOfMemory when the ids
// do not fit (nothing copied, *pnIds unchanged) or the engine heap is
// short; vqErr_Failed when the front end finds no usable pronunciation (no words, a
// word or combination too long, a phone id out of range): the count is 0
// and no id is passed on.
[[nodiscard]] u32 GrmGetStateLstFromText(EsrObj* pObj, const u16* pText, i16 nTextBytes, u32 bNewInput, u8* pIds,
                                         i16* pnIds, u32* pbMore);

// Closes the session and releases the front end. Only a session opened by
// GrmBeginStateLst is closed: without one the call touches nothing and
// returns 0, so it can never end a lexicon or grammar build. Results: 0;
// vqErr_InvArg / vqErr_InvCall for the object; the front end's or the lexicon builder's error
// (the session is closed all the same).
[[nodiscard]] u32 GrmEndStateLst(EsrObj* pObj);
