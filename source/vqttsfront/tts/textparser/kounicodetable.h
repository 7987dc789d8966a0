#pragma once
// The Unicode-to-GBK table shared by the code-page decoders: turns one
// Unicode code into the GBK form everything behind the parser works on and
// classifies it (TtsCharClass). It applies the repeat marks, the Taiwan
// substitutions, the single-byte map and the Latin phonetic letters, then
// looks the code up in the Mandarin (or, for a Cantonese speaker, the
// Cantonese) tables of the resource files, and last in the extra table
// after mapping the small forms to their full-width forms.
//
// The state is held inside the front-end instance. It observes
// "TTS 发音人" (the Cantonese flag, from the speaker's sub-pack) and
// "TTS 台湾规则".

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqparam.h"
#include "vqttsfront/tts/textparser/kocodepage.h"

#include <cstdint>

struct ResReader;
struct vqResGroup;

inline constexpr u32 kUniToGbkTableCount = 6;      // Mandarin tables, and as many Cantonese ones
inline constexpr u32 kUnicodeTableSources = 13;    // 6 Mandarin, 6 Cantonese, 1 extra
inline constexpr u32 kUnicodeTableExtra = 12;      // index of the extra table among the sources

// Layout of one table resource: u32 not used, u32 type, u32 first code,
// u32 count, then the data.
inline constexpr u32 kUniTableHeaderBytes = 16;
inline constexpr u32 kUniTableTypeRange = 1;   // count entries {lead, trail} for first .. first + count - 1
inline constexpr u32 kUniTableTypePairs = 2;   // u32 n, then n sorted {u16 code - first, lead, trail}
inline constexpr u32 kUniTablePairBytes = 4;

// Resource identifiers.
extern const vqResID UniToGbkTables[kUniToGbkTableCount];           // Mandarin, tried in this order
extern const vqResID UniToGbkTablesCantonese[kUniToGbkTableCount];  // Cantonese, tried in this order
extern const vqResID UniToGbkExtraTable;
extern const vqResID CantoneseMarker;   // looked up in the speaker's sub-pack
extern const vqResID GbkCodeTable;      // GBK to Unicode, read by code page 936
extern const vqResID Gb18030Table;      // four-byte GB18030 ranges, read by code page 936
extern const vqResID Big5Table;         // Big5 to Unicode, read by code page 950
extern const vqResID Big5FallbackTable; // Big5 pairs the first table lacks

// The header of one table as read at initialisation.
struct UnicodeTableHeader {
    u32 nType;   // 1 range, 2 sorted pairs; any other type finds nothing
    u32 nFirst;  // first code
    u32 nCount;  // range: entries; pairs: the count word (the pair count follows in the data)
};

// One table resource ready for lookups.
struct UnicodeTableSource {
    ResReader* pReader;         // null when the resource is absent or does not hold what its header says
    UnicodeTableHeader tHeader;
    const u8* pData;            // the entries in memory, lent by the reader; null to read through it
    u32 nDataPos;               // reader position of the first entry
    u32 nEntries;               // range entries or pairs, checked against the resource's size
    u32 bLittleEndian;          // byte order of the pair keys
};

struct UnicodeTable {
    u32 bCantonese;             // 0xFFFFFFFF while the speaker's sub-pack holds CantoneseMarker
    u32 bTaiwanRules;           // 0 or 1, from "TTS 台湾规则"
    UnicodeTableSource aSources[kUnicodeTableSources];  // 6 Mandarin, 6 Cantonese, the extra table
    vqResGroup* pGroup;         // the instance's resource files
    vqParamObserver** ppObservers;  // the instance's observer list
    u32 nPrevious;              // the last code converted, for the repeat marks U+3003, U+3005
    u32 nChanges;               // parameter changes observed: a decoder's remembered conversion is stale once this moves
};

// --- Init and uninit ---

// Zeroes *pTable (Out), opens the 13 tables in pGroup and reads their
// headers, and registers UnicodeTable_OnParam on *ppObservers (In/Out). A
// missing table, or one whose count overruns its resource, stays absent
// and finds nothing. Returns 0, or vqErr_OutOfMemory when the observer
// cannot be registered (the tables are closed again then).
[[nodiscard]] u32 UnicodeTable_Init(TtsHeapHolder* pHolder, UnicodeTable* pTable, vqResGroup* pGroup,
                                    vqParamObserver** ppObservers);

// Removes the newest observer (its own), then closes the extra table and
// the Cantonese and Mandarin tables, last to first. Accepts a zeroed state.
void UnicodeTable_Uninit(TtsHeapHolder* pHolder, UnicodeTable* pTable);

// --- Operations ---

// Converts nCode to GBK in pDst (Out, room for 2) and returns its class;
// class 0 (nothing written) for a code nothing converts. Codes above
// U+FFFF find nothing. Remembers the code for the repeat marks.
[[nodiscard]] TtsCharClass UnicodeTable_ToGbk(UnicodeTable* pTable, u32 nCode, u8* pDst);

// Looks nCode up in one table: -1 with the 2 GBK bytes in pDst (Out) when
// found, else 0. An absent table finds nothing.
[[nodiscard]] i32 UnicodeTable_Lookup(const UnicodeTableSource* pSource, u32 nCode, u8* pDst);

// The observer (a TtsParamObserver with the state as user word).
void UnicodeTable_OnParam(void* pOwner, void* pUser, uintptr_t nParamId, uintptr_t nValue);

// The full-width form of a small form U+FE30 .. U+FE6B, or the code
// itself when it is none of them.
[[nodiscard]] u32 UnicodeTable_SmallFormToFull(u32 nCode);

// Class of a GBK pair as a table yields it; bCantonese narrows the inline
// syllable codes. Writes the single byte to pDst for the row-A3 digits and
// letters, else the pair; class 0 for a pair that names nothing.
[[nodiscard]] TtsCharClass UnicodeTable_ClassifyGbk(u8 nLead, u8 nTrail, u32 bCantonese, u8* pDst);
