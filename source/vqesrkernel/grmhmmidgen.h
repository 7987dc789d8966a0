#pragma once
// The phone-to-state generator HmmIdGen: the grammar engine's bridge to the
// text front end (vqttsfront/tts/sdk/vqtts.h) and to the decision trees
// that turn phones into tied HMM state ids. It owns one front-end instance
// inside a work buffer from the engine heap, feeds it command texts and
// reads the phone ids of one combination of the words' pronunciations at a
// time (each word's ids followed by 254). For the engine's own lexicons it
// maps a word's phones to the model's mono phones and walks a decision
// tree per phone state to the tied state ids.
//
// Decision-tree data, values in the writer's byte order:
//   offset size  field      meaning
//        0    8  -          not read
//        8    4  nodeat     offset of the node array
//       12    4  maskat     offset of the question masks
//       16    4  nodes      nDTNodeNum, node count
//       20    4  questions  nQuesNum, question count
//       24  220  first      u16 first node of each mono phone (110)
//      244  220  states     u16 state count of each mono phone (110)
//      464  128  mono       u8 mono phone of each front-end phone id
//      592  128  zeroinit   u8 mono phone that replaces a zero initial before a mono phone
// Node, 6 bytes: u16 question (0 a leaf; bit 15 set asks about the left
// neighbour, clear the right; the low 15 bits are the question number + 1),
// u16 "no" child, u16 "yes" child. A child read as i16 is a state id when
// positive, else the negated index of the next node; a leaf holds its state
// id in the "no" field. Question mask: 14 bytes (112 bits), bit (id & 7) of
// byte (id >> 3) set when the neighbour's mono phone answers "yes".

#include "common/vqtypes.h"

#include <type_traits>

struct EsrObj;
struct TtsInstance;

inline constexpr u32 kHmmIdGenWorkBytes = 337920;  // the front end's work buffer
inline constexpr u16 kHmmIdGenCodePageUtf16 = 1200;

inline constexpr u32 kDtNodeArrayAt = 8, kDtQuesMaskAt = 12, kDtNodeNumAt = 16, kDtQuesNumAt = 20;
inline constexpr u32 kDtFirstNodeAt = 24, kDtStateNumAt = 244, kDtMonoMapAt = 464, kDtZeroInitMapAt = 592;
inline constexpr u32 kDtHeaderBytes = 720;
inline constexpr u32 kDtMonoPhones = 110;
inline constexpr u32 kDtPhoneIds = 128;
inline constexpr u32 kDtNodeBytes = 6, kDtMaskBytes = 14;
static_assert(kDtFirstNodeAt + 2 * kDtMonoPhones == kDtStateNumAt);
static_assert(kDtStateNumAt + 2 * kDtMonoPhones == kDtMonoMapAt);
static_assert(kDtMonoMapAt + kDtPhoneIds == kDtZeroInitMapAt);
static_assert(kDtZeroInitMapAt + kDtPhoneIds == kDtHeaderBytes);
static_assert(kDtMaskBytes * 8 >= kDtMonoPhones);

struct HmmIdGen {
    EsrObj* pEsrObj;       // memory and logging
    TtsInstance* pTts;     // the front-end instance, or null
    u8* pWorkBuffer;       // kHmmIdGenWorkBytes from the engine heap: the instance's memory
    u8* pDTHdr;            // decision-tree data from the engine heap, or null (none is loaded)
    u32 nDTBytes;          // its size
};
static_assert(std::is_trivially_copyable_v<HmmIdGen>);

// Starts the generator pThis (Out) of the engine object pEsrObj: the work
// buffer and a front-end instance in it over "grm.vrf". nModelType is not
// used. Results: 0; vqErr_InvCall for a null argument; vqErr_OutOfMemory without memory; the front
// end's code when it cannot be created (logged; the buffer stays for
// GrmHmmIdGen_Uninit).
[[nodiscard]] u32 GrmHmmIdGen_Init(HmmIdGen* pThis, EsrObj* pEsrObj, u32 nModelType);

// Sets the front end's input code page and feeds it nBytes bytes of pText
// (In); nValue is passed on. Results: 0; vqErr_InvCall for a null argument, no
// instance, or when the front end refuses the code page or the text
// (logged).
[[nodiscard]] u32 GrmHmmIdGen_InputCmd(HmmIdGen* pThis, const void* pText, i32 nBytes, u16 nValue, u16 nCodePage);

// Sets the front end's input code page only. Results as GrmHmmIdGen_InputCmd.
[[nodiscard]] u32 GrmHmmIdGen_SetCodePage(HmmIdGen* pThis, u16 nCodePage);

// Reads the next combination of phone ids into pIds (Out); *pnCount is In:
// the room, Out: the ids written. *pbMore (Out) is 0xFFFFFFFF when another
// combination follows, else 0. Results: 0; vqErr_InvCall for a null argument or no
// instance; vqErr_Failed with a count of 0 when the front end has no usable result
// (no words, a word or combination too long, a phone id out of range; all
// but the last logged), so that no stale ids pass for a result.
[[nodiscard]] u32 GrmHmmIdGen_GetID(HmmIdGen* pThis, u8* pIds, u32* pnCount, u32* pbMore);

// Frees the tree data, destroys the instance and frees the work buffer;
// every field is cleared. On an ended or never started generator it does
// nothing. Results: 0; vqErr_InvCall for a null record, or when the front end refuses
// to be destroyed (logged; instance and buffer are kept).
[[nodiscard]] u32 GrmHmmIdGen_Uninit(HmmIdGen* pThis);

// Maps the nCount front-end phone ids pIds (In/Out) of the tree data pDTHdr
// (In, nDTBytes bytes) to mono phones in place; a zero initial stays 0
// unless a phone follows it, which replaces it by that phone's zero-initial
// unit. Results: 0; vqErr_InvCall for a null argument, data shorter than its header,
// or an id of 128 or more (ids before it may be mapped already).
[[nodiscard]] u32 GrmGonvertBiToMonoID(const u8* pDTHdr, u32 nDTBytes, u8* pIds, u32 nCount);

// The tied states of the nCount front-end phone ids pIds (In/Out: rewritten
// and mapped in place) through the generator's decision tree into pStates
// (Out); *pnStates is In: the room, Out: the state count. Ids 254 end words:
// the two five-phone English words "eh s ey eh m" and "ey s iy eh m" first
// get the Mandarin final ei in place of their "ey", then the 254s are
// dropped, so the neighbours of a word's phones run across word ends.
// Results: 0; vqErr_InvCall for a null argument, a bad id, a malformed tree (node,
// question or mono phone out of range, a walk longer than the tree) or a
// state id 0 (each logged); vqErr_InvResource when no tree is loaded (logged); vqErr_OutOfMemory with a
// count of 0 when the states do not fit.
[[nodiscard]] u32 GrmGetHMMStateID_ByDTree(HmmIdGen* pThis, u8* pIds, u32 nCount, u16* pStates, u16* pnStates);
