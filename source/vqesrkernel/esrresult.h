#pragma once
// The recogniser's n-best result as a host receives it: one EsrResult per
// hypothesis, best first; each holds the slots of its sentence and each
// slot the words that filled it. The records live in the search's memory
// and stay valid until the next recognition.

#include "common/vqtypes.h"

struct EsrResultItem {
    u32 nID;          // word ID
    const u16* Text;  // the word's text, UTF-16, zero-ended
};

struct EsrResultSlot {
    u32 nKind;        // grammar node kind: 1 lexicon slot, 2 number grammar, 4 FM/AM lexicon
    u32 nReserved;    // 0
    u32 nItemNum;     // items in pItems
    EsrResultItem* pItems;
};

struct EsrResult {
    u32 iSyntaxID;    // syntax ID of the last word's grammar node
    u32 nConfidence;  // 0 to 100
    u32 SlotNum;      // slots in pSlots
    EsrResultSlot* pSlots;
};
