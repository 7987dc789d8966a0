#pragma once
// Layouts of the engine's two user-data files: the session record "vqEsrSes"
// (the recogniser's cepstral-mean state carried from one run of the engine
// to the next, and the list of lexicons that voice tags changed) and the
// voice-tag file "vqEsrVoiceTag" (the state sequences of words defined by
// the user's voice). Both are saved as vqDataType_UserData; their values
// are in the writer's byte order, which a loaded file always has (the
// platform layer refuses a file of the other order).

#include "common/vqtypes.h"

// Every engine data payload begins with this sample-rate tag, then the
// model type (EsrModelType: 1 Chinese-English, 2 pure English, 3 Chinese).
inline constexpr u32 EsrSampleRateTag = 8000;

// Session record "vqEsrSes", payload as stored:
//   offset size field     meaning
//        0   64 -         reserved, zero in a new record
//       64    4 tag       EsrSampleRateTag
//       68    4 type      EsrModelType
//       72   32 cmn       8 x i32 cepstral-mean values
//      104    4 energy    energy threshold, 3000000 in a new record
//      108    4 utts      utterance count of the mean normalisation
//      112    4 -         reserved
//      116    4 names     number of names in the changed-lexicon list
//      120    4 capacity  room of that list, in names
//      124  20c list      names, 10 UTF-16 units each (8 characters and a
//                         terminator, zero-filled), capacity c of them
// A record with room for c names takes 124 + 20 max(c, 1) bytes.
inline constexpr u16 kEsrSessionName[] = {'v', 'q', 'E', 's', 'r', 'S', 'e', 's', 0};
inline constexpr u32 kSesTagAt = 64, kSesModelTypeAt = 68, kSesCmnAt = 72, kSesCmnValues = 8;
inline constexpr u32 kSesEnergyAt = 104, kSesUttCountAt = 108, kSesReservedAt = 112;
inline constexpr u32 kSesNameCountAt = 116, kSesNameCapacityAt = 120, kSesNamesAt = 124;
inline constexpr u32 kSesNameUnits = 10, kSesNameBytes = kSesNameUnits * 2;
inline constexpr u32 kSesEnergyDefault = 3000000;
static_assert(kSesCmnAt + kSesCmnValues * 4 == kSesEnergyAt);
static_assert(kSesReservedAt + 4 == kSesNameCountAt && kSesNameCapacityAt + 4 == kSesNamesAt);

// Bytes of a session record with room for nCapacity names.
[[nodiscard]] constexpr u32 EsrSessionBytes(u32 nCapacity)
{
    return kSesNamesAt + kSesNameBytes * (nCapacity == 0 ? 1 : nCapacity);
}
static_assert(EsrSessionBytes(0) == 144 && EsrSessionBytes(1) == 144 && EsrSessionBytes(3) == 184);

// Voice-tag file "vqEsrVoiceTag": a 16-byte header, then the records back
// to back.
//   offset size field     meaning
//        0    4 tag       EsrSampleRateTag
//        4    4 type      EsrModelType
//        8    4 count     number of records
//       12    4 total     bytes of the payload, header included
// Record (EsrVoiceTag), at 4-byte boundaries:
//   offset size field     meaning
//        0   20 lexicon   lexicon name, 10 UTF-16 units, zero-ended
//       20  258 tag       tag text, 129 UTF-16 units (at most 128 and a
//                         terminator), zero-filled
//      278    2 n         state count
//      280   2n states    u16 state ids
//           pad           zero bytes up to a multiple of 4
// Lexicon name and tag text together identify a record.
inline constexpr u16 kEsrVoiceTagName[] = {'v', 'q', 'E', 's', 'r', 'V', 'o', 'i', 'c', 'e', 'T', 'a', 'g', 0};
inline constexpr u32 kVtTagAt = 0, kVtModelTypeAt = 4, kVtCountAt = 8, kVtTotalAt = 12;
inline constexpr u32 kVtHeaderBytes = 16;
static_assert(kVtTotalAt + 4 == kVtHeaderBytes);
inline constexpr u32 kVtRecLexNameAt = 0, kVtRecLexNameUnits = 10;
inline constexpr u32 kVtRecTagAt = 20, kVtRecTagUnits = 129;
inline constexpr u32 kVtRecStateCountAt = 278, kVtRecStatesAt = 280;
static_assert(kVtRecLexNameAt + kVtRecLexNameUnits * 2 == kVtRecTagAt);
static_assert(kVtRecTagAt + kVtRecTagUnits * 2 == kVtRecStateCountAt);
static_assert(kVtRecStateCountAt + 2 == kVtRecStatesAt);

// Bytes of a voice-tag record of nStates states: (280 + 2n) rounded up to 4.
[[nodiscard]] constexpr u32 EsrVoiceTagBytes(u32 nStates)
{
    return (kVtRecStatesAt + 2 * nStates + 3) & ~3u;
}
static_assert(EsrVoiceTagBytes(0) == 280 && EsrVoiceTagBytes(1) == 284 && EsrVoiceTagBytes(2) == 284);

struct UserSystemState;

// All bits set when the loaded session record pSes (nSize bytes) belongs to
// an engine of nModelType and its size agrees with its name capacity and
// count, else 0. EsrCreate replaces a record that is not sound.
[[nodiscard]] u32 EsrSessionIsSound(const UserSystemState* pSys, const u8* pSes, u32 nSize, u32 nModelType);

// All bits set when the loaded voice-tag file pFile (nSize bytes) belongs to
// an engine of nModelType, its stored total is nSize and its records fill
// exactly that many bytes, else 0. A file that is not sound is replaced by
// the next voice tag.
[[nodiscard]] u32 EsrVoiceTagFileIsSound(const UserSystemState* pSys, const u8* pFile, u32 nSize, u32 nModelType);
