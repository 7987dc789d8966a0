#pragma once
// Phones to tied states. A command's pronunciation arrives as a list of
// phone ids; the recogniser needs the list of tied HMM states. For each
// state of each phone, GrmM0GetStateLst walks the in-memory decision tree
// vqDTree (resforge/modelprocess/vqdtree.h), asking about the left or right
// neighbour phone, down to a state id. Phone ids from the text front end
// (the default mode) are first turned into the model's phone indexes by
// GrmM0MapPhoneId through the tree's two phone maps; with a dictionary or a
// whole-word model the ids are model phone indexes already.

#include "resforge/globals.h"
#include "resforge/vqesrgrammar/grmm0result.h"
#include "vqttsfront/tts/sdk/vqtts.h"

inline constexpr u8 kTtsPhoneNoInitial = 0;        // front-end id of a syllable without initial
inline constexpr u32 kGrmM0MaxStatesPerPhone = 99; // a phone with 100 states or more is refused
inline constexpr u16 kGrmM0StateBufferStates = 1275; // the builder's state buffer; a word holds at most 1,274

// Turns front-end phone ids (In/Out, nCount of them) into model phones in
// place: 254 stays, every other id becomes its phone-map-1 entry, and a
// no-initial id 0 that stands right before a phone is replaced by the
// phone-map-2 entry of that phone. A list of exactly one id equal to
// nGarbagePhoneId (the model's garbage phone, a model phone already) is left
// as it is. Returns 0;
// 1 for a null argument or an id of 129 or more other than 254 (the ids
// before it may have been mapped already).
[[nodiscard]] GrmM0Result GrmM0MapPhoneId(const u8* pDTree, u8* pIds, i32 nCount, u32 nGarbagePhoneId);

// Turns the phones pIds (In/Out: mapped in place in the default mode) into
// tied states in pStates (Out). *pnStates is In: the buffer's capacity,
// Out: the state count. *pbZeroPhone (Out) is set when, in the default mode,
// a phone the model type lacks (0) is left after mapping; such a phone is
// walked like any other. In the default mode (bDefaultMode: no -Dictionary,
// no -bWordModel) the ids are mapped (unless bNoMap is set) and every 254 is
// dropped (nGarbagePhoneId as in GrmM0MapPhoneId); in the other modes they
// are used as they are. The first phone's left and the last phone's right
// neighbour are phone 0.
// Returns 0; 1 for a null argument, a phone id that is no model phone
// (180 or more), a node or question index outside the tree or a walk longer
// than the tree has nodes (a cycle); 4 when the states would fill the
// buffer (the count is then 0); 10 after a message when a phone has 100
// states or more.
[[nodiscard]] GrmM0Result GrmM0GetStateLst(const u8* pDTree, u8* pIds, i32 nCount, u16* pStates, u16* pnStates,
                                           u8* pbZeroPhone, u32 bNoMap, u32 bDefaultMode, u32 nGarbagePhoneId);
