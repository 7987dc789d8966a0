#pragma once
// The grammar network builder GrmGrm: turns the sentences of one GML scene
// into the engine's binary grammar GrmGrammar and saves it under the
// scene's name. A sentence is a sequence of up to 16 slots, each a lexicon:
// an unnamed one built from a text slot, a slot in braces or an instant
// (embedded in the grammar), a root-level list (named, loaded by name at
// run time), or one of the built-in resources "ZetoNumb" (a number grammar
// spliced in), "ZetoFM" and "ZetoAM" (lexicons). Sentences are sorted by
// their slot sequences and their shared prefixes merged into a network of
// at most 256 nodes that starts and ends with the silence lexicon.
//
// GrmGrammar (data type 3, values in the writer's byte order):
//   offset size field
//        0    4 1 (a bare lexicon has 0 here)
//        4    4 offset of the node array: 24 + 4N
//        8    4 N, the node count (at most 256)
//       12    4 8000
//       16    4 model type
//       20    4 the stamp of the model it was built for (EsrModelStamp), 0 for
//                none; the loader keeps its count of lexicons loaded by name
//                elsewhere
//       24   4N 0 (the loader's table of them)
//   24 + 4N 148N the nodes
//   then each embedded lexicon once, in the order the nodes first need them.
// GrmNode, 148 bytes:
//        0    1 index
//        1    1 next level (the final node for a sentence end with nothing after it; 0 in the final node)
//        2    1 alternative at the same position (0 none; the final node when a sentence may end before)
//        3    1 kind: 0 start and final, 1 lexicon slot, 2 number-grammar node, 4 FM or AM lexicon
//        4    1 1 when a sentence ends here
//        5    1 1 in the final node, and in a node several spliced number nodes lead to
//        6    2 0
//        8    4 syntax ID of the sentence that ends here
//       12   40 lexicon name (UTF-16, zero-filled); empty for an embedded lexicon
//       52    4 offset of the embedded lexicon from the grammar's start; 0 for a named one
//       56   92 0 (the loader's and the search's fields)
// Node 0 is the start node and node N - 1 the final node; both carry the
// silence lexicon Zeto_Sil (checksum 0x2DC7C).

#include "common/vqtypes.h"

#include <type_traits>

struct EsrObj;

inline constexpr u32 kGrmKindAt = 0, kGrmNodeArrayAt = 4, kGrmNodeCountAt = 8, kGrmRateAt = 12;
inline constexpr u32 kGrmModelTypeAt = 16, kGrmModelStampAt = 20, kGrmHeaderBytes = 24;
inline constexpr u32 kGrmNodeIndexAt = 0, kGrmNodeNextAt = 1, kGrmNodeAltAt = 2, kGrmNodeKindAt = 3;
inline constexpr u32 kGrmNodeEndAt = 4, kGrmNodeJoinAt = 5, kGrmNodeSyntaxAt = 8, kGrmNodeNameAt = 12;
inline constexpr u32 kGrmNodeLexAt = 52, kGrmNodeBytes = 148;
inline constexpr u32 kGrmNodeNameUnits = 20;
inline constexpr u32 kGrmMaxNodes = 256;
inline constexpr u32 kGrmMaxSlots = 16;
inline constexpr u32 kGrmSlotNameUnits = 8;
inline constexpr u32 kGrmKindGrammar = 1;
inline constexpr u32 kGrmNumbMaxLexicons = 7;  // room the grammar engine keeps for the number grammar

inline constexpr u32 kZetoSilCrc = 0x2DC7C;
inline constexpr u32 kZetoFMCrc = 0x4CFFC93A;
inline constexpr u32 kZetoAMCrc = 0xBF62834D;

enum GrmNodeKind : u8 {
    GrmNode_StartEnd = 0,
    GrmNode_Lexicon = 1,
    GrmNode_Number = 2,
    GrmNode_Band = 4,  // ZetoFM or ZetoAM
};

// One sentence: its ID and its slots' checksums and names.
struct GrmSyntax {
    u32 nSyntaxId;
    u32 nSlots;                                      // 1 to 16
    u32 aCrc[kGrmMaxSlots];                          // the slots' lexicon checksums
    u16 aName[kGrmMaxSlots][kGrmSlotNameUnits];      // the slots' names, empty for an unnamed lexicon
};
static_assert(std::is_trivially_copyable_v<GrmSyntax>);

struct GrmGrm {
    EsrObj* pEsrObj;                    // memory and logging
    u32 nModelType;                     // EsrModelType
    u16 szName[kGrmNodeNameUnits];      // the scene's name, zero-filled
    GrmSyntax* pSyntax;                 // the sentences, in the order added
    u32 nSyntaxNum;
    u32 nSyntaxCapacity;
};
static_assert(std::is_trivially_copyable_v<GrmGrm>);

// The scene's lexicons, owned by the grammar engine: the loaders of the
// built-in resources append theirs, never beyond nCapacity.
struct GrmLexTable {
    void** ppLexicon;   // lexicon blocks (vqFree)
    u32* pSize;         // their sizes
    u32 nCount;
    u32 nCapacity;
};

// Starts the builder for the scene named szName (In, at most 19 units) with
// room for nSentences sentences. Results: 0; vqErr_InvCall for a null builder
// or object; vqErr_OutOfMemory without memory (logged). On failure the builder
// holds nothing.
[[nodiscard]] u32 GrmGrmInit(GrmGrm* pThis, EsrObj* pEsrObj, const u16* szName, u32 nSentences, u32 nModelType);

// Adds one sentence: nSlots (1 to 16) checksums and names (8 units each, null
// for all unnamed). Results: 0; vqErr_InvCall for a null builder; vqErr_InvArg
// for null checksums; vqErr_Failed for more than 16 slots (logged);
// vqErr_OutOfMemory when more sentences come than were announced (logged).
[[nodiscard]] u32 GrmGrmAddOneLS(GrmGrm* pThis, const u32* pCrc, u32 nSlots, const u16 (*pNames)[kGrmSlotNameUnits],
                                 u32 nSyntaxId);

// Checks the sentences added before any lexicon is built for them: two
// sentences with one slot sequence, or a network of more than 256 nodes
// before a number grammar is spliced in (splicing only adds nodes), are
// refused with vqErr_Failed (logged as GrmGrmGrammarBuild refuses them).
// The sentences are left sorted as the build sorts them. vqErr_InvCall for
// a builder without sentences' room.
[[nodiscard]] u32 GrmGrmCheckNetwork(GrmGrm* pThis);

// Builds the network over the lexicons of pLex (In/Out: the built-ins are
// appended) and saves it as data type 3 under the scene's name. Results: 0;
// vqErr_InvCall for a null builder; vqErr_InvArg for a null table;
// vqErr_Failed for a refused network (built-ins with a model type that has
// none, more than 256 nodes, two sentences with one slot sequence, a node
// whose lexicon is missing, each logged); a built-in resource's load error,
// vqErr_InvResource for an unsuited one, vqErr_OutOfMemory without memory;
// vqErr_CanNotSaveFile when the save fails. Nothing is saved on failure.
[[nodiscard]] u32 GrmGrmGrammarBuild(GrmGrm* pThis, GrmLexTable* pLex);

// Frees what the builder holds; the builder can be started again.
// vqErr_InvCall for null.
[[nodiscard]] u32 GrmGrmUninit(GrmGrm* pThis);
