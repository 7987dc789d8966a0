#pragma once
// The recogniser's grammar network: a GrmGrammar file (vqesrkernel/grmgrm.h)
// or a bare GrmLexicon (vqesrkernel/grmlexicon.h) framed by the built-in
// three-node grammar "ZetoDefG", loaded for recognition. The file image is
// kept as it is (a private copy of a grammar, so that a later save under
// the same name cannot change it underneath the search); everything the
// search needs at run time lies in side tables of native records built and
// checked once at load:
//   - one EsrGrmNode per grammar node: the decoded links, kind, sentence end
//     and syntax ID, the index of its lexicon, its token-group pointers
//     (one per lexical-tree node) and the search's two exit lists;
//   - one EsrLexRt per distinct lexicon (a lexicon that several nodes name
//     or embed is decoded once and shared): the decoded tree nodes and
//     state ids, and where its word lists lie.
// Every count, offset and index of the files is checked before it is used:
// the grammar's node array and links, each lexicon's offsets, its tree
// (chains of 1 to 6 states, children and siblings numbered after their
// node, so no walk can loop), the state ids (1 up to the model's count)
// and, for an embedded lexicon, every word list. A damaged grammar or
// lexicon gets 10, a damaged built-in resource 8.

#include "common/vqtypes.h"

#include <type_traits>

struct EsrObj;
struct EsrToken;
struct EsrTokenGroup;

inline constexpr u32 kEsrExitListLen = 3;

// One lexical-tree node, decoded.
struct EsrLexNode {
    u8 nChain;      // states in the chain, 1 to 6 (0 for the root)
    u8 nWords;      // words ending here; 0 for an inner node
    u16 nReserved;
    u32 nLink;      // inner node: first child (0 none); word end: offset of its word list
    u32 nSibling;   // next sibling (0 none)
    u32 nFirst;     // index of the chain's first state in the lexicon's state ids
};
static_assert(std::is_trivially_copyable_v<EsrLexNode>);

// One lexicon of the network.
struct EsrLexRt {
    const u8* pLex;      // the lexicon's bytes, header first (in the grammar or its own block)
    u32 nBytes;          // bytes it may span
    void* pOwned;        // the block loaded by name, freed with the grammar; null when embedded
    u32 bNamed;          // its word lists lie in the text record "<name>.rsl"
    u16 szName[20];      // its name, zero-filled
    EsrLexNode* pNodes;  // nNodes decoded nodes; node 0 is the root
    u32 nNodes;
    u16* pStates;        // the state ids
    u32 nStates;
};
static_assert(std::is_trivially_copyable_v<EsrLexRt>);

// One entry of an exit list: a word end of this frame.
struct EsrExitEntry {
    EsrToken* pToken;
    u8 nHyp;         // 0 the token's own path; 1, 2 the alternatives of its history record
    i32 nScore;
};

struct EsrExitList {
    EsrExitEntry a[kEsrExitListLen];  // best first
    u8 nCount;
};

// One grammar node with its run-time fields.
struct EsrGrmNode {
    u8 nNext;         // next-level node (0 none)
    u8 nAlt;          // alternative at the same position (0 none)
    u8 nKind;         // GrmNodeKind
    u8 bEnd;          // a sentence ends here
    u8 bFinal;        // word ends entering this node are gathered in its list B: the final node,
                      // and a node that several nodes of a spliced number grammar lead to
    u32 nSyntaxId;
    u32 nLex;         // index into the grammar's lexicons
    EsrTokenGroup** ppHMM;  // one token-group pointer per lexical-tree node
    EsrExitList tListA;     // word ends that continue into non-final successors
    EsrExitList tListB;     // word ends entering this node when it is final
};
static_assert(std::is_trivially_copyable_v<EsrGrmNode>);

// A loaded network. Node 0 is the start, node nNodes - 1 the final node.
struct GrmGrammar {
    void* pImage;        // the grammar's bytes (own copy, or the loaded ZetoDefG)
    u32 nImageBytes;
    void* pBare;         // the bare lexicon placed into ZetoDefG, or null
    u32 nNodes;
    EsrGrmNode* pNodes;
    u32 nLex;
    EsrLexRt* pLex;
    u32 nLoaded;         // lexicons loaded by name (a bare lexicon counts)
};
static_assert(std::is_trivially_copyable_v<GrmGrammar>);

// The lexicon of grammar node i.
[[nodiscard]] inline EsrLexRt* EsrGrmNodeLex(GrmGrammar* pGrm, u32 i) { return &pGrm->pLex[pGrm->pNodes[i].nLex]; }

// Loads the built data szName (a grammar, or a bare lexicon framed by
// "ZetoDefG") for nModelType. *ppOut (Out) receives it, or null on failure.
// Results: 0; the load error of the data or of "ZetoDefG"; 7 without
// memory; 10 for a grammar or lexicon that is not suited (rate, model type,
// no nodes) or damaged; 8 for a damaged "ZetoDefG" or a model file whose
// state count cannot be read. Each failure frees whatever the call took.
[[nodiscard]] u32 EsrLoadGrammar(EsrObj* pObj, GrmGrammar** ppOut, const u16* szName, u32 nModelType);

// The built-in voice-tag grammar: a network whose words are single model
// states (word ID = state id), so that a recognition's best path lists the
// states of what was said, one slot each.
inline constexpr u16 kEsrVoiceTagGrammarName[] = {'V', 'o', 'i', 'c', 'e', 'T', 'a', 'g',
                                                  'G', 'r', 'm', '.', 'v', 'r', 'f', 0};

// Loads the built-in voice-tag grammar "VoiceTagGrm.vrf" the same way.
// Results: 0; its load error; 8 when it is not a grammar of 8000 and the
// model type, or damaged; 10 for a lexicon without nodes or a damaged one;
// 7 without memory.
[[nodiscard]] u32 EsrLoadVoiceTagGrammar(EsrObj* pObj, GrmGrammar** ppOut, u32 nModelType);

// Frees a loaded grammar: the token-group pointer arrays, the decoded
// tables, the lexicons loaded by name and the image. Null does nothing.
void EsrUnloadGrammar(EsrObj* pObj, GrmGrammar* pGrm);

// The model's state count: the highest state id in "vqModel.vrf" plus one,
// or 0 when the object has no model file or it is too short.
[[nodiscard]] u32 EsrModelStateCount(EsrObj* pObj);
