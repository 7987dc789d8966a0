#pragma once
// The GML tree: what the GML parser (vqesrkernel/gmlparser.h) builds from a
// grammar text and what the grammar engine and the grammar network builder
// read. Nodes (GmlNode) and word items (GmlCmdDesc) lie one after another
// in the parser's buffer pGmlParBuf and refer to each other by byte offsets
// from its start (kGmlNone for none), so that a node takes 56 bytes, a word
// item 20 and a list-reference link 8 on any host, and the measuring pass
// can add up the buffer's size exactly.
//
// Shape: the root's children are the scenes and lists in document order; a
// scene's children are its sentences and simple sentences; a sentence's
// children are its text slots, instants and list references. Lists, text
// slots and instants own word items; a list reference shares the item chain
// of the root-level list it names once references are resolved. No node is
// ever removed.

#include "common/vqtypes.h"

#include <type_traits>

inline constexpr u32 kGmlNone = 0xFFFFFFFFu;  // no node, item or link
inline constexpr u32 kGmlNameUnits = 12;      // name field: at most 8 characters, zero-ended
inline constexpr u32 kGmlMaxNameChars = 8;

// Node kinds.
enum GmlNodeKind : u8 {
    GmlNode_Grammar = 0,
    GmlNode_Scene = 1,
    GmlNode_List = 2,
    GmlNode_Sentence = 3,
    GmlNode_SimpleSentence = 4,
    GmlNode_TextSlot = 5,
    GmlNode_Instant = 6,
    GmlNode_ListRef = 7,
};

// Node depths.
inline constexpr u8 kGmlDepthRoot = 0, kGmlDepthScene = 1, kGmlDepthSentence = 2, kGmlDepthSlot = 3;

struct GmlNode {
    u32 nNext;                     // next sibling, or kGmlNone
    u32 nChild;                    // first child, or kGmlNone
    u32 nParent;                   // parent, kGmlNone for the root
    u32 nId;                       // sentence ID, or the checksum of a list, reference, slot or instant
    u16 szName[kGmlNameUnits];     // scenes, lists, named sentences, list references
    u8 nKind;                      // GmlNodeKind
    u8 nDepth;                     // 0 root, 1 scenes and lists, 2 sentences, 3 slots
    u16 nUnused;
    u32 nFirstItem;                // first word item, or kGmlNone
    u32 nLastItem;                 // last word item, or kGmlNone
    u32 nLine;                     // the text's line where the node begins, for messages
};
static_assert(sizeof(GmlNode) == 56);

struct GmlCmdDesc {
    u32 nText;     // offset of the word's raw bytes (the text's encoding, no terminator)
    u32 nId;       // the word's ID
    u16 nLen;      // text length in bytes, at most 256 (128 UTF-16 units)
    u16 nUnused;
    u32 nNext;     // next item, or kGmlNone
    u32 nLine;     // the text's line, for messages about the word
};
static_assert(sizeof(GmlCmdDesc) == 20);

// A link of the parser's chain of list references.
struct GmlLink {
    u32 nNode;  // the list-reference node
    u32 nNext;  // next link, or kGmlNone
};
static_assert(sizeof(GmlLink) == 8);

// The records at an offset of the buffer pBase (In); null for kGmlNone.
[[nodiscard]] inline GmlNode* GmlTreeNode(u8* pBase, u32 n)
{
    return n == kGmlNone ? nullptr : reinterpret_cast<GmlNode*>(pBase + n);
}
[[nodiscard]] inline const GmlNode* GmlTreeNode(const u8* pBase, u32 n)
{
    return n == kGmlNone ? nullptr : reinterpret_cast<const GmlNode*>(pBase + n);
}
[[nodiscard]] inline const GmlCmdDesc* GmlTreeItem(const u8* pBase, u32 n)
{
    return n == kGmlNone ? nullptr : reinterpret_cast<const GmlCmdDesc*>(pBase + n);
}

// Sets the node up: no links, no items, zero identifier and name, the kind
// and depth given.
void GmlTreeInitNode(GmlNode* pNode, u8 nKind, u8 nDepth);

// Inserts the node at nNew in document order, nCurrent being the node
// inserted last (kGmlNone for the first): walking up from nCurrent, the node
// of the new node's depth gets it as next sibling and the first node one
// level up becomes its parent (and gets it as first child when it has none).
// False only for kGmlNone as the new node.
[[nodiscard]] bool GmlTreeInsertNode(u8* pBase, u32 nNew, u32 nCurrent);

// Appends the item at nItem to the chain of the node at nNode, which must be
// a list, a text slot or an instant. False otherwise.
[[nodiscard]] bool GmlTreeInsertCmdDesc(u8* pBase, u32 nItem, u32 nNode);

// Whether the identifier of pNew (In) is new among the sentences of the
// scene nearest above nCurrent. True when nCurrent is the scene itself
// (nothing in it yet); false when no scene lies above.
[[nodiscard]] bool GmlTreeCheckID(const u8* pBase, u32 nCurrent, const GmlNode* pNew);

// Gives pNew (In/Out) the automatic ID of a simple sentence: the ID of the
// nearest sentence at or above nCurrent plus 1 (4294967295 wraps to 0), or
// 0 when the nearest is the scene. False when there is neither.
[[nodiscard]] bool GmlTreeSetSimpSentID(const u8* pBase, u32 nCurrent, GmlNode* pNew);

// An index of the root's children by name: an open-addressing table of
// nSlots node offsets (kGmlNone for an empty slot; nSlots a power of two,
// more than the children), so that large grammars are not searched name by
// name.
// The slot of the child named szName, or of the empty slot where it would go.
[[nodiscard]] u32 GmlTreeNameSlot(const u8* pBase, const u32* pTable, u32 nSlots, const u16* szName);

// An index of the sentences by scene and identifier: an open-addressing
// table of nSlots sentence node offsets (kGmlNone for an empty slot; nSlots
// a power of two, more than the sentences), so that a scene's identifiers
// are checked without a walk over its sentences.
// The slot of the sentence of the scene nScene with identifier nId, or of
// the empty slot where it would go.
[[nodiscard]] u32 GmlTreeIdSlot(const u8* pBase, const u32* pTable, u32 nSlots, u32 nScene, u32 nId);

// Lets every list reference on the link chain from nFirstLink share the
// items of the root-level list of the same name; a reference to a name no
// list bears keeps no items. pTable (In, may be null: the root's children
// are then searched in order) is the name index of the root's children.
void GmlTreeResolveListrefs(u8* pBase, u32 nRoot, u32 nFirstLink, const u32* pTable, u32 nSlots);
