#pragma once
// Programming interface of the recogniser engine as a host sees it: the
// engine object (vqesrkernel/esrobj.h) is created over a vqPCUserOS host
// record (common/vquseros.h) and destroyed again.
//
// Every call on an object checks it first: 3 for a null object, 11 for a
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
// on every failure. Results: 0; 3 for a null argument; the platform layer's
// error (3 for a bad host record, 7 without memory); 7 when the grammar
// engine cannot be allocated. A failed creation leaves nothing behind.
[[nodiscard]] u32 EsrCreateForBuild(EsrObj** ppObj, const vqPCUserOS* pHost);

// Destroys an engine object of either kind: releases everything it holds,
// gives its memory back to the host and sends vqMsg_Destroy. A null object
// or a record whose magic is wrong is left alone. While a service loop or
// step runs on the object, the destroy is only requested and that loop ends
// it.
void EsrDestroy(EsrObj* pObj);
